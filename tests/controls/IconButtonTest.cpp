/*
 * Checks where UIIconButton places its icon, which colours it paints and how input drives it.
 * Geometry and colour tests use a bare button, rendered offscreen where pixels matter. Input tests
 * use a fixture with a shown window: a press sets Active, dragging off clears it, and a release
 * inside flips Value on a toggle before Pressed is raised. The fixture's Pressed handler counts
 * the events and notes Value at that moment.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QPainter>
#include <QTest>

#include "Render.h"
#include "controls/UIIconButton.h"
#include "tests/common/TestSupport.h"
#include "tests/common/UserInput.h"

using controlstest::Near;
using controlstest::Render;
using controlstest::Rgb;

namespace {

// A solid square icon: its shape is all that counts.
QImage SquareIcon(int w, int h) {
    QImage icon(w, h, QImage::Format_ARGB32);
    // The fill is fully opaque, so a pixel sampled inside the icon carries the tint undiluted.
    icon.fill(QColor(10, 200, 30));  // its own colour is never drawn
    return icon;
}

// Counts the paint events a widget receives.
struct Button : ::testing::Test {
    QWidget window;
    UIIconButton* button = new UIIconButton(&window);
    int pressed = 0;
    bool valueInPressed = false;

    void SetUp() override {
        window.resize(100, 100);
        // Leaves room around the button, so that points such as x -1 or 40, counted from its own
        // corner, still lie in the window.
        button->setGeometry(10, 10, 22, 24);
        button->ActiveColor = platform::Colour(0xD09811);
        button->Icon = SquareIcon(20, 20);
        button->Pressed.Set([this] {
            ++pressed;
            valueInPressed = button->Value();
        });
        window.show();
        // Input needs an exposed window; a failed assertion in SetUp also keeps the test body from
        // running.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    }
};

}  // namespace

TEST(IconButtonGeometry, IconIsShrunkToFitThenDrawnAtTwoThirds) {
    struct Case {
        int iconW, iconH;
        QRectF expected;
    };
    // A 20 by 20 icon fits and is not enlarged: 20 * 0.67 = 13.4, and (22 - 13.4) / 2 = 4.3 is
    // rounded down to 4. A 44 by 48 icon is first halved to 22 by 24, then scaled to 14.74 by
    // 16.08; its margins of 3.63 and 3.96 both become 3.
    const Case cases[] = {
        {20, 20, QRectF(4, 5, 13.4, 13.4)},
        {44, 48, QRectF(3, 3, 14.74, 16.08)},
    };
    for (const auto& c : cases) {
        UIIconButton button;
        button.resize(22, 24);
        button.Icon = SquareIcon(c.iconW, c.iconH);
        QRectF r = button.IconRect();
        SCOPED_TRACE(c.iconW);
        EXPECT_DOUBLE_EQ(r.x(), c.expected.x());
        EXPECT_DOUBLE_EQ(r.y(), c.expected.y());
        EXPECT_NEAR(r.width(), c.expected.width(), 1e-9);
        EXPECT_NEAR(r.height(), c.expected.height(), 1e-9);
    }
}

TEST(IconButtonLook, TintBackgroundAndBorderFollowTheState) {
    struct Case {
        const char* name;
        // Disabling changes the icon's tint alone: background and border still answer to hover.
        // Active with a background gives a black icon on ActiveColor, while without one the icon
        // itself takes ActiveColor.
        bool enabled, active, value, hover, background, border;
        std::uint32_t icon;        // at the icon's centre
        std::uint32_t corner;      // just inside the background (over black)
        std::uint32_t borderEdge;  // on the border line, mid left edge
    };
    // Over black: &h999999 at 85/255 is 0x333333, at 34/255 0x141414.
    const Case cases[] = {
        {"normal", true, false, false, false, true, true, 0x999999, 0x141414, 0x999999},
        {"hover", true, false, false, true, true, true, 0xAAAAAA, 0x333333, 0xAAAAAA},
        {"on", true, false, true, false, true, true, 0xD09811, 0x141414, 0xD09811},
        {"pressed with background", true, true, false, false, true, true, 0x000000, 0xD09811,
         0xD09811},
        {"pressed without background", true, true, false, false, false, false, 0xD09811, 0x000000,
         0x000000},
        {"disabled hovered", false, false, false, true, true, true, 0x666666, 0x333333, 0xAAAAAA},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        UIIconButton button;
        button.resize(22, 24);
        button.ActiveColor = platform::Colour(0xD09811);
        button.Icon = SquareIcon(20, 20);
        button.HasBackground = c.background;
        button.HasBorder = c.border;
        button.setEnabled(c.enabled);
        button.SetActive(c.active);
        button.SetValue(c.value);
        button.SetHover(c.hover);
        EXPECT_EQ(button.IconColour(), platform::Colour(c.icon));
        QImage image = Render(button);
        EXPECT_TRUE(Near(Rgb(image, 11, 12), c.icon)) << std::hex << Rgb(image, 11, 12);
        // The icon starts at x 4, so x 2 shows background with neither icon nor border over it.
        EXPECT_TRUE(Near(Rgb(image, 2, 12), c.corner)) << std::hex << Rgb(image, 2, 12);
        EXPECT_TRUE(Near(Rgb(image, 0, 12), c.borderEdge, 3)) << std::hex << Rgb(image, 0, 12);
    }
}

TEST(IconButtonLook, WithoutIconOrDecorationsNothingIsPainted) {
    UIIconButton button;
    button.resize(22, 24);
    QImage image = Render(button);
    // Render starts from black and leaves out the window background, so any other colour would
    // come from the button itself.
    for (int y = 0; y < 24; ++y)
        for (int x = 0; x < 22; ++x) ASSERT_EQ(Rgb(image, x, y), 0u);
}

TEST_F(Button, ReleaseOnTheEdgeCountsAsInsideAndOutsideDoesNot) {
    struct Case {
        QPoint release;
        int pressed;
    };
    // The last pixel is (21, 23), so 22 and 24 lie one past it and still count as inside, while -1
    // on the left or top does not.
    const Case cases[] = {{{22, 24}, 1}, {{22, 5}, 1}, {{-1, 5}, 0}, {{5, -1}, 0}};
    for (const auto& c : cases) {
        pressed = 0;
        userinput::Press(button, QPoint(5, 5));
        EXPECT_TRUE(button->Active());
        userinput::Release(button, c.release);
        EXPECT_FALSE(button->Active());
        EXPECT_EQ(pressed, c.pressed) << c.release.x() << "," << c.release.y();
    }
}

TEST_F(Button, DragOffTakesThePressedLookAwayAndBackOnGivesItBack) {
    button->IsToggle = true;
    userinput::Press(button, QPoint(5, 5));
    userinput::MoveTo(button, QPoint(40, 5));
    EXPECT_FALSE(button->Active());
    userinput::Release(button, QPoint(40, 5));
    EXPECT_EQ(pressed, 0);
    EXPECT_FALSE(button->Value());

    userinput::Press(button, QPoint(5, 5));
    userinput::MoveTo(button, QPoint(40, 5));
    userinput::MoveTo(button, QPoint(6, 6));
    EXPECT_TRUE(button->Active());
    userinput::Release(button, QPoint(6, 6));
    EXPECT_EQ(pressed, 1);
    EXPECT_TRUE(button->Value());
    EXPECT_TRUE(valueInPressed);  // flipped before Pressed
}

TEST_F(Button, PressRaisesOnlyWhenEnabledAndLeavesAToggleAlone) {
    button->IsToggle = true;
    button->Press();
    EXPECT_EQ(pressed, 1);
    // Press raises the event but, unlike a release inside the button, does not flip Value.
    EXPECT_FALSE(button->Value());
    button->setEnabled(false);
    button->Press();
    EXPECT_EQ(pressed, 1);
}

TEST_F(Button, DisabledButtonGetsNoPress) {
    button->setEnabled(false);
    userinput::Press(button, QPoint(5, 5));
    EXPECT_FALSE(button->Active());
    userinput::Release(button, QPoint(5, 5));
    EXPECT_EQ(pressed, 0);
}

TEST_F(Button, SettingAStateToItsOwnValueDoesNotRepaint) {
    testsupport::PaintCounter counter;
    button->installEventFilter(&counter);
    button->SetValue(true);
    // Read straight after the setter, so the repaint has to happen within the call, not on a later
    // turn of the event loop.
    EXPECT_EQ(counter.paints, 1);
    button->SetValue(true);
    button->SetActive(false);
    button->SetHover(false);
    EXPECT_EQ(counter.paints, 1);
    // counter is local and dies before the fixture's button, so it is detached first.
    button->removeEventFilter(&counter);
}

TEST_F(Button, PointerOverADisabledButtonShowsHoverWithTheArrow) {
    button->setEnabled(false);
    userinput::MoveOff(button);  // from wherever an earlier step left the pointer
    userinput::MoveTo(button, QPoint(5, 5));
    EXPECT_TRUE(button->Hover());
    EXPECT_EQ(button->cursor().shape(), Qt::ArrowCursor);
    userinput::MoveOff(button);
    EXPECT_FALSE(button->Hover());
    // Enabled while the pointer is away, so the hand cursor is checked on a fresh entry.
    button->setEnabled(true);
    userinput::MoveTo(button, QPoint(5, 5));
    EXPECT_EQ(button->cursor().shape(), Qt::PointingHandCursor);
}
