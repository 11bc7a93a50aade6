// A real pane with an ffmpeg-made movie hands over to the real full-screen window and takes the
// state back, offscreen; the full-screen request delivers or withholds the window system's report.
#include <QApplication>
#include <QElapsedTimer>
#include <QPointer>
#include <QTest>
#include <cmath>
#include <functional>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "FullScreenSupport.h"
#include "PaneSupport.h"
#include "controls/UIIconButton.h"
#include "controls/UIScroller.h"
#include "fullscreen/EventSearch.h"
#include "media/MovieView.h"
#include "moviepane/CaptureOverlay.h"
#include "moviepane/EventSearchWindow.h"
#include "moviepane/MovieSession.h"
#include "moviepane/UIMoviePlayer.h"
#include "platform/Clock.h"
#include "playback/UIMediaPlayerController.h"
#include "playback/UITimeline.h"
#include "show/LogEventList.h"
#include "tests/common/MovieClips.h"
#include "tests/common/TestSupport.h"
#include "tests/common/UserInput.h"

using fstest::FullScreenTest;

namespace {

// Rounds to two decimals, so that log entries can be compared as whole strings: 2.996 and 3 both
// give "3.00".
std::string Fixed(double value) {
    std::ostringstream out;
    out.precision(2);
    out << std::fixed << value;
    return out.str();
}

// A pane that writes down, in order, what the closing window hands back and what it found
// already handed back at that moment.
class SpyPane : public UIMoviePlayer {
public:
    using UIMoviePlayer::UIMoviePlayer;
    // Logs before passing the call on, and reads the position, volume and playhead back from the
    // pane instead of from arguments. An entry such as "opacity 0.25 at 3.00 volume 0 playhead
    // 3.00" therefore shows that those three values had arrived before the opacity did.
    void SetOpacity(double opacity) override {
        log.push_back("opacity " + Fixed(opacity) + " at " + Fixed(Controller->Position()) +
                      " volume " + std::to_string(Playback->Volume()) + " playhead " +
                      Fixed(Timeline->Position()));
        UIMoviePlayer::SetOpacity(opacity);
    }
    // The zoom, its maximum and the seconds in view are read from the timeline at this moment, so
    // a hand-back that set them after this call would leave the old numbers in the entry.
    void SetFollowActiveCue(bool value) override {
        log.push_back(std::string("follow ") + (value ? "on" : "off") + " playhead " +
                      Fixed(Timeline->Position()) + " zoom " +
                      Fixed(Timeline->ZoomValue()->Value()) + "/" +
                      Fixed(Timeline->ZoomValue()->MaximumValue()) + " view " +
                      Fixed(Timeline->SecondsInView) + " search " +
                      (Controller->SearchButton->Value() ? "on" : "off"));
        UIMoviePlayer::SetFollowActiveCue(value);
    }
    // Play and Stop both note the search button, because it is handed back between the follow call
    // and the final play or stop.
    void Play() override {
        log.push_back(std::string("play search ") +
                      (Controller->SearchButton->Value() ? "on" : "off"));
        UIMoviePlayer::Play();
    }
    void Stop() override {
        log.push_back(std::string("stop search ") +
                      (Controller->SearchButton->Value() ? "on" : "off"));
        UIMoviePlayer::Stop();
    }
    std::vector<std::string> log;
};

// A window that writes down, in order, what the opening pane hands in.
class SpyWindow : public FullScreenVideo {
public:
    void SetSource(UIMoviePlayer* pane) override {
        log.push_back("source");
        FullScreenVideo::SetSource(pane);
    }
    void SetPendingStartPosition(double seconds) override {
        log.push_back("pending " + Fixed(seconds));
        FullScreenVideo::SetPendingStartPosition(seconds);
    }
    void SetPendingPlay(bool play) override {
        log.push_back(std::string("pending play ") + (play ? "yes" : "no"));
        FullScreenVideo::SetPendingPlay(play);
    }
    // The movie is checked before the base call, which is given the view and may change what it
    // holds. The session is moved on, so it must not be used after that call.
    void TakeMovie(platform::MovieView& from, std::shared_ptr<MovieSession> session) override {
        log.push_back(from.CurrentMovie().IsEmpty() ? "movie none" : "movie");
        FullScreenVideo::TakeMovie(from, std::move(session));
    }
    // A snapshot of what the window holds when its layout is worked out. A value copied later than
    // this call shows up here with its earlier state, which is how the entry test pins the order.
    void SetTimelineVisibility() override {
        log.push_back("layout at " + Fixed(Playback->Position()) + " volume " +
                      std::to_string(Playback->Volume()) + " zoom " +
                      Fixed(Timeline->ZoomValue()->Value()) + "/" +
                      Fixed(Timeline->ZoomValue()->MaximumValue()) + " view " +
                      Fixed(Timeline->SecondsInView) + " duration " + Fixed(Timeline->Duration()) +
                      " strip " + (Controller->TimelineButton->Value() ? "on" : "off") +
                      " search " + (Controller->SearchButton->Value() ? "on" : "off"));
        FullScreenVideo::SetTimelineVisibility();
    }
    void SetFollowActiveCue(bool value) override {
        log.push_back(std::string("follow ") + (value ? "on" : "off") + " search " +
                      (Controller->SearchButton->Value() ? "on" : "off"));
        FullScreenVideo::SetFollowActiveCue(value);
    }
    void SetOpacity(double opacity) override {
        log.push_back("opacity " + Fixed(opacity));
        FullScreenVideo::SetOpacity(opacity);
    }
    std::vector<std::string> log;

protected:
    // Logged before the base handles the event, so the entry marks the moment the window appears;
    // whatever should be in place by then has to come earlier in the log.
    void showEvent(QShowEvent* event) override {
        log.push_back("shown");
        FullScreenVideo::showEvent(event);
    }
};

// A closed window is deleted on the event loop.
bool Deleted(const QPointer<FullScreenVideo>& window) {
    // Sends the deferred deletes by hand on each poll: Qt keeps them back while events are
    // processed in a loop nested deeper than the one they are meant for. Returns true at once if
    // the window is already gone.
    return testsupport::WaitFor([&] {
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        return window.isNull();
    });
}

class HandOver : public FullScreenTest {
protected:
    // The base goes first, so that the registrations exist before a pane does. Only the left pane
    // gets a movie; the right one stays empty for the test that needs that. The panes differ in
    // place and in height (250 and 300), so a window's geometry tells which pane it was opened
    // from.
    void SetUp() override {
        FullScreenTest::SetUp();
        host.resize(1400, 700);
        // The host owns both panes as its children. They outlive TearDown and go when the fixture
        // itself is destroyed, so a window deleted in TearDown still finds its pane.
        left = new SpyPane(&host);
        right = new SpyPane(&host);
        left->setGeometry(10, 20, 638, 250);
        right->setGeometry(700, 300, 638, 300);
        host.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&host));
        ASSERT_TRUE(panetest::LoadMovie(*left));
    }
    // The tick source and the popup factory may be lambdas that hold a test's locals by reference.
    // Those locals are gone once the test body has returned, so both are removed before the base
    // deletes the remaining windows.
    void TearDown() override {
        platform::Clock::SetTicksSource(nullptr);
        EventSearchWindow::Factories.Clear();
        FullScreenTest::TearDown();
    }

    // Opens the window with a click on the pane's full-screen button; it is the application's
    // afterwards.
    FullScreenVideo& Enter(UIMoviePlayer& pane) {
        userinput::Click(pane.Controller->FullScreenButton);
        EXPECT_NE(Open(), nullptr);
        return *Open();
    }

    // The window's view has loaded the movie, so positions are held within its length.
    static bool Loaded(FullScreenVideo& window) {
        return testsupport::WaitFor([&] {
            const double d = window.Playback->Duration();
            return std::isfinite(d) && d > 4;
        });
    }

    // Starts a stopped pane or stops a playing one, as its play button does.
    static void ClickPlay(UIMoviePlayer& pane) {
        userinput::Click(pane.Controller->PlayPauseButton);
    }

    QWidget host;
    SpyPane* left = nullptr;
    SpyPane* right = nullptr;
};

}  // namespace

// Gives the pane recognisable values, opens the window with a click and compares the window's
// whole log, so that a call that is missing, added or moved fails the test.
TEST_F(HandOver, EntryCopiesThePaneInOrderOverThePaneAndStopsIt) {
    std::vector<QPointer<SpyWindow>> spies;
    // Takes the place of the fixture's factory. The window is entered in `made` as well, so that
    // TearDown still deletes it.
    FullScreenWindow::Factories.Set([&]() -> FullScreenWindow* {
        spies.emplace_back(new SpyWindow());
        made.emplace_back(spies.back().data());
        return spies.back();
    });
    left->Controller->SetPosition(2);
    left->SetVolume(70);
    left->Timeline->ZoomValue()->SetMaximumValue(120);
    left->Timeline->ZoomValue()->SetValue(45);
    left->Timeline->SecondsInView = 45;
    left->Timeline->SetDuration(5);
    left->Controller->TimelineButton->SetValue(true);
    left->Controller->SearchButton->SetValue(true);
    left->SetFollowActiveCue(true);
    left->SetOpacity(0.5);
    ClickPlay(*left);
    ASSERT_TRUE(testsupport::WaitFor([&] { return left->Controller->IsPlaying(); }));
    const double position = left->Playback->Position();
    left->log.clear();

    userinput::Click(left->Controller->FullScreenButton);
    ASSERT_EQ(spies.size(), 1u);
    SpyWindow& window = *spies[0];
    const std::string at = Fixed(position);
    // The order matters as much as the values. Position and play flag are pending before the movie
    // comes over, and the layout already sees the volume, zoom and strip. The search button is
    // still off at the layout and on at the follow call, so it is copied between the two. The
    // opacity is set before the window is shown.
    const std::vector<std::string> expected = {
        "source",
        "pending " + at,
        "pending play yes",
        "movie",
        "layout at " + at +
            " volume 70 zoom 45.00/120.00 view 45.00 duration 5.00 strip on search off",
        "follow on search on",
        "opacity 0.50",
        "shown",
    };
    EXPECT_EQ(window.log, expected);
    EXPECT_EQ(window.Source(), left);
    EXPECT_EQ(window.Timeline->EventList(), left->Timeline->EventList());
    EXPECT_EQ(window.Timeline->StartTime(), left->Timeline->StartTime());
    EXPECT_EQ(window.Playback->CurrentMovie(), left->Playback->CurrentMovie());
    EXPECT_DOUBLE_EQ(window.CaptureOverlay->Layer().Opacity(), 0.5);
    EXPECT_EQ(window.ActiveCue(), 0);
    // The window has to cover the pane exactly when it appears, so the pane's corner is turned
    // into screen coordinates while its size is taken as it is.
    EXPECT_EQ(window.geometry(), QRect(left->mapToGlobal(QPoint(0, 0)), left->size()));
    // The pane stops at once and keeps its place, within the frame it stood on when the click
    // came (the 30 fps movie moves on between the read above and the click); the window holds
    // the frame still.
    constexpr double kOneFrame = 1.0 / 30;
    EXPECT_FALSE(left->Playback->IsPlaying());
    EXPECT_NEAR(left->Playback->Position(), position, kOneFrame);
    EXPECT_FALSE(window.Playback->IsPlaying());
    EXPECT_EQ(Open(), &window);
}

// The window is closed at the end of each round, so that the second click opens a new one instead
// of meeting one that is still registered.
TEST_F(HandOver, TheWindowStartsOverWhicheverPaneOpenedIt) {
    for (SpyPane* pane : {left, right}) {
        SCOPED_TRACE(pane == left ? "left" : "right");
        FullScreenVideo& window = Enter(*pane);
        EXPECT_EQ(window.geometry(), QRect(pane->mapToGlobal(QPoint(0, 0)), pane->size()));
        window.Close();
    }
}

// The right pane never loaded a movie. The window must still open, go full screen and hand back,
// and since nothing was playing the last call on the pane is a stop.
TEST_F(HandOver, WithNoMovieTheWindowStillOpens) {
    FullScreenVideo& window = Enter(*right);
    EXPECT_TRUE(window.isVisible());
    EXPECT_TRUE(window.Playback->CurrentMovie().IsEmpty());
    FireEntryTimer(window);
    EXPECT_TRUE(window.isFullScreen());
    userinput::Key(&window, Qt::Key_Escape);
    EXPECT_EQ(right->log.back(), "stop search off");
}

// Follows one playing movie through the whole trip: held still while the window is opening,
// started by the report, which the fixture delivers from within the request, and taken up again by
// the pane after the closing key.
TEST_F(HandOver, APlayingPanePlaysOnInFullScreenOnlyOnceThereAndBackFromItsPosition) {
    ClickPlay(*left);
    ASSERT_TRUE(testsupport::WaitFor([&] { return left->Controller->IsPlaying(); }));
    FullScreenVideo& window = Enter(*left);
    EXPECT_FALSE(window.Playback->IsPlaying());
    FireEntryTimer(window);
    EXPECT_EQ(requests, 1);
    // A negative value means that no start position is waiting any more: the report has arrived
    // and the position has been used.
    EXPECT_LT(window.PendingStartPosition, 0);
    ASSERT_TRUE(testsupport::WaitFor([&] { return window.Controller->IsPlaying(); }));
    const double from = window.Playback->Position();
    // Half a second of progress shows that the movie really runs; the playing state alone would
    // not.
    ASSERT_TRUE(testsupport::WaitFor([&] { return window.Playback->Position() > from + 0.5; }))
        << window.Playback->Position() << " from " << from;
    EXPECT_FALSE(left->Playback->IsPlaying());

    left->log.clear();
    const double handedBack = window.Playback->Position();
    // The key lets the loop run, which may already delete the closed window with its view.
    const QPointer<platform::MovieView> windowView = window.Playback;
    userinput::Key(&window, Qt::Key_F);
    // Stopped as soon as its state was read: the two never play at once.
    EXPECT_TRUE(!windowView || !windowView->IsPlaying());
    ASSERT_FALSE(left->log.empty());
    EXPECT_EQ(left->log.back(), "play search off");
    // The window's movie runs on until it is read: a few milliseconds at most.
    EXPECT_NEAR(left->Controller->Position(), handedBack, 0.05);
    ASSERT_TRUE(testsupport::WaitFor([&] { return left->Controller->IsPlaying(); }));
}

// The pane and the window must show the very same list object, so the test compares pointers and
// not contents. It waits for the first read to finish, so that the second one is clearly a new
// read.
TEST_F(HandOver, AListReadAgainInFullScreenReachesBothStripsAtOnce) {
    left->OpenMovieFile(panetest::FiveSecondMovie().toStdString());
    const std::shared_ptr<MovieSession> session = left->Session();
    ASSERT_TRUE(session);
    ASSERT_TRUE(testsupport::WaitFor(
        [&] { return session->EventList()->EndTime && !session->EventList()->Reading; },
        testsupport::kSlowFactMs, "the movie's length and its events",
        [&] { return left->Playback->Describe(); }));
    FullScreenVideo& window = Enter(*left);
    const std::shared_ptr<LogEventList> first = session->EventList();
    EXPECT_EQ(left->Timeline->EventList(), first);
    EXPECT_EQ(window.Timeline->EventList(), first);

    // A corrected length, as a recording still being written tells one: the new list is on
    // both strips before anyone learns a length again, and stays the pane's after the window.
    session->ReadEvents(left->Timeline->Duration() + 1);
    const std::shared_ptr<LogEventList> second = session->EventList();
    EXPECT_NE(second, first);
    // Checked without waiting: the new list has to be on both strips when ReadEvents returns, even
    // while its events are still being read.
    EXPECT_EQ(window.Timeline->EventList(), second);
    EXPECT_EQ(left->Timeline->EventList(), second);
    userinput::Key(&window, Qt::Key_F);
    EXPECT_EQ(left->Timeline->EventList(), second);
    // Waiting here also keeps the second read from running on into the teardown.
    EXPECT_TRUE(testsupport::WaitFor([&] { return !second->Reading; }, testsupport::kSlowFactMs,
                                     "the second read"));
}

// Changes nearly everything in full screen and checks what the pane gets back. The position goes
// from 1 to 3 with two steps of a second, and the mute turns the volume of 60 into 0.
TEST_F(HandOver, HandBackGoesInOrderAndLeavesTheTimelineButtonAlone) {
    // Guarded, because the popup may be deleted once it closes. The factory stores it here so that
    // the test can send keys to it.
    QPointer<EventSearch> search;
    EventSearchWindow::Factories.Set([&](QWidget* parent) -> EventSearchWindow* {
        search = new EventSearch(parent);
        return search;
    });
    left->Controller->SetPosition(1);
    left->Controller->TimelineButton->SetValue(false);
    left->SetVolume(60);
    FullScreenVideo& window = Enter(*left);
    ASSERT_TRUE(Loaded(window));
    FireEntryTimer(window);
    // The user, in full screen: two seconds on, mute, the strip shown and zoomed out by a press
    // on its slider's band, and the console followed from the search's first row.
    userinput::Key(&window, Qt::Key_Right, Qt::ShiftModifier);
    userinput::Key(&window, Qt::Key_Right, Qt::ShiftModifier);
    userinput::Key(&window, Qt::Key_M);
    userinput::Click(window.Controller->TimelineButton);
    ASSERT_TRUE(window.Timeline->ZoomValue()->isVisible());
    const double zoomBefore = window.Timeline->ZoomValue()->Value();
    UIScroller& zoom = *window.Timeline->ZoomValue();
    userinput::Click(&zoom, QPoint(zoom.width() * 3 / 4, zoom.height() / 2));
    // Read back and not worked out, since it depends on how the slider turns a place on its band
    // into a value. The expected log uses it twice, for the zoom and for the seconds in view.
    const double zoomed = zoom.Value();
    EXPECT_GT(zoomed, zoomBefore);
    userinput::Key(&window, Qt::Key_Q);
    ASSERT_TRUE(window.SearchWindowOpen());
    ASSERT_NE(search, nullptr);
    userinput::Key(search, Qt::Key_Up);
    userinput::Key(search, Qt::Key_Return);
    ASSERT_FALSE(window.SearchWindowOpen());
    ASSERT_TRUE(window.FollowActiveCue());
    // The popup has closed, yet the button stays on because the cue is still being followed. That
    // is the state the pane has to receive.
    ASSERT_TRUE(window.Controller->SearchButton->Value());
    window.SetOpacity(0.25);
    // Copied out now, because the closing key may delete the window and its slider with it.
    const std::string zoomMaximum = Fixed(zoom.MaximumValue());
    left->log.clear();

    // The key lets the loop run, which may already delete the closed window.
    userinput::Key(&window, Qt::Key_F);
    const std::string view = Fixed(zoomed);
    // Position, volume and playhead are back before the opacity, and the zoom and view before the
    // follow call. The search button is off at the follow call and on at the stop, so it is set
    // between them. The last call is a stop, as the movie was never played.
    const std::vector<std::string> expected = {
        "opacity 0.25 at 3.00 volume 0 playhead 3.00",
        "follow on playhead 3.00 zoom " + view + "/" + zoomMaximum + " view " + view +
            " search off",
        "stop search on",
    };
    EXPECT_EQ(left->log, expected);
    // The strip was switched on in full screen only. The pane's own button was off before the
    // window opened and has to stay off.
    EXPECT_FALSE(left->Controller->TimelineButton->Value());
    EXPECT_TRUE(left->FollowActiveCue());
    EXPECT_NEAR(left->Playback->Position(), 3, 1e-6);
}

// With the report withheld, the request is counted but the window never becomes full screen. The
// position stays pending and the movie stands still until the report timer gives up waiting.
TEST_F(HandOver, PendingPlayWaitsForTheReportOrASecondWithoutOne) {
    deliverReport = false;
    ClickPlay(*left);
    ASSERT_TRUE(testsupport::WaitFor([&] { return left->Controller->IsPlaying(); }));
    FullScreenVideo& window = Enter(*left);
    FireEntryTimer(window);
    EXPECT_EQ(requests, 1);
    EXPECT_GE(window.PendingStartPosition, 0);
    EXPECT_TRUE(window.FullScreenReportTimer.IsRunning());
    EXPECT_FALSE(window.Playback->IsPlaying());
    // Runs the timer's action by hand instead of waiting for it to expire. From here the window
    // must act as if the report had come.
    window.FullScreenReportTimer.RunAction();
    EXPECT_LT(window.PendingStartPosition, 0);
    ASSERT_TRUE(testsupport::WaitFor([&] { return window.Controller->IsPlaying(); }));
    // A late report changes nothing more.
    window.showFullScreen();
    EXPECT_TRUE(window.Playback->IsPlaying());
    window.Close();
}

// The pane was playing when the window opened, but closing before the report leaves it stopped.
// The place it gets back is the pending position, a little past 2.5 after the short play, because
// the window's movie has not started.
TEST_F(HandOver, ClosingBeforeTheReportStopsThePaneAtThePendingPosition) {
    deliverReport = false;
    left->Controller->SetPosition(2.5);
    ClickPlay(*left);
    ASSERT_TRUE(testsupport::WaitFor([&] { return left->Controller->IsPlaying(); }));
    FullScreenVideo& window = Enter(*left);
    // Read before the window closes, as it is the value the pane has to end up with.
    const double pending = window.PendingStartPosition;
    FireEntryTimer(window);
    left->log.clear();
    window.Close();
    EXPECT_EQ(left->log.back(), "stop search off");
    EXPECT_NEAR(left->Controller->Position(), pending, 1e-6);
    EXPECT_FALSE(left->Playback->IsPlaying());
}

// Runs each trigger against a new window from the same pane. A hand-back writes three entries
// (opacity, follow, stop), so a count of three shows that it happened exactly once; a second one
// would make six.
TEST_F(HandOver, EachWayOfClosingHandsBackOnce) {
    struct Way {
        const char* name;
        std::function<void(FullScreenVideo&)> close;
    };
    // The clock moves only when the test moves it. Each way starts 100 ticks after the one before,
    // and the two clicks of the double click are 10 apart. The double click falls at 1500 and
    // 1510, and the full-screen button follows at 1610, so clicks from different ways are kept
    // well apart.
    double ticks = 1000;
    platform::Clock::SetTicksSource([&] { return ticks; });
    const std::vector<Way> ways = {
        {"deactivation",
         [](FullScreenVideo& w) {
             QEvent event(QEvent::WindowDeactivate);
             QApplication::sendEvent(&w, &event);
         }},
        {"minimising", [](FullScreenVideo& w) { w.setWindowState(Qt::WindowMinimized); }},
        {"Escape", [](FullScreenVideo& w) { userinput::Key(&w, Qt::Key_Escape); }},
        {"f", [](FullScreenVideo& w) { userinput::Key(&w, Qt::Key_F); }},
        {"double click",
         [&](FullScreenVideo& w) {
             userinput::Click(&w, QPoint(100, 50));
             ticks += 10;
             userinput::Click(&w, QPoint(100, 50));
         }},
        {"full-screen button",
         [](FullScreenVideo& w) { userinput::Click(w.Controller->FullScreenButton); }},
        {"EnterFullScreen",
         [](FullScreenVideo& w) { static_cast<MoviePlayerControls&>(w).EnterFullScreen(); }},
    };
    for (const Way& way : ways) {
        SCOPED_TRACE(way.name);
        ticks += 100;
        QPointer<FullScreenVideo> window = &Enter(*left);
        window->show();
        FireEntryTimer(*window);
        left->log.clear();
        way.close(*window);
        ASSERT_EQ(left->log.size(), 3u);
        EXPECT_EQ(left->log.back(), "stop search off");
        // The application has to let go of the window as soon as it closes, not when it is deleted
        // later on the event loop.
        EXPECT_EQ(app.player, nullptr);
        // A key or a click through the window lets the event loop run, which may already
        // have deleted the closed window.
        if (window) {
            EXPECT_FALSE(window->isVisible());
            // Closing again, as a second trigger would, hands nothing back.
            window->Close();
            static_cast<MoviePlayerControls&>(*window).EnterFullScreen();
        }
        EXPECT_EQ(left->log.size(), 3u);
        EXPECT_TRUE(Deleted(window));
    }
}

// Entering from the right pane while the left one's window is open must close that window first,
// with a full hand-back of three entries to the left pane, before the new window takes its place.
TEST_F(HandOver, ASecondEnterLeavesOneWindowAndTheFirstHandsBack) {
    FullScreenVideo& first = Enter(*left);
    QPointer<FullScreenVideo> firstWindow = &first;
    left->log.clear();
    right->EnterFullScreen();
    FullScreenVideo* second = Open();
    ASSERT_NE(second, nullptr);
    EXPECT_NE(second, firstWindow.data());
    EXPECT_EQ(left->log.size(), 3u);
    EXPECT_EQ(second->Source(), right);
    EXPECT_TRUE(Deleted(firstWindow));
    // Asked again after the first window has been deleted: its late end must not clear the
    // registration that now belongs to the second.
    EXPECT_EQ(Open(), second);
    second->Close();
    EXPECT_EQ(app.player, nullptr);
}

namespace {

// Writes down the picture each paint pass of a movie view draws: null for black.
class DrawnFrames : public QObject {
public:
    // Watches the view through an event filter, so the view needs no subclass. The view must
    // outlive the recorder's use of it, since only a plain pointer is kept.
    explicit DrawnFrames(platform::MovieView* view) : view_(view) {
        view->installEventFilter(this);
    }
    std::vector<QImage> frames;
    // Milliseconds from Start to the first paint pass.
    std::optional<qint64> firstAfterMs;
    void Start() { clock_.start(); }

protected:
    // The filter runs before the view handles the paint event, so the current frame is the one
    // this pass is about to draw. Returning false lets the painting go on. The time is taken for
    // the first pass only, and not at all unless Start was called.
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::Paint) {
            if (frames.empty() && clock_.isValid()) firstAfterMs = clock_.elapsed();
            frames.push_back(view_->CurrentFrame());
        }
        return false;
    }

private:
    platform::MovieView* view_;
    QElapsedTimer clock_;
};

}  // namespace

// Checks that the picture neither flashes black nor jumps on the way in or out. Of the three cases
// only the middle one plays on in full screen; the movie that reached its end counts as stopped,
// just like the paused one.
TEST_F(HandOver, FullScreenFirstDrawsThePanesLastFrameAndHandsItsOwnLastBack) {
    struct Case {
        const char* name;
        double from;
        bool play;
        // Plays from `from` to the movie's end before the hand-over.
        bool toTheEnd;
    };
    const Case cases[] = {
        {"paused", 2.5, false, false},
        {"playing", 3, true, false},
        {"played to its end", 4.5, true, true},
    };
    std::unique_ptr<DrawnFrames> drawn;
    FullScreenWindow::Factories.Set([&]() -> FullScreenWindow* {
        auto* window = new FullScreenVideo();
        made.emplace_back(window);
        // Attached while the window is being made, before it can be shown, so that its very first
        // paint pass is caught.
        drawn = std::make_unique<DrawnFrames>(window->Playback);
        drawn->Start();
        return window;
    });
    // The picture at the start of the movie. A drawn frame that differs from it shows that the
    // pane has left the start.
    const QImage movieStart = left->Playback->CurrentFrame();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        DrawnFrames paneDrawn(left->Playback);
        left->Controller->SetPosition(c.from);
        ASSERT_TRUE(testsupport::WaitFor(
            [&] { return !paneDrawn.frames.empty() && paneDrawn.frames.back() != movieStart; }));
        if (c.play) {
            ClickPlay(*left);
            ASSERT_TRUE(testsupport::WaitFor([&] { return left->Controller->IsPlaying(); }));
            // A few frames drawn while playing.
            const std::size_t before = paneDrawn.frames.size();
            ASSERT_TRUE(testsupport::WaitFor([&] { return paneDrawn.frames.size() > before + 3; }));
        }
        if (c.toTheEnd) {
            ASSERT_TRUE(testsupport::WaitFor([&] { return !left->Controller->IsPlaying(); }));
        }

        const QImage paneLast = paneDrawn.frames.back();
        userinput::Click(left->Controller->FullScreenButton);
        ASSERT_NE(Open(), nullptr);
        FullScreenVideo& window = *Open();
        // The pane keeps the frame it handed over on show.
        EXPECT_EQ(left->Playback->CurrentFrame(), paneLast);
        ASSERT_TRUE(testsupport::WaitFor([&] { return !drawn->frames.empty(); }));
        // Images compare by content, so this holds only if the window's first pass draws the same
        // pixels as the pane's last one.
        EXPECT_EQ(drawn->frames.front(), paneLast) << "black or another frame first";
        // Only written to the test report, under a name for each case such as
        // first_frame_ms_playing_end. No limit is checked.
        RecordProperty(std::string("first_frame_ms_") + (c.play ? "playing" : "paused") +
                           (c.toTheEnd ? "_end" : ""),
                       std::to_string(*drawn->firstAfterMs));
        // Until it plays in full screen, nothing but that frame is drawn.
        ASSERT_TRUE(testsupport::WaitFor([&] { return window.PendingStartPosition < 0; }));
        const bool playsOn = c.play && !c.toTheEnd;
        if (playsOn) {
            ASSERT_TRUE(testsupport::WaitFor([&] { return window.Controller->IsPlaying(); }));
            const std::size_t before = drawn->frames.size();
            ASSERT_TRUE(testsupport::WaitFor([&] { return drawn->frames.size() > before + 3; }));
        } else {
            // Goes through all the frames drawn since the window was made, so a single black or
            // foreign one in between is found too.
            for (const QImage& frame : drawn->frames) EXPECT_EQ(frame, paneLast);
        }
        EXPECT_FALSE(left->Playback->IsPlaying());

        // Back in the pane: its view first draws the window's last frame, then the movie from
        // where it stands.
        const double at = window.Playback->Position();
        const QImage windowLast = drawn->frames.back();
        // Emptied just before the closing key, so that the first entry afterwards is the first
        // picture the pane draws once it has the movie back.
        paneDrawn.frames.clear();
        QPointer<FullScreenVideo> closing = &window;
        userinput::Key(&window, Qt::Key_Escape);
        EXPECT_TRUE(Deleted(closing));
        EXPECT_EQ(left->Controller->IsPlaying(), playsOn);
        // A movie that plays on moves while the window is closed and deleted, so it may be up to
        // half a second away. One that stands still has to match within a millisecond.
        EXPECT_NEAR(left->Playback->Position(), at, playsOn ? 0.5 : 1e-3);
        EXPECT_FALSE(left->Playback->GaveMovieAway());
        ASSERT_TRUE(testsupport::WaitFor([&] { return !paneDrawn.frames.empty(); }));
        EXPECT_EQ(paneDrawn.frames.front(), windowLast) << "the pane drew another frame first";
        if (playsOn) {
            const std::size_t before = paneDrawn.frames.size();
            EXPECT_TRUE(testsupport::WaitFor([&] { return paneDrawn.frames.size() > before + 3; }));
            const double from = left->Playback->Position();
            ASSERT_TRUE(
                testsupport::WaitFor([&] { return left->Playback->Position() > from + 0.3; }));
            // The play button toggles, so the pane has to be stopped again before the next case
            // begins.
            ClickPlay(*left);
            ASSERT_TRUE(testsupport::WaitFor([&] { return !left->Controller->IsPlaying(); }));
        }
    }
}

// Takes a movie through full screen and back, stops it, then drops two others on the pane in turn.
// Each has to show its own first frame, with no picture left over from the earlier movie.
TEST_F(HandOver, AMovieDroppedAfterFullScreenShowsItsFirstFrameAndSoDoesTheNext) {
    // Played on in full screen, back in the pane and stopped there, as a user reviewing a
    // recording does.
    const QImage firstStart = left->Playback->CurrentFrame();
    userinput::Click(left->Controller->PlayPauseButton);
    ASSERT_TRUE(testsupport::WaitFor([&] { return left->Controller->IsPlaying(); }));
    userinput::Click(left->Controller->FullScreenButton);
    ASSERT_NE(Open(), nullptr);
    QPointer<FullScreenVideo> closing = Open();
    ASSERT_TRUE(testsupport::WaitFor([&] { return closing->Controller->IsPlaying(); }));
    userinput::Key(closing, Qt::Key_Escape);
    ASSERT_TRUE(Deleted(closing));
    ASSERT_TRUE(testsupport::WaitFor([&] { return left->Controller->IsPlaying(); }));
    userinput::Click(left->Controller->PlayPauseButton);
    ASSERT_TRUE(testsupport::WaitFor([&] { return !left->Controller->IsPlaying(); }));

    const QString colours =
        QString::fromStdString(testsupport::ClipFile(testsupport::Clip::ColourSecondsMp4).string());
    struct Drop {
        const char* name;
        QString path;
        // Each movie needs its own check: the colour clip is known by the second its picture
        // shows, which must be 0, and the other by comparing it with the picture kept above.
        std::function<bool(const QImage&)> isFirstFrame;
    };
    const Drop drops[] = {
        {"the next movie", colours,
         [](const QImage& frame) { return testsupport::SecondShown(frame) == 0; }},
        {"the one after it", panetest::FiveSecondMovie(),
         [&](const QImage& frame) { return frame == firstStart; }},
    };
    for (const Drop& drop : drops) {
        SCOPED_TRACE(drop.name);
        // A new recorder for each drop, so that frames painted for the movie before do not count.
        DrawnFrames paneDrawn(left->Playback);
        ASSERT_TRUE(userinput::DropFiles(left->Playback, {drop.path}));
        ASSERT_TRUE(testsupport::WaitFor([&] {
            return !paneDrawn.frames.empty() && drop.isFirstFrame(paneDrawn.frames.back());
        })) << "frames drawn: "
            << paneDrawn.frames.size();
        // Dropping a movie only shows it; it must not start to play.
        EXPECT_FALSE(left->Controller->IsPlaying());
    }
}
