#include "controls/UIToolbar.h"

#include <QLinearGradient>
#include <QPainter>

UIToolbar::UIToolbar(QWidget* parent) : platform::Canvas(parent) {}

void UIToolbar::Event_Paint(QPainter& g) {
    const int w = width(), h = height();
    QLinearGradient brush(0, 0, 0, h);
    brush.setColorAt(0, QColor(0x3D, 0x3D, 0x3D));
    // 0.499, not 0.5: the step from the upper band to the lower one is sharp, not a fade.
    brush.setColorAt(0.499, QColor(0x27, 0x27, 0x27));
    brush.setColorAt(0.5, QColor(0x1A, 0x1A, 0x1A));
    brush.setColorAt(1, QColor(0x06, 0x06, 0x06));
    g.setPen(Qt::NoPen);
    g.fillRect(QRect(0, 0, w, h), brush);
}
