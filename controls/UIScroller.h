#pragma once
// A horizontal slider: a thin grey track, the part up to the value filled in ActiveColor, and
// a round knob at the value. Drag the knob, or press on the track's band to jump there and
// drag on. Every change of the value, by the mouse or by code, passes through ValueChanged,
// whose handler may refuse it. The range is 0 to MaximumValue.
#include "platform/Canvas.h"
#include "platform/Colour.h"
#include "platform/Event.h"

class UIScroller : public platform::Canvas {
public:
    explicit UIScroller(QWidget* parent = nullptr);

    // (new value, delta from the value right after the held press, or 0) -> true refuses.
    platform::Event<bool(double value, double delta)> ValueChanged;

    // True while the user holds the slider.
    bool Active = false;
    platform::Colour ActiveColor{0xFFFFFF};

    double MaximumValue() const { return maximumPrivate_; }
    // Stores and repaints when it changes; Value is not clamped again.
    void SetMaximumValue(double value);
    double Value() const { return valuePrivate_; }
    // Clamps to 0..MaximumValue; raises ValueChanged only for a real change.
    void SetValue(double value);

    // The knob centre's x. A slider with no range, or too narrow for a track, keeps its knob at
    // the start.
    double ValueX() const;
    // How wide the filled part is drawn.
    double FilledWidth() const;

protected:
    void Event_Paint(QPainter& g) override;
    bool Event_MouseDown(int x, int y) override;
    void Event_MouseDrag(int x, int y) override;
    void Event_MouseMove(int x, int y) override;
    void Event_MouseUp(int x, int y) override;
    void Event_DoublePressed(int x, int y) override;

private:
    bool InKnobZone(int x, int y) const;
    bool InTrackBand(int y) const;
    double Fraction() const;

    double maximumPrivate_ = 100;
    double valuePrivate_ = 0;
    double mouseDownValue_ = -1;
    int mouseDownX_ = -1;
};
