/*
 * Checks a newly built controller bar against a table of its design, then how it behaves inside an
 * owner. The table is matched to the bar's child widgets by position, so creation order is part of
 * what is tested, and the same rows are used again after the bar grows from 24 to 34 pixels.
 * Further tests check that two bars use the same icon data and that wheel turns over the bar reach
 * the widget that owns it.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QTest>
#include <QWheelEvent>
#include <memory>
#include <vector>

#include "controls/UIIconButton.h"
#include "controls/UIScroller.h"
#include "platform/Anchors.h"
#include "platform/BundleImage.h"
#include "platform/Label.h"
#include "playback/UIMediaPlayerController.h"
#include "tests/common/UserInput.h"

using platform::Anchors;

namespace {

// Selects the class a child is cast to and the group of checks it gets.
enum class Kind { Scroller, Button, Label };

// One expected child. Frame, locks, visibility and enabled state are compared for each kind, the
// other fields only where the kind has them.
struct Child {
    const char* name;
    Kind kind;
    // Geometry at bar height 24, as built, and at 34, after the anchors have followed the resize.
    QRect frame24, frame34;
    unsigned locks;
    // The toggle flag is compared for buttons only.
    bool visible, enabled, toggle;
    std::uint32_t colour;  // the button's active colour, the label's text colour
    // Bundle image name, read for buttons only and null in the other rows.
    const char* icon;
};

// Short names that keep the lock column of the table readable. They are combined as bits.
constexpr unsigned L = Anchors::LockLeft, T = Anchors::LockTop, R = Anchors::LockRight,
                   B = Anchors::LockBottom;

// Rows stand in creation order, not left to right. A child locked at top and bottom grows with the
// bar, 24 to 34. ScrubDistance is locked at the bottom only, so it keeps its height of 13 and
// moves from 11 to 21. A new child in the bar needs its row at the matching place.
const std::vector<Child> kChildren = {
    {"Scrubber",
     Kind::Scroller,
     {129, 0, 260, 24},
     {129, 0, 260, 34},
     L | T | R | B,
     true,
     true,
     false,
     0x80D09811,
     nullptr},
    {"TimelineButton",
     Kind::Button,
     {25, 0, 22, 24},
     {25, 0, 22, 34},
     L | T | B,
     true,
     true,
     true,
     0xD09811,
     "icon_timeline"},
    {"SkipBackButton",
     Kind::Button,
     {449, 0, 22, 24},
     {449, 0, 22, 34},
     T | R | B,
     true,
     true,
     false,
     0xD09811,
     "icon_skip_backward"},
    {"SkipForwardButton",
     Kind::Button,
     {471, 0, 22, 24},
     {471, 0, 22, 34},
     T | R | B,
     true,
     true,
     false,
     0xD09811,
     "icon_skip_forward"},
    {"VolumeButton",
     Kind::Button,
     {493, 0, 22, 24},
     {493, 0, 22, 34},
     T | R | B,
     true,
     false,
     false,
     0xD09811,
     "icon_volume_mute"},
    {"SearchButton",
     Kind::Button,
     {515, 0, 22, 24},
     {515, 0, 22, 34},
     T | R | B,
     true,
     true,
     true,
     0xD09811,
     "icon_search"},
    {"LinkButton",
     Kind::Button,
     {537, 0, 22, 24},
     {537, 0, 22, 34},
     T | R | B,
     true,
     true,
     true,
     0xD09811,
     "icon_link"},
    {"FullScreenButton",
     Kind::Button,
     {581, 0, 22, 24},
     {581, 0, 22, 34},
     T | R | B,
     true,
     true,
     false,
     0xD09811,
     "icon_enter_fullscreen"},
    {"FolderButton",
     Kind::Button,
     {3, 0, 22, 24},
     {3, 0, 22, 34},
     L | T | B,
     true,
     true,
     false,
     0xD09811,
     "icon_folder"},
    {"PlayPauseButton",
     Kind::Button,
     {50, 0, 22, 24},
     {50, 0, 22, 34},
     L | T | B,
     true,
     true,
     false,
     0xD09811,
     "icon_play"},
    {"EndTimer",
     Kind::Label,
     {392, 0, 55, 24},
     {392, 0, 55, 34},
     T | R | B,
     true,
     true,
     false,
     0xFFFFFF,
     nullptr},
    {"ElapsedTimer",
     Kind::Label,
     {75, 0, 50, 24},
     {75, 0, 50, 34},
     L | T | B,
     false,
     true,
     false,
     0xFFFFFF,
     nullptr},
    {"ScrubDistance",
     Kind::Label,
     {392, 11, 55, 13},
     {392, 21, 55, 13},
     R | B,
     false,
     true,
     false,
     0x00B1FF,
     nullptr},
    {"LiveCameraButton",
     Kind::Button,
     {559, 0, 22, 24},
     {559, 0, 22, 34},
     T | R | B,
     true,
     true,
     false,
     0xD09811,
     "icon_camera"},
};

// Qt lists children in the order they were added. Those that are not widgets are dropped, so they
// don't shift the rows.
std::vector<QWidget*> ChildWidgets(QWidget& parent) {
    std::vector<QWidget*> widgets;
    for (QObject* object : parent.children())
        if (auto* widget = qobject_cast<QWidget*>(object)) widgets.push_back(widget);
    return widgets;
}

}  // namespace

TEST(ControllerConstruction, BuildsItsChildrenInOrderWithTheirDesign) {
    QWidget owner;
    // Taller than the bar on purpose: the bar must keep its own height of 24 rather than fill the
    // owner.
    owner.resize(604, 100);
    auto* bar = new UIMediaPlayerController(&owner);
    EXPECT_EQ(bar->size(), QSize(604, 24));
    EXPECT_EQ(bar->palette().color(QPalette::Window), QColor(Qt::black));
    auto widgets = ChildWidgets(*bar);
    // Has to stop the test on a mismatch, because the loops below index both lists with the same
    // counter.
    ASSERT_EQ(widgets.size(), kChildren.size());
    for (size_t i = 0; i < kChildren.size(); ++i) {
        const Child& c = kChildren[i];
        QWidget* w = widgets[i];
        SCOPED_TRACE(c.name);
        EXPECT_EQ(w->objectName(), c.name);
        EXPECT_EQ(w->geometry(), c.frame24);
        EXPECT_EQ(Anchors::LocksOf(w), c.locks);
        // The owner is never shown, so isVisible() would be false for every child. isHidden()
        // reports the child's own setting.
        EXPECT_EQ(!w->isHidden(), c.visible);
        EXPECT_EQ(w->isEnabled(), c.enabled);
        switch (c.kind) {
            case Kind::Scroller: {
                // A wrong class gives null, and the assertion then leaves the test before the
                // pointer is used.
                auto* s = dynamic_cast<UIScroller*>(w);
                ASSERT_NE(s, nullptr);
                EXPECT_EQ(s->ActiveColor.Value(), c.colour);
                EXPECT_EQ(s->Value(), 0);
                EXPECT_EQ(s->MaximumValue(), 100);
                EXPECT_FALSE(s->Active);
                break;
            }
            case Kind::Button: {
                auto* b = dynamic_cast<UIIconButton*>(w);
                ASSERT_NE(b, nullptr);
                EXPECT_EQ(b->IsToggle, c.toggle);
                EXPECT_FALSE(b->Value());
                EXPECT_EQ(b->ActiveColor.Value(), c.colour);
                EXPECT_FALSE(b->HasBackground);
                EXPECT_FALSE(b->HasBorder);
                // Needed beside the key comparison: null images share the key 0, so a missing
                // bundle image would otherwise match itself.
                EXPECT_FALSE(b->Icon.isNull());
                // Equal cache keys mean the very same image data, not just a similar picture.
                EXPECT_EQ(b->Icon.cacheKey(), platform::BundleImage(c.icon).cacheKey());
                // A click on a button must not take the keyboard focus from another widget.
                EXPECT_EQ(b->focusPolicy(), Qt::NoFocus);
                break;
            }
            case Kind::Label: {
                auto* l = dynamic_cast<platform::Label*>(w);
                ASSERT_NE(l, nullptr);
                EXPECT_EQ(l->TextColour().Value(), c.colour);
                EXPECT_EQ(l->font().pixelSize(), 10);
                EXPECT_FALSE(l->autoFillBackground());
                EXPECT_EQ(l->textFormat(), Qt::PlainText);
                break;
            }
        }
    }
    // Nothing ran at construction: the design texts still stand, no drag shows, and both timers
    // wait.
    EXPECT_EQ(bar->EndTimer->Text(), "-99:99:99");
    EXPECT_EQ(bar->ElapsedTimer->Text(), "99:99:33");
    EXPECT_EQ(bar->PlaybackTimer.RunMode(), platform::Timer::Mode::Off);
    EXPECT_EQ(bar->DurationCheckTimer.RunMode(), platform::Timer::Mode::Off);
    EXPECT_EQ(bar->PlaybackTimer.Period(), 50);
    EXPECT_EQ(bar->DurationCheckTimer.Period(), 50);
    EXPECT_FALSE(bar->IsPlaying());

    // Only the height changes, by 10, so tops and heights are compared again and the horizontal
    // values are not.
    Anchors::SetSize(bar, 604, 34);
    widgets = ChildWidgets(*bar);
    for (size_t i = 0; i < kChildren.size(); ++i) {
        SCOPED_TRACE(kChildren[i].name);
        EXPECT_EQ(widgets[i]->y(), kChildren[i].frame34.y());
        EXPECT_EQ(widgets[i]->height(), kChildren[i].frame34.height());
    }
}

// The bars are independent of each other, so equal keys show that the images come from one shared
// copy instead of being loaded per bar.
TEST(ControllerConstruction, TwoBarsShareEachIcon) {
    UIMediaPlayerController first, second;
    const std::vector<std::pair<UIIconButton*, UIIconButton*>> pairs = {
        {first.TimelineButton, second.TimelineButton},
        {first.PlayPauseButton, second.PlayPauseButton},
        {first.VolumeButton, second.VolumeButton},
        {first.LiveCameraButton, second.LiveCameraButton},
    };
    for (const auto& [a, b] : pairs) EXPECT_EQ(a->Icon.cacheKey(), b->Icon.cacheKey());
}

// Qt passes a wheel turn that a widget leaves unaccepted on to its parent, and so to the owner.
namespace {

using userinput::WheelCatcher;

}  // namespace

TEST(ControllerConstruction, LeavesWheelTurnsToTheOwner) {
    WheelCatcher owner;
    auto& bar = *new UIMediaPlayerController(&owner);
    // The owner is as large as the bar, so the bar covers it and the turns land on the bar or its
    // children.
    owner.resize(bar.size());
    owner.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&owner));
    // The bar itself, the slider and a button: a turn over a child has to pass through two widgets
    // unaccepted. The casts give the list a single element type.
    for (QWidget* target : {static_cast<QWidget*>(&bar), static_cast<QWidget*>(bar.Scrubber),
                            static_cast<QWidget*>(bar.PlayPauseButton)}) {
        SCOPED_TRACE(target->objectName().toStdString());
        const int before = owner.reached;
        userinput::Wheel(target, 120, QPoint(5, 5));
        // Exactly one more, so a turn that is swallowed fails and so does one delivered twice.
        EXPECT_EQ(owner.reached, before + 1);
    }
}
