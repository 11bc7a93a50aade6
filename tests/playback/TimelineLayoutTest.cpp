// The timeline's layout as tables: the picture a strip's size and zoom give, and the blocks and
// the columns in sight that cues give.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <optional>
#include <utility>
#include <vector>

#include "playback/UITimelineLayout.h"

namespace {

using timelinelayout::LayOut;
using timelinelayout::PictureOf;
using timelinelayout::Strip;

// Every ordered comparison with NaN is false, so a test such as "ratio <= 0" alone would let it
// through.
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// Sizes and columns are in device pixels. In the first case the width is 2 * 486 * 2 = 1944 with
// the playhead at its middle, 972. The copied part starts at 972 - 0.5 * 972 = 486, and the drawn
// columns run one further on each side, from 485 to 486 + 972 + 1 = 1459. The rows are 51 * 2 + 1
// = 103, but no more than the picture's height, as in the case with 20.
struct Expected {
    double width, height, firstColumn, endColumn, rows, sourceX, pixelsPerSecond, playheadX;
};

// A picture of nullopt means that PictureOf must refuse the strip.
struct PictureCase {
    const char* name;
    Strip strip;
    std::optional<Expected> picture;
};

// The strip's values stand in the order width, height, canvas height, ratio, center, position,
// seconds in view, points per second.
const PictureCase kPictureCases[] = {
    {"the design strip at ratio 2",
     {486, 75, 51, 2, 0.5, 12.4, 60, 8.1},
     Expected{1944, 150, 485, 1459, 103, 486, 16.2, 972}},
    {"the playhead at a quarter",
     {100, 75, 51, 1, 0.25, 0, 10, 10},
     Expected{200, 75, 74, 176, 52, 75, 10, 100}},
    {"a strip lower than its canvas",
     {100, 20, 51, 1, 0.5, 0, 10, 10},
     Expected{200, 20, 49, 151, 20, 50, 10, 100}},
    {"no width", {0, 75, 51, 1, 0.5, 0, 10, 10}, std::nullopt},
    {"no height", {100, 0, 51, 1, 0.5, 0, 10, 10}, std::nullopt},
    {"no ratio", {100, 75, 51, 0, 0.5, 0, 10, 10}, std::nullopt},
    {"a ratio that is no number", {100, 75, 51, kNaN, 0.5, 0, 10, 10}, std::nullopt},
    {"a playhead that is no number", {100, 75, 51, 1, kNaN, 0, 10, 10}, std::nullopt},
};

TEST(TimelineLayout, APictureIsTwiceTheStripWithOnlyTheCopiedColumnsDrawn) {
    for (const PictureCase& c : kPictureCases) {
        SCOPED_TRACE(c.name);
        const auto picture = PictureOf(c.strip);
        // Stops the test on a mismatch, since the checks below dereference the picture.
        ASSERT_EQ(picture.has_value(), c.picture.has_value());
        if (!c.picture) continue;
        const Expected& e = *c.picture;
        EXPECT_EQ(picture->width, e.width);
        EXPECT_EQ(picture->height, e.height);
        EXPECT_EQ(picture->firstColumn, e.firstColumn);
        EXPECT_EQ(picture->endColumn, e.endColumn);
        EXPECT_EQ(picture->rows, e.rows);
        EXPECT_EQ(picture->sourceX, e.sourceX);
        EXPECT_DOUBLE_EQ(picture->pixelsPerSecond, e.pixelsPerSecond);
        EXPECT_EQ(picture->playheadX, e.playheadX);
        // Rectangles are drawn whole up to 64 columns beyond those copied.
        EXPECT_EQ(picture->clipLeft, e.firstColumn - 64);
        EXPECT_EQ(picture->clipRight, e.endColumn + 64);
    }
}

// Offset and length are in seconds, the offset counted from the start of the recording.
struct Cue {
    double offset, length;
    std::size_t order;  // the list index
};

// x and w give the whole block, even where it is covered or leaves the window; only the runs are
// cut. A block from 110 to 130 under one that starts at 120 keeps the run 110 to 119, and one from
// 120 to 140 under a block ending at 130 keeps 131 to 140. A block that is fully covered stays in
// the list with no runs.
struct Drawn {
    double x, w;
    std::size_t order;
    std::vector<std::pair<double, double>> runs;  // the columns in sight
};

// Drawing order is list order, not time order. In the case of five cues the block carries order 4,
// although the cue with order 3 starts later. Its width comes from another cue again: the one at
// 1.01 s lasts 3 s and ends at 140.1, which is 30.1 from the left edge at 110.
struct LayoutCase {
    const char* name;
    double scale, secondsInView;
    std::vector<Cue> cues;     // in time order
    std::vector<Drawn> drawn;  // in drawing order
};

// A strip 100 points wide at 10 points a second, the playhead in the middle over 0 s: the
// picture is 200 pixels wide, the playhead at 100, the columns drawn 49 to 151 and a cue
// drawn whole from -15 to 215.
const std::vector<LayoutCase> kLayoutCases = {
    {"a lone cue", 1, 10, {{1, 2, 0}}, {{110, 20, 0, {{110, 130}}}}},
    {"a later cue over an earlier one",
     1,
     10,
     {{1, 2, 0}, {2, 2, 1}},
     {{110, 20, 0, {{110, 119}}}, {120, 20, 1, {{120, 140}}}}},
    {"a cue later in the list is on top though earlier in time",
     1,
     10,
     {{1, 2, 1}, {2, 2, 0}},
     {{120, 20, 0, {{131, 140}}}, {110, 20, 1, {{110, 130}}}}},
    {"four cues on one column each their own, the last on top",
     1,
     10,
     {{1.00, 1, 0}, {1.01, 1, 1}, {1.02, 1, 2}, {1.03, 1, 3}},
     {{110, 10, 0, {}}, {110.1, 10, 1, {}}, {110.2, 10, 2, {}}, {110.3, 10, 3, {{110, 120}}}}},
    {"five cues on one column as one block to the furthest end, the list's last on top",
     1,
     10,
     {{1.00, 1, 0}, {1.01, 3, 1}, {1.02, 2, 2}, {1.03, 1, 4}, {1.04, 1, 3}},
     {{110, 30.1, 4, {{110, 140}}}}},
    {"a cue beyond the window or with no start is not drawn",
     1,
     10,
     {{kNaN, 2, 0}, {10.5, 0, 1}},
     {}},
    {"a cue that spans the window is drawn over every column that matters",
     1,
     10,
     {{-12, 30, 0}},
     {{-20, 300, 0, {{-15, 215}}}}},
    {"a cue inside the window but right of the columns drawn is not drawn",
     1,
     20,
     {{12, 1, 0}},
     {}},
    {"at ratio 2 a cue has twice the pixels", 2, 10, {{1, 2, 0}}, {{220, 40, 0, {{220, 260}}}}},
};

TEST(TimelineLayout, CuesBecomeBlocksAndTheColumnsOfEachInSight) {
    for (const LayoutCase& c : kLayoutCases) {
        SCOPED_TRACE(c.name);
        // Only ratio and zoom vary between the cases. At ratio 2 the playhead moves to 200 and a
        // second takes 20 pixels, so a cue at 1 s starts at 220.
        const auto picture = PictureOf({.width = 100,
                                        .height = 75,
                                        .canvasHeight = 51,
                                        .scale = c.scale,
                                        .center = 0.5,
                                        .position = 0,
                                        .secondsInView = c.secondsInView,
                                        .pixelsPerSecond = 10});
        ASSERT_TRUE(picture);
        // Offsets and lengths run parallel to the entries: index i describes the same cue in all
        // three.
        std::vector<double> offsets, lengths;
        std::vector<CueTimeIndex::Entry> entries;
        for (const Cue& cue : c.cues) {
            offsets.push_back(cue.offset);
            lengths.push_back(cue.length);
            // The first value is 0 for each cue, so the places expected below can come only from
            // the offsets.
            entries.push_back({0, cue.order});
        }
        // The position 0 and the zoom repeat what the picture was made with; other values would
        // select cues for a different window than the one pictured.
        const auto layout = LayOut({offsets, lengths, entries}, *picture, 0, c.secondsInView);
        // Must stop the test on a mismatch, because the loop indexes the blocks by the expected
        // count.
        ASSERT_EQ(layout.blocks.size(), c.drawn.size());
        for (std::size_t b = 0; b < c.drawn.size(); ++b) {
            SCOPED_TRACE("block " + std::to_string(b));
            const auto& block = layout.blocks[b];
            // Places such as 100 + 1.01 * 10 are not exact in binary, hence the tolerance.
            EXPECT_NEAR(block.x, c.drawn[b].x, 1e-9);
            EXPECT_NEAR(block.w, c.drawn[b].w, 1e-9);
            EXPECT_EQ(block.order, c.drawn[b].order);
            // The blocks share one array of runs, and each names its slice by a first index and a
            // count. A count of 0 gives an empty vector, as expected for a covered block.
            const std::vector<std::pair<double, double>> runs(
                layout.runs.begin() + static_cast<std::ptrdiff_t>(block.firstRun),
                layout.runs.begin() + static_cast<std::ptrdiff_t>(block.firstRun + block.runCount));
            // Compared exactly, since runs lie on whole columns: the block from 110 to 140.1 has
            // the run 110 to 140.
            EXPECT_EQ(runs, c.drawn[b].runs);
        }
    }
}

}  // namespace
