// The hand-over on a real X display with a real window manager (openbox under Xvfb), driven by
// xdotool's keys and clicks: the window covers the screen once the manager reports full screen,
// a playing pane's clip plays on there, and Escape or a double click brings it back to the pane,
// which plays on from the full-screen position.
#include <gtest/gtest.h>

#include <QApplication>
#include <QProcess>
#include <QScreen>
#include <QTest>
#include <cmath>

#include "FullScreenSupport.h"
#include "moviepane/UIMoviePlayer.h"
#include "platform/FullScreen.h"
#include "platform/MovieView.h"
#include "playback/UIMediaPlayerController.h"
#include "tests/common/TestSupport.h"

namespace {

// A loaded machine starts X programs slowly.
constexpr int kWaitMs = 60000;

bool RunTool(const QString& program, const QStringList& arguments) {
    QProcess process;
    process.start(program, arguments);
    return process.waitForFinished(kWaitMs) && process.exitStatus() == QProcess::NormalExit &&
           process.exitCode() == 0;
}

// openbox has taken the screen once it names itself on the root window.
bool WindowManagerRunning() {
    QProcess xprop;
    xprop.start("xprop", {"-root", "_NET_SUPPORTING_WM_CHECK"});
    if (!xprop.waitForFinished(kWaitMs)) return false;
    return xprop.readAllStandardOutput().contains("window id");
}

class FullScreenX11 : public fstest::FullScreenTest {
protected:
    void SetUp() override {
        fstest::FullScreenTest::SetUp();
        // The real request and the window manager's real report.
        platform::SetFullScreenRequest(nullptr);
        ASSERT_TRUE(testsupport::WaitFor(WindowManagerRunning, kWaitMs));
        pane.setGeometry(100, 100, 638, 300);
        pane.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&pane, kWaitMs));
        pane.Movie(platform::Movie(fstest::SixtySecondMovie()));
        ASSERT_TRUE(testsupport::WaitFor([&] {
            return std::isfinite(pane.Playback->Duration()) &&
                   !pane.Playback->CurrentFrame().isNull();
        }));
        pane.Play();
        ASSERT_TRUE(testsupport::WaitFor([&] { return pane.Controller->IsPlaying(); }));
    }

    // Opens the window from the playing pane and waits until it covers the screen and plays.
    FullScreenVideo* EnterAndWait() {
        pane.EnterFullScreen();
        FullScreenVideo* window = Open();
        if (!window) return nullptr;
        const QRect screen = window->screen()->geometry();
        const bool covers = testsupport::WaitFor(
            [&] { return window->isFullScreen() && window->geometry() == screen; }, kWaitMs);
        EXPECT_TRUE(covers) << "window at " << window->geometry().x() << ","
                            << window->geometry().y() << " " << window->width() << "x"
                            << window->height();
        EXPECT_LT(window->PendingStartPosition, 0);
        EXPECT_FALSE(pane.Controller->IsPlaying() && pane.Playback->IsPlaying());
        const double from = window->Playback->Position();
        EXPECT_TRUE(testsupport::WaitFor([&] { return window->Playback->Position() > from + 0.5; },
                                         kWaitMs));
        return window;
    }

    // After the window has gone, the pane plays on from where full screen stood.
    void ExpectBackAndPlaying(double fullScreenPosition) {
        ASSERT_TRUE(testsupport::WaitFor([&] { return app.player == nullptr; }, kWaitMs));
        EXPECT_TRUE(testsupport::WaitFor([&] { return pane.Controller->IsPlaying(); }, kWaitMs));
        EXPECT_GE(pane.Controller->Position(), fullScreenPosition - 0.05);
        EXPECT_TRUE(testsupport::WaitFor(
            [&] { return pane.Playback->Position() > fullScreenPosition + 0.5; }, kWaitMs));
    }

    UIMoviePlayer pane;
};

}  // namespace

TEST_F(FullScreenX11, EscapeLeavesFullScreenAndThePanePlaysOn) {
    FullScreenVideo* window = EnterAndWait();
    ASSERT_NE(window, nullptr);
    // The window manager gives the new window the keyboard.
    ASSERT_TRUE(QTest::qWaitForWindowActive(window, kWaitMs));
    const double position = window->Playback->Position();
    ASSERT_TRUE(RunTool("xdotool", {"key", "Escape"}));
    ExpectBackAndPlaying(position);
}

TEST_F(FullScreenX11, DoubleClickLeavesFullScreenAndThePanePlaysOn) {
    FullScreenVideo* window = EnterAndWait();
    ASSERT_NE(window, nullptr);
    const QPoint middle = window->geometry().center();
    const double position = window->Playback->Position();
    ASSERT_TRUE(RunTool("xdotool",
                        {"mousemove", QString::number(middle.x()), QString::number(middle.y() / 2),
                         "click", "--repeat", "2", "--delay", "100", "1"}));
    ExpectBackAndPlaying(position);
}
