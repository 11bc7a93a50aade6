#include <memory>

#include "log/ShowLog.h"
#include "mainwindow/winMainWindow.h"
#include "moviepane/UIMoviePlayer.h"
#include "platform/DateTime.h"
#include "show/RecordStateEvent.h"

void winMainWindow::OBSLink_RecordStateChanged(const RecordMark& change) {
    auto event = std::make_shared<RecordStateEvent>(change.step, change.path, change.link);
    event->EventTime = platform::DateTime::FromSecondsSince1970(change.seconds);
    Log().WriteRecordOnly(event);
}

void winMainWindow::OBSLink_RecordingFileChanged(const std::string& file) {
    MP1().Recordings->SetRecordedFile(file);
    MP2().Recordings->SetRecordedFile(file);
}
