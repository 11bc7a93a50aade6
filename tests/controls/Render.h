#pragma once
// Renders a control offscreen onto black and reads its pixels.
#include <QImage>
#include <QWidget>
#include <cstdint>

namespace controlstest {

inline QImage Render(QWidget& widget) {
    QImage image(widget.size(), QImage::Format_ARGB32);
    image.fill(Qt::black);
    widget.render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
    return image;
}

// 0xRRGGBB of a pixel.
inline std::uint32_t Rgb(const QImage& image, int x, int y) { return image.pixel(x, y) & 0xFFFFFF; }

// True when every channel is within tolerance of the expected 0xRRGGBB.
inline bool Near(std::uint32_t actual, std::uint32_t expected, int tolerance = 2) {
    for (int shift : {16, 8, 0}) {
        int a = (actual >> shift) & 0xFF, e = (expected >> shift) & 0xFF;
        if (a - e > tolerance || e - a > tolerance) return false;
    }
    return true;
}

}  // namespace controlstest

namespace controlstest {

// True when some pixel inside the rectangle is near the colour (text drawn in it has pixels of
// full coverage).
inline bool Contains(const QImage& image, const QRect& area, std::uint32_t colour,
                     int tolerance = 8) {
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x)
            if (Near(Rgb(image, x, y), colour, tolerance)) return true;
    return false;
}

}  // namespace controlstest

namespace controlstest {

// The same drawing give or take a pixel across: text laid out in other runs (a direction mark
// splits one) may land its glyphs a fraction of a pixel apart.
inline bool NearlySame(const QImage& a, const QImage& b, int tolerance = 64) {
    if (a.size() != b.size()) return false;
    for (int y = 0; y < a.height(); ++y) {
        for (int x = 0; x < a.width(); ++x) {
            bool found = false;
            for (int dx = -1; dx <= 1 && !found; ++dx) {
                const int bx = x + dx;
                if (bx < 0 || bx >= b.width()) continue;
                found = Near(Rgb(a, x, y), Rgb(b, bx, y), tolerance);
            }
            if (!found) return false;
        }
    }
    return true;
}

}  // namespace controlstest
