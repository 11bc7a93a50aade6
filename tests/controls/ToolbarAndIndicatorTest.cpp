/*
 * Checks two painted controls by reading pixels: a toolbar background with a stepped gradient, and
 * a recording indicator that pulses between black and red. Indicators enter themselves in the list
 * of the globally registered application, so the fixture registers a fake one before an indicator
 * is made and clears it after the test's own indicators are gone. Recording is switched through
 * that list, and the pulse advances only when a test runs the timer's action.
 */
#include <gtest/gtest.h>

#include "Render.h"
#include "controls/RecordingApp.h"
#include "controls/RecordingIndicator.h"
#include "controls/UIToolbar.h"

using controlstest::Near;
using controlstest::Render;
using controlstest::Rgb;

TEST(Toolbar, TwoBandGradientWithASharpStepAtHalfHeight) {
    for (int width : {40, 300}) {
        SCOPED_TRACE(width);
        UIToolbar bar;
        bar.resize(width, 200);
        QImage image = Render(bar);
        const int x = width / 2;
        // The rows around half height, 98 and 101 of 200, lie on either side of the step: the
        // upper band runs from 3D to 27, then the lower one starts at 1A and falls to 06. They are
        // near the ends of the bands and not exactly on them, hence the tolerance of 3.
        EXPECT_TRUE(Near(Rgb(image, x, 0), 0x3D3D3D)) << std::hex << Rgb(image, x, 0);
        EXPECT_TRUE(Near(Rgb(image, x, 98), 0x272727, 3)) << std::hex << Rgb(image, x, 98);
        EXPECT_TRUE(Near(Rgb(image, x, 101), 0x1A1A1A, 3)) << std::hex << Rgb(image, x, 101);
        EXPECT_TRUE(Near(Rgb(image, x, 199), 0x060606, 3)) << std::hex << Rgb(image, x, 199);
        // Constant across the width.
        EXPECT_EQ(Rgb(image, 0, 50), Rgb(image, width - 1, 50));
    }
}

namespace {

struct FakeApp : RecordingApp {
    std::vector<RecordingIndicator*> indicators;
    winStopRecordingPopover* popover = nullptr;
    std::vector<RecordingIndicator*>& RecordingIndicators() override { return indicators; }
    winStopRecordingPopover* StopRecordingPopover() override { return popover; }
    void SetStopRecordingPopover(winStopRecordingPopover* p) override { popover = p; }
    OBSRecordStopper* OBS() override { return nullptr; }
    void SetRecording(bool value) {
        // Goes by index and reads the size again on each turn, so a list that changes during a
        // call cannot leave an invalid iterator.
        for (std::size_t i = 0; i < indicators.size(); ++i) indicators[i]->SetRecording(value);
    }
};

struct Indicator : ::testing::Test {
    FakeApp app;
    void SetUp() override { RecordingApp::Registered.Set(&app); }
    void TearDown() override { RecordingApp::Registered.Clear(); }

    static std::uint32_t Centre(RecordingIndicator& indicator) {
        QImage image = Render(indicator);
        return Rgb(image, image.width() / 2, image.height() / 2);
    }
};

}  // namespace

TEST_F(Indicator, PulsesFromBlackToRedAndBackInTwentyTicks) {
    RecordingIndicator indicator;
    indicator.resize(200, 6);
    EXPECT_EQ(Centre(indicator), 0u);
    app.SetRecording(true);
    EXPECT_TRUE(indicator.PulseTimer().IsRunning());
    // Steps of a tenth of 255, cut to whole numbers: 25.5 gives 25, 51 stays, 76.5 gives 76. Ten
    // ticks go up to 255 and ten come back to 0.
    const std::uint32_t expected[] = {25,  51,  76,  102, 127, 153, 178, 204, 229, 255,
                                      229, 204, 178, 153, 127, 102, 76,  51,  25,  0};
    for (std::uint32_t red : expected) {
        indicator.PulseTimer().RunAction();
        EXPECT_EQ(Centre(indicator), red << 16);
    }
    indicator.PulseTimer().RunAction();
    EXPECT_EQ(Centre(indicator), 25u << 16);  // the pulse repeats
}

TEST_F(Indicator, StopGoesBlackAndARestartInTheFallingHalfWaitsATick) {
    RecordingIndicator indicator;
    indicator.resize(200, 6);
    app.SetRecording(true);
    // Ten ticks reach the full 100 percent, and two more bring it down to 80.
    for (int i = 0; i < 12; ++i) indicator.PulseTimer().RunAction();  // falling, at 80
    app.SetRecording(false);
    EXPECT_FALSE(indicator.PulseTimer().IsRunning());
    EXPECT_EQ(Centre(indicator), 0u);
    app.SetRecording(true);
    // A stop in the falling half carries over: the first tick after the restart still shows black,
    // and the rise begins with the second. On a new indicator the first tick already gives 25.
    indicator.PulseTimer().RunAction();
    EXPECT_EQ(Centre(indicator), 0u);
    indicator.PulseTimer().RunAction();
    EXPECT_EQ(Centre(indicator), 25u << 16);
}

TEST_F(Indicator, CapsuleHasRoundEnds) {
    RecordingIndicator indicator;
    indicator.resize(100, 20);
    app.SetRecording(true);
    // Ten ticks bring the pulse to its brightest, so red and the black outside the shape are
    // furthest apart.
    for (int i = 0; i < 10; ++i) indicator.PulseTimer().RunAction();
    QImage image = Render(indicator);
    EXPECT_EQ(Rgb(image, 0, 0), 0u);
    EXPECT_EQ(Rgb(image, 50, 0) >> 16, 255u);
    EXPECT_EQ(Rgb(image, 1, 10) >> 16, 255u);
}

TEST_F(Indicator, EntersTheListWhenMadeAndLeavesItWhenGone) {
    auto* first = new RecordingIndicator;
    RecordingIndicator second;
    ASSERT_EQ(app.indicators, (std::vector<RecordingIndicator*>{first, &second}));
    app.indicators.push_back(first);  // listed twice: both entries go
    // Both entries have to go, or the application would later call SetRecording through a dangling
    // pointer.
    delete first;
    EXPECT_EQ(app.indicators, (std::vector<RecordingIndicator*>{&second}));
}
