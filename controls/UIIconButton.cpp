/*
 * Turns pointer events into three flags, pressed, hovered and switched on, and paints from them.
 * The setters return early when nothing changes, so a drag that stays inside the button causes no
 * repaint. A click counts only when the release lands inside, and a toggle then flips before
 * Pressed is raised, so the handler reads the new value. Painting lays background, border and
 * tinted icon over one another.
 */
#include "controls/UIIconButton.h"

#include <QPainter>
#include <algorithm>

#include "platform/Drawing.h"

namespace {

constexpr platform::Colour kDisabledIcon{0x666666};
constexpr platform::Colour kHoverGrey{0xAAAAAA};
constexpr platform::Colour kNormalGrey{0x999999};
constexpr platform::Colour kHoverBackground{0xAA999999};
constexpr platform::Colour kNormalBackground{0xDD999999};

}  // namespace

UIIconButton::UIIconButton(QWidget* parent) : platform::Canvas(parent) {
    setFocusPolicy(Qt::NoFocus);
}

void UIIconButton::Press() {
    if (isEnabled()) Pressed();
}

void UIIconButton::SetActive(bool value) {
    if (value == activePrivate_) return;
    activePrivate_ = value;
    Refresh();
}

void UIIconButton::SetHover(bool value) {
    if (value == hoverPrivate_) return;
    hoverPrivate_ = value;
    Refresh();
}

void UIIconButton::SetValue(bool value) {
    if (value == valuePrivate_) return;
    valuePrivate_ = value;
    Refresh();
}

// The far edges count as inside: in a button 30 wide, x = 30 still passes.
bool UIIconButton::Inside(int x, int y) const {
    return x >= 0 && x <= width() && y >= 0 && y <= height();
}

bool UIIconButton::Event_MouseDown(int, int) {
    SetActive(true);
    return true;
}

void UIIconButton::Event_MouseDrag(int x, int y) { SetActive(Inside(x, y)); }

void UIIconButton::Event_MouseUp(int x, int y) {
    // Cleared before the position is tested, so a release outside also ends the pressed look.
    SetActive(false);
    if (!Inside(x, y)) return;
    if (IsToggle) SetValue(!Value());
    Pressed();
}

void UIIconButton::Event_MouseEnter() {
    SetHover(true);
    // Chosen on entry only; a change of the enabled state under the pointer shows at the next
    // entry.
    setCursor(isEnabled() ? Qt::PointingHandCursor : Qt::ArrowCursor);
}

void UIIconButton::Event_MouseExit() {
    SetActive(false);
    SetHover(false);
}

void UIIconButton::Event_DoublePressed(int, int) { SetActive(false); }

// The first match wins: disabled, pressed, switched on, hovered, normal. A pressed icon over a
// background turns black because the background itself is then filled with ActiveColor and would
// swallow it.
platform::Colour UIIconButton::IconColour() const {
    if (!isEnabled()) return kDisabledIcon;
    if (Active()) return HasBackground ? platform::Colour(0x000000) : ActiveColor;
    if (Value()) return ActiveColor;
    if (Hover()) return kHoverGrey;
    return kNormalGrey;
}

QRectF UIIconButton::IconRect() const {
    // Also keeps the divisions below away from a width or height of 0.
    if (Icon.isNull()) return {};
    const double gW = width(), gH = height();
    const double iw = Icon.width(), ih = Icon.height();
    // Shrunk to fit but never enlarged, then drawn at two thirds of that.
    const double s = 0.67 * std::min(std::min(gW / iw, 1.0), std::min(gH / ih, 1.0));
    // A 60 by 60 icon in a 30 by 30 button has s = 0.67 * 0.5 = 0.335, so it is drawn 20.1 wide
    // from x = 4 (4.95 cut down).
    const int x = static_cast<int>(gW * 0.5 - iw * s * 0.5);
    const int y = static_cast<int>(gH * 0.5 - ih * s * 0.5);
    return QRectF(x, y, iw * s, ih * s);
}

void UIIconButton::Event_Paint(QPainter& g) {
    const double gW = width(), gH = height();
    const double radius = gH / 3 / 2;
    if (HasBackground) {
        platform::Colour colour = Active()  ? ActiveColor
                                  : Hover() ? kHoverBackground
                                            : kNormalBackground;
        g.setPen(Qt::NoPen);
        g.setBrush(platform::ToQColor(colour));
        g.drawRoundedRect(QRectF(0, 0, gW, gH), radius, radius);
    }
    if (HasBorder) {
        platform::Colour colour = (Active() || Value()) ? ActiveColor
                                  : Hover()             ? kHoverGrey
                                                        : kNormalGrey;
        QPen pen(platform::ToQColor(colour));
        pen.setWidth(1);
        g.setPen(pen);
        g.setBrush(Qt::NoBrush);
        // The half-pixel inset puts the centre of the one-pixel pen in the middle of the outermost
        // pixels, so the stroke is not cut off at the edge.
        g.drawRoundedRect(QRectF(0.5, 0.5, gW - 1, gH - 1), radius, radius);
    }
    if (Icon.isNull()) return;
    QImage tinted(Icon.size(), QImage::Format_ARGB32_Premultiplied);
    // The whole image is filled with the state's colour, then DestinationIn keeps it only as far
    // as the icon's alpha allows. The inner block ends the mask painter before the image is drawn.
    tinted.fill(platform::ToQColor(IconColour()));
    {
        QPainter mask(&tinted);
        mask.setCompositionMode(QPainter::CompositionMode_DestinationIn);
        mask.drawImage(0, 0, Icon);
    }
    g.drawImage(IconRect(), tinted, QRectF(0, 0, Icon.width(), Icon.height()));
}
