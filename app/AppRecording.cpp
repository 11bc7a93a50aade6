// The recording state that the indicators, the full-screen window and the window icon follow,
// and the Video menu's OBS recording commands.
#include <QGuiApplication>

#include "app/App.h"
#include "controls/RecordingIndicator.h"

void App::SetRecording(bool value) {
    // The length is read again on each pass: an indicator may come or go meanwhile.
    for (std::size_t i = 0; i < recordingIndicators_.size(); ++i) {
        recordingIndicators_[i]->SetRecording(value);
    }
    if (fullScreenMediaPlayer_) fullScreenMediaPlayer_->SetRecording(value);
    QGuiApplication::setWindowIcon(value ? RecordingIcon() : applicationIcon_);
    recordingPrivate_ = value;
}

const QIcon& App::RecordingIcon() {
    if (!recordingIcon_) recordingIcon_ = QIcon(QStringLiteral(":/apprecordingicon"));
    return *recordingIcon_;
}

bool App::SendToConnectedOBS(void (OBSRecordControl::*request)()) {
    // A command while the link is down is dropped; it still counts as handled.
    if (obs_ && obs_->IsConnected()) ((*obs_).*request)();
    return true;
}

bool App::CameraOBSPause_Action() { return SendToConnectedOBS(&OBSRecordControl::PauseRecord); }
bool App::CameraOBSRecord_Action() { return SendToConnectedOBS(&OBSRecordControl::StartRecord); }
bool App::CameraOBSResume_Action() { return SendToConnectedOBS(&OBSRecordControl::ResumeRecord); }
bool App::CameraOBSStop_Action() { return SendToConnectedOBS(&OBSRecordControl::StopRecord); }
