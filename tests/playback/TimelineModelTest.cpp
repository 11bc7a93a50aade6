#include <gtest/gtest.h>

#include <QApplication>
#include <QTest>
#include <cmath>
#include <limits>

#include "controls/UIScroller.h"
#include "controls/UIToolbar.h"
#include "platform/Anchors.h"
#include "tests/common/TestSupport.h"
#include "tests/common/UserInput.h"
#include "tests/playback/TimelineSupport.h"

using timelinetest::Cue;
using timelinetest::MakeTimeline;

namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInfinity = std::numeric_limits<double>::infinity();

}  // namespace

TEST(TimelineModel, PixelsPerSecondIsTheWidthOverTheZoomAndNeverBelowOne) {
    struct Case {
        int width;
        double seconds, expected;
    };
    const Case cases[] = {
        {486, 60, 8.1}, {634, 30, 634.0 / 30}, {486, 2, 243}, {486, 1200, 1},      {0, 60, 1},
        {486, 0, 1},    {486, kNaN, 1},        {486, -30, 1}, {486, kInfinity, 1}, {20, 30, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.width << " / " << c.seconds);
        UITimeline timeline;
        platform::Anchors::SetSize(&timeline, c.width, 75);
        timeline.SecondsInView = c.seconds;
        EXPECT_DOUBLE_EQ(timeline.PixelsPerSecond(), c.expected);
    }
}

TEST(TimelineModel, SliderZoomsFromTwoToTwelveHundred) {
    struct Case {
        double slider, expected;
    };
    const Case cases[] = {{0, 2}, {1.5, 2}, {45, 45}, {1200, 1200}, {5000, 1200}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.slider);
        UITimeline timeline;
        timeline.SecondsInView = 30;
        timeline.ZoomValue()->SetValue(c.slider);
        EXPECT_EQ(timeline.SecondsInView, c.expected);
        // The slider keeps its own value, below 2 too.
        EXPECT_EQ(timeline.ZoomValue()->Value(), std::min(c.slider, 1200.0));
    }
}

TEST(TimelineModel, EventListIsNeverNull) {
    UITimeline timeline;
    auto list = std::make_shared<LogEventList>();
    list->LogEvents.push_back(Cue(1, 1));
    timeline.SetEventList(list);
    EXPECT_EQ(timeline.EventList(), list);  // the holder's own list, shared
    timeline.SetEventList(nullptr);
    ASSERT_NE(timeline.EventList(), nullptr);
    EXPECT_TRUE(timeline.EventList()->LogEvents.empty());
}

TEST(TimelineModel, TimelinesOverOneListShareItsCueTimes) {
    auto list = std::make_shared<LogEventList>();
    list->LogEvents = {Cue(1, 1)};
    UITimeline a, b;
    a.SetEventList(list);
    b.SetEventList(list);
    EXPECT_EQ(&a.EventList()->CueTimes(), &b.EventList()->CueTimes());
}

TEST(TimelineModel, OnlyANewPositionAsksForOneDeferredRepaint) {
    QWidget window;
    auto* timeline = new UITimeline(&window);
    window.resize(486, 75);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    testsupport::PaintCounter strip(timeline->Timeline());
    testsupport::PaintCounter toolbar(timeline->TimelineToolbar());
    int moves = 0;
    timeline->PositionChanged.Set([&] { ++moves; });
    QApplication::processEvents();
    strip.paints = 0;
    toolbar.paints = 0;

    timeline->SetPosition(0);  // the stored value
    QApplication::processEvents();
    EXPECT_EQ(strip.paints, 0);

    timeline->SetPosition(12.5);
    timeline->SetPosition(12.5);
    EXPECT_EQ(strip.paints, 0);  // not at once
    QApplication::processEvents();
    EXPECT_EQ(strip.paints, 1);
    EXPECT_EQ(toolbar.paints, 0);  // nothing on it moved
    EXPECT_EQ(timeline->Position(), 12.5);

    timeline->SetPosition(kNaN);
    EXPECT_EQ(timeline->Position(), 12.5);

    // Stored unchecked, beyond the movie's end too.
    timeline->SetDuration(300);
    timeline->SetPosition(500);
    EXPECT_EQ(timeline->Position(), 500);
    QApplication::processEvents();
    strip.paints = 0;

    timeline->SetDuration(10);
    timeline->SecondsInView = 45;
    timeline->SetEventList(std::make_shared<LogEventList>());
    QApplication::processEvents();
    EXPECT_EQ(strip.paints, 0);
    EXPECT_EQ(moves, 0);
}

namespace {

// A strip 486 points wide at zoom 30: 16.2 points per second.
struct Drag : testing::Test {
    QWidget window;
    UITimeline* timeline = new UITimeline(&window);
    int moves = 0;
    std::vector<std::shared_ptr<LogEvent>> clicked;

    void SetUp() override {
        window.resize(486, 75);
        timeline->SecondsInView = 30;
        timeline->SetDuration(100);
        timeline->PositionChanged.Set([this] { ++moves; });
        timeline->ClickedEvent.Set([this](std::shared_ptr<LogEvent> e) { clicked.push_back(e); });
        window.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    }
    void Press(int x, int y = 30) { userinput::Press(timeline->Timeline(), QPoint(x, y)); }
    void MoveTo(int x, int y = 30) { userinput::MoveTo(timeline->Timeline(), QPoint(x, y)); }
    void Release(int x, int y = 30) { userinput::Release(timeline->Timeline(), QPoint(x, y)); }
};

}  // namespace

TEST_F(Drag, PullsTheStripLikeATape) {
    timeline->SetPosition(10);
    Press(100);
    MoveTo(181);  // 81 points right: 5 seconds back
    EXPECT_DOUBLE_EQ(timeline->Position(), 5);
    EXPECT_EQ(moves, 1);
    MoveTo(181, 45);  // only down
    EXPECT_EQ(moves, 1);
    MoveTo(100);
    EXPECT_DOUBLE_EQ(timeline->Position(), 10);
    Release(100);
    EXPECT_EQ(moves, 2);

    // Between steps the holder moves the position (playback): a step adds only its own move.
    Press(200);
    MoveTo(190);
    timeline->SetPosition(50);
    MoveTo(180);
    EXPECT_DOUBLE_EQ(timeline->Position(), 50 + 10 / 16.2);
    Release(180);

    // A press and release without moving changes nothing.
    moves = 0;
    Press(300);
    Release(300);
    EXPECT_EQ(moves, 0);
}

TEST_F(Drag, HeldAtTheEndsWithoutStoringTheOvershoot) {
    timeline->SetPosition(1);
    Press(100);
    MoveTo(100 + 16 + 200);  // far past the start
    EXPECT_EQ(timeline->Position(), 0);
    MoveTo(100 + 16 + 300);
    EXPECT_EQ(moves, 1);     // only the step that reached 0
    MoveTo(100 + 16 + 290);  // 10 points back moves at once
    EXPECT_DOUBLE_EQ(timeline->Position(), 10 / 16.2);
    EXPECT_EQ(moves, 2);
    Release(406);

    timeline->SetPosition(99);
    Press(400);
    MoveTo(0);
    MoveTo(-500);  // beyond the strip's edge too
    EXPECT_EQ(timeline->Position(), 100);
    Release(-500);
}

TEST_F(Drag, BoundsComeBackOnTheFirstStep) {
    struct Case {
        const char* name;
        double duration, position, expected;
    };
    const Case cases[] = {
        {"position beyond the end", 20, 50, 20},
        {"no length", 0, 5, 0},
        {"length below 0", -5, 5, 0},
        {"length not a number", kNaN, 5, 0},
        {"length without end", kInfinity, 5, 0},
        {"position without end", 20, kInfinity, 20},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        moves = 0;
        timeline->SetDuration(c.duration);
        timeline->SetPosition(c.position);
        Press(100);
        MoveTo(100, 40);  // no horizontal movement
        EXPECT_EQ(timeline->Position(), c.expected);
        EXPECT_EQ(moves, 1);
        Release(100, 40);
    }
}

TEST_F(Drag, APressOnABlockReportsItAndStillDrags) {
    auto list = std::make_shared<LogEventList>();
    auto cue = Cue(20, 5);
    list->LogEvents.push_back(cue);
    list->StartTime = timelinetest::Start();
    timeline->SetEventList(list);
    timeline->SetPosition(20);  // the block starts at the playhead, 243
    Press(250, 10);
    ASSERT_EQ(clicked.size(), 1u);
    EXPECT_EQ(clicked[0], cue);
    MoveTo(250 + 81, 10);
    EXPECT_DOUBLE_EQ(timeline->Position(), 15);
    Release(331, 10);

    Press(250, 40);  // under the block: nothing reported, the strip is still taken
    EXPECT_EQ(clicked.size(), 1u);
    MoveTo(169, 40);
    EXPECT_DOUBLE_EQ(timeline->Position(), 20);
    Release(169, 40);
}

TEST_F(Drag, APressOnACrowdedColumnReportsTheCueItsBlockIsDrawnFor) {
    // 15 cues within 0.03 s from 20 s, all on the playhead's column at 16.2 points a second,
    // lasting 0 to 5 s: drawn as one block with the last one's number, out to x 324. A press
    // on that column reports the last of the crowd; one on the block further on, the last of
    // the cues that reach that far; one past the block, none.
    auto list = std::make_shared<LogEventList>();
    list->StartTime = timelinetest::Start();
    for (int k = 0; k < 15; ++k)
        list->LogEvents.push_back(Cue(20 + k / 512.0, ((14 - k) * 7 % 11) * 0.5, 1 + k));
    timeline->SetEventList(list);
    timeline->SetPosition(20);
    const QImage drawn = timelinetest::PaintStrip(*timeline, 1);
    struct Case {
        int x;
        double number;  // 0: nothing reported
    };
    const Case cases[] = {{244, 15}, {300, 14}, {330, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.x);
        clicked.clear();
        const std::uint32_t colour = timelinetest::Rgb(drawn, c.x, 13);
        EXPECT_EQ(c.number != 0, timelinetest::Near(colour, timelinetest::kBody) ||
                                     timelinetest::Near(colour, timelinetest::kOutline))
            << std::hex << colour;
        Press(c.x, 13);
        Release(c.x, 13);
        if (c.number == 0) {
            EXPECT_TRUE(clicked.empty());
            continue;
        }
        ASSERT_EQ(clicked.size(), 1u);
        EXPECT_EQ(std::dynamic_pointer_cast<CueEvent>(clicked[0])->Number, c.number);
    }
}

TEST(TimelineHitTest, FindsTheDrawnBlockWidenedByTwoPoints) {
    // The worked example's geometry: 8.1 points per second, the playhead at 243, Position 12.4;
    // the cue at 20 s for 5 s lies from 304.56 to 345.06, from 4 to 22 down.
    auto timeline = MakeTimeline(486, 75, 60);
    timeline->SetPosition(12.4);
    auto list = std::make_shared<LogEventList>();
    auto cue = Cue(20, 5, 1);
    auto instant = Cue(30, 0, 2);  // at 385.56
    auto first = Cue(0, 6, 3);     // 142.56 to 191.16
    auto later = Cue(4, 1, 4);     // 174.96 to 183.06, over the first
    list->StartTime = timelinetest::Start();
    list->LogEvents = {cue, instant, first, later};
    timeline->SetEventList(list);

    struct Case {
        int x, y;
        std::shared_ptr<CueEvent> expected;
    };
    const Case cases[] = {
        {325, 13, cue},     {303, 13, cue},     {347, 13, cue},     {302, 13, nullptr},
        {348, 13, nullptr}, {325, 4, cue},      {325, 22, cue},     {325, 3, nullptr},
        {325, 23, nullptr}, {385, 10, instant}, {384, 10, instant}, {387, 10, instant},
        {383, 10, nullptr}, {388, 10, nullptr}, {150, 10, first},   {178, 10, later},
        {188, 10, first},   {0, 10, nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.x << "," << c.y);
        EXPECT_EQ(timeline->ObjectAtXY(c.x, c.y), c.expected);
    }

    // Without a start time nothing is placed, so nothing is hit.
    timeline->EventList()->StartTime.reset();
    EXPECT_EQ(timeline->ObjectAtXY(325, 13), nullptr);
}

TEST(TimelineHitTest, PlacesTheBlocksOnThePausedRecordingsOwnSeconds) {
    // As above, 8.1 points per second with the playhead at 243 and Position 12.4; the recording
    // paused from 10 s to 40 s after its start.
    auto timeline = timelinetest::MakeTimeline(486, 75, 60);
    timeline->SetPosition(12.4);
    auto list = std::make_shared<LogEventList>();
    MovieClock clock(timelinetest::Start().SecondsFrom1970());
    clock.AddPause(timelinetest::Start().SecondsFrom1970() + 10,
                   timelinetest::Start().SecondsFrom1970() + 40);
    list->Clock = clock;
    auto before = timelinetest::Cue(2, 3, 1);   // movie 2 to 5: 150.66 to 174.96
    auto paused = timelinetest::Cue(25, 0, 2);  // in the pause: at the resume, movie 10, 223.56
    auto after = timelinetest::Cue(50, 5, 3);   // movie 20 to 25: 304.56 to 345.06
    list->LogEvents = {before, paused, after};
    timeline->SetEventList(list);

    struct Case {
        int x;
        std::shared_ptr<CueEvent> expected;
    };
    const Case cases[] = {
        {160, before}, {224, paused}, {325, after}, {240, nullptr}, {400, nullptr}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.x);
        EXPECT_EQ(timeline->ObjectAtXY(c.x, 13), c.expected);
    }
}
