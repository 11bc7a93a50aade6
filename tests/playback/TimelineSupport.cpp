/*
 * Places cue events at known times for the timeline tests and paints the strip in two ways for
 * comparison. PaintStrip runs the canvas's own Paint, while PaintStripTwoStep draws bands,
 * position line and cues itself into a double-width picture and copies part of it. Both finish in
 * StripImage, so image size, pixel ratio and painter hints are equal and a difference comes from
 * the drawing. Near and HasText then judge pixels of such images.
 */
#include "tests/playback/TimelineSupport.h"

#include <QPainter>
#include <cmath>

#include "platform/Anchors.h"
#include "platform/Drawing.h"
#include "platform/NumberFormat.h"

namespace timelinetest {

platform::DateTime Start() {
    return platform::DateTime::FromUtcNanoseconds(1781553600LL * 1000000000LL);
}

std::shared_ptr<CueEvent> Cue(double offset, double duration, double number,
                              const std::string& label) {
    ShowData none;
    auto cue = std::make_shared<CueEvent>(none, 1, number, 0.0f);
    cue->EventTime = Start().AddSeconds(offset);
    cue->Duration = duration;
    cue->Label = label;
    return cue;
}

std::unique_ptr<UITimeline> MakeTimeline(int width, int height, double seconds) {
    auto timeline = std::make_unique<UITimeline>();
    platform::Anchors::SetSize(timeline.get(), width, height);
    timeline->SecondsInView = seconds;
    timeline->EventList()->StartTime = Start();
    return timeline;
}

namespace {

// An image of the strip's size in device pixels at ratio s, handed to `draw` with a painter set
// as a window's would be.
template <typename Draw>
QImage StripImage(UITimeline& timeline, double s, Draw draw) {
    const platform::Canvas& strip = *timeline.Timeline();
    // Rounded up so that a partly covered last pixel is kept: 101 wide at ratio 1.5 is 151.5, so
    // 152.
    QImage image(static_cast<int>(std::ceil(strip.width() * s)),
                 static_cast<int>(std::ceil(strip.height() * s)),
                 QImage::Format_ARGB32_Premultiplied);
    // Has to precede the painter, which then takes logical units and scales them by s.
    image.setDevicePixelRatio(s);
    // Magenta remains wherever `draw` paints nothing, so a gap shows up.
    image.fill(Qt::magenta);
    QPainter g(&image);
    g.setRenderHint(QPainter::Antialiasing, true);
    g.setRenderHint(QPainter::SmoothPixmapTransform, true);
    draw(g);
    return image;
}

}  // namespace

QImage PaintStrip(UITimeline& timeline, double s) {
    return StripImage(timeline, s, [&](QPainter& g) { timeline.Timeline()->Paint(g); });
}

// Every step as the design draws it: every entry of the list is visited and nothing is cut.
QImage PaintStripTwoStep(UITimeline& timeline, double s) {
    const double W = timeline.width(), H = timeline.height();
    // This picture gets no device pixel ratio: all coordinates below are device pixels, already
    // multiplied by s.
    QImage picture(static_cast<int>(std::trunc(2 * W * s)), static_cast<int>(std::trunc(H * s)),
                   QImage::Format_ARGB32_Premultiplied);
    {
        // The painter ends with this block, so the picture is finished before it is copied below.
        QPainter p(&picture);
        p.setRenderHint(QPainter::Antialiasing, false);
        p.setRenderHint(QPainter::TextAntialiasing, true);
        // P is device pixels per second; K is the picture's middle, where Position lies.
        const double P = timeline.PixelsPerSecond() * s, K = W * s;
        const double pw = picture.width(), ph = picture.height();
        p.fillRect(QRectF(0, 0, pw, ph), QColor(0x14, 0x14, 0x14));

        const double seconds = timeline.SecondsInView, position = timeline.Position();
        // The bounds are exclusive: 120 seconds in view still gives bands of 10 seconds, anything
        // above gives 30.
        const double D = seconds > 600 ? 60 : seconds > 120 ? 30 : seconds > 30 ? 10 : 1;
        const double u = D * P;
        const double F = std::floor(position);
        const double n = std::floor(K / u);
        // An even count of bands back from the whole second F makes a lit band start at F itself.
        // With K = 400, u = 20 and P = 20, position 12.5 puts F at 390, m is 20 and the first band
        // starts at -10.
        const double m = std::fmod(n, 2.0) == 0 ? n : n + 1;
        for (double x = K - (position - F) * P - m * u; x + u < pw; x += 2 * u)
            p.fillRect(QRectF(x, 0, u, ph), QColor(255, 255, 255, 5));

        // One-pixel lines fall on the pixel whose middle is nearest.
        const auto pixel = [](double v) { return std::floor(v + 0.5); };
        p.fillRect(QRectF(pixel(K), 0, 1, ph), QColor(0xD0, 0x98, 0x11, 153));

        const double lo = position - seconds, hi = position + seconds;
        const auto& events = timeline.EventList()->LogEvents;
        for (std::size_t i = 0; i < events.size(); ++i) {
            const auto* cue = dynamic_cast<const CueEvent*>(events[i].get());
            if (!cue || !cue->EventTime) continue;
            const double t =
                cue->EventTime->SecondsFrom1970() - timeline.StartTime()->SecondsFrom1970();
            const double d = cue->Duration;
            // Kept if its start or its end is in range, or if it spans the whole range. For 80 to
            // 120, a cue from 70 to 130 passes only by the last test.
            if (!((lo <= t && t <= hi) || (lo <= t + d && t + d <= hi) || (t <= lo && t + d >= hi)))
                continue;
            // Only top and height scale with s; the shadow offset, outline and text margins stay
            // fixed device pixels.
            const double x = K + (t - position) * P, w = d * P, top = 4 * s, height = 18 * s;
            p.setPen(Qt::NoPen);
            p.fillRect(QRectF(x + 1, top + 1, w, height), QColor(0, 0, 0, 102));
            p.fillRect(QRectF(x, top, w, height), QColor(0x0B, 0x43, 0x77));
            // Right and bottom lines lie on the end pixel, hence the + 1: x = 10.2 and w = 20 give
            // columns 10 to 30. A cue of no duration still shows one column.
            const double l = pixel(x), r = pixel(x + w), u = pixel(top), b = pixel(top + height);
            const QColor outline(0x14, 0x7A, 0xD9);
            p.fillRect(QRectF(l, u, r - l + 1, 1), outline);
            p.fillRect(QRectF(l, b, r - l + 1, 1), outline);
            p.fillRect(QRectF(l, u, 1, b - u + 1), outline);
            p.fillRect(QRectF(r, u, 1, b - u + 1), outline);

            const QString number =
                QString::fromStdString(platform::FormatNumber(cue->Number, "0.###"));
            const QFont bold =
                platform::PixelFont(QString(), static_cast<int>(std::lround(11 * s)), true);
            const double tw = QFontMetricsF(bold).horizontalAdvance(number);
            // Without 6 pixels either side of the number, the label is skipped too.
            if (w < tw + 12) continue;
            const double th = QFontMetricsF(bold)
                                  .boundingRect(QRectF(0, 0, w, 1e4), Qt::TextWordWrap, number)
                                  .height();
            const double y = top + th - s;
            p.setFont(bold);
            p.setPen(QColor(0, 0, 0, 153));
            p.drawText(QPointF(x + 7, y + 1), number);
            p.setPen(QColor(255, 255, 255, 204));
            p.drawText(QPointF(x + 6, y), number);
            const QFont plain =
                platform::PixelFont(QString(), static_cast<int>(std::lround(11 * s)), false);
            const QString label = QString::fromStdString(cue->Label);
            const double lw = QFontMetricsF(plain).horizontalAdvance(label);
            // 24 is 6 before the number, 12 between the texts and 6 after the label; a label that
            // lacks room is left out whole.
            if (w >= lw + 24 + tw) {
                p.setFont(plain);
                p.setPen(QColor(0, 0, 0, 153));
                p.drawText(QPointF(x + 6 + tw + 13, y + 1), label);
                p.setPen(QColor(255, 255, 255, 204));
                p.drawText(QPointF(x + 6 + tw + 12, y), label);
            }
        }
    }

    return StripImage(timeline, s, [&](QPainter& g) {
        // Shifts the position line to Center of the strip: at 0.25 the copy starts at 0.75 of W *
        // s, leaving K a quarter of the way in.
        g.drawImage(QRectF(0, 0, W, H), picture,
                    QRectF(W * s * (1 - timeline.Center), 0, W * s, H * s));
    });
}

bool Near(std::uint32_t actual, std::uint32_t expected, int tolerance) {
    // The top byte is ignored, so alpha doesn't matter.
    for (int shift : {16, 8, 0}) {
        const int a = (actual >> shift) & 0xFF, e = (expected >> shift) & 0xFF;
        if (a - e > tolerance || e - a > tolerance) return false;
    }
    return true;
}

bool HasText(const QImage& image, int left, int right, int top, int bottom) {
    // Both ends are inclusive and clamped to the image; an area wholly outside it gives false.
    for (int y = std::max(0, top); y <= std::min(bottom, image.height() - 1); ++y)
        for (int x = std::max(0, left); x <= std::min(right, image.width() - 1); ++x)
            if (qGray(image.pixel(x, y)) > 150) return true;
    return false;
}

}  // namespace timelinetest
