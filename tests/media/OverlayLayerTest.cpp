/*
 * Sets opacities on an overlay layer and counts its change notices, which come only when the value
 * differs.
 */
#include <gtest/gtest.h>

#include "media/OverlayLayer.h"

TEST(OverlayLayer, KeepsItsOpacityExactlyAndReportsChanges) {
    platform::OverlayLayer layer;
    int changes = 0;
    layer.OpacityChanged.Set([&] { ++changes; });
    EXPECT_EQ(layer.Opacity(), 0);
    // Each value differs from the one before, the first from the initial 0, hence seven notices;
    // 1.7 is kept, not cut to 1.
    for (double opacity : {1.0, 0.75, 0.5, 0.25, 0.0, 0.3, 1.7}) {
        layer.SetOpacity(opacity);
        EXPECT_EQ(layer.Opacity(), opacity);
    }
    EXPECT_EQ(changes, 7);
    layer.SetOpacity(1.7);
    EXPECT_EQ(changes, 7);
}
