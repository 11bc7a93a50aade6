/*
 * Translates Qt's widget events into the canvas's own handlers. The paint and mouse overrides work
 * out coordinates and press state, then call the matching virtual Event_ method inside Guard, and
 * its base version raises the public event. Two flags carry state between calls: claimed_ from a
 * press that MouseDown accepted to its release, and doublePending_ from a double click's second
 * press to its release.
 */
#include "platform/Canvas.h"

#include <QContextMenuEvent>
#include <QMouseEvent>
#include <QPainter>
#include <cmath>

#include "platform/Guard.h"
#include "platform/PopUpMenu.h"

namespace platform {
namespace {

// Floors rather than truncates: -0.5, just outside the left edge, becomes -1, where a plain cast
// would give 0, a pixel inside.
int X(const QMouseEvent* event) { return static_cast<int>(std::floor(event->position().x())); }
int Y(const QMouseEvent* event) { return static_cast<int>(std::floor(event->position().y())); }

}  // namespace

Canvas::Canvas(QWidget* parent) : QWidget(parent) {
    // Without tracking, Qt sends moves only while a button is held, and MouseMove would not fire.
    setMouseTracking(true);
    setFocusPolicy(Qt::NoFocus);
}

void Canvas::Refresh() { repaint(); }

void Canvas::Invalidate() { update(); }

// An override of one of these that does not call the base version keeps the owner's event from
// being raised.
void Canvas::Event_Paint(QPainter& g) { Paint(g); }
bool Canvas::Event_MouseDown(int x, int y) { return MouseDown(x, y); }
void Canvas::Event_MouseDrag(int x, int y) { MouseDrag(x, y); }
void Canvas::Event_MouseUp(int x, int y) { MouseUp(x, y); }
void Canvas::Event_MouseMove(int x, int y) { MouseMove(x, y); }
void Canvas::Event_MouseEnter() { MouseEnter(); }
void Canvas::Event_MouseExit() { MouseExit(); }
void Canvas::Event_DoublePressed(int x, int y) { DoublePressed(x, y); }
bool Canvas::Event_ConstructContextualMenu(std::shared_ptr<MenuItem> base, int x, int y) {
    return ConstructContextualMenu(std::move(base), x, y);
}
bool Canvas::Event_ContextualMenuItemSelected(std::shared_ptr<MenuItem> item) {
    return ContextualMenuItemSelected(std::move(item));
}

void Canvas::paintEvent(QPaintEvent*) {
    QPainter g(this);
    g.setRenderHint(QPainter::Antialiasing, true);
    g.setRenderHint(QPainter::SmoothPixmapTransform, true);
    Guard([&] { Event_Paint(g); });
}

void Canvas::Press(QMouseEvent* event) {
    claimed_ = false;
    if (event->button() != Qt::LeftButton || !isEnabled()) {
        event->ignore();
        return;
    }
    bool claimed = false;
    Guard([&] { claimed = Event_MouseDown(X(event), Y(event)); });
    // Set after the handler returns, so HoldsPress() is still false during MouseDown.
    claimed_ = claimed;
    event->setAccepted(claimed);
}

void Canvas::mousePressEvent(QMouseEvent* event) {
    doublePending_ = false;
    Press(event);
}

void Canvas::mouseDoubleClickEvent(QMouseEvent* event) {
    // Qt gives the second press of a double click as this event: it is still a press, and the
    // double press is reported after its release.
    Press(event);
    if (event->button() == Qt::LeftButton && isEnabled()) {
        doublePending_ = true;
        // Accepted even when MouseDown declined, so Qt sends the release here, where the double
        // press is reported.
        event->accept();
    }
}

void Canvas::mouseMoveEvent(QMouseEvent* event) {
    int x = X(event), y = Y(event);
    // A button held without a claim gives neither a drag nor a move.
    if (claimed_) {
        Guard([&] { Event_MouseDrag(x, y); });
    } else if (event->buttons() == Qt::NoButton) {
        Guard([&] { Event_MouseMove(x, y); });
    }
}

void Canvas::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) return;
    int x = X(event), y = Y(event);
    if (claimed_) {
        // Cleared first, so HoldsPress() is already false inside MouseUp. With both presses
        // claimed, a double click gives down, up, down, up, double press.
        claimed_ = false;
        Guard([&] { Event_MouseUp(x, y); });
    }
    if (doublePending_) {
        doublePending_ = false;
        Guard([&] { Event_DoublePressed(x, y); });
    }
}

void Canvas::enterEvent(QEnterEvent*) {
    Guard([&] { Event_MouseEnter(); });
}

void Canvas::leaveEvent(QEvent*) {
    Guard([&] { Event_MouseExit(); });
}

void Canvas::changeEvent(QEvent* event) {
    // A press held while the canvas is disabled ends without a release.
    if (event->type() == QEvent::EnabledChange && !isEnabled()) {
        claimed_ = false;
        doublePending_ = false;
    }
    QWidget::changeEvent(event);
}

void Canvas::contextMenuEvent(QContextMenuEvent* event) {
    ContextualMenu(
        this, event,
        [this](std::shared_ptr<MenuItem> base, int x, int y) {
            return Event_ConstructContextualMenu(std::move(base), x, y);
        },
        [this](std::shared_ptr<MenuItem> item) {
            Event_ContextualMenuItemSelected(std::move(item));
        });
}

}  // namespace platform
