#pragma once
// A dark bar painted as a two-band vertical gradient with a sharp step at half height; small
// controls sit on it as its children.
#include "platform/Canvas.h"

class UIToolbar : public platform::Canvas {
public:
    explicit UIToolbar(QWidget* parent = nullptr);

protected:
    void Event_Paint(QPainter& g) override;
};
