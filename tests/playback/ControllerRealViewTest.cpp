// The bar over real movie views playing ffmpeg-made movies. Two views serve the whole suite.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>

#include "media/MovieView.h"
#include "playback/ClockText.h"
#include "playback/UIMediaPlayerController.h"
#include "tests/common/Movies.h"
#include "tests/common/TestSupport.h"
#include "tests/common/UserInput.h"

using testsupport::TestMovies;
using testsupport::WaitFor;

namespace {

// The views are shared by the tests, while the bars are made anew in each one. A test must
// therefore leave both views stopped, which TearDown sees to.
class BarOverRealView : public ::testing::Test {
protected:
    static inline platform::MovieView* views[2] = {nullptr, nullptr};

    static void SetUpTestSuite() {
        // A reference to the array slot; with a plain copy of the pointer the new view would be
        // lost.
        for (auto*& view : views) {
            view = new platform::MovieView;
            view->resize(160, 120);
        }
    }
    static void TearDownTestSuite() {
        for (auto*& view : views) {
            delete view;
            view = nullptr;
        }
    }

    // An empty path means there is no movie to play. A fatal failure here makes gtest skip the
    // test body.
    void SetUp() override { ASSERT_FALSE(TestMovies().mp4.isEmpty()); }
    void TearDown() override {
        for (auto* view : views) view->Stop();
        // Stopping may take a while to show, so the next test is held back until both views report
        // that they are idle.
        WaitFor([] { return !views[0]->IsPlaying() && !views[1]->IsPlaying(); });
    }

    // A bar over view `index` with the movie loaded and its duration out.
    std::unique_ptr<UIMediaPlayerController> LoadedBar(int index, const QString& movie) {
        auto bar = std::make_unique<UIMediaPlayerController>();
        // The view has to be attached before the movie is given to the bar.
        bar->MoviePlayer(views[index]);
        int durations = 0;
        // Set before loading so that an early report is not missed.
        bar->DurationChanged.Set([&] { ++durations; });
        bar->Movie(platform::Movie(movie));
        // EXPECT because gtest's ASSERT returns without a value, which a function with a result
        // cannot do.
        EXPECT_TRUE(WaitFor([&] { return durations > 0; }));
        // The handler refers to a local counter, so it must be gone before the bar leaves this
        // function.
        bar->DurationChanged.Clear();
        return bar;
    }
};

}  // namespace

TEST_F(BarOverRealView, LoadingReportsTheDurationOnce) {
    UIMediaPlayerController bar;
    bar.MoviePlayer(views[0]);
    int durations = 0;
    bar.DurationChanged.Set([&] { ++durations; });
    bar.Movie(platform::Movie(TestMovies().mp4));
    ASSERT_TRUE(WaitFor([&] { return durations > 0; }));
    EXPECT_NEAR(bar.Scrubber->MaximumValue(), 3.0, 0.05);
    EXPECT_EQ(bar.Scrubber->MaximumValue(), bar.Duration());
    // Once the duration is known there is nothing left to poll for.
    EXPECT_EQ(bar.DurationCheckTimer.RunMode(), platform::Timer::Mode::Off);
    // Settled: the first frame is in, and nothing more was reported.
    ASSERT_TRUE(WaitFor([] { return !views[0]->CurrentFrame().isNull(); }));
    EXPECT_EQ(durations, 1);
}

TEST_F(BarOverRealView, PlayingMovesTheSliderAndTheLabels) {
    auto bar = LoadedBar(0, TestMovies().mp4);
    // The label is hidden when the bar is built and no layout has run yet.
    bar->ElapsedTimer->setVisible(true);
    bar->UpdateTimers();
    EXPECT_EQ(bar->ElapsedTimer->Text().toStdString(), "00:00:00");
    EXPECT_EQ(bar->EndTimer->Text().toStdString(), "-00:00:03");
    int moves = 0, started = 0;
    bar->PositionChanged.Set([&] { ++moves; });
    bar->MovieStarted.Set([&] { ++started; });
    userinput::Click(bar->PlayPauseButton);
    ASSERT_TRUE(WaitFor([&] { return started == 1; }));
    ASSERT_TRUE(WaitFor([&] { return bar->Scrubber->Value() > 1.6; }));
    // 1.6 seconds hold about 32 ticks of 50 ms, so 8 leaves room for a slow machine.
    EXPECT_GE(moves, 8);  // a report per 50 ms tick
    // No events run between this read and the label checks, so slider and labels must belong to
    // the same moment.
    const double at = bar->Scrubber->Value();
    EXPECT_EQ(bar->ElapsedTimer->Text().toStdString(), ClockText(at));
    EXPECT_EQ(bar->EndTimer->Text().toStdString(), "-" + ClockText(bar->Duration() - at));
    EXPECT_NE(bar->ElapsedTimer->Text(), "00:00:00");
    userinput::Click(bar->PlayPauseButton);
    ASSERT_TRUE(WaitFor([&] { return !bar->IsPlaying(); }));
    // Pausing keeps the place reached and does not rewind.
    EXPECT_GT(views[0]->Position(), 1.6);
}

TEST_F(BarOverRealView, SkippingForwardNearTheEndLandsOnTheEnd) {
    auto bar = LoadedBar(0, TestMovies().mjpeg);
    bar->SetPosition(2.5);
    userinput::Click(bar->SkipForwardButton);
    // Exactly the duration: the skip from 2.5 is cut off at the end rather than running past it.
    EXPECT_EQ(bar->Scrubber->Value(), bar->Duration());
    EXPECT_NEAR(bar->Position(), 3.0, 0.05);
}

TEST_F(BarOverRealView, TwoLinkedBarsPlayingTogetherBothAdvance) {
    auto left = LoadedBar(0, TestMovies().mp4);
    auto right = LoadedBar(1, TestMovies().mjpeg);
    // Moved before linking, so the left bar starts half a second ahead and the link does not pull
    // the other along.
    left->SetPosition(0.5);
    left->EnableLink();
    right->EnableLink();
    // Each bar reports its offset to the other, so both handlers are at work while both movies
    // play.
    left->LinkOffset.Set([&](double offset) { right->LinkPosition(offset); });
    right->LinkOffset.Set([&](double offset) { left->LinkPosition(offset); });
    userinput::Click(left->PlayPauseButton);
    userinput::Click(right->PlayPauseButton);
    ASSERT_TRUE(WaitFor([&] { return left->IsPlaying() && right->IsPlaying(); }));
    ASSERT_TRUE(WaitFor([&] { return left->Scrubber->Value() > 1.5; }));
    // Half a second behind 1.5 is about 1.0, and 0.8 allows for some lag between the views.
    EXPECT_GT(right->Scrubber->Value(), 0.8);
    // Asks the view itself, since the slider alone could move without the movie.
    EXPECT_GT(views[1]->Position(), 0.8);
}
