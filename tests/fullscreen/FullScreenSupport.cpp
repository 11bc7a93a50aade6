#include "FullScreenSupport.h"

#include <QApplication>

#include "platform/FullScreen.h"

namespace fstest {

void FullScreenTest::SetUp() {
    RecordingApp::Register(&app);
    SetPrefs(&prefs);
    FullScreenWindow::SetFactory([this]() -> FullScreenWindow* {
        auto* window = new FullScreenVideo();
        made.emplace_back(window);
        return window;
    });
    platform::SetFullScreenRequest([this](QWidget* window) {
        ++requests;
        if (deliverReport) window->showFullScreen();
    });
}

void FullScreenTest::TearDown() {
    for (const auto& window : made) delete window.data();
    FullScreenWindow::SetFactory(nullptr);
    platform::SetFullScreenRequest(nullptr);
    SetPrefs(nullptr);
    RecordingApp::Register(nullptr);
}

}  // namespace fstest
