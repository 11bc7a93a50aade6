#pragma once
// A framed rectangle: a fill, a border of a given width and colour, and rounded corners whose
// arcs are CornerSize pixels wide and high (0: square corners). Presses pass through to what lies
// beneath, except to the controls it holds.
#include <QWidget>

#include "platform/Colour.h"

namespace platform {

class Rectangle : public QWidget {
public:
    explicit Rectangle(QWidget* parent = nullptr);

    void SetFillColour(Colour colour);
    Colour FillColour() const { return fill_; }
    void SetBorderColour(Colour colour);
    Colour BorderColour() const { return border_; }
    void SetBorderWidth(int width);
    int BorderWidth() const { return borderWidth_; }
    void SetCornerSize(int size);
    int CornerSize() const { return cornerSize_; }

protected:
    bool event(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    Colour fill_{0xFFFFFF};
    Colour border_{0x000000};
    int borderWidth_ = 1;
    int cornerSize_ = 0;
};

}  // namespace platform
