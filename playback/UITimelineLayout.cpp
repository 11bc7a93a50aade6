#include "playback/UITimelineLayout.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "playback/UITimelineBlocks.h"

namespace timelinelayout {
namespace {

// How far beyond the copied columns rectangles are drawn whole. Only a rectangle that reaches
// further is cut, at edges that lie well outside the copy.
constexpr double kClipMargin = 64;

// Columns from `first` to `last` that are not yet covered, each found once: a column once
// covered is skipped by pointing past it.
class Cover {
public:
    Cover(double first, double last)
        : first_(first), next_(static_cast<std::size_t>(std::max(0.0, last - first + 2))) {
        for (std::size_t i = 0; i < next_.size(); ++i) next_[i] = i;
    }
    // The first column at or after c not covered; past `last` when none is.
    double Free(double c) {
        if (c < first_) c = first_;
        std::size_t i = static_cast<std::size_t>(c - first_);
        if (i >= next_.size()) return first_ + static_cast<double>(next_.size());
        std::size_t root = i;
        while (next_[root] != root) root = next_[root];
        while (next_[i] != root) i = std::exchange(next_[i], root);
        return first_ + static_cast<double>(root);
    }
    void CoverRange(double a, double b) {
        const double end = first_ + static_cast<double>(next_.size()) - 1;
        for (double c = Free(a); c <= b && c < end; c = Free(c + 1))
            next_[static_cast<std::size_t>(c - first_)] = static_cast<std::size_t>(c - first_) + 1;
    }

private:
    double first_;
    std::vector<std::size_t> next_;
};

// The cues in time order, those that start on one column side by side; a crowded column becomes
// one block.
std::vector<Block> Blocks(const Cues& cues, const Picture& picture, double position,
                          double secondsInView) {
    using timelineblocks::InWindow;
    std::vector<Block> blocks;
    const double lo = position - secondsInView, hi = position + secondsInView;
    if (std::isnan(lo) || std::isnan(hi)) return blocks;
    std::size_t columnFirst = 0, columnCount = 0;
    double columnAt = std::numeric_limits<double>::quiet_NaN();
    const auto close = [&] {
        if (columnCount <= kBlocksPerColumn) return;
        Block& crowd = blocks[columnFirst];
        double end = crowd.x + crowd.w;
        for (std::size_t k = columnFirst + 1; k < blocks.size(); ++k) {
            crowd.x = std::min(crowd.x, blocks[k].x);
            end = std::max(end, blocks[k].x + blocks[k].w);
            crowd.order = std::max(crowd.order, blocks[k].order);
        }
        crowd.w = end - crowd.x;
        blocks.resize(columnFirst + 1);
    };
    const std::size_t count =
        std::min({cues.offsets.size(), cues.lengths.size(), cues.entries.size()});
    for (std::size_t k = 0; k < count; ++k) {
        const double t = cues.offsets[k];
        if (std::isnan(t)) continue;
        const double d = cues.lengths[k];
        if (!InWindow(t, d, lo, hi)) continue;
        const double x = picture.playheadX + (t - position) * picture.pixelsPerSecond;
        const double w = d * picture.pixelsPerSecond;
        if (!std::isfinite(x) || x > picture.clipRight || x + w + 1 < picture.clipLeft) continue;
        const std::size_t order = cues.entries[k].index;
        const double at = PixelOf(x);
        if (at != columnAt) {
            close();
            columnAt = at;
            columnFirst = blocks.size();
            columnCount = 0;
        }
        ++columnCount;
        // A crowd grows in place rather than keeping each of its cues.
        if (columnCount > kBlocksPerColumn + 1) {
            Block& crowd = blocks.back();
            const double end = std::max(crowd.x + crowd.w, x + w);
            crowd.x = std::min(crowd.x, x);
            crowd.w = end - crowd.x;
            crowd.order = std::max(crowd.order, order);
            continue;
        }
        blocks.push_back({x, w, order});
    }
    close();
    // List order: later on top.
    std::stable_sort(blocks.begin(), blocks.end(),
                     [](const Block& a, const Block& b) { return a.order < b.order; });
    return blocks;
}

// Which columns of each block stay in sight once the blocks after it are drawn. A block's
// pixels lie from its left outline to its right one and from its top outline to its bottom
// one, and every one of them is opaque, so a later block hides all of an earlier one's that
// it lies over.
void FindVisibleRuns(const Picture& picture, Layout& layout) {
    Cover cover(picture.clipLeft, picture.clipRight);
    for (auto block = layout.blocks.rbegin(); block != layout.blocks.rend(); ++block) {
        const double left = std::max(picture.clipLeft, PixelOf(block->x));
        const double right = std::min(picture.clipRight, PixelOf(block->x + block->w));
        block->firstRun = layout.runs.size();
        for (double c = cover.Free(left); c <= right;) {
            double end = c;
            while (end + 1 <= right && cover.Free(end + 1) == end + 1) ++end;
            layout.runs.emplace_back(c, end);
            c = cover.Free(end + 1);
        }
        block->runCount = layout.runs.size() - block->firstRun;
        cover.CoverRange(left, right);
    }
}

}  // namespace

std::optional<Picture> PictureOf(const Strip& strip) {
    const double s = strip.scale, W = strip.width, H = strip.height;
    if (!(s > 0) || !std::isfinite(s)) return std::nullopt;
    Picture picture;
    picture.width = std::trunc(2 * W * s);
    picture.height = std::trunc(H * s);
    if (!(picture.width >= 1) || !(picture.height >= 1)) return std::nullopt;
    // The copy reads W·s columns from sourceX; one more on either side keeps a copy that falls
    // between pixels reading the same pixels as a copy from the whole picture.
    picture.sourceX = W * s * (1 - strip.center);
    if (!std::isfinite(picture.sourceX)) return std::nullopt;
    picture.firstColumn = std::max(0.0, std::floor(picture.sourceX) - 1);
    picture.endColumn = std::min(picture.width, std::ceil(picture.sourceX + W * s) + 1);
    picture.rows = std::min(picture.height, std::ceil(strip.canvasHeight * s) + 1);
    if (!(picture.endColumn > picture.firstColumn) || !(picture.rows >= 1)) return std::nullopt;
    picture.clipLeft = picture.firstColumn - kClipMargin;
    picture.clipRight = picture.endColumn + kClipMargin;
    picture.pixelsPerSecond = strip.pixelsPerSecond * s;
    picture.playheadX = W * s;
    return picture;
}

double PixelOf(double v) { return std::floor(v + 0.5); }

std::pair<double, double> SecondsShown(const Picture& picture, double position) {
    return {position + (picture.clipLeft - picture.playheadX) / picture.pixelsPerSecond,
            position + (picture.clipRight - picture.playheadX) / picture.pixelsPerSecond};
}

Layout LayOut(const Cues& cues, const Picture& picture, double position, double secondsInView) {
    Layout layout;
    layout.blocks = Blocks(cues, picture, position, secondsInView);
    FindVisibleRuns(picture, layout);
    return layout;
}

}  // namespace timelinelayout
