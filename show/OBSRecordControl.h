#pragma once
// The OBS link's recording commands, as the views and the application use them. Declared here,
// below both the controls and the link, so that neither has to include the other.
#include <string>

// The OBS link as the stop-recording prompt uses it.
class OBSRecordStopper {
public:
    virtual ~OBSRecordStopper() = default;
    // Asks OBS to stop recording when the link is connected; returns at once.
    virtual void StopRecord() = 0;
};

// The OBS link's recording commands, as the application's menu and own OSC commands use them.
// The OBS link implements it; every call returns at once.
class OBSRecordControl : public OBSRecordStopper {
public:
    virtual void StartRecord() = 0;
    virtual void PauseRecord() = 0;
    virtual void ResumeRecord() = 0;
    virtual void SplitRecording() = 0;
    virtual void CreateRecordChapter(const std::string& name) = 0;
    // The transport to OBS is open.
    virtual bool IsConnected() const = 0;
};
