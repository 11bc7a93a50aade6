#include "platform/WheelUnits.h"

namespace platform {
namespace {

constexpr int kAnglePerUnit = 40;  // 120 per notch, three units per notch

// Adds the angle to the remainder and takes the whole units out of it.
int TakeUnits(int& remainder, int angle) {
    remainder -= angle;  // Qt counts up and left as positive; we count down and right
    const int units = remainder / kAnglePerUnit;
    remainder -= units * kAnglePerUnit;
    return units;
}

}  // namespace

WheelUnits::Units WheelUnits::Take(int angleX, int angleY) {
    Units units;
    units.x = TakeUnits(remainderX_, angleX);
    units.y = TakeUnits(remainderY_, angleY);
    return units;
}

}  // namespace platform
