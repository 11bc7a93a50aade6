#include <memory>

#include "log/ShowLog.h"
#include "mainwindow/winMainWindow.h"
#include "moviepane/UIMoviePlayer.h"
#include "show/RecordStateEvent.h"

void winMainWindow::OBSLink_RecordStateChanged(const RecordMark& change) {
    Log().WriteRecordOnly(std::make_shared<RecordStateEvent>(change));
}

void winMainWindow::OBSLink_RecordingFileChanged(const std::string& file) {
    MP1().Recordings->SetRecordedFile(file);
    MP2().Recordings->SetRecordedFile(file);
}
