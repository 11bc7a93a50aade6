#pragma once
// What the recording indicator and the stop-recording prompt use of the application object and
// of its OBS link. The application object implements these and registers itself at start-up;
// tests register fakes. With nothing registered the indicators follow no list and Stop
// Recording sends nothing.
#include <vector>

#include "platform/Registration.h"
#include "show/OBSRecordControl.h"

class RecordingIndicator;
class winStopRecordingPopover;

// The open full-screen window, as the recording state reaches it.
class FullScreenRecording {
public:
    virtual ~FullScreenRecording() = default;
    virtual void SetRecording(bool recording) = 0;
};

class RecordingApp {
public:
    virtual ~RecordingApp() = default;

    // The indicators that follow the recording state; indicators add and remove themselves.
    virtual std::vector<RecordingIndicator*>& RecordingIndicators() = 0;
    // The open stop-recording prompt, or null.
    virtual winStopRecordingPopover* StopRecordingPopover() = 0;
    virtual void SetStopRecordingPopover(winStopRecordingPopover* popover) = 0;
    // The OBS link, or null before it exists.
    virtual OBSRecordStopper* OBS() = 0;

    // The application's recording state (OBS records, a paused recording included).
    virtual bool Recording() const { return false; }
    virtual void SetRecording(bool /*recording*/) {}
    // The open full-screen window, or null; the window registers itself while it is open.
    virtual FullScreenRecording* FullScreenMediaPlayer() { return nullptr; }
    virtual void SetFullScreenMediaPlayer(FullScreenRecording* /*player*/) {}

    static inline platform::Registration<RecordingApp*> Registered{"recording application"};
};
