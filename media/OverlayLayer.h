#pragma once
// A layer drawn over a movie (the live camera). Its opacity is kept exactly as given, so the
// steps 1, 0.75, 0.5, 0.25 and 0 read back unchanged; whoever draws the layer holds it to 0..1.
#include "platform/Event.h"

namespace platform {

class OverlayLayer {
public:
    double Opacity() const { return opacity_; }
    // Raises OpacityChanged when the value differs from the one held.
    void SetOpacity(double opacity);

    platform::Event<void()> OpacityChanged;

private:
    double opacity_ = 0;
};

}  // namespace platform
