#pragma once
// Turns the wheel angles Qt reports into the scroll units the views count in: a notch (120)
// is three units, as on the desktop. Fine-grained wheels and touch pads report parts of a
// notch; what is left over after whole units is carried to the next event, so slow scrolling
// still moves. Positive units scroll rightward and downward (toward the end of a list).
namespace platform {

class WheelUnits {
public:
    struct Units {
        int x = 0;
        int y = 0;
    };

    // angleX and angleY as QWheelEvent::angleDelta() gives them (positive: left and up).
    Units Take(int angleX, int angleY);

private:
    int remainderX_ = 0;
    int remainderY_ = 0;
};

}  // namespace platform
