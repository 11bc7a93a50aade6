/*
 * Checks that a progress bar keeps its values as given while limiting the fraction it shows, and
 * that an empty bar leaves its parent's background untouched, judged by grabbed pixels.
 */
#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>

#include "platform/ProgressBar.h"

TEST(ProgressBar, ValuesReadBackExactly) {
    platform::ProgressBar bar;
    bar.SetMaximumValue(1000);
    bar.SetValue(1000 * 0.0005);
    EXPECT_EQ(bar.Value(), 0.5);
    EXPECT_EQ(bar.MaximumValue(), 1000.0);
    EXPECT_DOUBLE_EQ(bar.ShownFraction(), 0.0005);
    bar.SetValue(2500);
    EXPECT_EQ(bar.ShownFraction(), 1.0);
    // A maximum of zero gives an empty bar and not the result of a division by zero.
    bar.SetMaximumValue(0);
    EXPECT_EQ(bar.ShownFraction(), 0.0);
}

TEST(ProgressBar, AnEmptyBarPaintsNothing) {
    QWidget parent;
    parent.resize(200, 20);
    parent.setAutoFillBackground(true);
    QPalette palette = parent.palette();
    palette.setColor(QPalette::Window, QColor(0x12, 0x34, 0x56));
    parent.setPalette(palette);
    auto* bar = new platform::ProgressBar(&parent);
    bar->setGeometry(0, 0, 200, 20);
    bar->SetMaximumValue(1000);
    for (int x : {0, 100, 199}) {
        EXPECT_EQ(parent.grab().toImage().pixel(x, 10) & 0xFFFFFFu, 0x123456u);
    }
    bar->SetValue(500);
    const QImage half = parent.grab().toImage();
    EXPECT_NE(half.pixel(50, 10) & 0xFFFFFFu, 0x123456u);
    // At 500 of 1000 the filled part covers half of the 200 pixels, so x = 50 lies inside it and x
    // = 150 outside.
    EXPECT_NE(half.pixel(50, 10), half.pixel(150, 10));
}
