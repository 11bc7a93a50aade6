/*
 * Checks a horizontal slider in three ways: its geometry as plain numbers, its pixels in a
 * rendered image, and its answers to simulated mouse input. The geometry and pixel tests use a
 * bare slider with no parent, while the input tests share a fixture that puts one in a shown
 * window. The fixture's ValueChanged handler logs the value and delta it is given and returns the
 * refuse flag, so a test can read the reported steps and also veto them.
 */
#include <gtest/gtest.h>

#include <QTest>
#include <cmath>

#include "Render.h"
#include "controls/UIScroller.h"
#include "tests/common/UserInput.h"

using controlstest::Near;
using controlstest::Render;
using controlstest::Rgb;

namespace {

struct Change {
    double value, delta;
};

struct Slider : ::testing::Test {
    QWidget window;
    UIScroller* slider = new UIScroller(&window);
    std::vector<Change> changes;
    // Returned by the handler: true vetoes the step, and the slider then keeps its old value.
    bool refuse = false;

    void SetUp() override {
        window.resize(400, 100);
        slider->setGeometry(10, 10, 260, 24);
        slider->ValueChanged.Set([this](double value, double delta) {
            changes.push_back({value, delta});
            return refuse;
        });
        window.show();
    }
};

}  // namespace

TEST(SliderGeometry, KnobAndFilledPartFollowTheValue) {
    struct Case {
        int width;
        double maximum, value;
        double knobX, filled;
    };
    // The knob runs from 8 to width - 8, but the fill uses the whole width. For 25 of 100 in 260
    // pixels the knob is at 8 + 0.25 * 244 = 69 and the fill is 0.25 * 260 = 65 wide.
    const Case cases[] = {
        {260, 100, 50, 130, 130}, {260, 100, 0, 8, 0},        {260, 100, 100, 252, 260},
        {260, 100, 25, 69, 65},   {150, 1200, 60, 14.7, 7.5},
    };
    for (const auto& c : cases) {
        UIScroller slider;
        slider.resize(c.width, 24);
        slider.SetMaximumValue(c.maximum);
        slider.SetValue(c.value);
        SCOPED_TRACE(c.value);
        EXPECT_NEAR(slider.ValueX(), c.knobX, 1e-9);
        EXPECT_NEAR(slider.FilledWidth(), c.filled, 1e-9);
    }
}

TEST(SliderGeometry, NoRangeOrNoTrackKeepsTheKnobAtTheStart) {
    UIScroller slider;
    slider.resize(260, 24);
    slider.SetMaximumValue(0);
    slider.SetValue(30);
    EXPECT_EQ(slider.Value(), 0);
    EXPECT_EQ(slider.ValueX(), 8);
    EXPECT_EQ(slider.FilledWidth(), 0);
    EXPECT_FALSE(std::isnan(slider.ValueX()));

    // Ten pixels are fewer than the 16 that the two end margins take, so the travel would be
    // negative; the knob must stay at 8 instead of moving left.
    UIScroller narrow;
    narrow.resize(10, 24);
    narrow.SetValue(50);
    EXPECT_EQ(narrow.ValueX(), 8);
    // NaN fails every ordered comparison, so plain clamping is no guard against it. The slider has
    // to keep the 50 it had.
    narrow.SetValue(std::nan(""));
    EXPECT_EQ(narrow.Value(), 50);
}

TEST(SliderLook, TrackFillAndKnobColours) {
    UIScroller slider;
    slider.resize(260, 24);
    slider.ActiveColor = platform::Colour(0xD09811);
    slider.SetValue(50);
    QImage image = Render(slider);
    EXPECT_TRUE(Near(Rgb(image, 60, 12), 0xD09811)) << std::hex << Rgb(image, 60, 12);
    // &h666666 at opacity 153/255 over black.
    EXPECT_TRUE(Near(Rgb(image, 200, 12), 0x3D3D3D)) << std::hex << Rgb(image, 200, 12);
    // At value 50 the knob is centred on 130. Seven pixels above the middle is still knob there,
    // while at x 200 the same height is already off the track.
    EXPECT_TRUE(Near(Rgb(image, 130, 12), 0x999999)) << std::hex << Rgb(image, 130, 12);
    EXPECT_TRUE(Near(Rgb(image, 130, 5), 0x999999)) << std::hex << Rgb(image, 130, 5);
    EXPECT_EQ(Rgb(image, 200, 5), 0u);
}

TEST_F(Slider, CodeChangesAreClampedAndReportedWithoutDelta) {
    slider->SetValue(-5);
    EXPECT_TRUE(changes.empty());  // 0 already
    slider->SetValue(150);
    EXPECT_EQ(slider->Value(), 100);
    ASSERT_EQ(changes.size(), 1u);
    EXPECT_EQ(changes[0].delta, 0);
    slider->SetMaximumValue(40);
    EXPECT_EQ(slider->Value(), 100);  // not clamped again
    EXPECT_EQ(changes.size(), 1u);
}

TEST_F(Slider, PressOnTheBandJumpsThenDragsIncrementallyAndReleaseOutsideEndsIt) {
    // The jump divides by the full width, 65 / 260 = 25 %, and not by the knob's travel, which
    // would give (65 - 8) / 244 = 23.4 %. The drag that follows divides by the travel.
    userinput::Press(slider, QPoint(65, 12));
    EXPECT_TRUE(slider->Active);
    EXPECT_EQ(slider->Value(), 25);
    userinput::MoveTo(slider, QPoint(87, 12));  // 22 of 244 pixels of travel
    EXPECT_NEAR(slider->Value(), 25 + 22.0 / 244 * 100, 1e-9);
    EXPECT_NEAR(changes.back().delta, 22.0 / 244 * 100, 1e-9);
    // The pointer is now 117 pixels left of 87, more than the value can fall, so it stops at 0.
    // The remembered x stays 87, which is why 97 counts as 10 pixels.
    userinput::MoveTo(slider, QPoint(-30, 12));
    EXPECT_EQ(slider->Value(), 0);
    // Back inside, the movement counts from the last x that was inside.
    userinput::MoveTo(slider, QPoint(97, 12));
    EXPECT_NEAR(slider->Value(), 10.0 / 244 * 100, 1e-9);
    userinput::Release(slider, QPoint(500, 90));
    EXPECT_FALSE(slider->Active);
    changes.clear();
    slider->SetValue(70);
    EXPECT_EQ(changes.back().delta, 0);
}

TEST_F(Slider, PressOnTheKnobChangesNothingAndAPressOffTheBandIsNotTaken) {
    slider->SetValue(50);
    changes.clear();
    // Five pixels off the knob's centre is still on the knob, so there is no jump; jumping would
    // give 135 / 260 = 51.9 %.
    userinput::Press(slider, QPoint(135, 12));
    EXPECT_TRUE(slider->Active);
    EXPECT_TRUE(changes.empty());
    userinput::Release(slider, QPoint(135, 12));

    userinput::Press(slider, QPoint(60, 3));  // 9 above the middle
    EXPECT_FALSE(slider->Active);
    userinput::MoveTo(slider, QPoint(200, 3));
    userinput::Release(slider, QPoint(200, 3));
    EXPECT_EQ(slider->Value(), 50);
    EXPECT_TRUE(changes.empty());
}

TEST_F(Slider, RefusedStepKeepsTheValueAndItsMovementIsLost) {
    slider->SetValue(50);
    userinput::Press(slider, QPoint(130, 12));
    refuse = true;
    // These 24 pixels are refused, yet the remembered x moves on to 154. The next move to 155 is
    // therefore worth one pixel, about 0.41, and not 25.
    userinput::MoveTo(slider, QPoint(154, 12));
    EXPECT_EQ(slider->Value(), 50);
    refuse = false;
    userinput::MoveTo(slider, QPoint(155, 12));
    EXPECT_NEAR(slider->Value(), 50 + 1.0 / 244 * 100, 1e-9);
    userinput::Release(slider, QPoint(155, 12));
}

TEST_F(Slider, ZeroMaximumDragNeverDividesByZero) {
    slider->SetMaximumValue(0);
    userinput::Press(slider, QPoint(8, 12));
    userinput::MoveTo(slider, QPoint(100, 12));
    userinput::Release(slider, QPoint(100, 12));
    EXPECT_EQ(slider->Value(), 0);
    EXPECT_EQ(slider->ValueX(), 8);
}

TEST_F(Slider, DisabledSliderGetsNoPress) {
    slider->setEnabled(false);
    userinput::Press(slider, QPoint(65, 12));
    EXPECT_FALSE(slider->Active);
    EXPECT_EQ(slider->Value(), 0);
    userinput::Release(slider, QPoint(65, 12));
}
