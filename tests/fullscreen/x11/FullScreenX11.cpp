// The hand-over on a real X display with a real window manager (openbox under Xvfb), driven by
// xdotool's keys and clicks: the window covers the screen once the manager reports full screen,
// a playing pane's clip plays on there, and Escape or a double click brings it back to the pane,
// which plays on from the full-screen position.
#include <gtest/gtest.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <QRegularExpression>
#include <QScreen>
#include <QTest>
#include <cmath>

#include "FullScreenSupport.h"
#include "media/MovieView.h"
#include "moviepane/UIMoviePlayer.h"
#include "platform/FullScreen.h"
#include "playback/UIMediaPlayerController.h"
#include "tests/common/TestSupport.h"
#include "tests/common/UserInput.h"

namespace {

// A loaded machine starts X programs slowly.
constexpr int kWaitMs = 60000;
// How long a double click may take to close the window before the user tries again; far longer
// than the window's double-click time, so two tries never make one double click together.
constexpr int kDoubleClickAnswerMs = 3000;

bool RunTool(const QString& program, const QStringList& arguments) {
    QProcess process;
    process.start(program, arguments);
    return process.waitForFinished(kWaitMs) && process.exitStatus() == QProcess::NormalExit &&
           process.exitCode() == 0;
}

// The window manager has taken the window in: it lists it among its clients, and only then
// places, stacks and focuses it as it does a user's window.
bool Managed(const QWidget& window) {
    QProcess xprop;
    xprop.start("xprop", {"-root", "_NET_CLIENT_LIST"});
    if (!xprop.waitForFinished(kWaitMs)) return false;
    const QString out = QString::fromUtf8(xprop.readAllStandardOutput());
    auto ids = QRegularExpression("0x[0-9a-fA-F]+").globalMatch(out.mid(out.indexOf('#') + 1));
    while (ids.hasNext()) {
        if (ids.next().captured().toULongLong(nullptr, 16) == window.winId()) return true;
    }
    return false;
}

class FullScreenX11 : public fstest::FullScreenTest {
protected:
    void SetUp() override {
        fstest::FullScreenTest::SetUp();
        // The real request and the window manager's real report.
        platform::SetFullScreenRequest(nullptr);
        pane.setGeometry(100, 100, 638, 300);
        pane.show();
        ASSERT_TRUE(testsupport::WaitFor([&] { return Managed(pane); }, kWaitMs))
            << "openbox never took the pane in";
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&pane, kWaitMs));
        pane.Movie(platform::Movie(fstest::SixtySecondMovie()));
        ASSERT_TRUE(testsupport::WaitFor([&] {
            return std::isfinite(pane.Playback->Duration()) &&
                   !pane.Playback->CurrentFrame().isNull();
        }));
        userinput::Click(pane.Controller->PlayPauseButton);
        ASSERT_TRUE(testsupport::WaitFor([&] { return pane.Controller->IsPlaying(); }));
    }

    // Opens the window from the playing pane and waits until it covers the screen and plays.
    FullScreenVideo* EnterAndWait() {
        pane.EnterFullScreen();
        FullScreenVideo* window = Open();
        if (!window) return nullptr;
        EXPECT_TRUE(testsupport::WaitFor([&] { return Managed(*window); }, kWaitMs))
            << "openbox never took the window in";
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
                                         kWaitMs))
            << "full screen stood at " << window->Playback->Position() << " s from " << from
            << " s, playing " << window->Playback->IsPlaying();
        return window;
    }

    // After the window has gone, the pane plays on from where full screen stood.
    void ExpectBackAndPlaying(double fullScreenPosition) {
        ASSERT_TRUE(testsupport::WaitFor([&] { return app.player == nullptr; }, kWaitMs));
        EXPECT_TRUE(testsupport::WaitFor([&] { return pane.Controller->IsPlaying(); }, kWaitMs));
        EXPECT_GE(pane.Controller->Position(), fullScreenPosition - 0.05);
        EXPECT_TRUE(testsupport::WaitFor(
            [&] { return pane.Playback->Position() > fullScreenPosition + 0.5; }, kWaitMs))
            << "the pane stood at " << pane.Playback->Position() << " s from " << fullScreenPosition
            << " s, playing " << pane.Playback->IsPlaying();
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
    // Right of the pane, so that no press can reach it once the window has gone.
    const QRect screen = window->geometry();
    const QPoint at(screen.left() + screen.width() * 3 / 4, screen.top() + screen.height() / 4);
    ASSERT_FALSE(pane.frameGeometry().contains(at));
    const double position = window->Playback->Position();
    ASSERT_TRUE(
        RunTool("xdotool", {"mousemove", QString::number(at.x()), QString::number(at.y())}));
    // The window counts two presses as a double click when it takes them close together; on a
    // loaded machine the second one can come late, and the user's double click is a single
    // click twice. The user then double-clicks again, as the test does until the window goes.
    QElapsedTimer elapsed;
    elapsed.start();
    while (app.player != nullptr && elapsed.elapsed() < kWaitMs) {
        ASSERT_TRUE(RunTool("xdotool", {"click", "--repeat", "2", "--delay", "50", "1"}));
        testsupport::LookFor([&] { return app.player == nullptr; }, kDoubleClickAnswerMs);
    }
    ASSERT_EQ(app.player, nullptr) << "the window never went at a double click";
    ExpectBackAndPlaying(position);
}
