// A playing pane whose window the user minimises, on a real X display under openbox: the movie
// plays on, time and bar alike, without drawing a frame, and shows where it stands once back.
#include <gtest/gtest.h>

#include <QTest>
#include <cmath>

#include "FullScreenSupport.h"
#include "X11Tools.h"
#include "controls/UIIconButton.h"
#include "controls/UIScroller.h"
#include "media/MovieView.h"
#include "moviepane/UIMoviePlayer.h"
#include "playback/UIMediaPlayerController.h"
#include "tests/common/MovieClips.h"
#include "tests/common/TestSupport.h"
#include "tests/common/UserInput.h"

using testsupport::SecondShown;
using testsupport::WaitFor;
using x11test::kWaitMs;

namespace {

class MinimisedPane : public fstest::FullScreenTest {};

}  // namespace

TEST_F(MinimisedPane, PlaysOnWhileMinimisedAndShowsWhereItStandsWhenBack) {
    UIMoviePlayer pane;
    pane.setGeometry(100, 100, 638, 300);
    pane.show();
    ASSERT_TRUE(WaitFor([&] { return x11test::Managed(pane); }, kWaitMs));
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&pane, kWaitMs));
    const auto& clip = testsupport::ClipFile(testsupport::Clip::ColourSecondsMp4);
    pane.Movie(platform::Movie(QString::fromStdString(clip.string())));
    ASSERT_TRUE(WaitFor([&] {
        return std::isfinite(pane.Playback->Duration()) && !pane.Playback->CurrentFrame().isNull();
    }));
    userinput::Click(pane.Controller->PlayPauseButton);
    ASSERT_TRUE(WaitFor([&] { return pane.Controller->IsPlaying(); }));

    const QString id = QString::number(pane.winId());
    ASSERT_TRUE(x11test::RunTool("xdotool", {"windowminimize", id}));
    ASSERT_TRUE(WaitFor([&] { return pane.isMinimized(); }, kWaitMs));
    const double minimisedAt = pane.Playback->Position();
    testsupport::PaintCounter paints(pane.Playback);

    // Three seconds of the movie go by while minimised.
    ASSERT_TRUE(WaitFor([&] { return pane.Playback->Position() >= minimisedAt + 3; }, kWaitMs))
        << "stood at " << pane.Playback->Position() << " s from " << minimisedAt << " s";
    EXPECT_TRUE(pane.isMinimized());
    EXPECT_TRUE(pane.Playback->IsPlaying());
    EXPECT_TRUE(pane.Controller->IsPlaying());
    EXPECT_GE(pane.Controller->Scrubber->Value(), minimisedAt + 2.5);
    EXPECT_EQ(paints.paints, 0);

    // The user brings the window back: it draws the frame of where the movie stands now. Its
    // first paint may still hold the frame it had, until the decode thread, late on a busy
    // machine, hands over the one for the position.
    ASSERT_TRUE(x11test::RunTool("xdotool", {"windowactivate", id}));
    ASSERT_TRUE(WaitFor([&] { return !pane.isMinimized() && paints.paints > 0; }, kWaitMs));
    const int secondThen = static_cast<int>(std::floor(minimisedAt + 3));
    int shown = -1;
    EXPECT_TRUE(WaitFor(
        [&] {
            shown = SecondShown(pane.Playback->grab().toImage());
            return shown >= secondThen;
        },
        testsupport::kPromptFactMs, "the frame of where the movie stands"))
        << "shows second " << shown << ", stands past " << secondThen;
    EXPECT_TRUE(pane.Controller->IsPlaying());
}
