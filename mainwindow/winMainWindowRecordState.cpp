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
    // OBS has finished the file it names, also one it never named as it started (a recording the
    // link joined late): both lists open it at once, whatever its growth.
    if (change.step == RecordStep::Stopped && !change.path.empty()) {
        MP1().Recordings->RecordingStopped(change.path);
        MP2().Recordings->RecordingStopped(change.path);
    }
}

void winMainWindow::OBSLink_RecordingFileChanged(const std::string& file) {
    MP1().Recordings->SetRecordedFile(file);
    MP2().Recordings->SetRecordedFile(file);
}
