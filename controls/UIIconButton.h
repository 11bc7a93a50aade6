#pragma once
// A small button that shows one icon recoloured by its state (normal, hovered, pressed,
// switched on, disabled), optionally over a rounded translucent background and inside a
// rounded border. A push button, or an on/off button with IsToggle. Reports clicks by Pressed.
#include <QImage>

#include "platform/Canvas.h"
#include "platform/Colour.h"
#include "platform/Event.h"

class UIIconButton : public platform::Canvas {
public:
    explicit UIIconButton(QWidget* parent = nullptr);

    platform::Event<void()> Pressed;

    // Raises Pressed when enabled; changes neither Value, Active nor the look.
    void Press();

    // The setters store and repaint at once only when the value really changes.
    bool Active() const { return activePrivate_; }
    void SetActive(bool value);
    bool Hover() const { return hoverPrivate_; }
    void SetHover(bool value);
    bool Value() const { return valuePrivate_; }
    void SetValue(bool value);

    // Plain properties: setting them repaints nothing by itself.
    platform::Colour ActiveColor{0xFFFFFF};
    bool HasBackground = false;
    bool HasBorder = false;
    bool IsToggle = false;
    // Only the icon's shape (its alpha) is drawn, in the state's colour.
    QImage Icon;

    // Where the icon is drawn in a button of the current size.
    QRectF IconRect() const;
    // The colour the icon is drawn in for the current state.
    platform::Colour IconColour() const;

protected:
    void Event_Paint(QPainter& g) override;
    bool Event_MouseDown(int x, int y) override;
    void Event_MouseDrag(int x, int y) override;
    void Event_MouseUp(int x, int y) override;
    void Event_MouseEnter() override;
    void Event_MouseExit() override;
    void Event_DoublePressed(int x, int y) override;

private:
    bool Inside(int x, int y) const;

    bool activePrivate_ = false;
    bool hoverPrivate_ = false;
    bool valuePrivate_ = false;
};
