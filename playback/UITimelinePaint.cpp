// The strip's drawing. Seen as a picture twice the strip's width with the playhead in its
// middle, drawn at device resolution and copied so that the playhead stands at Center. Only the
// columns that the copy reads are drawn, and every rectangle is cut to them first, so a pass
// costs the same for any length of list, any zoom and any offset a log file holds. Cues that
// crowd one column are drawn as one block, and of each block only the columns that the blocks
// above it leave in sight are drawn, so a pass draws a few fills per column however many cues
// fall there.
#include <QPaintEngine>
#include <QPainter>
#include <algorithm>
#include <cmath>
#include <limits>
#include <optional>
#include <utility>
#include <vector>

#include "platform/Drawing.h"
#include "platform/NumberFormat.h"
#include "playback/UITimeline.h"
#include "playback/UITimelineBlocks.h"
#include "playback/UITimelineLayout.h"
#include "show/CueEvent.h"
#include "show/LogEventList.h"

namespace {

using timelinelayout::Block;
using timelinelayout::PixelOf;

const QColor kBackground(0x14, 0x14, 0x14);
const QColor kLitBand(0xFF, 0xFF, 0xFF, 255 - 250);
const QColor kPlayhead(0xD0, 0x98, 0x11, 255 - 102);
const QColor kBlockShadow(0x00, 0x00, 0x00, 255 - 153);
const QColor kBlockBody(0x0B, 0x43, 0x77);
const QColor kBlockOutline(0x14, 0x7A, 0xD9);
const QColor kTextShadow(0x00, 0x00, 0x00, 255 - 102);
const QColor kText(0xFF, 0xFF, 0xFF, 255 - 51);

// How far beyond the columns drawn a glyph may reach.
constexpr double kGlyphMargin = 24;

// Band width in seconds for a zoom; the tests are strict.
double BandSeconds(double secondsInView) {
    if (secondsInView > 600) return 60;
    if (secondsInView > 120) return 30;
    if (secondsInView > 30) return 10;
    return 1;
}

// What one pass draws, in picture pixels.
struct Pass {
    QPainter& p;
    double s;              // device pixels per point
    double pictureWidth;   // trunc(2·W·s)
    double pictureHeight;  // trunc(H·s)
    double clipLeft;       // the columns that matter, with a margin
    double clipRight;
    double P;       // picture pixels per second
    double K;       // the playhead's x
    double origin;  // the picture column that is the image's first

    // Drawing with a translated painter takes other paths in the raster engine, which round
    // thin rectangles differently; coordinates are moved into the image here instead.
    double X(double pictureX) const { return pictureX - origin; }

    // The rectangle from left, width wide, cut to the columns that matter; none when nothing
    // of it is. One that lies within them is drawn exactly as given, so that its edges round
    // to the same pixels as in the whole picture.
    std::optional<QRectF> Cut(double left, double width, double top, double height) const {
        const double right = left + width;
        if (left >= clipLeft && right <= clipRight) return QRectF(X(left), top, width, height);
        const double a = std::max(left, clipLeft), b = std::min(right, clipRight);
        if (!(b >= a)) return std::nullopt;
        return QRectF(X(a), top, b - a, height);
    }
};

// Qt's raster engine hands a translucent fill of more than about 32 rows to its thread pool;
// on a busy machine waking those threads costs more than the fill. Strips of 32 rows give the
// same pixels on this thread.
void Fill(QPainter& p, const QRectF& area, const QColor& colour) {
    constexpr double kRows = 32;
    if (colour.alpha() == 255 || area.height() <= kRows) {
        p.fillRect(area, colour);
        return;
    }
    for (double top = area.top(); top < area.bottom(); top += kRows)
        p.fillRect(QRectF(area.left(), top, area.width(), std::min(kRows, area.bottom() - top)),
                   colour);
}

void DrawBands(const Pass& pass, double position, double secondsInView) {
    const double u = BandSeconds(secondsInView) * pass.P;
    if (!(u > 0) || !std::isfinite(u)) return;
    const double whole = std::floor(position);
    const double n = std::floor(pass.K / u);
    const double m = std::fmod(n, 2.0) == 0 ? n : n + 1;
    const double first = pass.K - (position - whole) * pass.P - m * u;
    if (!std::isfinite(first)) return;

    // Bands lie at first + 2ku, k = 0, 1, ... while they end inside the picture; start at the
    // first that can reach the columns that matter.
    const double skip = std::max(0.0, std::floor((pass.clipLeft - u - first) / (2 * u)));
    const double span = pass.clipRight - pass.clipLeft;
    const double count = std::ceil(span / (2 * u)) + 2;
    if (!std::isfinite(skip) || !std::isfinite(count)) return;
    pass.p.setPen(Qt::NoPen);
    for (double k = skip; k < skip + count; ++k) {
        const double x = first + 2 * k * u;
        if (!(x + u < pass.pictureWidth) || x > pass.clipRight) break;
        if (const auto band = pass.Cut(x, u, 0, pass.pictureHeight)) Fill(pass.p, *band, kLitBand);
    }
}

// Lines are filled at whole pixels (PixelOf) rather than stroked, because the raster engine ends
// a stroke that leaves the image one pixel short, and the drawn part of the picture cuts through
// most blocks.

void DrawPlayhead(const Pass& pass) {
    const double column = PixelOf(pass.K);
    if (const auto line = pass.Cut(column, 1, 0, pass.pictureHeight))
        Fill(pass.p, *line, kPlayhead);
}

// The outline of (x, top, w, height): its four sides one pixel wide, corners included.
void DrawOutline(const Pass& pass, double x, double w, double top, double height) {
    const double left = PixelOf(x), right = PixelOf(x + w);
    const double upper = PixelOf(top), lower = PixelOf(top + height);
    const double across = right - left + 1, down = lower - upper + 1;
    for (const auto& side : {pass.Cut(left, across, upper, 1), pass.Cut(left, across, lower, 1),
                             pass.Cut(left, 1, upper, down), pass.Cut(right, 1, upper, down)}) {
        if (side) pass.p.fillRect(*side, kBlockOutline);
    }
}

struct Fonts {
    QFont bold, plain;
    QFontMetricsF boldMetrics, plainMetrics;
    explicit Fonts(double s)
        : bold(platform::PixelFont(QString(), static_cast<int>(std::lround(11 * s)), true)),
          plain(platform::PixelFont(QString(), static_cast<int>(std::lround(11 * s)), false)),
          boldMetrics(bold),
          plainMetrics(plain) {}
};

bool Reaches(const Pass& pass, double left, double width) {
    return left + width + kGlyphMargin >= pass.clipLeft && left - kGlyphMargin <= pass.clipRight;
}

void DrawTexts(const Pass& pass, Fonts& fonts, const CueEvent& cue, double x, double w) {
    const double top = timelineblocks::kTop * pass.s;
    QPainter& p = pass.p;
    const QString number = QString::fromStdString(platform::FormatNumber(cue.Number, "0.###"));
    const double tw = fonts.boldMetrics.horizontalAdvance(number);
    if (!(w >= tw + 12)) return;
    // One line, since it fits.
    const double th = fonts.boldMetrics.height();
    const double y = top + th - pass.s;
    if (Reaches(pass, x + 6, tw + 1)) {
        p.setFont(fonts.bold);
        p.setPen(kTextShadow);
        p.drawText(QPointF(pass.X(x + 7), y + 1), number);
        p.setPen(kText);
        p.drawText(QPointF(pass.X(x + 6), y), number);
    }
    // A label starts past the number; one that cannot reach the columns drawn is not measured.
    if (x + 6 + tw + 12 - kGlyphMargin > pass.clipRight) return;
    const QString label = platform::Isolated(QString::fromStdString(cue.Label));
    const double lw = fonts.plainMetrics.horizontalAdvance(label);
    if (!(w >= lw + 24 + tw)) return;
    if (Reaches(pass, x + 6 + tw + 12, lw + 1)) {
        p.setFont(fonts.plain);
        p.setPen(kTextShadow);
        p.drawText(QPointF(pass.X(x + 6 + tw + 13), y + 1), label);
        p.setPen(kText);
        p.drawText(QPointF(pass.X(x + 6 + tw + 12), y), label);
    }
}

// The block drawn over the columns from pass.clipLeft to pass.clipRight only. Cut at whole
// columns, its rectangles round to the same pixels as drawn whole.
void DrawBlock(const Pass& pass, Fonts& fonts, const Block& block, const LogEvent* event,
               bool clipTexts) {
    const double x = block.x, w = block.w;
    const double top = timelineblocks::kTop * pass.s;
    const double height = timelineblocks::kHeight * pass.s;
    QPainter& p = pass.p;

    if (const auto shadow = pass.Cut(x + 1, w, top + 1, height)) Fill(p, *shadow, kBlockShadow);
    if (const auto body = pass.Cut(x, w, top, height)) p.fillRect(*body, kBlockBody);
    DrawOutline(pass, x, w, top, height);

    // No glyph starts further left of its pen than this, nor ends further right of its advance.
    constexpr double kInk = 3;
    if (!(w >= 12) || x + 6 - kInk > pass.clipRight || x + w < pass.clipLeft) return;
    const auto* cue = dynamic_cast<const CueEvent*>(event);
    if (!cue) return;
    if (!clipTexts) {
        DrawTexts(pass, fonts, *cue, x, w);
        return;
    }
    p.save();
    p.setClipRect(
        QRectF(pass.X(pass.clipLeft), 0, pass.clipRight - pass.clipLeft, pass.pictureHeight));
    DrawTexts(pass, fonts, *cue, x, w);
    p.restore();
}

// Draws each block's columns in sight, in the layout's order.
void DrawBlocks(const Pass& pass, const timelinelayout::Layout& layout, const LogEventList& list) {
    using namespace timelineblocks;
    Fonts fonts(pass.s);
    for (const Block& block : layout.blocks) {
        if (block.runCount == 0 || block.order >= list.LogEvents.size()) continue;
        const LogEvent* event = list.LogEvents[block.order].get();
        const double left = PixelOf(block.x);
        for (std::size_t r = block.firstRun; r < block.firstRun + block.runCount; ++r) {
            const auto& [first, last] = layout.runs[r];
            // Where only its left side shows, as on a crowded strip, that is all of it.
            if (first == left && last == left) {
                const double upper = PixelOf(kTop * pass.s);
                const double lower = PixelOf((kTop + kHeight) * pass.s);
                pass.p.fillRect(QRectF(pass.X(left), upper, 1, lower - upper + 1), kBlockOutline);
                continue;
            }
            Pass part = pass;
            part.clipLeft = first;
            part.clipRight = last + 1;
            // A block seen whole draws its texts as a lone block always did.
            const bool whole = left >= part.clipLeft && PixelOf(block.x + block.w) < part.clipRight;
            DrawBlock(whole ? pass : part, fonts, block, event, !whole);
        }
    }
}

}  // namespace

void UITimeline::Timeline_Paint(QPainter& g) {
    // The device's own ratio: the screen's for the window, an image's own when painted into one.
    const QPaintDevice* device = g.paintEngine() ? g.paintEngine()->paintDevice() : g.device();
    const double s = device ? device->devicePixelRatio() : 1.0;
    const auto picture =
        timelinelayout::PictureOf({.width = static_cast<double>(width()),
                                   .height = static_cast<double>(height()),
                                   .canvasHeight = static_cast<double>(timeline_->height()),
                                   .scale = s,
                                   .center = Center,
                                   .position = Position(),
                                   .secondsInView = SecondsInView,
                                   .pixelsPerSecond = PixelsPerSecond()});
    if (!picture) return;
    const int columns = static_cast<int>(picture->endColumn - picture->firstColumn);
    const int rowCount = static_cast<int>(picture->rows);
    if (picture_.width() != columns || picture_.height() != rowCount)
        picture_ = QImage(columns, rowCount, QImage::Format_RGB32);
    if (picture_.isNull()) return;

    {
        QPainter p(&picture_);
        p.setRenderHint(QPainter::Antialiasing, false);
        p.setRenderHint(QPainter::TextAntialiasing, true);
        const Pass pass{p,
                        s,
                        picture->width,
                        picture->height,
                        picture->clipLeft,
                        picture->clipRight,
                        picture->pixelsPerSecond,
                        picture->playheadX,
                        picture->firstColumn};
        p.fillRect(QRectF(0, 0, columns, rowCount), kBackground);
        DrawBands(pass, Position(), SecondsInView);
        DrawPlayhead(pass);
        DrawBlocks(pass,
                   timelinelayout::LayOut(CuesDrawn(*picture), *picture, Position(), SecondsInView),
                   *eventList_);
    }

    // Copied in device pixels, one to one: W by H points are W·s by H·s pixels.
    const double W = width(), H = height();
    g.save();
    g.scale(1 / s, 1 / s);
    g.drawImage(QRectF(0, 0, W * s, H * s), picture_,
                QRectF(picture->sourceX - picture->firstColumn, 0, W * s, H * s));
    g.restore();
}

timelinelayout::Cues UITimeline::CuesDrawn(const timelinelayout::Picture& picture) {
    using namespace timelineblocks;
    const double lo = Position() - SecondsInView, hi = Position() + SecondsInView;
    if (std::isnan(lo) || std::isnan(hi)) return {};
    const LogEventList& list = *eventList_;
    PlaceCues();
    // Those that reach into both the window and the drawn columns.
    const auto [shownFrom, shownTo] = timelinelayout::SecondsShown(picture, Position());
    const auto all = list.CueTimes().Between(-std::numeric_limits<double>::infinity(),
                                             std::numeric_limits<double>::infinity());
    const auto reaching = CuesReaching(list, std::max(std::min(lo, hi), shownFrom),
                                       std::min(std::max(lo, hi), shownTo));
    const std::size_t from = reaching.empty() ? 0 : reaching.data() - all.data();
    return {std::span<const double>(placed_.offsets).subspan(from, reaching.size()),
            std::span<const double>(placed_.lengths).subspan(from, reaching.size()), reaching};
}

void UITimeline::PlaceCues() {
    using namespace timelineblocks;
    const LogEventList& list = *eventList_;
    const auto all = list.CueTimes().Between(-std::numeric_limits<double>::infinity(),
                                             std::numeric_limits<double>::infinity());
    std::optional<double> start, origin;
    if (list.StartTime) start = list.StartTime->SecondsFrom1970();
    if (list.Clock) origin = list.Clock->Origin();
    PlacedCues& placed = placed_;
    const bool sameList =
        !placed.list.owner_before(eventList_) && !eventList_.owner_before(placed.list) &&
        !placed.list.expired() && placed.start == start && placed.origin == origin &&
        (list.Clock ? list.Clock->Pauses() == placed.pauses : placed.pauses.empty());
    std::size_t kept = placed.offsets.size();
    // The index grows at its end while the list is read in; anything else places all again.
    if (!sameList || kept > all.size() ||
        (kept > 0 &&
         (all[0].index != placed.firstIndex || all[kept - 1].index != placed.lastIndex)))
        kept = 0;
    if (kept == all.size() && sameList) return;
    placed.list = eventList_;
    placed.start = start;
    placed.origin = origin;
    placed.pauses = list.Clock ? list.Clock->Pauses() : std::vector<std::pair<double, double>>{};
    placed.offsets.resize(all.size());
    placed.lengths.resize(all.size());
    for (std::size_t k = kept; k < all.size(); ++k) {
        double t = std::numeric_limits<double>::quiet_NaN(), d = 0;
        const std::size_t i = all[k].index;
        const auto* cue = i < list.LogEvents.size()
                              ? dynamic_cast<const CueEvent*>(list.LogEvents[i].get())
                              : nullptr;
        if (cue) {
            if (const std::optional<double> offset = OffsetOf(*cue, list)) t = *offset;
            d = LengthOf(*cue);
        }
        placed.offsets[k] = t;
        placed.lengths[k] = d;
    }
    placed.firstIndex = all.empty() ? 0 : all.front().index;
    placed.lastIndex = all.empty() ? 0 : all.back().index;
}
