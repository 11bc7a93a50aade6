// Design fonts map to installed fonts with the same metrics.
#include <gtest/gtest.h>

#include <QFontInfo>

#include "platform/Drawing.h"

TEST(Drawing, DesignFontsAreDrawnWithTheirLiberationTwins) {
    struct Case {
        const char* family;
        const char* drawnWith;
    } cases[] = {
        {"Arial", "Liberation Sans"},
        {"Helvetica", "Liberation Sans"},
        {"System", "Liberation Sans"},
        {"Andale Mono", "Liberation Mono"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.family);
        const QFont font = platform::PixelFont(c.family, 11);
        // The family actually matched, so a missing font package fails here.
        EXPECT_EQ(QFontInfo(font).family(), c.drawnWith);
        EXPECT_EQ(font.pixelSize(), 11);
    }
    // Monospaced: every digit takes the same width.
    const QFont mono = platform::PixelFont("Andale Mono", 11);
    EXPECT_DOUBLE_EQ(platform::TextWidth(mono, "1111"), platform::TextWidth(mono, "8888"));
}
