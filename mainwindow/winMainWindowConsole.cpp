// The window's handlers of the console link's events.
#include <QPointer>

#include "console/EOSOSC.h"
#include "cues/UICueList.h"
#include "mainwindow/winMainWindow.h"
#include "platform/ProgressBar.h"
#include "platform/Timer.h"

void winMainWindow::SocketEOS_SyncProgress(double fraction) {
    platform::ProgressBar& bar = SyncProg();
    if (fraction > 0 && fraction < 1) {
        bar.SetValue(bar.MaximumValue() * fraction);
        bar.setVisible(true);
    } else {
        bar.setVisible(false);
    }
    // One read of the socket brings many reports; the cue list is laid out once for all of them,
    // before anything is painted.
    if (cueListRedraw_.IsPending()) return;
    cueListRedraw_ = platform::CallLater(0, [window = QPointer<winMainWindow>(this)] {
        if (window) window->CueList().Redraw(true);
    });
}
