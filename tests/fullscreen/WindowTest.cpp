// The full-screen window on its own: design and layout, the recording frame, the step into full
// screen, the player commands and cue following, keys, presses and the wheel.
#include <QApplication>
#include <QPaintEvent>
#include <QPointer>
#include <QScreen>
#include <QTest>
#include <cmath>
#include <fstream>
#include <limits>
#include <string>
#include <vector>

#include "FullScreenSupport.h"
#include "PaneSupport.h"
#include "controls/UIIconButton.h"
#include "controls/UIScroller.h"
#include "media/MovieView.h"
#include "moviepane/CaptureOverlay.h"
#include "platform/Anchors.h"
#include "platform/Beep.h"
#include "platform/BundleImage.h"
#include "platform/Clock.h"
#include "platform/Errors.h"
#include "platform/FileTimes.h"
#include "platform/Keyboard.h"
#include "playback/ClockText.h"
#include "playback/UIMediaPlayerController.h"
#include "playback/UITimeline.h"
#include "show/CueEvent.h"
#include "show/LogEventList.h"
#include "show/ShowData.h"
#include "tests/common/Scoped.h"
#include "tests/common/TestSupport.h"
#include "tests/common/UserInput.h"

using fstest::FullScreenTest;

namespace {

// The region of each paint pass of the widgets it is installed on.
class PaintRegions : public QObject {
public:
    // One entry per paint event, in the order delivered. A region is copied out because the event
    // itself is gone once its delivery ends.
    std::vector<QRegion> regions;

protected:
    // Returning false passes the event on to the widget, so the watched window paints as it would
    // without the filter.
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::Paint)
            regions.push_back(static_cast<QPaintEvent*>(event)->region());
        return false;
    }
};

// A movie view that writes down the seeks, plays and stops asked of it.
class SpyView : public platform::MovieView {
public:
    using platform::MovieView::MovieView;
    // std::to_string writes six decimals and four characters are kept: 12.5 becomes "12.500000"
    // and is logged as "seek 12.5", 0.05 as "seek 0.05". Expected entries in the cases must be
    // spelled that way. The order is noted first and then carried out, so the movie really moves.
    void SetPosition(double seconds) override {
        log.push_back("seek " + std::to_string(seconds).substr(0, 4));
        platform::MovieView::SetPosition(seconds);
    }
    void Play() override {
        log.push_back("play");
        platform::MovieView::Play();
    }
    void Stop() override {
        log.push_back("stop");
        platform::MovieView::Stop();
    }
    // Entries stand in the order of the calls, so comparing the whole vector checks number, order
    // and values at once. Tests clear it between two steps to see what each step asked for.
    std::vector<std::string> log;
};

// Fixture of the tests below. Make gives a bare window that the test drives by hand, Shown one
// that has gone through the real step into full screen. Spy and Hold swap in a recording view and
// faked modifier keys.
class Window : public FullScreenTest {
protected:
    // The sources are global and would leak into the next test. The ticks source of the two-click
    // test also reads a local of the test body, which no longer exists here, so both are dropped
    // before the base class tidies up.
    void TearDown() override {
        platform::Keyboard::SetModifiersSource(nullptr);
        platform::Clock::SetTicksSource(nullptr);
        FullScreenTest::TearDown();
    }
    // A window as the factory makes it, registered with the application.
    FullScreenVideo& Make() {
        auto* window = new FullScreenVideo();
        made.emplace_back(window);
        return *window;
    }
    // The window's movie view replaced by a spy, before anything is handed in.
    SpyView& Spy(FullScreenVideo& window) {
        // The window is the spy's Qt parent and deletes it. Window and bar each hold their own
        // pointer to the view, so both are switched: with one left on the old view, orders given
        // through it would be missing from the log.
        auto* spy = new SpyView(&window);
        window.Playback = spy;
        window.Controller->MoviePlayer(spy);
        return *spy;
    }
    // The modifiers are captured by value because the source outlives this call: it stays in force
    // until the next Hold or until TearDown.
    void Hold(Qt::KeyboardModifiers modifiers) {
        platform::Keyboard::SetModifiersSource([modifiers] { return modifiers; });
    }
    // A window active in full screen, the sixty-second movie loaded. Entering full screen
    // plays or stops the movie as the opener asked, so a key pressed before that would be undone
    // by it.
    FullScreenVideo& Shown() {
        FullScreenVideo& window = Make();
        // Expectations rather than assertions, here and below: gtest's ASSERT macros return
        // without a value, which a function returning a reference cannot do.
        EXPECT_TRUE(fstest::LoadMovie(window, fstest::SixtySecondMovie()));
        window.show();
        window.activateWindow();
        EXPECT_TRUE(QTest::qWaitForWindowActive(&window));
        EXPECT_TRUE(testsupport::WaitFor([&] { return window.isFullScreen(); },
                                         testsupport::kSlowFactMs, "the window in full screen"));
        return window;
    }
    // What the window shows: the picture's place in the movie, the bar's elapsed time and the
    // timeline's playhead, and the volume button's level when given.
    static void ExpectShows(FullScreenVideo& window, double position, int volume,
                            const char* volumeIcon) {
        // The expected place is cut to the movie's real length, as a movie made for sixty seconds
        // need not last exactly 60.
        const double shown = std::min(position, window.Playback->Duration());
        EXPECT_NEAR(window.Playback->Position(), shown, 1e-3);
        // The text is compared as a whole with ClockText of the same second, so the test does not
        // depend on how the time is formatted.
        EXPECT_EQ(window.Controller->ElapsedTimer->Text().toStdString(), ClockText(shown));
        EXPECT_NEAR(window.Timeline->Position(), shown, 1e-3);
        EXPECT_EQ(window.Volume(), volume);
        // The arrows leave the bar alone; its level shows at its next refresh.
        if (volumeIcon) {
            // Equal cache keys mean that both share one image; no pixels are compared. It relies
            // on BundleImage handing out the same image each time it is asked for a name.
            EXPECT_EQ(window.Controller->VolumeButton->Icon.cacheKey(),
                      platform::BundleImage(volumeIcon).cacheKey())
                << "the volume button shows another level than " << volumeIcon;
        }
    }
};

QRect Frame(const QWidget* w) { return w->geometry(); }

}  // namespace

TEST_F(Window, DesignValuesAndResizingBeforeAnyLayout) {
    FullScreenVideo& window = Make();
    EXPECT_EQ(window.windowTitle(), "Full Screen Video");
    EXPECT_TRUE(window.windowFlags().testFlag(Qt::FramelessWindowHint));
    EXPECT_EQ(window.minimumSize(), QSize(64, 64));
    // Constructing the window is enough to make it the application's player; it has not been shown
    // at this point.
    EXPECT_EQ(app.player, &window);
    EXPECT_EQ(window.Timeline->SecondsInView, 30);
    EXPECT_EQ(window.Timeline->Duration(), 0);
    EXPECT_EQ(window.Playback->Volume(), 0);
    EXPECT_EQ(window.Playback->Rate(), 1);
    EXPECT_EQ(window.EnterFullScreenTimer.Period(), 70);
    EXPECT_EQ(window.EnterFullScreenTimer.RunMode(), platform::Timer::Mode::Single);
    EXPECT_FALSE(window.Controller->HasFolderButton);
    EXPECT_FALSE(window.Controller->HasLinkButton);
    EXPECT_FALSE(window.Controller->HasStepControls);
    EXPECT_TRUE(window.Controller->FolderButton->isHidden());
    EXPECT_TRUE(window.Controller->LinkButton->isHidden());
    EXPECT_TRUE(window.Controller->SkipBackButton->isHidden());
    EXPECT_TRUE(window.Controller->SkipForwardButton->isHidden());
    EXPECT_EQ(window.Controller->FullScreenButton->Icon,
              platform::BundleImage("icon_exit_fullscreen"));
    EXPECT_DOUBLE_EQ(window.CaptureOverlay->Layer().Opacity(), 0);

    // One window goes through the sizes in turn, so each result must follow from the size alone
    // and not from the one before. 64 by 64 is the minimum size checked above.
    for (QSize size : {QSize(600, 400), QSize(1920, 1080), QSize(64, 64)}) {
        SCOPED_TRACE(size.width());
        const int W = size.width(), H = size.height();
        platform::Anchors::SetSize(&window, W, H);
        // Three pixels of frame stay free on each side, and below the movie come the 24 high bar
        // and the frame again. At 600 by 400 the movie runs from 3 to 373, the bar from 373 to
        // 397, and 3 pixels remain.
        EXPECT_EQ(Frame(window.Playback), QRect(3, 3, W - 6, H - 30));
        // The overlay is a child of the movie view, so its rectangle is in the view's coordinates
        // and starts at 0, 0 rather than 3, 3.
        EXPECT_EQ(window.CaptureOverlay->geometry(), QRect(0, 0, W - 6, H - 30));
        EXPECT_EQ(Frame(window.Controller), QRect(3, H - 27, W - 6, 24));
        // The hidden strip is parked below the window's lower edge: at a height of 400 its top is
        // 412.
        EXPECT_EQ(Frame(window.Timeline), QRect(3, H + 12, W - 6, 55));
    }
}

// With the strip shown the parts stack up from the bottom. At 400: strip top 400 - 3 - 55 = 342,
// bar top 342 - 24 = 318, movie height 318 - 3 = 315. Hidden, the bar goes back to 400 - 27 = 373
// and the movie gets 370. At 70 the bar lands at -12, which would leave the movie -15, so it is
// held at 0.
TEST_F(Window, TimelineLayoutShownAndHidden) {
    struct Case {
        int H;
        bool shown;
        int timelineTop, barTop, movieHeight;
    };
    // -1: the strip keeps its top.
    const Case cases[] = {
        {400, false, -1, 373, 370},
        {400, true, 342, 318, 315},
        {1080, false, -1, 1053, 1050},
        {1080, true, 1022, 998, 995},
        // Too low for the strips: the movie gets no height, never a negative one.
        {70, true, 12, -12, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.H) + (c.shown ? " shown" : " hidden"));
        // Each row gets a fresh window, so a strip moved by the row before cannot pass for one
        // that kept its top.
        FullScreenVideo& window = Make();
        platform::Anchors::SetSize(&window, 600, c.H);
        const int oldTop = window.Timeline->y();
        // The layout takes the wanted state from the button's value, so the value is set first and
        // the call then applies it.
        window.Controller->TimelineButton->SetValue(c.shown);
        window.SetTimelineVisibility();
        // Taken after the first layout. A layout that shifted the parts relative to where they
        // stand would move them again on the second call and differ from this.
        const QRect before[] = {Frame(window.Playback), Frame(window.Controller),
                                Frame(window.Timeline)};
        EXPECT_EQ(window.Timeline->y(), c.timelineTop < 0 ? oldTop : c.timelineTop);
        EXPECT_EQ(window.Controller->y(), c.barTop);
        EXPECT_EQ(window.Playback->height(), c.movieHeight);
        EXPECT_EQ(window.Playback->y(), 3);
        EXPECT_EQ(window.CaptureOverlay->height(), c.movieHeight);
        EXPECT_EQ(window.Timeline->isHidden(), !c.shown);
        // Again in the same state changes nothing.
        window.SetTimelineVisibility();
        EXPECT_EQ(Frame(window.Playback), before[0]);
        EXPECT_EQ(Frame(window.Controller), before[1]);
        EXPECT_EQ(Frame(window.Timeline), before[2]);
        window.Close();
    }
}

TEST_F(Window, RecordingFramePaintsOnlyOnAChange) {
    FullScreenVideo& window = Make();
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    // A one-pixel repaint of the frame is the sentinel: any update asked for before it is
    // merged into its paint pass, which then covers more than the pixel.
    PaintRegions painted;
    // Installed only once the window is exposed. The filter is destroyed before the window, and Qt
    // then takes it off the window by itself.
    window.installEventFilter(&painted);
    // Pixel 1, 1 lies within the three-pixel recording frame, the area that a change of the state
    // repaints.
    const QRegion sentinel(1, 1, 1, 1);
    // Holds only if exactly one paint pass came and it covered exactly the one pixel. A frame
    // repaint asked for beforehand would be merged in and make the region larger, and a separate
    // pass would make a second entry.
    const auto sentinelAlone = [&] {
        painted.regions.clear();
        window.update(sentinel.boundingRect());
        return testsupport::WaitFor([&] { return !painted.regions.empty(); }) &&
               painted.regions == std::vector<QRegion>{sentinel};
    };
    // The first paints of a new window have settled.
    ASSERT_TRUE(testsupport::WaitFor(sentinelAlone));

    // Other repaints of the window may come between; one clean pass proves the call asked none.
    EXPECT_TRUE(testsupport::WaitFor([&] {
        // Repeated inside each attempt: a repaint caused by this call would spoil every attempt,
        // while a stray one from elsewhere spoils just some, and waiting gets past it.
        window.SetRecording(false);
        return sentinelAlone();
    }));
    EXPECT_EQ(window.grab().toImage().pixel(1, 1), qRgb(0, 0, 0));

    // grab() makes the window paint as well, and the filter notes that pass. Without clearing, the
    // wait below would be over before the state had changed anything.
    painted.regions.clear();
    // Set on the application, not on the window, so this also checks that the change is passed on
    // to the player.
    app.SetRecording(true);
    ASSERT_TRUE(testsupport::WaitFor([&] { return !painted.regions.empty(); }));
    // QRegion::contains with a rectangle is true as soon as the two overlap, so a pass that
    // touches the top three rows is enough here. The colours are checked on the picture below.
    EXPECT_TRUE(painted.regions.front().contains(QRect(0, 0, window.width(), 3)));
    const QImage picture = window.grab().toImage();
    const int w = window.width(), h = window.height();
    // One point on each side of the frame: the left edge, the lowest of the three top rows and the
    // bottom right corner, besides the corner at the top left.
    for (QPoint p : {QPoint(1, 1), QPoint(0, h / 2), QPoint(w / 2, 2), QPoint(w - 2, h - 2)}) {
        SCOPED_TRACE(p.x());
        EXPECT_EQ(picture.pixel(p), qRgb(0x99, 0, 0));
    }
    // The first pixel inside the frame belongs to the movie view and must stay black. The mask
    // drops the alpha byte, so only the colour counts.
    EXPECT_EQ(picture.pixel(3, 3) & 0xffffff, 0u);
    app.SetRecording(false);
    EXPECT_EQ(window.grab().toImage().pixel(1, 1), qRgb(0, 0, 0));
}

TEST_F(Window, PendingPositionIsSoughtOnceWithNoStepBack) {
    // The view reads a seek back at once, so the report finds it there and seeks no more; a step
    // back first would flash an earlier frame.
    struct Case {
        double pending;
        std::vector<std::string> atTimer;
    };
    const Case cases[] = {
        {12.5, {"seek 12.5"}},
        {0.05, {"seek 0.05"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pending);
        // Written to the field directly, so no window is told of it. The new window can learn the
        // state only by asking for it later.
        app.recording = true;
        FullScreenVideo& window = Make();
        // Opening saw no pending position: nothing moved and the recording state is not taken.
        EXPECT_FALSE(window.Recording());
        SpyView& view = Spy(window);
        // Set after construction and after the spy is in place, so that taking up the position
        // falls to the entry timer and its seek reaches the log.
        window.PendingStartPosition = c.pending;
        window.PendingPlay = true;
        // Holds back the report of full screen, so the two steps can be looked at apart: the timer
        // brings the seek, the report brings the play.
        deliverReport = false;
        FireEntryTimer(window);
        EXPECT_EQ(view.log, c.atTimer);
        EXPECT_TRUE(window.Recording());
        view.log.clear();
        // Brings the report that was held back. A second seek here would stand in the log before
        // the play and fail the comparison.
        window.showFullScreen();
        EXPECT_EQ(view.log, std::vector<std::string>{"play"});
        // A negative value means that no position is pending. Zero cannot serve as that mark,
        // being a place in the movie.
        EXPECT_LT(window.PendingStartPosition, 0);
        view.log.clear();
        // Both timers' actions are run once more by hand: position and play order are used up, so
        // a late or repeated report must not touch a movie the user may have moved since.
        window.FullScreenReportTimer.RunAction();
        window.EnterFullScreenTimer.RunAction();
        EXPECT_TRUE(view.log.empty());
        window.Close();
    }
}

TEST_F(Window, CueFollowingSeeksToTheNearestFiringInCueListOne) {
    ShowData show;
    // RegisteredShow keeps pointing at this local. The undo is declared after the show and so runs
    // before its destruction, also when an assertion leaves the test early.
    RegisteredShow.Set(&show);
    const testsupport::Undo restoreShow([] { RegisteredShow.Clear(); });
    FullScreenVideo& window = Make();
    ASSERT_TRUE(fstest::LoadMovie(window, fstest::SixtySecondMovie()));
    const platform::DateTime start(2026, 3, 1, 14, 0, 0);
    struct Firing {
        int list;
        double seconds;
    };
    struct Case {
        const char* name;
        std::vector<Firing> firings;
        double from, expected;
    };
    // Distance is measured from the current position. From 41 the firings at 10, 40 and 45 are 31,
    // 1 and 4 s away, so 40 is taken; from 30 both 10 and 50 are 20 s away and the earlier entry
    // stands. A firing at -0.5 is shown at 0 while one at -1 is refused, and 90 is cut to the
    // movie's length.
    const Case cases[] = {
        {"equally near: the first wins", {{1, 10}, {1, 50}}, 30, 10},
        {"nearest", {{1, 10}, {1, 40}, {1, 45}}, 41, 40},
        {"another cue list", {{2, 10}}, 30, 30},
        {"half a second before the start shows 0", {{1, -0.5}}, 30, 0},
        {"a second before the start moves nothing", {{1, -1}}, 30, 30},
        {"past the end gives the duration", {{1, 90}}, 30, window.Playback->Duration()},
    };
    // Raised by one each round, because setting the cue number that is already active moves
    // nothing and the next case would then test nothing.
    double cue = 5;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto list = std::make_shared<LogEventList>();
        list->StartTime = start;
        for (const Firing& f : c.firings) {
            auto event = std::make_shared<CueEvent>(show, f.list, cue, 0.f);
            // Built from seconds since 1970 so that fractions and moments before the start, such
            // as -0.5, can be written.
            event->EventTime =
                platform::DateTime::FromSecondsSince1970(start.SecondsFrom1970() + f.seconds);
            list->LogEvents.push_back(event);
        }
        window.Timeline->SetEventList(list);
        // The starting place is set before following is switched on and the cue changes, since the
        // nearest firing is judged from it.
        window.Controller->SetPosition(c.from);
        window.SetFollowActiveCue(true);
        window.SetActiveCue(cue);
        EXPECT_NEAR(window.Controller->Position(), c.expected, 1e-3);
        EXPECT_NEAR(window.Timeline->Position(), window.Controller->Position(), 1e-9);

        // The same number again, or with the search popup open, moves nothing.
        window.Controller->SetPosition(c.from + 1);
        window.SetActiveCue(cue);
        // The flag alone stands in for an open popup. It is lowered again before the check, so
        // that the next round's cue is followed.
        window.SetSearchWindowOpen(true);
        window.GoToActiveCue();
        window.SetSearchWindowOpen(false);
        EXPECT_NEAR(window.Controller->Position(), c.from + 1, 1e-3);
        cue += 1;
    }
}

TEST_F(Window, PlayerCommands) {
    FullScreenVideo& window = Make();
    ASSERT_TRUE(fstest::LoadMovie(window, fstest::SixtySecondMovie()));

    struct VolumeCase {
        int from, change, expected;
    };
    // An adjustment is cut to the range: 95 + 10 gives 100 and 5 - 10 gives 0. The last case
    // leaves the volume at 50, which the refused value below must not change.
    for (const VolumeCase& c : {VolumeCase{95, 10, 100}, {5, -10, 0}, {50, 0, 50}}) {
        window.SetVolume(c.from);
        window.VolumeAdjust(c.change);
        EXPECT_EQ(window.Volume(), c.expected);
    }
    // Unlike VolumeAdjust, which cuts to the range, SetVolume refuses a value outside it by
    // throwing, and keeps the old volume.
    EXPECT_THROW(window.SetVolume(255), platform::OutOfBoundsException);
    EXPECT_EQ(window.Volume(), 50);

    window.Controller->SetPosition(4);
    // 4 - 10 would be -6; the step stops at the movie's start.
    window.StepAmount(-10);
    EXPECT_EQ(window.Controller->Position(), 0);
    // NaN compares false with every bound, so cutting to a range does not reliably catch it. The
    // position must stay the number it was.
    window.StepAmount(std::nan(""));
    EXPECT_EQ(window.Controller->Position(), 0);

    window.SetOpacity(0);
    // At opacity 0 the overlay is see-through but not hidden. isHidden is asked because the window
    // is not shown here, so isVisible would be false either way.
    EXPECT_FALSE(window.CaptureOverlay->isHidden());
    EXPECT_EQ(window.CaptureOverlay->parentWidget(), window.Playback);
    // Finite values are taken as they come, even above 1. Infinity is ignored and leaves the 1.5
    // in place.
    window.SetOpacity(1.5);
    EXPECT_DOUBLE_EQ(window.CaptureOverlay->Layer().Opacity(), 1.5);
    window.SetOpacity(std::numeric_limits<double>::infinity());
    EXPECT_DOUBLE_EQ(window.CaptureOverlay->Layer().Opacity(), 1.5);

    // The bar's playing flag decides, not the view's last order.
    window.PlayPause();
    // The bar's flag follows the player a moment later, so the next PlayPause has to wait for it;
    // sent too soon it would order a second play instead of a stop.
    ASSERT_TRUE(testsupport::WaitFor([&] { return window.Controller->IsPlaying(); }));
    window.PlayPause();
    ASSERT_TRUE(testsupport::WaitFor([&] { return !window.Controller->IsPlaying(); }));

    // What is not a movie file changes nothing, and in silence: the pane sounds the alert.
    int beeps = 0;
    platform::SetBeepSource([&] { ++beeps; });
    const testsupport::Undo restoreBeep([] { platform::SetBeepSource({}); });
    const auto list = window.Timeline->EventList();
    const auto startTime = window.Timeline->StartTime();
    const platform::Movie movie = window.Playback->CurrentMovie();
    testsupport::TempFolder folder;
    // The name ends like a movie's but the content is text, so the suffix alone must not be enough
    // to be accepted.
    const std::filesystem::path text = folder.Path() / "notes.mp4";
    std::ofstream(text) << "not a movie\n";
    // Each path fails in its own way: a folder, a file that does not exist, a file without a movie
    // in it, and an empty path. List, start and movie must come through all four unchanged.
    for (const auto& path :
         {folder.Path(), folder.Path() / "missing.mp4", text, std::filesystem::path()}) {
        window.OpenMovieFile(path);
        EXPECT_EQ(window.Timeline->EventList(), list);
        EXPECT_EQ(window.Timeline->StartTime(), startTime);
        EXPECT_EQ(window.Playback->CurrentMovie(), movie);
    }
    platform::SetBeepSource({});
    EXPECT_EQ(beeps, 0);
}

TEST_F(Window, DurationAfterAHandOverSetsOnlyTheDurationAndAfterOpeningReadsNewEvents) {
    ShowData show;
    RegisteredShow.Set(&show);
    const testsupport::Undo restoreShow([] { RegisteredShow.Clear(); });
    FullScreenVideo& window = Make();
    auto handedOver = std::make_shared<LogEventList>();
    handedOver->StartTime = platform::DateTime(2026, 3, 1, 14, 0, 0);
    // Handed over before the movie is loaded, so the movie's length arrives at a strip that
    // already has its events and must leave them alone.
    window.Timeline->SetEventList(handedOver);
    ASSERT_TRUE(fstest::LoadMovie(window, fstest::SixtySecondMovie()));
    // The bounds of 50 here and 10 below tell the sixty-second movie from the five-second one
    // without relying on exact lengths.
    ASSERT_TRUE(testsupport::WaitFor([&] { return window.Timeline->Duration() > 50; },
                                     testsupport::kSlowFactMs, "the movie's length",
                                     [&] { return window.Playback->Describe(); }));
    EXPECT_EQ(window.Timeline->EventList(), handedOver);

    window.OpenMovieFile(panetest::FiveSecondMovie().toStdString());
    // Checked straight after the call: list and start are replaced by the opening itself, not once
    // the length or the events come in.
    EXPECT_NE(window.Timeline->EventList(), handedOver);
    EXPECT_NE(window.Timeline->StartTime(), platform::DateTime(2026, 3, 1, 14, 0, 0));
    const auto ownList = window.Timeline->EventList();
    ASSERT_TRUE(testsupport::WaitFor([&] { return window.Timeline->Duration() < 10; },
                                     testsupport::kSlowFactMs, "the second movie's length",
                                     [&] { return window.Playback->Describe(); }));
    // The read fills the list the strip already holds.
    EXPECT_EQ(window.Timeline->EventList(), ownList);
    ASSERT_TRUE(testsupport::WaitFor([&] { return !ownList->Reading; }, testsupport::kSlowFactMs,
                                     "the second movie's events"));
    // The read must fill the window's own new list. Whoever handed over the old one may still be
    // holding it, so it has to stay as it was.
    EXPECT_EQ(handedOver->LogEvents.size(), 0u);
}

TEST_F(Window, AMovieWithoutABirthTimeStartsAtItsLastWriteLessItsLength) {
    platform::SetFileCreationTimeSource(
        [](const std::filesystem::path&) { return std::optional<platform::DateTime>(); });
    const testsupport::Undo restoreCreationTimes(
        [] { platform::SetFileCreationTimeSource(nullptr); });
    ShowData show;
    RegisteredShow.Set(&show);
    const testsupport::Undo restoreShow([] { RegisteredShow.Clear(); });
    FullScreenVideo& window = Make();
    const std::filesystem::path file = panetest::FiveSecondMovie().toStdString();
    window.OpenMovieFile(file);
    // Without a creation time the start can be worked out only once the length is known, so it is
    // empty right after opening.
    EXPECT_FALSE(window.Timeline->StartTime());
    ASSERT_TRUE(testsupport::WaitFor([&] { return window.Timeline->Duration() > 0; },
                                     testsupport::kSlowFactMs, "the movie's length",
                                     [&] { return window.Playback->Describe(); }));
    // The log is read off the window thread; the recording's start comes with the read.
    ASSERT_TRUE(testsupport::WaitFor([&] { return !window.Timeline->EventList()->Reading; }));
    const auto written = platform::FileModificationTime(file);
    ASSERT_TRUE(written && window.Timeline->StartTime());
    // Start is last write less length, so a five-second movie last written at 14:00:05 began at
    // 14:00:00. The tolerance allows for rounding in seconds counted from 1970.
    EXPECT_NEAR(written->SecondsFrom1970() - window.Timeline->StartTime()->SecondsFrom1970(),
                window.Timeline->Duration(), 1e-3);
    platform::SetFileCreationTimeSource(nullptr);
}

TEST_F(Window, TimelineDragSeeksWithoutEchoAndFocusStaysOffTheChildren) {
    FullScreenVideo& window = Make();
    ASSERT_TRUE(fstest::LoadMovie(window, fstest::SixtySecondMovie()));
    window.Timeline->SetDuration(window.Playback->Duration());
    // Setting the playhead and then raising its change report plays the part of a drag on the
    // strip.
    window.Timeline->SetPosition(12.3);
    window.Timeline->PositionChanged();
    EXPECT_NEAR(window.Controller->Position(), 12.3, 1e-6);
    // Compared more strictly than the bar: had the bar's new position been written back to the
    // strip, rounding on the way could shift the playhead under the pointer.
    EXPECT_DOUBLE_EQ(window.Timeline->Position(), 12.3);
    // The flag that holds back the echo must be down again, otherwise later moves of the bar would
    // no longer reach the strip.
    EXPECT_FALSE(window.Controller->PreventPositionChangeEvents);
    // A later write on the bar moves the playhead again.
    window.Controller->SetPosition(20);
    EXPECT_DOUBLE_EQ(window.Timeline->Position(), 20);

    window.show();
    window.activateWindow();
    // A widget gets the focus only in an active window. Without this wait hasFocus would be false
    // for any child and the check would prove nothing.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    for (QWidget* child :
         {static_cast<QWidget*>(window.Playback), static_cast<QWidget*>(window.Controller)}) {
        child->setFocus();
        EXPECT_FALSE(child->hasFocus());
    }
    EXPECT_EQ(window.Playback->focusPolicy(), Qt::NoFocus);
}

TEST_F(Window, KeysTypedInTheWindowStepTheMovieAndSetTheVolume) {
    FullScreenVideo& window = Shown();
    using M = Qt::KeyboardModifier;
    struct Case {
        const char* name;
        Qt::Key key;
        Qt::KeyboardModifiers held;
        double position;
        int volume;
        const char* volumeIcon;
    };
    // Each row starts at 30 s and volume 50. A plain arrow moves 10 s, shift 1 s, control with
    // shift one frame of 1/30 s; control alone changes nothing, and shift outweighs option. Up and
    // down change the volume by 10, with shift by 20.
    const Case cases[] = {
        {"left", Qt::Key_Left, {}, 20, 50, "icon_volume_medium"},
        {"control left", Qt::Key_Left, M::ControlModifier, 20, 50, "icon_volume_medium"},
        {"control shift left", Qt::Key_Left, M::ControlModifier | M::ShiftModifier, 30 - 1.0 / 30,
         50, "icon_volume_medium"},
        {"shift left", Qt::Key_Left, M::ShiftModifier, 29, 50, "icon_volume_medium"},
        {"option left", Qt::Key_Left, M::AltModifier, 0, 50, "icon_volume_medium"},
        {"right", Qt::Key_Right, {}, 40, 50, "icon_volume_medium"},
        {"shift option right", Qt::Key_Right, M::ShiftModifier | M::AltModifier, 31, 50,
         "icon_volume_medium"},
        {"control option right", Qt::Key_Right, M::ControlModifier | M::AltModifier, 60, 50,
         "icon_volume_medium"},
        {"all three right", Qt::Key_Right, M::ControlModifier | M::ShiftModifier | M::AltModifier,
         30 + 1.0 / 30, 50, "icon_volume_medium"},
        {"up", Qt::Key_Up, {}, 30, 60, nullptr},
        {"shift up", Qt::Key_Up, M::ShiftModifier, 30, 70, nullptr},
        {"down", Qt::Key_Down, {}, 30, 40, nullptr},
        {"shift down", Qt::Key_Down, M::ShiftModifier, 30, 30, nullptr},
        {"m mutes", Qt::Key_M, {}, 30, 0, "icon_volume_mute"},
        {"tab", Qt::Key_Tab, {}, 30, 50, "icon_volume_medium"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Set anew for each key, so one key's effect does not carry over into the next row.
        window.Controller->SetPosition(30);
        window.SetVolume(50);
        userinput::Key(&window, c.key, c.held);
        ExpectShows(window, c.position, c.volume, c.volumeIcon);
    }

    // Letters count in lower case only; other characters do nothing.
    for (const char* typed : {"F", "Q", "M", "`", "1"}) {
        SCOPED_TRACE(typed);
        window.Controller->SetPosition(30);
        window.SetVolume(50);
        userinput::Type(&window, QString::fromLatin1(typed));
        ExpectShows(window, 30, 50, "icon_volume_medium");
        EXPECT_TRUE(window.isVisible());
        EXPECT_EQ(app.player, &window);
    }

    // The volume stays within 0 to 100; "m" again gives the volume back.
    window.SetVolume(95);
    // 95 + 10 is cut to 100, and 15 - 20 in the shift press that follows to 0.
    userinput::Key(&window, Qt::Key_Up);
    ExpectShows(window, 30, 100, nullptr);
    window.SetVolume(15);
    userinput::Key(&window, Qt::Key_Down, M::ShiftModifier);
    ExpectShows(window, 30, 0, nullptr);
    window.SetVolume(50);
    // The first press mutes to 0; the second must bring back the 50 from before, not a fixed
    // level.
    userinput::Key(&window, Qt::Key_M);
    userinput::Key(&window, Qt::Key_M);
    ExpectShows(window, 30, 50, "icon_volume_medium");
}

TEST_F(Window, SpacePlaysAndStopsAndQPressesTheSearchButton) {
    FullScreenVideo& window = Shown();
    int searches = 0;
    window.Controller->SearchButtonPressed.Set([&] { ++searches; });
    // Called when a wait runs out, to add the player's state to the failure message.
    const auto player = [&] { return window.Playback->Describe(); };
    userinput::Key(&window, Qt::Key_Space);
    ASSERT_TRUE(testsupport::WaitFor([&] { return window.Playback->IsPlaying(); },
                                     testsupport::kSlowFactMs, "the movie playing", player));
    EXPECT_EQ(window.Controller->PlayPauseButton->Icon, platform::BundleImage("icon_pause"));
    userinput::Key(&window, Qt::Key_Space);
    ASSERT_TRUE(testsupport::WaitFor([&] { return !window.Playback->IsPlaying(); },
                                     testsupport::kSlowFactMs, "the movie stopped", player));
    EXPECT_EQ(window.Controller->PlayPauseButton->Icon, platform::BundleImage("icon_play"));

    // "q" presses the search button without flipping it.
    window.Controller->SearchButton->SetValue(false);
    userinput::Key(&window, Qt::Key_Q);
    EXPECT_EQ(searches, 1);
    EXPECT_FALSE(window.Controller->SearchButton->Value());
    EXPECT_EQ(app.player, &window);
}

TEST_F(Window, EscapeAndFLeaveFullScreen) {
    for (Qt::Key key : {Qt::Key_Escape, Qt::Key_F}) {
        SCOPED_TRACE(key);
        // A QPointer, because closing may delete the window: the wait accepts either a pointer
        // turned null or a window no longer visible.
        QPointer<FullScreenVideo> window = &Shown();
        userinput::Key(window, key);
        EXPECT_TRUE(testsupport::WaitFor([&] { return !window || !window->isVisible(); }));
        EXPECT_EQ(app.player, nullptr);
    }
}

// Two presses outside the band close when they are at most 24 ticks apart. A press after 25 ticks
// is too late but counts as a new first one, so another 24 later closes. A press in the band is
// passed over without breaking the pair: presses at 0 and 10 with one at 380 between them still
// close.
TEST_F(Window, TwoClicksOutsideTheBarWithin24TicksClose) {
    double ticks = 1000;
    // The source reads the local by reference, so the test moves the clock by adding to it and no
    // real time has to pass.
    platform::Clock::SetTicksSource([&] { return ticks; });
    struct Press {
        double afterTicks;
        int y;
    };
    struct Case {
        const char* name;
        std::vector<Press> presses;
        bool closes;
    };
    // In a window 400 high the bar stands at 373 and is 24 high: its band runs from 373 to 397,
    // both included. The window goes full screen by itself a moment after it shows (on a busy
    // machine, between two presses): the presses are made there, each as far from the bar.
    const Case cases[] = {
        {"24 ticks apart", {{0, 100}, {24, 100}}, true},
        {"25 ticks apart", {{0, 100}, {25, 100}}, false},
        {"the second becomes the first", {{0, 100}, {25, 100}, {24, 100}}, true},
        {"a press in the band between", {{0, 100}, {5, 380}, {10, 100}}, true},
        {"top edge row is inside", {{0, 373}, {5, 100}}, false},
        {"bottom edge row is inside", {{0, 397}, {5, 100}}, false},
        {"just outside the band", {{0, 372}, {5, 398}}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A jump far beyond 24 ticks keeps the last press of one case from pairing with the first
        // of the next.
        ticks += 1000;
        FullScreenVideo& window = Make();
        window.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
        ASSERT_TRUE(testsupport::WaitFor(
            [&] {
                // The state comes before the size, and the bar is placed at the size.
                return window.isFullScreen() &&
                       window.height() == window.screen()->geometry().height() &&
                       window.Controller->y() + window.Controller->height() + 3 == window.height();
            },
            testsupport::kPromptFactMs, "the window in full screen with its bar placed"));
        // The rows are written for a window 400 high and moved by the bar's real offset. On a
        // screen 1080 high the bar stands at 1053, the shift is 680, and the row 380 is pressed at
        // 1060, still 7 below the bar's top.
        const int shift = window.Controller->y() - 373;
        QPointer<FullScreenVideo> alive = &window;
        // Presses (and their releases) on the picture or the bar, as the pointer gives them.
        for (const Press& p : c.presses) {
            // A window that closed too early may already be deleted, and clicking on it would
            // crash the test instead of failing it.
            ASSERT_TRUE(alive) << "closed before its last press";
            ticks += p.afterTicks;
            userinput::Click(&window, QPoint(50, p.y + shift));
        }
        EXPECT_EQ(app.player == nullptr, c.closes);
        EXPECT_EQ(!alive || !window.isVisible(), c.closes);
        // A case that should stay open leaves its window behind; it is closed so the next case
        // starts without a player.
        if (alive) window.Close();
    }
}

TEST_F(Window, WheelScrubsByTheScrubSpeed) {
    FullScreenVideo& window = Shown();
    using M = Qt::KeyboardModifier;
    struct Case {
        const char* name;
        double speed;
        Qt::KeyboardModifiers held;
        int dx, dy;  // wheel units, positive rightward and downward
        double moved;
    };
    // The move is units times speed times a factor for the keys: 2 x 0.5 = 1 s, with shift a
    // fifth, 0.2, with option three times, 3, with both 0.6. The axis with the larger amount
    // counts: 3 against -3 is a tie and gives -3 x 0.5 = -1.5, while 4 against -3 gives 2.
    const Case cases[] = {
        {"down 2", 0.5, {}, 0, 2, 1},
        {"shift", 0.5, M::ShiftModifier, 0, 2, 0.2},
        {"option", 0.5, M::AltModifier, 0, 2, 3},
        {"both", 0.5, M::ShiftModifier | M::AltModifier, 0, 2, 0.6},
        {"a tie takes deltaY", 0.5, {}, 3, -3, -1.5},
        {"sideways wins when larger", 0.5, {}, 4, -3, 2},
        {"inverted", -0.5, {}, 0, 2, -1},
        {"nothing", 0.5, {}, 0, 0, 0},
    };
    // A unit is a third of a notch; Qt counts up and left as positive.
    constexpr int kAnglePerUnit = 40;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        prefs.ScrubSpeed = c.speed;
        // The window reads the keys held from the keyboard, not from the wheel's event.
        Hold(c.held);
        window.Controller->SetPosition(30);
        // Signs are turned to Qt's: 2 units down are sent as -80. The wheel is turned over the
        // movie view, as the pointer would be, and the window has to receive it from there.
        userinput::Wheel(window.Playback, -c.dy * kAnglePerUnit, std::nullopt, c.held,
                         -c.dx * kAnglePerUnit);
        EXPECT_NEAR(window.Playback->Position(), 30 + c.moved, 1e-6);
        EXPECT_NEAR(window.Timeline->Position(), 30 + c.moved, 1e-6);
        // The wheel moves the playhead and must leave the strip's zoom alone.
        EXPECT_DOUBLE_EQ(window.Timeline->SecondsInView, 30);
    }
}

TEST_F(Window, ItsOwnSearchPopupKeepsItOpenAndClosesWithIt) {
    FullScreenVideo& window = Make();
    window.show();
    window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));

    auto* popup = new QWidget(&window, Qt::Tool | Qt::FramelessWindowHint);
    // The popup deletes itself on closing, hence the QPointer and the check below that takes a
    // null pointer as closed.
    popup->setAttribute(Qt::WA_DeleteOnClose);
    QPointer<QWidget> alivePopup = popup;
    // Made known before it is shown: once the popup is active the window has lost the activation,
    // and it stays open only because it knows the popup as its own.
    window.SetSearchPopup(popup);
    popup->show();
    popup->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(popup));
    EXPECT_EQ(app.player, &window);

    // Closing the window closes its popup first.
    window.Close();
    EXPECT_TRUE(alivePopup.isNull() || !alivePopup->isVisible());

    // A popup that closed because another window took the activation takes the window along.
    FullScreenVideo& second = Make();
    second.show();
    second.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&second));
    // Made without WA_DeleteOnClose, so closing it further down does not delete it.
    auto* other = new QWidget(&second, Qt::Tool | Qt::FramelessWindowHint);
    second.SetSearchPopup(other);
    other->show();
    other->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(other));
    EXPECT_EQ(app.player, &second);
    QWidget elsewhere;
    elsewhere.show();
    elsewhere.activateWindow();
    // The other window must really be active before the popup closes, because that is how the
    // closing is told from one that gives the activation back.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&elsewhere));
    other->close();
    EXPECT_TRUE(testsupport::WaitFor([&] { return app.player == nullptr; }));
}
