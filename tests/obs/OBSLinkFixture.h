#pragma once
// Where the OBS link shows, for its tests: a menu bar with the Video menu's OBS items, an OBS
// strip, and an application that records its recording state and prompt, each following the
// link's events as the program's own do.
#include <QWidget>
#include <memory>
#include <string>

#include "controls/RecordingApp.h"
#include "controls/UIConnection.h"
#include "obs/OBSSocket.h"
#include "platform/Menu.h"
#include "tests/common/TestSupport.h"

namespace obstest {

using testsupport::WaitFor;

struct FakeRecordingApp : RecordingApp {
    std::vector<RecordingIndicator*> indicators;
    winStopRecordingPopover* popover = nullptr;
    bool recording = false;
    // Every value written, in order.
    std::vector<bool> recordingWrites;
    std::vector<RecordingIndicator*>& RecordingIndicators() override { return indicators; }
    winStopRecordingPopover* StopRecordingPopover() override { return popover; }
    void SetStopRecordingPopover(winStopRecordingPopover* p) override { popover = p; }
    OBSRecordStopper* OBS() override { return nullptr; }
    bool Recording() const override { return recording; }
    void SetRecording(bool value) override {
        recording = value;
        recordingWrites.push_back(value);
    }
};

// Everything the link shows, in one value that tests compare.
struct Shown {
    std::string caption;
    bool record, pause, resume, stop;
    std::string strip;
    std::int64_t stripState;
    bool operator==(const Shown&) const = default;
};
std::ostream& operator<<(std::ostream& out, const Shown& shown);

// What the link shows in each recording state, and once the connection is down.
inline const Shown kRecordingShown{"OBS Recording...", false, true, false, true,
                                   "OBS RECORDING",    5};
inline const Shown kPausedShown{"OBS Paused...", false, false, true, true, "OBS PAUSED", 5};
inline const Shown kStoppedShown{"OBS Connected...", true, false, false, false, "OBS Connected", 3};
inline Shown DownShown(const std::string& strip) {
    return {"OBS Disconnected...", false, false, false, false, strip, 4};
}

class LinkWorld {
public:
    LinkWorld();
    ~LinkWorld();

    Shown Now() const;
    // Opens a stop-recording prompt as the application would.
    void OpenPrompt();
    bool PromptOpen() const { return app.popover != nullptr; }

    FakeRecordingApp app;
    QWidget window;
    UIConnection* strip;
    std::shared_ptr<platform::MenuBar> bar;
    OBSSocket link;
};

}  // namespace obstest
