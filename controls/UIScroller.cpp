/*
 * Maps a value onto a knob that travels the widget's width less one knob, and pointer movement
 * back onto values. A press on the knob or the track band starts a hold, and drags then add steps
 * measured from the last pointer position. SetValue clamps each new value, offers it to
 * ValueChanged and stores it only if it is not refused. A mouseDownValue_ of -1 means that nothing
 * is held, which cannot clash with a real value because those are never below 0.
 */
#include "controls/UIScroller.h"

#include <QPainter>
#include <algorithm>
#include <cmath>

#include "platform/Drawing.h"

namespace {

constexpr int kKnob = 16;
constexpr platform::Colour kTrack{0x66666666};
constexpr platform::Colour kKnobColour{0x999999};

}  // namespace

UIScroller::UIScroller(QWidget* parent) : platform::Canvas(parent) {
    setCursor(Qt::PointingHandCursor);
}

void UIScroller::SetMaximumValue(double value) {
    if (!std::isfinite(value) || value == maximumPrivate_) return;
    maximumPrivate_ = value;
    Refresh();
}

void UIScroller::SetValue(double value) {
    // The clamp below would turn NaN into the maximum, so it is dropped first.
    if (std::isnan(value)) return;
    const double c = std::max(0.0, std::min(maximumPrivate_, value));
    if (c == valuePrivate_) return;
    // Counted from the start of the hold, not from the last step: held at 30 and dragged to 45,
    // the delta is 15.
    const double delta = mouseDownValue_ != -1 ? c - mouseDownValue_ : 0;
    if (ValueChanged(c, delta)) return;
    valuePrivate_ = c;
    Refresh();
}

double UIScroller::Fraction() const {
    // No range: every value is 0, and the knob rests at the start rather than dividing by 0.
    if (!(maximumPrivate_ > 0)) return 0;
    return valuePrivate_ / maximumPrivate_;
}

double UIScroller::ValueX() const {
    const int travel = width() - kKnob;
    if (travel <= 0) return kKnob / 2;
    // With width 216 the travel is 200, so a value of 25 out of 100 puts the centre at 0.25 * 200
    // + 8 = 58.
    return Fraction() * travel + kKnob / 2;
}

double UIScroller::FilledWidth() const { return Fraction() * width(); }

bool UIScroller::InTrackBand(int y) const {
    const double middle = height() / 2.0;
    return y >= middle - kKnob / 2 && y <= middle + kKnob / 2;
}

bool UIScroller::InKnobZone(int x, int y) const {
    const double knob = ValueX();
    return x >= knob - kKnob / 2 && x <= knob + kKnob / 2 && InTrackBand(y);
}

bool UIScroller::Event_MouseDown(int x, int y) {
    // A further press during a hold is claimed but must not reset the point the drag is measured
    // from.
    if (Active) return true;
    if (InKnobZone(x, y)) {
        mouseDownX_ = x;
        mouseDownValue_ = Value();
        Active = true;
        setCursor(Qt::ClosedHandCursor);
        return true;
    }
    if (InTrackBand(y) && width() > 0) {
        // A jump maps x over the full width: x = 50 of 200 gives a quarter of the maximum. The
        // hold's start value is read only afterwards, so the jump reports a delta of 0 and later
        // drags count from where it landed, even if the handler refused it.
        SetValue(static_cast<double>(x) / width() * maximumPrivate_);
        mouseDownX_ = x;
        mouseDownValue_ = Value();
        Active = true;
        setCursor(Qt::ClosedHandCursor);
        return true;
    }
    return false;
}

void UIScroller::Event_MouseDrag(int x, int) {
    if (x < 0) {
        SetValue(0);
    } else if (x > width()) {
        SetValue(maximumPrivate_);
    } else {
        const int travel = width() - kKnob;
        // Measured over the knob's travel so the knob keeps up with the pointer: at width 216 and
        // maximum 100, 20 pixels add 10.
        const double step =
            travel > 0 ? static_cast<double>(x - mouseDownX_) / travel * maximumPrivate_ : 0;
        // Moved on before the value is offered, so a refused step is not added to the next one.
        mouseDownX_ = x;
        SetValue(std::max(0.0, std::min(maximumPrivate_, Value() + step)));
    }
}

void UIScroller::Event_MouseMove(int x, int y) {
    if (Active) return;
    setCursor(InKnobZone(x, y) ? Qt::OpenHandCursor : Qt::PointingHandCursor);
}

void UIScroller::Event_MouseUp(int x, int y) {
    Active = false;
    mouseDownValue_ = -1;
    mouseDownX_ = -1;
    setCursor(InKnobZone(x, y) ? Qt::OpenHandCursor : Qt::PointingHandCursor);
}

void UIScroller::Event_DoublePressed(int, int) {
    Active = false;
    mouseDownValue_ = -1;
    mouseDownX_ = -1;
}

void UIScroller::Event_Paint(QPainter& g) {
    const double gW = width(), gH = height();
    g.setPen(Qt::NoPen);
    g.setBrush(platform::ToQColor(kTrack));
    g.drawRoundedRect(QRectF(0, gH / 2 - 2, gW, 4), 2, 2);
    const double filled = FilledWidth();
    if (filled > 0) {
        g.setBrush(platform::ToQColor(ActiveColor));
        g.drawRoundedRect(QRectF(0, gH / 2 - 2, filled, 4), 2, 2);
    }
    g.setBrush(platform::ToQColor(kKnobColour));
    // Drawn last, so that it covers the end of the filled part.
    g.drawEllipse(QRectF(ValueX() - kKnob / 2, gH / 2 - kKnob / 2, kKnob, kKnob));
}
