// The timeline strip's show and hide, and the pane's presses and wheel turns, with ticks,
// modifier keys and the scrub speed replaced.
#include <gtest/gtest.h>

#include <QApplication>
#include <QTest>
#include <QWheelEvent>

#include "PaneSupport.h"
#include "controls/UIIconButton.h"
#include "controls/UIScroller.h"
#include "controls/UIToolbar.h"
#include "media/MovieView.h"
#include "moviepane/CaptureOverlay.h"
#include "moviepane/UIMoviePlayer.h"
#include "platform/Anchors.h"
#include "platform/Clock.h"
#include "platform/Keyboard.h"
#include "platform/ListBox.h"
#include "playback/UIMediaPlayerController.h"
#include "playback/UITimeline.h"
#include "prefs/Preferences.h"
#include "tests/common/TestSupport.h"
#include "tests/common/UserInput.h"

namespace {

struct Heights {
    int movie, barTop, timelineTop, lowest;
};

Heights Measure(const UIMoviePlayer& pane) {
    EXPECT_EQ(pane.MovieList->height(), pane.Playback->height());
    EXPECT_EQ(pane.FolderToolbar->y(), pane.Controller->y());
    const int lowest = pane.Timeline->isHidden() ? pane.Controller->y() + pane.Controller->height()
                                                 : pane.Timeline->y() + pane.Timeline->height();
    return {pane.Playback->height(), pane.Controller->y(),
            pane.Timeline->isHidden() ? -1 : pane.Timeline->y(), lowest};
}

void PressTimelineButton(UIMoviePlayer& pane) {
    userinput::Click(pane.Controller->TimelineButton, QPoint(10, 12));
}

// Ticks, modifiers and the preferences replaced for one test.
struct Seams : ::testing::Test {
    Seams() {
        platform::Clock::SetTicksSource([this] { return ticks; });
        platform::Keyboard::SetModifiersSource([this] { return modifiers; });
        RegisteredPrefs.Set(&prefs);
    }
    ~Seams() override {
        platform::Clock::SetTicksSource({});
        platform::Keyboard::SetModifiersSource({});
        RegisteredPrefs.Clear();
    }
    double ticks = 1000;
    Qt::KeyboardModifiers modifiers;
    Preferences prefs;
};

// The window a pane stands in for the wheel tests: a wheel the pane does not take goes on to it.
using userinput::WheelCatcher;

// A wheel turn of whole units (positive toward the end) at a point of a pane that stands in a
// WheelCatcher, through the window. True when the pane took it.
bool Wheel(UIMoviePlayer& pane, QPoint at, int unitsX, int unitsY) {
    auto& catcher = static_cast<WheelCatcher&>(*pane.parentWidget());
    const int before = catcher.reached;
    userinput::Wheel(&pane, -unitsY * 40, at, {}, -unitsX * 40);
    return catcher.reached == before;
}

}  // namespace

TEST(PaneTimelineStrip, ButtonShowsAndHidesTheStripUnderTheBar) {
    UIMoviePlayer pane;
    pane.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&pane));
    PressTimelineButton(pane);
    auto shown = Measure(pane);
    EXPECT_EQ(shown.movie, 167);
    EXPECT_EQ(shown.barTop, 169);
    EXPECT_EQ(shown.timelineTop, 193);
    EXPECT_EQ(shown.lowest, 248);

    PressTimelineButton(pane);
    auto hidden = Measure(pane);
    EXPECT_EQ(hidden.movie, 222);
    EXPECT_EQ(hidden.barTop, 224);
    EXPECT_EQ(hidden.lowest, 248);
    EXPECT_TRUE(pane.Timeline->isHidden());

    // A resize keeps the arrangement: the strip under the bar, 2 px above the bottom.
    PressTimelineButton(pane);
    platform::Anchors::SetSize(&pane, 838, 300);
    shown = Measure(pane);
    EXPECT_EQ(shown.movie, 217);
    EXPECT_EQ(shown.barTop, 219);
    EXPECT_EQ(shown.timelineTop, 243);
    EXPECT_EQ(shown.lowest, 298);
    EXPECT_EQ(pane.CaptureOverlay->height(), 217);
}

TEST(PaneTimelineStrip, APaneTooLowGivesNoNegativeHeight) {
    UIMoviePlayer pane;
    platform::Anchors::SetSize(&pane, 638, 60);
    pane.show();
    PressTimelineButton(pane);
    EXPECT_EQ(pane.Playback->height(), 0);
    EXPECT_EQ(pane.MovieList->height(), 0);
    EXPECT_EQ(pane.Controller->y(), 2);
    PressTimelineButton(pane);
    EXPECT_EQ(pane.Playback->height(), 32);
    EXPECT_EQ(pane.MovieList->height(), 32);
}

TEST_F(Seams, DoubleClickIsTwoCountedPressesFewerThan25TicksApart) {
    UIMoviePlayer pane;
    pane.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&pane));
    std::vector<std::string> seen;
    bool consume = false;
    pane.MouseDown.Set([&](int x, int y) {
        seen.push_back("down " + std::to_string(x) + "," + std::to_string(y));
        return consume;
    });
    pane.DoubleClicked.Set([&] { seen.push_back("double"); });
    auto press = [&](QWidget* on, QPoint at, double atTicks) {
        ticks = atTicks;
        userinput::Click(on, at);
    };
    const QPoint movie(100, 100);  // in the movie view; (102, 102) in the pane

    // The first press is never the second half of one, whatever the ticks read.
    press(pane.Playback, movie, 0);
    press(pane.Playback, movie, 24);
    press(pane.Playback, movie, 49);
    EXPECT_EQ(seen,
              (std::vector<std::string>{"down 102,102", "down 102,102", "double", "down 102,102"}));

    // On the bar's band (a gap at its left is still the band): reported, never counted.
    seen.clear();
    press(&pane, QPoint(1, 224), 60);
    press(&pane, QPoint(1, 248), 61);
    press(pane.Playback, movie, 100);
    EXPECT_EQ(seen.size(), 3u);
    press(&pane, QPoint(1, 230), 110);
    press(pane.Playback, movie, 124);
    EXPECT_EQ(seen.back(), "double");

    // A press the owner takes neither makes nor starts one.
    seen.clear();
    press(pane.Playback, movie, 200);
    consume = true;
    press(pane.Playback, movie, 210);
    consume = false;
    press(pane.Playback, movie, 225);
    EXPECT_EQ(std::count(seen.begin(), seen.end(), "double"), 0);
    press(pane.Playback, movie, 249);
    EXPECT_EQ(std::count(seen.begin(), seen.end(), "double"), 1);
}

TEST_F(Seams, PressesOnTheStripReachTheOwnerFirst) {
    UIMoviePlayer pane;
    pane.show();
    PressTimelineButton(pane);
    std::vector<std::string> seen;
    bool claim = true;
    pane.MouseDown.Set([&](int x, int y) {
        seen.push_back("down " + std::to_string(x) + "," + std::to_string(y));
        return claim;
    });
    pane.MouseDrag.Set([&](int, int) { seen.push_back("drag"); });
    pane.MouseUp.Set([&](int, int) { seen.push_back("up"); });
    QWidget* strip = pane.Timeline->Timeline();
    const QPoint at = strip->mapFrom(&pane, QPoint(300, 200));
    userinput::Press(strip, at);
    userinput::MoveTo(strip, at + QPoint(-20, 0));
    userinput::Release(strip, at + QPoint(-20, 0));
    EXPECT_EQ(seen, (std::vector<std::string>{"down 300,200", "drag", "up"}));
    EXPECT_EQ(pane.Timeline->Position(), 0);
}

TEST_F(Seams, WheelScrubsOverTheMovieAndZoomsOverTheShownStrip) {
    WheelCatcher window;
    UIMoviePlayer& pane = *new UIMoviePlayer(&window);
    window.resize(pane.size());
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    ASSERT_TRUE(panetest::LoadMovie(pane));
    struct Case {
        const char* name;
        double scrubSpeed;
        Qt::KeyboardModifiers modifiers;
        int unitsX, unitsY;
        double after;  // from 2 s
    };
    const Case cases[] = {
        {"one unit", 0.5, {}, 0, 1, 2.5},
        {"shift", 0.5, Qt::ShiftModifier, 0, 1, 2.1},
        {"option", 0.5, Qt::AltModifier, 0, 1, 3.5},
        {"both", 0.5, Qt::ShiftModifier | Qt::AltModifier, 0, 1, 2.3},
        {"inverted", -0.5, {}, 0, 1, 1.5},
        {"sideways wins when larger", 0.5, {}, 2, -1, 3},
        {"a tie takes deltaY", 0.5, {}, 1, -1, 1.5},
        {"held at the end", 0.5, {}, 0, 30, -1},
        {"held at 0", 0.5, {}, 0, -30, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        pane.Controller->SetPosition(2);
        prefs.ScrubSpeed = c.scrubSpeed;
        modifiers = c.modifiers;
        EXPECT_TRUE(Wheel(pane, QPoint(300, 100), c.unitsX, c.unitsY));
        const double expected = c.after < 0 ? pane.Playback->Duration() : c.after;
        EXPECT_NEAR(pane.Controller->Position(), expected, 1e-9);
    }
    modifiers = {};
    prefs.ScrubSpeed = 0.5;

    // Strict edges of the movie view, the frame, and a strip still hidden: nothing, not taken.
    pane.Controller->SetPosition(2);
    for (QPoint at : {QPoint(2, 100), QPoint(636, 100), QPoint(300, 2), QPoint(300, 224),
                      QPoint(1, 100), QPoint(300, 236)}) {
        SCOPED_TRACE(at.x() * 1000 + at.y());
        EXPECT_FALSE(Wheel(pane, at, 0, 1));
    }
    EXPECT_EQ(pane.Controller->Position(), 2);

    // Over the shown strip: only deltaY, unscaled and not inverted, within 2 and 1200.
    PressTimelineButton(pane);
    prefs.ScrubSpeed = -0.5;
    modifiers = Qt::ShiftModifier;
    const QPoint strip(300, 215);
    EXPECT_TRUE(Wheel(pane, strip, 0, 1));
    EXPECT_EQ(pane.Timeline->SecondsInView, 29);
    EXPECT_EQ(pane.Timeline->ZoomValue()->Value(), 29);
    pane.Timeline->SecondsInView = 2;
    EXPECT_TRUE(Wheel(pane, strip, 0, 3));
    EXPECT_EQ(pane.Timeline->SecondsInView, 2);
    pane.Timeline->SecondsInView = 1200;
    EXPECT_TRUE(Wheel(pane, strip, 0, -3));
    EXPECT_EQ(pane.Timeline->SecondsInView, 1200);
    EXPECT_EQ(pane.Timeline->ZoomValue()->Value(), 1200);
    EXPECT_EQ(pane.Controller->Position(), 2);
}

TEST(PanePointer, MovesOverTheMovieReachTheOwner) {
    UIMoviePlayer pane;
    pane.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&pane));
    std::vector<QPoint> moves;
    pane.MouseMove.Set([&](int x, int y) { moves.emplace_back(x, y); });
    userinput::MoveTo(pane.Playback, QPoint(50, 60));
    ASSERT_TRUE(testsupport::WaitFor([&] { return !moves.empty(); }, 5000));
    EXPECT_EQ(moves.back(), QPoint(52, 62));
}
