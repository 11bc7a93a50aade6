// The strip's drawing. Seen as a picture twice the strip's width with the playhead in its
// middle, drawn at device resolution and copied so that the playhead stands at Center. Only the
// columns that the copy reads are drawn, and every rectangle is cut to them first, so a pass
// costs the same for any length of list, any zoom and any offset a log file holds.
#include <QPaintEngine>
#include <QPainter>
#include <algorithm>
#include <cmath>
#include <optional>
#include <vector>

#include "platform/Drawing.h"
#include "platform/NumberFormat.h"
#include "playback/UITimeline.h"
#include "playback/UITimelineBlocks.h"
#include "show/CueEvent.h"
#include "show/LogEventList.h"

namespace {

const QColor kBackground(0x14, 0x14, 0x14);
const QColor kLitBand(0xFF, 0xFF, 0xFF, 255 - 250);
const QColor kPlayhead(0xD0, 0x98, 0x11, 255 - 102);
const QColor kBlockShadow(0x00, 0x00, 0x00, 255 - 153);
const QColor kBlockBody(0x0B, 0x43, 0x77);
const QColor kBlockOutline(0x14, 0x7A, 0xD9);
const QColor kTextShadow(0x00, 0x00, 0x00, 255 - 102);
const QColor kText(0xFF, 0xFF, 0xFF, 255 - 51);

// How far beyond the copied columns rectangles are drawn whole. Only a rectangle that reaches
// further is cut, at edges that lie well outside the copy.
constexpr double kClipMargin = 64;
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

// The one-pixel pen, as whole pixels: the column or row that a line at v falls on. Filled
// rather than stroked, because the raster engine ends a stroke that leaves the image one pixel
// short, and the drawn part of the picture cuts through most blocks.
double PixelOf(double v) { return std::floor(v + 0.5); }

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

void DrawBlock(const Pass& pass, Fonts& fonts, const CueEvent& cue, double x, double w) {
    const double top = timelineblocks::kTop * pass.s;
    const double height = timelineblocks::kHeight * pass.s;
    QPainter& p = pass.p;

    if (const auto shadow = pass.Cut(x + 1, w, top + 1, height)) Fill(p, *shadow, kBlockShadow);
    if (const auto body = pass.Cut(x, w, top, height)) p.fillRect(*body, kBlockBody);
    DrawOutline(pass, x, w, top, height);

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

}  // namespace

void UITimeline::Timeline_Paint(QPainter& g) {
    using namespace timelineblocks;
    // The device's own ratio: the screen's for the window, an image's own when painted into one.
    const QPaintDevice* device = g.paintEngine() ? g.paintEngine()->paintDevice() : g.device();
    const double s = device ? device->devicePixelRatio() : 1.0;
    const double W = width(), H = height();
    if (!(s > 0) || !std::isfinite(s)) return;
    const double pictureWidth = std::trunc(2 * W * s), pictureHeight = std::trunc(H * s);
    if (pictureWidth < 1 || pictureHeight < 1) return;

    // The copy reads W·s columns from sourceX; one more on either side keeps a copy that falls
    // between pixels reading the same pixels as a copy from the whole picture.
    const double sourceX = W * s * (1 - Center);
    if (!std::isfinite(sourceX)) return;
    const double firstColumn = std::max(0.0, std::floor(sourceX) - 1);
    const double endColumn = std::min(pictureWidth, std::ceil(sourceX + W * s) + 1);
    const double rows = std::min(pictureHeight, std::ceil(timeline_->height() * s) + 1);
    if (!(endColumn > firstColumn) || !(rows >= 1)) return;
    const int columns = static_cast<int>(endColumn - firstColumn);
    const int rowCount = static_cast<int>(rows);
    if (picture_.width() != columns || picture_.height() != rowCount)
        picture_ = QImage(columns, rowCount, QImage::Format_RGB32);
    if (picture_.isNull()) return;

    {
        QPainter p(&picture_);
        p.setRenderHint(QPainter::Antialiasing, false);
        p.setRenderHint(QPainter::TextAntialiasing, true);
        const Pass pass{p,
                        s,
                        pictureWidth,
                        pictureHeight,
                        firstColumn - kClipMargin,
                        endColumn + kClipMargin,
                        PixelsPerSecond() * s,
                        W * s,
                        firstColumn};

        p.fillRect(QRectF(0, 0, columns, rowCount), kBackground);
        DrawBands(pass, Position(), SecondsInView);
        DrawPlayhead(pass);

        const double lo = Position() - SecondsInView, hi = Position() + SecondsInView;
        if (!std::isnan(lo) && !std::isnan(hi)) {
            const LogEventList& list = *eventList_;
            // Candidates: cues that reach into both the window and the drawn columns.
            const double visibleFrom = Position() + (pass.clipLeft - pass.K) / pass.P;
            const double visibleTo = Position() + (pass.clipRight - pass.K) / pass.P;
            std::vector<std::size_t> candidates;
            for (const CueTimeIndex::Entry& entry :
                 CuesReaching(list, std::max(std::min(lo, hi), visibleFrom),
                              std::min(std::max(lo, hi), visibleTo)))
                candidates.push_back(entry.index);
            std::sort(candidates.begin(), candidates.end());  // list order: later on top

            Fonts fonts(s);
            for (std::size_t i : candidates) {
                if (i >= list.LogEvents.size()) continue;
                const auto* cue = dynamic_cast<const CueEvent*>(list.LogEvents[i].get());
                if (!cue) continue;
                const std::optional<double> t = OffsetOf(*cue, list);
                if (!t) continue;
                const double d = LengthOf(*cue);
                if (!InWindow(*t, d, lo, hi)) continue;
                const double x = pass.K + (*t - Position()) * pass.P;
                const double w = d * pass.P;
                if (!std::isfinite(x) || x > pass.clipRight || x + w + 1 < pass.clipLeft) continue;
                DrawBlock(pass, fonts, *cue, x, w);
            }
        }
    }

    // Copied in device pixels, one to one: W by H points are W·s by H·s pixels.
    g.save();
    g.scale(1 / s, 1 / s);
    g.drawImage(QRectF(0, 0, W * s, H * s), picture_,
                QRectF(sourceX - firstColumn, 0, W * s, H * s));
    g.restore();
}
