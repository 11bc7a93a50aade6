/*
 * Brings a test to the point where a real window manager shows a full-screen window, its cue
 * search popup or another program's window. Each helper polls until the window manager and Qt
 * agree on the new state, and reports a timeout as a test failure with a null or empty result, so
 * callers must check before going on. OpenSearch needs the window that OpenFullScreen returned.
 */
#include "FullScreenOnX11.h"

#include <QGuiApplication>
#include <QScreen>
#include <QTest>

#include "X11Tools.h"
#include "controls/UIIconButton.h"
#include "platform/FullScreen.h"
#include "playback/UIMediaPlayerController.h"
#include "playback/UITimeline.h"
#include "tests/common/UserInput.h"

namespace x11test {

void FullScreenOnX11::SetUp() {
    searchtest::EventSearchTest::SetUp();
    platform::SetFullScreenRequest(nullptr);
}

FullScreenVideo* FullScreenOnX11::OpenFullScreen(const std::vector<searchtest::Firing>& firings) {
    auto* window = new FullScreenVideo();
    made.emplace_back(window);
    EXPECT_TRUE(fstest::LoadMovie(*window, fstest::SixtySecondMovie()));
    // The events are in place before the window is shown, so a search opened later finds them.
    window->Timeline->SetEventList(Logged(firings));
    window->show();
    if (!testsupport::WaitFor([&] { return Managed(*window); }, kWaitMs)) {
        ADD_FAILURE() << "openbox never took the window in";
        return nullptr;
    }
    const bool covers = testsupport::WaitFor(
        [&] {
            // Full-screen state and size can reach Qt in separate events, so one poll must see
            // both.
            return window->isFullScreen() && window->geometry() == window->screen()->geometry();
        },
        kWaitMs);
    if (!covers || !QTest::qWaitForWindowActive(window, kWaitMs)) {
        ADD_FAILURE() << "the window never covered the screen with the keyboard";
        return nullptr;
    }
    return window;
}

EventSearch* FullScreenOnX11::OpenSearch(FullScreenVideo& window, const QString& typed) {
    userinput::Click(window.Controller->SearchButton);
    // Exactly one popup may be open, otherwise front() could be a different search from the one
    // just clicked open.
    if (OpenPopups().size() != 1) {
        ADD_FAILURE() << OpenPopups().size() << " popups open";
        return nullptr;
    }
    EventSearch* popup = OpenPopups().front();
    // Qt counts a tool window active while its parent is, so ask the window manager: the
    // popup's own activation, sent once it is mapped, must be through before the user turns to
    // another program.
    const bool active = testsupport::WaitFor(
        [&] {
            return QGuiApplication::focusWindow() == popup->windowHandle() &&
                   ActiveWindow() == popup->winId();
        },
        kWaitMs);
    if (!active) {
        ADD_FAILURE() << "the popup never took the keyboard";
        return nullptr;
    }
    userinput::Type(popup, typed);
    return popup;
}

QString FullScreenOnX11::ShowAnotherProgram(QProcess& other) {
    other.start("xmessage", {"-name", "zevrin-other-program", "another program"});
    if (!other.waitForStarted(kWaitMs)) {
        ADD_FAILURE() << "xmessage did not start";
        return {};
    }
    QString id;
    const bool managed = testsupport::WaitFor(
        [&] {
            // Each try overwrites the id. Several matches come one per line and the first is
            // taken: "41943041\n41943050" gives 41943041. Empty output converts to 0, which
            // Managed rejects, so polling goes on.
            return RunTool("xdotool",
                           {"search", "--onlyvisible", "--classname", "zevrin-other-program"},
                           &id) &&
                   Managed(id.trimmed().section('\n', 0, 0).toULongLong(nullptr, 0));
        },
        kWaitMs, "the other program's window managed");
    return managed ? id.trimmed().section('\n', 0, 0) : QString();
}

}  // namespace x11test
