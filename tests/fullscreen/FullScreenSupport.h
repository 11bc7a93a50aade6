#pragma once
// Shared by the full-screen tests: an application stand-in that holds the registration and the
// recording state, and a fixture that registers it, the window factory and a full-screen request
// that delivers the window system's report or withholds it.
#include <gtest/gtest.h>

#include <QPointer>
#include <vector>

#include "controls/RecordingApp.h"
#include "fullscreen/FullScreenVideo.h"
#include "prefs/Preferences.h"

namespace fstest {

// A 60 s 64x48 movie made by ffmpeg once per build folder, copied once per program.
const QString& SixtySecondMovie();
// Loads the movie into the window and waits until its length is known.
bool LoadMovie(FullScreenVideo& window, const QString& path);

class FakeApp : public RecordingApp {
public:
    std::vector<RecordingIndicator*>& RecordingIndicators() override { return indicators_; }
    winStopRecordingPopover* StopRecordingPopover() override { return nullptr; }
    void SetStopRecordingPopover(winStopRecordingPopover*) override {}
    OBSRecordStopper* OBS() override { return nullptr; }
    bool Recording() const override { return recording; }
    void SetRecording(bool value) override {
        recording = value;
        if (player) player->SetRecording(value);
    }
    FullScreenRecording* FullScreenMediaPlayer() override { return player; }
    void SetFullScreenMediaPlayer(FullScreenRecording* value) override { player = value; }

    bool recording = false;
    FullScreenRecording* player = nullptr;

private:
    std::vector<RecordingIndicator*> indicators_;
};

class FullScreenTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // The window the application holds, or null.
    FullScreenVideo* Open() const { return dynamic_cast<FullScreenVideo*>(app.player); }
    // Runs the entry timer, as the event loop would 70 ms after opening.
    static void FireEntryTimer(FullScreenVideo& window) { window.EnterFullScreenTimer.RunAction(); }

    FakeApp app;
    Preferences prefs;
    // Whether the window system answers the full-screen request.
    bool deliverReport = true;
    int requests = 0;
    std::vector<QPointer<FullScreenVideo>> made;
};

}  // namespace fstest
