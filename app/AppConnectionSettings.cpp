// The Video menu's commands that open connection settings windows.
#include "app/App.h"
#include "popovers/winMatrixConnect.h"
#include "popovers/winOBSConnect.h"

bool App::CameraMatrixSettings_Action() {
    // A window of its own, framed, over the main window; the open one when there is one.
    winMatrixConnect::Instance()->ShowCentred(MainWindow(), true);
    return true;
}

bool App::CameraOBSSettings_Action() {
    // The same popover the OBS strip shows, attached to nothing.
    winOBSConnect::Instance()->ShowCentred(MainWindow(), false);
    return true;
}
