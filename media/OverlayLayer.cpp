/*
 * Stores a layer's opacity first and raises the event after.
 */
#include "media/OverlayLayer.h"

namespace platform {

void OverlayLayer::SetOpacity(double opacity) {
    if (opacity == opacity_) return;
    opacity_ = opacity;
    OpacityChanged();
}

}  // namespace platform
