#pragma once
// The main screen's usable area, replaceable in tests.
#include <functional>

namespace platform {

// The part of a screen that windows may use (without panels and docks), in the coordinates of
// window positions.
struct ScreenArea {
    int left = 0;
    int top = 0;
    int width = 0;
    int height = 0;
};

// The available area of the main screen (the first of the screen list).
ScreenArea MainScreenAvailableArea();

// Tests replace the source; an empty function restores the real screen.
void SetMainScreenSource(std::function<ScreenArea()> source);

}  // namespace platform
