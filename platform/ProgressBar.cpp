/*
 * Draws a value as a filled share of a rounded track. The setters store what they are given and
 * ask for a repaint only on a change; the limits are applied later, in ShownFraction, which
 * painting calls for the fill's width.
 */
#include "platform/ProgressBar.h"

#include <QPainter>
#include <algorithm>
#include <cmath>

#include "platform/Colour.h"
#include "platform/Drawing.h"

namespace platform {
namespace {

constexpr Colour kTrack{0x2A2A2A};
constexpr Colour kFill{0x0A84FF};
constexpr int kBarHeight = 6;

}  // namespace

ProgressBar::ProgressBar(QWidget* parent) : QWidget(parent) {
    setFocusPolicy(Qt::NoFocus);
    setAttribute(Qt::WA_TranslucentBackground);
}

void ProgressBar::SetIndeterminate(bool value) {
    if (indeterminate_ == value) return;
    indeterminate_ = value;
    update();
}

void ProgressBar::SetValue(double value) {
    if (value_ == value) return;
    value_ = value;
    update();
}

void ProgressBar::SetMaximumValue(double value) {
    if (maximumValue_ == value) return;
    maximumValue_ = value;
    update();
}

// 30 of 120 gives 0.25, 150 of 100 gives 1 and -5 of 100 gives 0.
double ProgressBar::ShownFraction() const {
    // Written as a negated comparison so that a NaN maximum is turned away along with zero and
    // negative ones.
    if (indeterminate_ || !(maximumValue_ > 0)) return 0;
    const double share = value_ / maximumValue_;
    if (!std::isfinite(share)) return 0;
    return std::clamp(share, 0.0, 1.0);
}

void ProgressBar::paintEvent(QPaintEvent* /*event*/) {
    const double share = ShownFraction();
    // ShownFraction is also 0 for an indeterminate bar, so that state is tested first or its full
    // bar would never be drawn.
    if (!indeterminate_ && share <= 0) return;
    QPainter g(this);
    g.setRenderHint(QPainter::Antialiasing);
    g.setPen(Qt::NoPen);
    const int barHeight = std::min(kBarHeight, height());
    // Centred vertically: 20 pixels of height put the 6-pixel track at y 7.
    const QRectF track(0, (height() - barHeight) / 2.0, width(), barHeight);
    const double radius = barHeight / 2.0;
    g.setBrush(ToQColor(kTrack));
    g.drawRoundedRect(track, radius, radius);
    // An indeterminate bar shows itself full: this platform draws no animation for it.
    QRectF filled = track;
    if (!indeterminate_) filled.setWidth(track.width() * share);
    g.setBrush(ToQColor(kFill));
    g.drawRoundedRect(filled, radius, radius);
}

}  // namespace platform
