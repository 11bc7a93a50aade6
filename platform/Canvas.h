#pragma once
// A control that paints itself and takes mouse presses. A press is offered to MouseDown; only a
// press that the handler claims (returns true) gets its MouseDrag and MouseUp, with coordinates
// in the canvas's own pixels that may lie outside it while the button is held. A disabled
// canvas gets no presses. Every handler runs through Guard.
//
// Subclasses override the Event_* methods; an owner that uses a plain canvas sets the events.
#include <QWidget>
#include <memory>

#include "platform/Event.h"

class QPainter;

namespace platform {

class MenuItem;

class Canvas : public QWidget {
public:
    explicit Canvas(QWidget* parent = nullptr);

    platform::Event<void(QPainter& g)> Paint;
    platform::Event<bool(int x, int y)> MouseDown;
    platform::Event<void(int x, int y)> MouseDrag;
    platform::Event<void(int x, int y)> MouseUp;
    platform::Event<void(int x, int y)> MouseMove;
    platform::Event<void()> MouseEnter;
    platform::Event<void()> MouseExit;
    platform::Event<void(int x, int y)> DoublePressed;
    // A contextual click (the right button): the handler fills base and returns true to show
    // it; the item chosen from it, if any, is then reported.
    platform::Event<bool(std::shared_ptr<MenuItem> base, int x, int y)> ConstructContextualMenu;
    platform::Event<bool(std::shared_ptr<MenuItem> item)> ContextualMenuItemSelected;

    // Repaints at once (not deferred to the event loop).
    void Refresh();
    // Asks for a repaint on the event loop.
    void Invalidate();

    // True while a claimed press is held.
    bool HoldsPress() const { return claimed_; }

protected:
    virtual void Event_Paint(QPainter& g);
    virtual bool Event_MouseDown(int x, int y);
    virtual void Event_MouseDrag(int x, int y);
    virtual void Event_MouseUp(int x, int y);
    virtual void Event_MouseMove(int x, int y);
    virtual void Event_MouseEnter();
    virtual void Event_MouseExit();
    virtual void Event_DoublePressed(int x, int y);
    virtual bool Event_ConstructContextualMenu(std::shared_ptr<MenuItem> base, int x, int y);
    virtual bool Event_ContextualMenuItemSelected(std::shared_ptr<MenuItem> item);

    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void changeEvent(QEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;

private:
    void Press(QMouseEvent* event);

    bool claimed_ = false;
    bool doublePending_ = false;
};

}  // namespace platform
