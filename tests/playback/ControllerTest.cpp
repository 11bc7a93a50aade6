// The bar over a fake movie view, with its timers driven by hand.
#include <gtest/gtest.h>

#include <QTest>
#include <functional>
#include <limits>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "FakeMovieView.h"
#include "platform/Anchors.h"
#include "platform/BundleImage.h"
#include "platform/Errors.h"
#include "playback/ClockText.h"
#include "playback/UIMediaPlayerController.h"
#include "tests/common/UserInput.h"

using playbacktest::FakeMovieView;
using Mode = platform::Timer::Mode;

namespace {

// NaN means a length not yet known. It equals nothing, itself included, so tests compare against
// it only through its effects.
constexpr double kNaN = FakeMovieView::kNaN;

// A bar in an owner, with spies on its events.
struct Rig {
    // Members go in reverse order: the view dies first, then the owner deletes its child bar. A
    // bar must therefore outlive its view without touching it.
    QWidget owner;
    UIMediaPlayerController* bar = new UIMediaPlayerController(&owner);
    FakeMovieView view;
    int positionChanged = 0, durationChanged = 0, started = 0, stopped = 0;
    std::vector<double> offsets;

    Rig() {
        owner.resize(604, 100);
        bar->PositionChanged.Set([this] { ++positionChanged; });
        bar->DurationChanged.Set([this] { ++durationChanged; });
        bar->MovieStarted.Set([this] { ++started; });
        bar->MovieStopped.Set([this] { ++stopped; });
        bar->LinkOffset.Set([this](double offset) { offsets.push_back(offset); });
    }

    // A view holding a movie of that length, the counts cleared.
    void Attach(double duration = 100, double position = 0) {
        // The fake copies durationAtLoad into its duration when a movie is set, so this must come
        // before the load. The position is written directly and so records no seek.
        view.durationAtLoad = duration;
        view.position = position;
        bar->MoviePlayer(&view);
        bar->Movie(platform::Movie("a.mov"));
        Clear();
    }
    // Only the spies and the recorded seeks are emptied. The view's plays, stops, place and volume
    // carry on, as does the bar's own state.
    void Clear() {
        positionChanged = durationChanged = started = stopped = 0;
        offsets.clear();
        view.seeks.clear();
    }
    // The duration check repeats while the movie's length is unknown, so its run mode tells
    // whether the bar still waits.
    bool Waiting() const { return bar->DurationCheckTimer.RunMode() == Mode::Multiple; }
    // Compares image identity rather than pixels: copies sharing the same image data have the same
    // key.
    qint64 PlayIcon() const { return bar->PlayPauseButton->Icon.cacheKey(); }
};

// Rig is kept apart from the gtest fixture so that a table test can build a fresh one for each
// row.
struct Bar : ::testing::Test, Rig {};

qint64 Icon(const char* name) { return platform::BundleImage(name).cacheKey(); }

}  // namespace

// The view is attached without loading a movie through the bar, so all the bar shows here comes
// from what the view already holds.
TEST_F(Bar, AttachingAViewSetsItsRateAndShowsWhereItStands) {
    view.duration = 90;
    view.position = 30;
    bar->MoviePlayer(&view);
    EXPECT_EQ(view.rate, 1);
    EXPECT_EQ(bar->Scrubber->MaximumValue(), 90);
    EXPECT_EQ(bar->Scrubber->Value(), 30);
    // The slider moved because it followed the view. Seeking in answer would send the view back to
    // the place just read from it.
    EXPECT_TRUE(view.seeks.empty());
    EXPECT_EQ(positionChanged, 2);                 // the slider's move, then the refresh's own
    EXPECT_EQ(bar->EndTimer->Text(), "00:00:30");  // ElapsedTimer is hidden: elapsed time
    // The same view again: still one handler per notification.
    bar->MoviePlayer(&view);
    EXPECT_EQ(view.Started.HandlerCount(), 1);
    EXPECT_EQ(view.Stopped.HandlerCount(), 1);
    EXPECT_EQ(view.DurationChanged.HandlerCount(), 1);
    bar->MoviePlayer(nullptr);
    // Passing null adds no handler and leaves the one on the earlier view in place.
    EXPECT_EQ(view.Started.HandlerCount(), 1);
}

// A length known at load is reported at once; otherwise the repeating check asks the view until it
// gets a number. RunAction plays one tick of that check, so no row has to wait for real time.
TEST_F(Bar, ReportsEachDurationTheMovieGets) {
    struct Case {
        const char* name;
        std::function<void(Rig&)> steps;
        // DurationChanged events expected over all the steps, and then whether the check still
        // runs and where the slider's range ends.
        int events;
        bool waiting;
        double maximum;
    };
    const std::vector<Case> cases = {
        {"NaN, NaN, then 3",
         [](Rig& t) {
             t.view.durationAtLoad = kNaN;
             t.bar->Movie(platform::Movie("a.mov"));
             t.bar->DurationCheckTimer.RunAction();
             t.bar->DurationCheckTimer.RunAction();
             EXPECT_EQ(t.durationChanged, 0);
             EXPECT_TRUE(t.Waiting());
             t.view.duration = 3;
             t.bar->DurationCheckTimer.RunAction();
             // One tick more after the length was found: it must not report the same 3 again, so
             // the count stays at 1.
             t.bar->DurationCheckTimer.RunAction();
         },
         1, false, 3},
        {"known at load",
         [](Rig& t) {
             t.view.durationAtLoad = 3;
             t.bar->Movie(platform::Movie("a.mov"));
         },
         1, false, 3},
        {"known at load, later 4, then 4 again",
         [](Rig& t) {
             t.view.durationAtLoad = 3;
             t.bar->Movie(platform::Movie("a.mov"));
             // 4 differs from the 3 reported at load and makes the second event; the repeated 4
             // adds none.
             t.view.ReportDuration(4);
             t.view.ReportDuration(4);
         },
         2, false, 4},
        {"found by the check, later 4",
         [](Rig& t) {
             t.bar->Movie(platform::Movie("a.mov"));
             t.view.duration = 3;
             t.bar->DurationCheckTimer.RunAction();
             // Finding the length by the check doesn't close the matter: the view may still
             // correct it, here from 3 to 4.
             t.view.ReportDuration(4);
         },
         2, false, 4},
        {"the view reports while the check waits",
         [](Rig& t) {
             t.bar->Movie(platform::Movie("a.mov"));
             // While the check runs, the view's own notification is left to it. Reporting in both
             // places would give two events for one length.
             t.view.ReportDuration(3);
             EXPECT_EQ(t.durationChanged, 0);
             t.bar->DurationCheckTimer.RunAction();
         },
         1, false, 3},
        {"0 ends the wait with no range",
         [](Rig& t) {
             t.bar->Movie(platform::Movie("a.mov"));
             // Zero is a known length, unlike NaN, so it is reported once and ends the wait.
             t.view.duration = 0;
             t.bar->DurationCheckTimer.RunAction();
         },
         1, false, 0},
        {"negative ends the wait with no range",
         [](Rig& t) {
             t.bar->Movie(platform::Movie("a.mov"));
             // The range can't end below its start, so -2 gives a maximum of 0.
             t.view.duration = -2;
             t.bar->DurationCheckTimer.RunAction();
         },
         1, false, 0},
        {"a failed load stops the check",
         [](Rig& t) {
             t.bar->Movie(platform::Movie("a.mov"));
             // The failure also sets the duration to 0, which the check would otherwise report as
             // a length, as in the row for 0. Neither the tick nor the later 5 may count.
             t.view.ReportFailed();
             t.bar->DurationCheckTimer.RunAction();
             t.view.ReportDuration(5);
         },
         0, false, 0},
        {"a second movie known at once during the wait",
         [](Rig& t) {
             t.bar->Movie(platform::Movie("a.mov"));
             // The second load knows its length at once, so it must also end the wait begun for
             // the first. The extra tick would otherwise report 5 twice.
             t.view.durationAtLoad = 5;
             t.bar->Movie(platform::Movie("b.mov"));
             t.bar->DurationCheckTimer.RunAction();
         },
         1, false, 5},
        {"a second movie during the wait, found by the check",
         [](Rig& t) {
             t.bar->Movie(platform::Movie("a.mov"));
             // Loading again during the wait keeps one check going, not two, so the 5 is reported
             // once.
             t.bar->Movie(platform::Movie("b.mov"));
             t.view.duration = 5;
             t.bar->DurationCheckTimer.RunAction();
         },
         1, false, 5},
        {"never known",
         [](Rig& t) {
             t.bar->Movie(platform::Movie("a.mov"));
             for (int i = 0; i < 5; ++i) t.bar->DurationCheckTimer.RunAction();
         },
         0, true, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A new rig for each row, so no wait, range or count leaks into the next. The fixture's
        // own bar is not used here.
        Rig t;
        t.view.duration = kNaN;
        t.view.durationAtLoad = kNaN;
        t.bar->MoviePlayer(&t.view);
        // Attaching raises events of its own; they are dropped so that a row counts only its
        // steps.
        t.Clear();
        c.steps(t);
        EXPECT_EQ(t.durationChanged, c.events);
        EXPECT_EQ(t.Waiting(), c.waiting);
        EXPECT_EQ(t.bar->Scrubber->MaximumValue(), c.maximum);
        // The row whose length is never known ends with the check still running, so it is switched
        // off before the rig goes.
        t.bar->DurationCheckTimer.SetRunMode(Mode::Off);
    }
}

// Without a view, commands are ignored, while calls that need an answer from the view throw.
TEST_F(Bar, WithoutAViewNothingMoves) {
    bar->Movie(platform::Movie("a.mov"));
    EXPECT_FALSE(Waiting());
    userinput::Click(bar->PlayPauseButton);
    userinput::Click(bar->SkipForwardButton);
    bar->MuteToggle();
    bar->SetPosition(20);
    EXPECT_EQ(bar->Scrubber->Value(), 0);
    EXPECT_EQ(bar->Position(), 0);
    EXPECT_EQ(positionChanged, 0);
    // The label still has its initial text, since none of the calls so far refreshed it.
    // UpdateTimers then empties all three labels.
    EXPECT_EQ(bar->EndTimer->Text(), "-99:99:99");
    EXPECT_THROW(bar->Duration(), platform::NilObjectException);
    EXPECT_THROW(bar->RefreshScrubber(), platform::NilObjectException);
    EXPECT_THROW(bar->EnableLink(), platform::NilObjectException);
    bar->UpdateTimers();
    EXPECT_EQ(bar->EndTimer->Text(), "");
    EXPECT_EQ(bar->ElapsedTimer->Text(), "");
    EXPECT_EQ(bar->ScrubDistance->Text(), "");
    // The check is switched on by hand to show that its own tick turns it off when there is no
    // view to ask.
    bar->DurationCheckTimer.SetRunMode(Mode::Multiple);
    bar->DurationCheckTimer.RunAction();
    EXPECT_FALSE(Waiting());
}

TEST_F(Bar, AViewThatGoesAwayIsNoView) {
    auto other = std::make_unique<FakeMovieView>();
    other->durationAtLoad = 10;
    bar->MoviePlayer(other.get());
    bar->Movie(platform::Movie("a.mov"));
    // The view is destroyed while attached, with no call to tell the bar. The write, the click and
    // the tick below must all find it gone.
    other.reset();
    bar->SetPosition(5);
    userinput::Click(bar->PlayPauseButton);
    bar->PlaybackTimer.RunAction();
    // With the view gone, the position falls back to where the slider stands.
    EXPECT_EQ(bar->Position(), bar->Scrubber->Value());
    // And a bar that goes away leaves the view without its handlers.
    {
        UIMediaPlayerController second;
        // This bar has no parent, so the end of the block destroys it while the view lives on. A
        // handler left behind would call into a dead bar.
        second.MoviePlayer(&view);
        EXPECT_EQ(view.Started.HandlerCount(), 1);
    }
    EXPECT_EQ(view.Started.HandlerCount(), 0);
    EXPECT_EQ(view.Failed.HandlerCount(), 0);
}

// The bar's state follows the view's notifications, not its own clicks. A repeated notification
// changes nothing: two starts in a row leave the counts at 1 and 0.
TEST_F(Bar, StartAndStopAlternateAndChooseThePress) {
    Attach();
    struct Step {
        bool startedNotification;
        int started, stopped;
        bool playing;
        const char* icon;
        Mode timer;
    };
    const Step steps[] = {
        {false, 0, 0, false, "icon_play", Mode::Off},
        {true, 1, 0, true, "icon_pause", Mode::Multiple},
        {true, 1, 0, true, "icon_pause", Mode::Multiple},
        {false, 1, 1, false, "icon_play", Mode::Off},
        {false, 1, 1, false, "icon_play", Mode::Off},
        {true, 2, 1, true, "icon_pause", Mode::Multiple},
    };
    int i = 0;
    for (const auto& s : steps) {
        SCOPED_TRACE(i++);
        if (s.startedNotification) {
            view.ReportStarted();
        } else {
            view.ReportStopped();
        }
        EXPECT_EQ(started, s.started);
        EXPECT_EQ(stopped, s.stopped);
        EXPECT_EQ(bar->IsPlaying(), s.playing);
        EXPECT_EQ(PlayIcon(), Icon(s.icon));
        EXPECT_EQ(bar->PlaybackTimer.RunMode(), s.timer);
        // These counts run through the whole test, so each click is measured as a difference. The
        // fake's Play and Stop only count and notify nobody, so the click doesn't disturb the next
        // row.
        const int plays = view.plays, stops = view.stops;
        userinput::Click(bar->PlayPauseButton);
        EXPECT_EQ(view.stops - stops, s.playing ? 1 : 0);
        EXPECT_EQ(view.plays - plays, s.playing ? 0 : 1);
    }
}

TEST_F(Bar, PlayingRefreshesOnEveryTick) {
    Attach(100, 0);
    view.ReportStarted();
    for (int tick = 1; tick <= 3; ++tick) {
        // The ticks stand at 60.05, 60.10 and 60.15 seconds: each moves the slider, yet all show
        // as one minute.
        view.position = tick * 0.05 + 60;
        Clear();
        bar->PlaybackTimer.RunAction();
        // One event for the slider's move and one for the refresh itself.
        EXPECT_EQ(positionChanged, 2);
        EXPECT_TRUE(view.seeks.empty());
        EXPECT_EQ(bar->Scrubber->Value(), view.position);
    }
    EXPECT_EQ(bar->EndTimer->Text(), "00:01:00");
}

// The target is held within the movie: 10 - 30 gives 0 and 80 + 30 gives 100. At either end the
// target is where the slider already stands, so there is no seek.
TEST_F(Bar, SkipsThirtySecondsWithinTheMovie) {
    struct Case {
        double from, duration, step;
        std::vector<double> seeks;
        double to;
    };
    const Case cases[] = {
        {10, 100, -30, {0}, 0},    {0, 100, -30, {}, 0},    {50, 100, -30, {20}, 20},
        {80, 100, 30, {100}, 100}, {100, 100, 30, {}, 100}, {10, 100, 30, {40}, 40},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.from);
        SCOPED_TRACE(c.step);
        Attach(c.duration, c.from);
        // Brings the slider to the row's starting place first, because a skip that leaves it
        // unmoved must not seek.
        bar->RefreshScrubber();
        Clear();
        // Only the sign of the step chooses the button; the thirty seconds are the bar's own.
        userinput::Click(c.step < 0 ? bar->SkipBackButton : bar->SkipForwardButton);
        EXPECT_EQ(view.seeks, c.seeks);
        EXPECT_EQ(bar->Scrubber->Value(), c.to);
        EXPECT_GE(positionChanged, 1);  // the refresh reports even when nothing moved
    }
}

TEST_F(Bar, MuteTakesTheVolumeAwayAndBringsItBack) {
    Attach();
    view.volume = 60;
    bar->MuteToggle();
    EXPECT_EQ(view.volume, 0);
    EXPECT_EQ(bar->UnmuteVolume, 60);
    bar->MuteToggle();
    EXPECT_EQ(view.volume, 60);

    UIMediaPlayerController fresh;
    // The fake starts at volume 0, so the first toggle unmutes. With no earlier volume to bring
    // back, it goes to 100.
    FakeMovieView silent;
    fresh.MoviePlayer(&silent);
    fresh.MuteToggle();
    EXPECT_EQ(silent.volume, 100);
}

// The rows run in order on one bar, each starting where the last ended. Writing 40 twice seeks
// once, 250 is held to 100 and -5 to 0; NaN and infinity cause no seek.
TEST_F(Bar, PositionWritesSeekThroughTheSlider) {
    Attach(100, 0);
    struct Case {
        double write;
        std::vector<double> seeks;
        double value;
    };
    const Case cases[] = {
        {40, {40}, 40}, {40, {}, 40},  {250, {100}, 100},
        {-5, {0}, 0},   {kNaN, {}, 0}, {std::numeric_limits<double>::infinity(), {}, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.write);
        Clear();
        bar->SetPosition(c.write);
        EXPECT_EQ(view.seeks, c.seeks);
        EXPECT_EQ(bar->Scrubber->Value(), c.value);
        // A write reports once, through the slider's move; it lacks the extra report a refresh
        // makes.
        EXPECT_EQ(positionChanged, c.seeks.empty() ? 0 : 1);
        EXPECT_EQ(bar->Position(), view.position);
    }
}

TEST_F(Bar, TheSamePositionWrittenTwiceSeeksOnceWhilePlaying) {
    Attach(100, 0);
    bar->SetPosition(10);
    view.position = 10.4;  // played on; no refresh between the writes
    // The write is compared with the slider, which still stands at 10, not with the view at 10.4.
    // Comparing with the view would pull a playing movie back.
    bar->SetPosition(10);
    EXPECT_EQ(view.seeks, std::vector<double>{10});
    // Reading asks the view, so it gives the place played to and not the slider's.
    EXPECT_EQ(bar->Position(), 10.4);
}

TEST_F(Bar, ARefreshReportsButNeverSeeks) {
    Attach(100, 20);
    bar->RefreshScrubber();
    Clear();
    bar->RefreshScrubber();
    EXPECT_EQ(positionChanged, 1);
    view.position = 25;
    // With events allowed, the move from 20 to 25 adds two: the slider's and the refresh's.
    bar->PreventPositionChangeEvents = false;
    bar->RefreshScrubber();
    EXPECT_EQ(positionChanged, 3);
    // The flag holds back the slider's event alone, so moving to 30 adds one instead of two.
    bar->PreventPositionChangeEvents = true;
    view.position = 30;
    bar->RefreshScrubber();
    EXPECT_EQ(positionChanged, 4);  // the refresh's own report is never held back
    EXPECT_TRUE(view.seeks.empty());
}

TEST_F(Bar, TheTimelineWriteSeeksWithoutReportingBack) {
    Attach(100, 0);
    bar->EnableLink();
    Clear();
    // The flag silences PositionChanged for this write only: the view still seeks, and linked bars
    // still get the offset, 12 from an anchor at 0. Whoever sets it must also clear it.
    bar->PreventPositionChangeEvents = true;
    bar->SetPosition(12);
    bar->PreventPositionChangeEvents = false;
    EXPECT_EQ(view.seeks, std::vector<double>{12});
    EXPECT_EQ(positionChanged, 0);
    EXPECT_EQ(offsets, std::vector<double>{12});
}

TEST_F(Bar, LinkedBarsMoveTogetherFromTheirAnchors) {
    Attach(200, 10);
    // Linking takes the view's present place, 10, as the anchor. Offsets count from there, so the
    // write to 25 reports 15.
    bar->EnableLink();
    EXPECT_TRUE(bar->LinkButton->Value());
    Clear();
    bar->SetPosition(25);
    EXPECT_EQ(offsets, std::vector<double>{15});

    // A refresh that moves the slider reports the view's own place from the anchor.
    view.position = 30;
    offsets.clear();
    bar->RefreshScrubber();
    EXPECT_EQ(offsets, std::vector<double>{20});

    struct Case {
        const char* name;
        double anchor, offset, duration;
        double to;
        std::vector<double> seeks;
        int positionChanged;
    };
    const Case cases[] = {
        {"100 + 15", 100, 15, 200, 115, {115}, 1},
        {"30 - 40", 30, -40, 200, 0, {0}, 1},
        {"past the end", 100, 500, 200, 200, {200}, 1},
        {"onto the same place", 100, 0, 200, 100, {}, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QWidget partnerOwner;
        auto* partner = new UIMediaPlayerController(&partnerOwner);
        FakeMovieView partnerView;
        partnerView.durationAtLoad = c.duration;
        partnerView.position = c.anchor;
        partner->MoviePlayer(&partnerView);
        partner->Movie(platform::Movie("b.mov"));
        // The anchor is taken at this call, so the view must already stand at the row's anchor. A
        // partner then goes to anchor plus offset, held within its movie: 30 - 40 gives 0.
        partner->EnableLink();
        int moved = 0, echoed = 0;
        partner->PositionChanged.Set([&] { ++moved; });
        partner->LinkOffset.Set([&](double) { ++echoed; });
        partnerView.seeks.clear();
        partner->LinkPosition(c.offset);
        EXPECT_EQ(partner->Scrubber->Value(), c.to);
        EXPECT_EQ(partnerView.seeks, c.seeks);
        EXPECT_EQ(moved, c.positionChanged);
        // A bar moved by its partner reports no offset of its own; otherwise two linked bars would
        // keep answering each other.
        EXPECT_EQ(echoed, 0);
        partner->DisableLink();
        EXPECT_FALSE(partner->LinkButton->Value());
        // In the first row this would be 122, a new place, so a link still in force would show as
        // a second seek.
        partner->LinkPosition(c.offset + 7);
        EXPECT_EQ(partnerView.seeks, c.seeks);
    }
}

TEST_F(Bar, TheLinkButtonAnchorsAfterTellingTheOwner) {
    bool valueSeen = true;
    double anchorOffset = -1;
    bar->LinkButtonPressed.Set([&] { valueSeen = bar->LinkButton->Value(); });
    // No view: the look flips, nothing else happens.
    userinput::Click(bar->LinkButton);
    EXPECT_TRUE(bar->LinkButton->Value());
    EXPECT_TRUE(valueSeen);
    // Sets the look back without a press, so that the next click turns the link on again.
    bar->LinkButton->SetValue(false);

    Attach(100, 40);
    bar->LinkButtonPressed.Set([&] {
        valueSeen = bar->LinkButton->Value();
        anchorOffset = view.position;
    });
    userinput::Click(bar->LinkButton);
    EXPECT_TRUE(bar->LinkButton->Value());
    EXPECT_EQ(anchorOffset, 40);
    view.position = 55;
    bar->RefreshScrubber();
    // The click took 40 as the anchor, so the view at 55 is 15 away.
    EXPECT_EQ(offsets, std::vector<double>{15});
    userinput::Click(bar->LinkButton);
    EXPECT_FALSE(bar->LinkButton->Value());
    offsets.clear();
    bar->SetPosition(70);
    EXPECT_TRUE(offsets.empty());
}

TEST_F(Bar, ButtonsReportTheirPresses) {
    int timeline = 0, search = 0, fullScreen = 0, folder = 0;
    bar->TimelineButtonPressed.Set([&] { ++timeline; });
    bar->SearchButtonPressed.Set([&] { ++search; });
    bar->FullScreenButtonPressed.Set([&] { ++fullScreen; });
    bar->FolderButtonPressed.Set([&] { ++folder; });
    userinput::Click(bar->TimelineButton);
    userinput::Click(bar->SearchButton);
    userinput::Click(bar->FullScreenButton);
    userinput::Click(bar->FolderButton);
    userinput::Click(bar->VolumeButton);
    EXPECT_EQ(timeline + search + fullScreen + folder, 4);
    // A sum of 4 could also be two events from each of two buttons. The product of 1 proves that
    // each button reported exactly once, and the volume button to none of the four.
    EXPECT_EQ(timeline * search * fullScreen * folder, 1);
    // A toggle flips on a click, and back on the next.
    EXPECT_TRUE(bar->TimelineButton->Value());
    EXPECT_TRUE(bar->SearchButton->Value());
    userinput::Click(bar->SearchButton);
    EXPECT_FALSE(bar->SearchButton->Value());
    EXPECT_EQ(search, 2);
}

// The distance shows from one second on, and sharing the space shrinks the remaining time from 24
// to 13 pixels. 59.7 rounds up to a full minute. The last row returns to a short drag, so the
// label must hide again and the height come back.
TEST_F(Bar, ADragShowsItsDistanceBesideTheRemainingTime) {
    struct Case {
        double delta;
        const char* text;  // empty: hidden
        std::uint32_t colour;
        int endTimerHeight;
    };
    const Case cases[] = {
        {0.99, "", 0, 24},
        {1, "+00:00:01", 0x00FFFF, 13},
        {-1, "-00:00:01", 0x00FF00, 13},
        {59.7, "+00:01:00", 0x00FFFF, 13},
        {60, "+00:01:00", 0x00FFFF, 13},
        {-61, "-00:01:01", 0x00FF00, 13},
        {3600, "+01:00:00", 0x00FFFF, 13},
        {-3725, "-01:02:05", 0x00FF00, 13},
        {0.5, "", 0, 24},
    };
    owner.show();
    // A track of 512 pixels and a movie 64 times the distance: a drag of 8 pixels moves the
    // knob by exactly the distance.
    constexpr int kTravel = 512, kDragPixels = 8;
    Attach(100, 50);
    // At the start of the range the knob's middle lies half its width from the edge, so doubling
    // that gives the width.
    bar->Scrubber->SetValue(0);
    const int knobWidth = static_cast<int>(2 * bar->Scrubber->ValueX());
    // Widens the bar by just what the slider lacks, counting on the slider to take up all the
    // extra width. The assertion below checks that it did.
    platform::Anchors::SetWidth(bar, bar->width() - bar->Scrubber->width() + kTravel + knobWidth);
    ASSERT_EQ(bar->Scrubber->width() - knobWidth, kTravel);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.delta);
        // For a distance of 1 the movie lasts 64 seconds, and 8 of 512 pixels are 1 second of it.
        // Starting in the middle leaves room to drag either way.
        const double duration = std::abs(c.delta) * kTravel / kDragPixels;
        Attach(duration, duration / 2);
        bar->RefreshScrubber();
        const double from = bar->Scrubber->Value();
        const QPoint knob(static_cast<int>(bar->Scrubber->ValueX()), 12);
        userinput::Drag(bar->Scrubber, knob,
                        knob + QPoint(c.delta < 0 ? -kDragPixels : kDragPixels, 0), 1);
        EXPECT_EQ(view.seeks, std::vector<double>{from + c.delta});
        EXPECT_EQ(bar->EndTimer->height(), c.endTimerHeight);
        EXPECT_EQ(bar->ScrubDistance->isHidden(), std::string(c.text).empty());
        if (*c.text) {
            EXPECT_EQ(bar->ScrubDistance->Text(), c.text);
            EXPECT_EQ(bar->ScrubDistance->TextColour().Value(), c.colour);
        }
        // The labels show the new place at once.
        EXPECT_EQ(bar->ElapsedTimer->Text().toStdString(), ClockText(from + c.delta));
    }
    // While the layout hides the remaining time (a bar too narrow for it), the distance stays
    // hidden too.
    platform::Anchors::SetWidth(bar, 300);
    ASSERT_TRUE(bar->EndTimer->isHidden());
    ASSERT_GT(bar->Scrubber->width(), 0);
    // In so long a movie, ten pixels of a bar 300 wide are over 300 seconds. The distance label
    // would show if only the one-second limit decided.
    Attach(10000, 100);
    bar->RefreshScrubber();
    const QPoint knob(static_cast<int>(bar->Scrubber->ValueX()), 12);
    userinput::Drag(bar->Scrubber, knob, knob + QPoint(10, 0));
    ASSERT_GT(bar->Scrubber->Value(), 101);
    EXPECT_TRUE(bar->ScrubDistance->isHidden());
    EXPECT_EQ(bar->EndTimer->height(), 13);
}

TEST_F(Bar, TimeLabelsNeverGoBelowZeroRemaining) {
    Attach(90, 30);
    // Which time EndTimer shows depends on this label: remaining while it is visible, elapsed
    // while it is hidden. Here 90 - 30 leaves a minute.
    bar->ElapsedTimer->setVisible(true);
    bar->RefreshScrubber();
    EXPECT_EQ(bar->ElapsedTimer->Text(), "00:00:30");
    EXPECT_EQ(bar->EndTimer->Text(), "-00:01:00");
    // The movie got shorter than where the slider stands.
    view.duration = 20;
    // 20 - 30 would be -10 seconds; the remaining time stops at zero. An unknown length below
    // gives zero too.
    bar->UpdateTimers();
    EXPECT_EQ(bar->EndTimer->Text(), "-00:00:00");
    view.duration = kNaN;
    bar->UpdateTimers();
    EXPECT_EQ(bar->EndTimer->Text(), "-00:00:00");
    bar->ElapsedTimer->setVisible(false);
    bar->UpdateTimers();
    // The elapsed time comes from the slider, still at 30, so the unknown length doesn't matter.
    EXPECT_EQ(bar->EndTimer->Text(), "00:00:30");
}

TEST_F(Bar, AThrowingOwnerLeavesNoFlagSet) {
    Attach(100, 0);
    bar->EnableLink();
    bar->PositionChanged.Set([] { throw std::runtime_error("owner failed"); });
    // The view must have moved, so that the refresh moves the slider and the owner's handler
    // throws in the middle of it.
    view.position = 20;
    EXPECT_THROW(bar->RefreshScrubber(), std::runtime_error);
    bar->PositionChanged.Clear();
    Clear();
    bar->SetPosition(30);
    EXPECT_EQ(view.seeks, std::vector<double>{30});  // seeks again: not ignoring scrubs

    bar->PositionChanged.Set([] { throw std::runtime_error("owner failed"); });
    // The same for a move from a partner: while it runs the bar reports no offsets, and that
    // silence must end even when the owner throws.
    EXPECT_THROW(bar->LinkPosition(50), std::runtime_error);
    bar->PositionChanged.Clear();
    Clear();
    bar->SetPosition(60);
    EXPECT_FALSE(offsets.empty());  // reports links again
}

TEST_F(Bar, TwoPlayingLinkedBarsDoNotSeekEachOther) {
    QWidget otherOwner;
    auto* other = new UIMediaPlayerController(&otherOwner);
    FakeMovieView otherView;
    otherView.durationAtLoad = 100;
    other->MoviePlayer(&otherView);
    other->Movie(platform::Movie("b.mov"));
    Attach(100, 10);
    otherView.position = 50;
    // Puts the slider at 50 before linking, so that catching up with the view isn't taken for a
    // move during the ticks.
    other->RefreshScrubber();
    bar->EnableLink();
    other->EnableLink();
    // Each bar drives the other. This doesn't run in circles, because LinkPosition raises no
    // offset.
    bar->LinkOffset.Set([&](double offset) { other->LinkPosition(offset); });
    other->LinkOffset.Set([&](double offset) { bar->LinkPosition(offset); });
    view.ReportStarted();
    otherView.ReportStarted();
    view.seeks.clear();
    otherView.seeks.clear();
    for (int tick = 0; tick < 20; ++tick) {
        // Both play on, the partner a little behind but within one frame.
        view.position += 0.05;
        // From tick 5 on the partner stays 0.02 seconds behind. Seeking for so small a gap would
        // make both movies stutter on every tick.
        otherView.position += 0.05 - (tick == 5 ? 0.02 : 0);
        bar->PlaybackTimer.RunAction();
        other->PlaybackTimer.RunAction();
    }
    EXPECT_TRUE(view.seeks.empty());
    EXPECT_TRUE(otherView.seeks.empty());
    // A partner that fell further behind is brought along.
    otherView.position -= 0.5;
    view.position += 0.05;
    // Only the leader ticks. The partner is now about 0.57 seconds behind the place asked for, too
    // far to let pass, so it seeks once.
    bar->PlaybackTimer.RunAction();
    EXPECT_EQ(otherView.seeks.size(), 1u);
}
