#pragma once
// Where a pass of the cue timeline draws, as a pure function of the strip's size and zoom and of
// the cues that reach it: the picture and its columns that are drawn, the blocks of the cues
// (those that crowd one column as one), and the columns of each block that the blocks drawn
// after it leave in sight. The painting draws what it gives; tests read it as a table.
#include <cstddef>
#include <optional>
#include <span>
#include <utility>
#include <vector>

#include "show/CueTimeIndex.h"

namespace timelinelayout {

// What a pass is given.
struct Strip {
    double width = 0;         // the timeline's width, in points
    double height = 0;        // and its height
    double canvasHeight = 0;  // the height of the part cues are drawn on, in points
    double scale = 1;         // device pixels per point
    double center = 0.5;      // the playhead, as a share of the width from the left
    double position = 0;      // seconds under the playhead
    double secondsInView = 60;
    double pixelsPerSecond = 1;  // strip points per second
};

// A picture twice the strip's width with the playhead in its middle, in device pixels, of which
// only the columns firstColumn up to endColumn are drawn: the copy that puts the playhead at the
// strip's center reads those.
struct Picture {
    double width = 0, height = 0;
    double firstColumn = 0, endColumn = 0;
    double rows = 0;                     // rows drawn, from the top
    double sourceX = 0;                  // the copy's first column
    double clipLeft = 0, clipRight = 0;  // the columns that matter, with a margin
    double pixelsPerSecond = 0;          // picture pixels per second
    double playheadX = 0;
};
// None when nothing can be drawn: a size, ratio or value that is not usable.
std::optional<Picture> PictureOf(const Strip& strip);

// The one-pixel pen, as whole pixels: the column or row that a line at v falls on.
double PixelOf(double v);

// The cues that may be drawn, in time order: for each, its start in movie seconds (NaN: none),
// its length and its index entry, whose list position says which is drawn on top.
struct Cues {
    std::span<const double> offsets;
    std::span<const double> lengths;
    std::span<const CueTimeIndex::Entry> entries;
};

// A block is drawn exactly as a lone cue's, whether it stands for one cue or for a crowd.
struct Block {
    double x = 0, w = 0;       // picture pixels
    std::size_t order = 0;     // the list index of its cue on top, whose texts it shows
    std::size_t firstRun = 0;  // its columns that nothing drawn later covers, in Layout::runs
    std::size_t runCount = 0;
};

struct Layout {
    // In drawing order, the list's: a later cue on top.
    std::vector<Block> blocks;
    // First and last column of each run of columns in sight.
    std::vector<std::pair<double, double>> runs;
};

// Cues that start on one pixel column beyond this many are drawn as one block: from the
// column to the furthest end among them, with the texts of the one on top. Up to this many
// are drawn each as its own, so that cues fired together keep their own ends.
inline constexpr std::size_t kBlocksPerColumn = 4;

// The movie seconds the drawn columns show.
std::pair<double, double> SecondsShown(const Picture& picture, double position);

// The blocks of the cues drawn in the window of secondsInView either side of the position, and
// of each the columns in sight.
Layout LayOut(const Cues& cues, const Picture& picture, double position, double secondsInView);

}  // namespace timelinelayout
