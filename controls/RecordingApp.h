#pragma once
// What the recording indicator and the stop-recording prompt use of the application object and
// of its OBS link. The application object implements these and registers itself at start-up;
// tests register fakes. With nothing registered the indicators follow no list and Stop
// Recording sends nothing.
#include <vector>

class RecordingIndicator;
class winStopRecordingPopover;

// The OBS link as the stop-recording prompt uses it.
class OBSRecordStopper {
public:
    virtual ~OBSRecordStopper() = default;
    // Asks OBS to stop recording when the link is connected; returns at once.
    virtual void StopRecord() = 0;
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

    // The registered application, or null.
    static RecordingApp* Get();
    static void Register(RecordingApp* app);
};
