#include <gtest/gtest.h>

#include <QFontMetricsF>
#include <QPainter>
#include <cmath>
#include <limits>

#include "platform/Drawing.h"
#include "platform/Guard.h"
#include "platform/NumberFormat.h"
#include "show/CommandLineEvent.h"
#include "tests/playback/TimelineSupport.h"

using namespace timelinetest;

namespace {

// The colour of a canvas point (in points) of an image painted at ratio s.
std::uint32_t At(const QImage& image, double s, double x, double y) {
    return Rgb(image, static_cast<int>(x * s), static_cast<int>(y * s));
}

// Catches anything a pass lets escape to the event loop's last net.
struct NoEscapes {
    int reports = 0;
    NoEscapes() {
        platform::UnhandledExceptionHandlers.Set([this](std::exception_ptr) { ++reports; });
    }
    ~NoEscapes() { platform::UnhandledExceptionHandlers.Clear(); }
};

std::shared_ptr<LogEventList> ListOf(std::vector<std::shared_ptr<LogEvent>> events) {
    auto list = std::make_shared<LogEventList>();
    list->StartTime = Start();
    list->LogEvents = std::move(events);
    return list;
}

}  // namespace

TEST(TimelinePaint, WorkedExample) {
    // 486 wide at zoom 60: 8.1 points per second, 10-second bands, the playhead at 243 over
    // Position 12.4; the cue at 20 s for 5 s lies from 304.56 to 345.06.
    for (double s : {1.0, 2.0}) {
        SCOPED_TRACE(s);
        auto timeline = MakeTimeline(486, 75, 60);
        timeline->SetPosition(12.4);
        timeline->SetEventList(ListOf({Cue(20, 5, 7)}));
        const QImage image = PaintStrip(*timeline, s);
        ASSERT_EQ(image.width(), 486 * s);

        // Lit from -8 to 2 s, 12 to 22 s and 32 to 42 s: canvas 77.76, 239.76 and 401.76 on.
        for (double x : {100.0, 280.0, 300.0, 440.0})
            EXPECT_TRUE(Near(At(image, s, x, 40), kLit)) << x;
        for (double x : {50.0, 200.0, 360.0}) EXPECT_TRUE(Near(At(image, s, x, 40), kDark)) << x;

        // The playhead: amber at 60 % over the lit band, one device pixel wide.
        const std::uint32_t playhead = Rgb(image, static_cast<int>(243 * s), 40);
        EXPECT_TRUE(Near(playhead, 0x876514, 3)) << std::hex << playhead;
        EXPECT_TRUE(Near(Rgb(image, static_cast<int>(243 * s) - 1, 40), kLit));
        EXPECT_TRUE(Near(Rgb(image, static_cast<int>(243 * s) + 1, 40), kLit));

        // The block: body from 304.56 to 345.06, 4 to 22 down; the number in it, no label.
        for (double x : {306.0, 325.0, 343.5}) EXPECT_TRUE(Near(At(image, s, x, 20), kBody)) << x;
        EXPECT_TRUE(Near(At(image, s, 325, 5), kBody));
        EXPECT_FALSE(Near(At(image, s, 325, 2), kBody));
        EXPECT_TRUE(Near(At(image, s, 303.5, 20), kLit));
        EXPECT_TRUE(Near(At(image, s, 347.5, 20), kDark));
        EXPECT_TRUE(HasText(image, static_cast<int>(310 * s), static_cast<int>(320 * s),
                            static_cast<int>(5 * s), static_cast<int>(19 * s)));
        EXPECT_FALSE(HasText(image, static_cast<int>(322 * s), static_cast<int>(344 * s), 0,
                             image.height() - 1));
    }
}

TEST(TimelinePaint, EqualsTheWholePictureCopiedAtCenter) {
    struct Case {
        const char* name;
        int width, height;
        double seconds, position, center, s;
    };
    const Case cases[] = {
        {"worked example", 486, 75, 60, 12.4, 0.5, 1},
        {"worked example at 2x", 486, 75, 60, 12.4, 0.5, 2},
        {"odd width: the copy falls between pixels", 485, 75, 30, 7.3, 0.5, 1},
        {"pane size", 634, 55, 120, 100.25, 0.5, 2},
        {"playhead at a quarter", 486, 75, 60, 31, 0.25, 1},
        {"scale at its floor", 100, 60, 200, 40, 0.5, 2},
        {"ratio 1.5", 400, 75, 30, 13.7, 0.5, 1.5},
        {"ratio 1.25: block edges between pixels", 400, 75, 30, 31.3, 0.5, 1.25},
        {"wide zoom", 634, 55, 601, 300, 0.5, 2},
    };
    // First a cue that spans every window, under all the others.
    std::vector<std::shared_ptr<LogEvent>> events{Cue(-400, 2000, 999, "Spans everything")};
    for (int i = 0; i < 200; ++i) {
        const double duration = (i % 5) * 1.7;
        events.push_back(Cue(i * 2.3 - 20, duration, i + 0.5, i % 3 ? "Lights up" : ""));
        if (i % 7 == 0) events.push_back(std::make_shared<CommandLineEvent>("Go", 1));
    }
    // Cues fired together, as many as a column draws each as its own: each keeps its own end.
    for (double duration : {1.0, 4.5, 2.25, 0.0})
        events.push_back(Cue(25.05, duration, 300 + duration, "Together"));
    const auto list = ListOf(events);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto timeline = MakeTimeline(c.width, c.height, c.seconds);
        timeline->Center = c.center;
        timeline->SetPosition(c.position);
        timeline->SetEventList(list);
        const QImage drawn = PaintStrip(*timeline, c.s);
        const QImage expected = PaintStripTwoStep(*timeline, c.s);
        ASSERT_EQ(drawn.size(), expected.size());
        int differing = 0;
        for (int y = 0; y < drawn.height(); ++y)
            for (int x = 0; x < drawn.width(); ++x)
                if (drawn.pixel(x, y) != expected.pixel(x, y)) ++differing;
        EXPECT_EQ(differing, 0);
        // Painting again from the kept picture gives the same.
        EXPECT_EQ(PaintStrip(*timeline, c.s), drawn);
    }
}

TEST(TimelinePaint, BandWidthFollowsTheZoom) {
    struct Case {
        double seconds, bandSeconds;
    };
    const Case cases[] = {{30, 1},   {30.5, 10}, {120, 10}, {121, 30},
                          {600, 30}, {601, 60},  {4, 1},    {1200, 60}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.seconds);
        auto timeline = MakeTimeline(1200, 75, c.seconds);
        const double pps = timeline->PixelsPerSecond();
        const QImage image = PaintStrip(*timeline, 1);
        // Position 0: lit from 0 to D, dark from D to 2D and from -D to 0.
        const auto colourAt = [&](double seconds) { return At(image, 1, 600 + seconds * pps, 40); };
        const double D = c.bandSeconds, edge = 3 / pps;
        EXPECT_TRUE(Near(colourAt(0.5 * D), kLit));
        EXPECT_TRUE(Near(colourAt(D - edge), kLit));
        EXPECT_TRUE(Near(colourAt(D + edge), kDark));
        EXPECT_TRUE(Near(colourAt(1.5 * D), kDark));
        EXPECT_TRUE(Near(colourAt(-0.5 * D), kDark));
    }
}

TEST(TimelinePaint, BandsAreTiedToThePlayheadsWholeSecond) {
    struct Case {
        double seconds, position;
        std::vector<double> lit, dark;
    };
    const Case cases[] = {
        {60, 12.4, {17, 37, -5}, {7, 27, -15}},      {60, 12.9, {17, 37, -5}, {7, 27, -15}},
        {60, 13.0, {18, 38, -2}, {12.5, 28, 8}},     {30, 5.99, {5.5, 7.5, 3.5}, {6.5, 4.5, 8.5}},
        {30, 6.0, {6.5, 8.5, 4.5}, {5.5, 7.5, 9.5}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.seconds << " at " << c.position);
        auto timeline = MakeTimeline(486, 75, c.seconds);
        timeline->SetPosition(c.position);
        const double pps = timeline->PixelsPerSecond();
        const QImage image = PaintStrip(*timeline, 1);
        const auto colourAt = [&](double t) {
            return At(image, 1, 243 + (t - c.position) * pps, 40);
        };
        for (double t : c.lit) EXPECT_TRUE(Near(colourAt(t), kLit)) << t;
        for (double t : c.dark) EXPECT_TRUE(Near(colourAt(t), kDark)) << t;
    }
}

TEST(TimelinePaint, TextsShowWholeOnlyWhenTheyFit) {
    // 600 wide at zoom 60: 10 pixels per second; the block starts at canvas 350.
    const QString number = "12.5", label = "Blackout";
    const double tw =
        QFontMetricsF(platform::PixelFont(QString(), 11, true)).horizontalAdvance(number);
    const double lw =
        QFontMetricsF(platform::PixelFont(QString(), 11, false)).horizontalAdvance(label);
    struct Case {
        const char* name;
        double width;
        std::string label;
        bool numberShown, labelShown;
    };
    const Case cases[] = {
        {"number one pixel short", tw + 12 - 1, "Blackout", false, false},
        {"number just fits", tw + 12 + 1e-6, "Blackout", true, false},
        {"label one pixel short", tw + lw + 24 - 1, "Blackout", true, false},
        {"label just fits", tw + lw + 24 + 1e-6, "Blackout", true, true},
        {"empty label", 300, "", true, false},
        {"no length", 0, "Blackout", false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto timeline = MakeTimeline(600, 75, 60);
        timeline->SetEventList(ListOf({Cue(5, c.width / 10, 12.5, c.label)}));
        const QImage image = PaintStrip(*timeline, 1);
        const int numberLeft = 350 + 6, labelLeft = static_cast<int>(350 + 6 + tw + 12);
        EXPECT_EQ(HasText(image, numberLeft, static_cast<int>(numberLeft + tw), 4, 22),
                  c.numberShown);
        EXPECT_EQ(HasText(image, labelLeft, static_cast<int>(labelLeft + lw), 4, 22), c.labelShown);
        // Nothing is drawn past the block: no cut text, no ellipsis.
        EXPECT_FALSE(HasText(image, static_cast<int>(350 + c.width + 2), 599, 0, 30));
    }
    // A block of no length is still outlined.
    auto timeline = MakeTimeline(600, 75, 60);
    timeline->SetEventList(ListOf({Cue(5, 0, 12.5, "Blackout")}));
    const QImage image = PaintStrip(*timeline, 1);
    bool outlined = false;
    for (int x = 348; x <= 352; ++x) outlined = outlined || Near(Rgb(image, x, 15), kOutline, 8);
    EXPECT_TRUE(outlined);
}

TEST(TimelinePaint, DrawsCueEventsOnlyAndTheLaterOnTop) {
    auto timeline = MakeTimeline(486, 75, 60);
    timeline->SetPosition(12.4);
    const QImage empty = PaintStrip(*timeline, 2);

    auto command = std::make_shared<CommandLineEvent>("Go", 1);
    command->EventTime = Start().AddSeconds(12);
    command->Duration = 5;
    timeline->SetEventList(ListOf({command, nullptr}));
    EXPECT_EQ(PaintStrip(*timeline, 2), empty);

    // Without a start time a cue has no place on the strip.
    timeline->SetEventList(ListOf({Cue(12, 5)}));
    timeline->EventList()->StartTime.reset();
    EXPECT_EQ(PaintStrip(*timeline, 2), empty);

    // The first from 0 to 6 s (142.56 to 191.16), the later from 4 to 5 s (174.96 to 183.06).
    const auto first = Cue(0, 6, 3), later = Cue(4, 1, 4);
    const auto outlineNear = [](const QImage& image, int x) {
        for (int dx = -1; dx <= 1; ++dx)
            if (Near(Rgb(image, x + dx, 20), kOutline, 8)) return true;
        return false;
    };
    timeline->SetEventList(ListOf({first, later}));
    QImage image = PaintStrip(*timeline, 1);
    EXPECT_TRUE(outlineNear(image, 175));
    EXPECT_TRUE(outlineNear(image, 183));
    timeline->SetEventList(ListOf({later, first}));
    image = PaintStrip(*timeline, 1);
    EXPECT_FALSE(outlineNear(image, 175));
    EXPECT_TRUE(Near(Rgb(image, 179, 20), kBody));
}

TEST(TimelinePaint, UnusableSizesAndValuesPaintWithoutError) {
    NoEscapes escapes;
    const auto paintInto = [](UITimeline& timeline, QImage& image) {
        QPainter g(&image);
        timeline.Timeline()->Paint(g);
    };

    // No width: nothing to draw.
    auto narrow = MakeTimeline(0, 75, 30);
    QImage small(10, 10, QImage::Format_ARGB32_Premultiplied);
    small.fill(Qt::magenta);
    const QImage untouched = small;
    paintInto(*narrow, small);
    EXPECT_EQ(small, untouched);
    auto flat = MakeTimeline(486, 0, 30);
    paintInto(*flat, small);
    EXPECT_EQ(small, untouched);

    // 20,000 points: a picture far past 32,767 pixels; the shown part is drawn all the same.
    for (double s : {1.0, 2.0}) {
        SCOPED_TRACE(s);
        auto wide = MakeTimeline(20000, 75, 60);
        wide->SetEventList(ListOf({Cue(0.5, 1)}));
        const QImage image = PaintStrip(*wide, s);
        const double pps = 20000.0 / 60;
        EXPECT_FALSE(Near(At(image, s, 10000, 40), kDark));  // the playhead
        EXPECT_TRUE(Near(At(image, s, 10000 + 0.75 * pps, 20), kBody));
        // 10-second bands: 20 to 30 s is lit at the right end, -30 to -20 s dark at the left.
        EXPECT_TRUE(Near(At(image, s, 19990, 40), kLit));
        EXPECT_TRUE(Near(At(image, s, 5, 40), kDark));
    }

    // Offsets and lengths from hostile files and cue tables.
    struct Case {
        const char* name;
        double position, seconds, center, offset, duration;
        bool bodyAcross;
    };
    constexpr double kInfinity = std::numeric_limits<double>::infinity();
    constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
    const Case cases[] = {
        {"a length past any raster", 12, 60, 0.5, 10, 1e300, true},
        {"a length without end", 12, 60, 0.5, 10, kInfinity, true},
        {"a length that is not a number", 12, 60, 0.5, 10, kNaN, false},
        {"a position far out", 1e12, 60, 0.5, 0, 2e12, true},
        {"a position without end", kInfinity, 60, 0.5, 0, 5, false},
        {"a zoom that is not a number", 12, kNaN, 0.5, 10, 5, false},
        {"a zoom below 0", 12, -30, 0.5, 10, 5, false},
        {"a playhead that is not a number", 12, 60, kNaN, 10, 5, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto timeline = MakeTimeline(486, 75, c.seconds);
        timeline->Center = c.center;
        timeline->SetPosition(c.position);
        timeline->SetEventList(ListOf({Cue(c.offset, c.duration)}));
        const QImage image = PaintStrip(*timeline, 2);
        if (c.bodyAcross) {
            EXPECT_TRUE(Near(At(image, 2, 250, 20), kBody));
            EXPECT_TRUE(Near(At(image, 2, 480, 20), kBody));
        }
        EXPECT_EQ(timeline->ObjectAtXY(250, 20) != nullptr, c.bodyAcross);
    }
    EXPECT_EQ(escapes.reports, 0);
}

// Painted as drawn, and as the plain drawing paints the given list.
void ExpectDrawnAs(UITimeline& timeline, const std::shared_ptr<LogEventList>& as, double s) {
    const QImage drawn = PaintStrip(timeline, s);
    const auto shown = timeline.EventList();
    timeline.SetEventList(as);
    const QImage expected = PaintStripTwoStep(timeline, s);
    timeline.SetEventList(shown);
    ASSERT_EQ(drawn.size(), expected.size());
    int differing = 0;
    for (int y = 0; y < drawn.height(); ++y)
        for (int x = 0; x < drawn.width(); ++x)
            if (drawn.pixel(x, y) != expected.pixel(x, y)) ++differing;
    EXPECT_EQ(differing, 0);
}

TEST(TimelinePaint, CuesTooCloseToTellApartAreDrawnAsOne) {
    // 8 points a second: 15 cues within 0.03 s fall on one pixel column at ratio 1 and at
    // ratio 2 (the playhead's column), and are drawn as one block from there to the
    // furthest end among them, with the texts of the last in the list, though that one lasts
    // no time at all. A cue alone further on is drawn as itself.
    for (double s : {1.0, 2.0}) {
        SCOPED_TRACE(s);
        std::vector<std::shared_ptr<LogEvent>> crowded;
        for (int k = 0; k < 15; ++k)
            crowded.push_back(Cue(10 + k / 512.0, ((14 - k) * 7 % 11) * 0.5, 1 + k, "Crowd"));
        crowded.push_back(Cue(20, 3, 99, "Alone"));
        double end = 0;
        for (int k = 0; k < 15; ++k)
            end = std::max(end, 10 + k / 512.0 + ((14 - k) * 7 % 11) * 0.5);
        auto timeline = MakeTimeline(600, 75, 75);
        timeline->SetPosition(10);
        timeline->SetEventList(ListOf(crowded));
        ExpectDrawnAs(*timeline, ListOf({Cue(10, end - 10, 15, "Crowd"), Cue(20, 3, 99, "Alone")}),
                      s);
        // The one block shows the number of the last cue of the crowd.
        const QImage drawn = PaintStrip(*timeline, s);
        EXPECT_TRUE(HasText(drawn, static_cast<int>(300 * s), static_cast<int>(330 * s),
                            static_cast<int>(4 * s), static_cast<int>(22 * s)));
    }
}

TEST(TimelinePaint, ACrowdedStripIsDrawnAsItsBlocksOnTop) {
    // 20,000 cues over 10 s, four hundred to a column at ratio 2, in list order, lasting 0 to
    // 8 s: every column shows a crowd's left side, and the right end of the strip's blocks is
    // the last crowd's furthest end.
    auto list = ListOf({});
    for (int k = 0; k < 20000; ++k)
        list->LogEvents.push_back(Cue(5 + k / 2000.0, (k % 17) * 0.5, k + 1, "Dense"));
    auto timeline = MakeTimeline(600, 75, 75);
    timeline->SetPosition(10);
    timeline->SetEventList(list);
    const double s = 2;
    const QImage drawn = PaintStrip(*timeline, s);
    // Canvas x = 300 + (t - 10) * 8 points: the cues start from x = 260 to 340.
    for (double x = 260.5; x < 339.5; x += 1) {
        SCOPED_TRACE(x);
        EXPECT_EQ(At(drawn, s, x, 13), kOutline);
    }
    // Past the last start, the last columns' crowds reach 8 s further: their body.
    EXPECT_EQ(At(drawn, s, 360, 21), kBody);
    EXPECT_EQ(At(drawn, s, 420, 21), kDark);
}

TEST(TimelinePaint, FollowsTheListItsGrowthAndItsOrigin) {
    auto timeline = MakeTimeline(486, 75, 60);
    timeline->SetPosition(12.4);
    auto list = ListOf({Cue(5, 3, 1, "First")});
    timeline->SetEventList(list);
    ExpectDrawnAs(*timeline, list, 1);

    // Read in by chunks: the later chunk is drawn as well.
    list->Append({Cue(15, 2, 2, "Second"), Cue(18, 1, 3, "Third")});
    ExpectDrawnAs(*timeline, list, 1);
    // A chunk that sorts before what was there.
    list->Append({Cue(1, 1, 4, "Earlier")});
    ExpectDrawnAs(*timeline, list, 1);
    // A new origin moves every block.
    list->StartTime = Start().AddSeconds(-4);
    ExpectDrawnAs(*timeline, list, 1);
    // Another list of the same length.
    auto other = ListOf({Cue(20, 1, 7, "Other"), Cue(21, 1, 8), Cue(22, 1, 9), Cue(23, 1, 10)});
    timeline->SetEventList(other);
    ExpectDrawnAs(*timeline, other, 1);
}
