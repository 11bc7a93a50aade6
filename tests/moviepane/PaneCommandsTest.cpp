// The player commands, the link and the playback events on a pane with a real movie view
// playing an ffmpeg-made movie.
#include <gtest/gtest.h>

#include <QTest>
#include <cmath>
#include <limits>

#include "PaneSupport.h"
#include "controls/UIIconButton.h"
#include "media/MovieView.h"
#include "moviepane/UIMoviePlayer.h"
#include "platform/Errors.h"
#include "playback/UIMediaPlayerController.h"
#include "tests/common/TestSupport.h"
#include "tests/common/UserInput.h"

namespace {

// A failed assertion in SetUp skips the test body, so each test starts with the window exposed,
// the movie's length known and its first frame there.
struct LoadedPane : ::testing::Test {
    void SetUp() override {
        pane.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&pane));
        ASSERT_TRUE(panetest::LoadMovie(pane));
    }
    UIMoviePlayer pane;
};

}  // namespace

// Needs neither a movie nor a shown window. The adjustments go past both ends: 95 + 10 stops at
// 100, and 10 - 20 stops at 0.
TEST(PaneVolume, AdjustClampsAndTheSetterPassesOnUnchanged) {
    UIMoviePlayer pane;
    pane.SetVolume(95);
    pane.VolumeAdjust(10);
    EXPECT_EQ(pane.Volume(), 100);
    pane.SetVolume(10);
    pane.VolumeAdjust(-20);
    EXPECT_EQ(pane.Volume(), 0);
    // The view refuses what is outside its scale and keeps its volume.
    pane.SetVolume(40);
    EXPECT_THROW(pane.SetVolume(150), platform::OutOfBoundsException);
    EXPECT_EQ(pane.Volume(), 40);
    // From 40 this sum does not fit in an int, so the clamp must hold without the addition
    // wrapping round to a negative volume.
    pane.VolumeAdjust(std::numeric_limits<int>::max());
    EXPECT_EQ(pane.Volume(), 100);
    pane.VolumeAdjust(std::numeric_limits<int>::min());
    EXPECT_EQ(pane.Volume(), 0);

    // Muting from silent gives full volume; muting twice brings the volume back.
    pane.MuteToggle();
    EXPECT_EQ(pane.Volume(), 100);
    pane.SetVolume(35);
    pane.MuteToggle();
    EXPECT_EQ(pane.Volume(), 0);
    pane.MuteToggle();
    EXPECT_EQ(pane.Volume(), 35);
}

TEST_F(LoadedPane, StepAmountIsHeldWithinTheMovieAndIgnoresNaN) {
    pane.StepAmount(2);
    EXPECT_DOUBLE_EQ(pane.Controller->Position(), 2);
    pane.StepAmount(std::nan(""));
    // Infinity is dropped like NaN and not clamped: the position stays at 2, while the finite step
    // of 100 below goes to the end.
    pane.StepAmount(std::numeric_limits<double>::infinity());
    EXPECT_DOUBLE_EQ(pane.Controller->Position(), 2);
    pane.StepAmount(100);
    EXPECT_DOUBLE_EQ(pane.Controller->Position(), pane.Playback->Duration());
    pane.StepAmount(-100);
    EXPECT_DOUBLE_EQ(pane.Controller->Position(), 0);
    EXPECT_DOUBLE_EQ(pane.Playback->Position(), 0);
}

TEST_F(LoadedPane, PlayStopAndPlayPauseFollowTheBar) {
    int started = 0, stopped = 0;
    pane.MovieStarted.Set([&] { ++started; });
    pane.MovieStopped.Set([&] { ++stopped; });
    pane.Play();
    ASSERT_TRUE(testsupport::WaitFor([&] { return pane.Controller->IsPlaying(); }));
    // A second Play on a running movie must raise no second start, so the count below stays at 1.
    pane.Play();
    ASSERT_TRUE(testsupport::WaitFor([&] { return pane.Playback->Position() > 0.3; }));
    EXPECT_EQ(started, 1);

    pane.Stop();
    ASSERT_TRUE(testsupport::WaitFor([&] { return !pane.Controller->IsPlaying(); }));
    EXPECT_EQ(stopped, 1);
    const double kept = pane.Playback->Position();
    EXPECT_GT(kept, 0.3);

    // PlayPause asks the bar, not the view's last order.
    pane.PlayPause();
    ASSERT_TRUE(testsupport::WaitFor([&] { return pane.Controller->IsPlaying(); }));
    // Playing again goes on from where Stop left the movie, not from 0; the 0.05 s allows for a
    // small step back.
    EXPECT_GE(pane.Playback->Position(), kept - 0.05);
    pane.PlayPause();
    ASSERT_TRUE(testsupport::WaitFor([&] { return !pane.Controller->IsPlaying(); }));
    EXPECT_EQ(started, 2);
    EXPECT_EQ(stopped, 2);
}

// Offsets are measured from the anchor, not from the last step. The handler moves the view to 2
// and the anchor is taken there, so stepping to 3 reports 1 and stepping back to 1 reports -1. An
// anchor taken before the event, at 0, would give 3 and 1.
TEST_F(LoadedPane, LinkEventsComeBeforeTheBarTakesOrClearsItsAnchor) {
    std::vector<std::string> seen;
    std::vector<double> offsets;
    pane.LinkEnable.Set([&] {
        seen.push_back("enable");
        // The bar has not taken its anchor yet: it takes this position after the event.
        pane.Playback->SetPosition(2);
    });
    pane.LinkDisable.Set([&] { seen.push_back("disable"); });
    pane.LinkOffset.Set([&](double offset) { offsets.push_back(offset); });

    userinput::Click(pane.Controller->LinkButton, QPoint(10, 12));
    EXPECT_TRUE(pane.Controller->LinkButton->Value());
    pane.StepAmount(1);
    pane.StepAmount(-2);
    ASSERT_EQ(offsets.size(), 2u);
    EXPECT_NEAR(offsets[0], 1, 1e-9);
    EXPECT_NEAR(offsets[1], -1, 1e-9);

    userinput::Click(pane.Controller->LinkButton, QPoint(10, 12));
    EXPECT_FALSE(pane.Controller->LinkButton->Value());
    pane.StepAmount(1);
    // With the link off a step still moves the movie, here from 1 to 2, but reports no offset.
    EXPECT_EQ(offsets.size(), 2u);
    EXPECT_EQ(seen, (std::vector<std::string>{"enable", "disable"}));

    // From the owner: a new anchor each time, and no event back.
    pane.EnableLink();
    EXPECT_TRUE(pane.Controller->LinkButton->Value());
    pane.StepAmount(0.5);
    // Linking again while linked moves the anchor from 2 to 2.5, so the step to 3 reports 0.5; the
    // old anchor would give 1.
    pane.EnableLink();
    pane.StepAmount(0.5);
    EXPECT_NEAR(offsets.back(), 0.5, 1e-9);
    pane.DisableLink();
    EXPECT_FALSE(pane.Controller->LinkButton->Value());
    EXPECT_EQ(seen.size(), 2u);
}

// No event has a handler here, so the link click, the presses, playing and stopping must all work
// without one, and asking to follow a cue must return false and leave the bar stopped.
TEST_F(LoadedPane, WorksWithAnOwnerThatHandlesNothing) {
    userinput::Click(pane.Controller->LinkButton, QPoint(10, 12));
    userinput::Click(pane.Playback, QPoint(100, 100));
    userinput::DoubleClick(pane.Playback, QPoint(100, 100));
    pane.Play();
    ASSERT_TRUE(testsupport::WaitFor([&] { return pane.Controller->IsPlaying(); }));
    pane.Stop();
    ASSERT_TRUE(testsupport::WaitFor([&] { return !pane.Controller->IsPlaying(); }));
    pane.SetSearchWindowOpen(true);
    EXPECT_FALSE(pane.FollowActiveCue());
    EXPECT_FALSE(pane.Controller->IsPlaying());
}

// Skips LoadMovie on purpose, since its wait would end the loading that this test needs. Play
// comes straight after the movie is set, so the request has to last until the movie can run; a
// position past 0.5 shows that it really advances.
TEST(PanePlay, PlayAskedForWhileTheMovieLoadsStillPlays) {
    UIMoviePlayer pane;
    pane.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&pane));
    pane.Movie(platform::Movie(panetest::FiveSecondMovie()));
    pane.Play();
    EXPECT_TRUE(testsupport::WaitFor([&] { return pane.Playback->Position() > 0.5; }));
    EXPECT_TRUE(pane.Controller->IsPlaying());
}
