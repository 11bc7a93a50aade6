/*
 * Paints a filled, optionally bordered and rounded box over the widget's whole area. The setters
 * keep the colours and sizes and request a repaint, and paintEvent works out the geometry afresh
 * from them each time.
 */
#include "platform/Rectangle.h"

#include <QPainter>
#include <QPainterPath>

#include "platform/Drawing.h"
#include "platform/PointerPassThrough.h"

namespace platform {

Rectangle::Rectangle(QWidget* parent) : QWidget(parent) {
    setAttribute(Qt::WA_TransparentForMouseEvents, true);
}

bool Rectangle::event(QEvent* event) {
    KeepPressesPassingThrough(*this, event);
    return QWidget::event(event);
}

void Rectangle::SetFillColour(Colour colour) {
    if (fill_ == colour) return;
    fill_ = colour;
    update();
}

void Rectangle::SetBorderColour(Colour colour) {
    if (border_ == colour) return;
    border_ = colour;
    update();
}

void Rectangle::SetBorderWidth(int width) {
    // A negative width counts as 0, which paintEvent draws without a pen.
    borderWidth_ = width < 0 ? 0 : width;
    update();
}

void Rectangle::SetCornerSize(int size) {
    cornerSize_ = size < 0 ? 0 : size;
    update();
}

void Rectangle::paintEvent(QPaintEvent*) {
    QPainter g(this);
    // The corner size is the arc's full width, so a size of 10 means a radius of 5.
    double radius = cornerSize_ / 2.0;
    g.setRenderHint(QPainter::Antialiasing, radius > 0);
    QRectF outer(0, 0, width(), height());
    // The border lies inside the control's bounds.
    double inset = borderWidth_ / 2.0;
    // A pen is centred on its path, so the path moves in by half the border: with a width of 4 it
    // runs 2 pixels inside, and the stroke covers pixels 0 to 4.
    QRectF frame = outer.adjusted(inset, inset, -inset, -inset);
    g.setBrush(ToQColor(fill_));
    if (borderWidth_ > 0) {
        QPen pen(ToQColor(border_));
        pen.setWidthF(borderWidth_);
        // Qt's default bevel join would cut the corners of a square frame.
        pen.setJoinStyle(Qt::MiterJoin);
        g.setPen(pen);
    } else {
        g.setPen(Qt::NoPen);
    }
    if (radius > 0) {
        g.drawRoundedRect(frame, radius, radius);
    } else {
        g.drawRect(frame);
    }
}

}  // namespace platform
