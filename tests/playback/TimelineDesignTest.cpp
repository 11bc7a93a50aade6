/*
 * Checks how UITimeline is put together from a strip, a toolbar below it and a zoom slider on that
 * toolbar. The tests cover where each child lies at several sizes, the values a new timeline
 * starts with, and the input its children leave alone. Geometry is read in the container's own
 * coordinates, so nested children compare directly. The focus and wheel tests show a real window
 * and wait for it before sending input.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QLineEdit>
#include <QTest>
#include <QWheelEvent>

#include "controls/UIScroller.h"
#include "controls/UIToolbar.h"
#include "platform/Anchors.h"
#include "playback/UITimeline.h"
#include "show/LogEventList.h"
#include "tests/common/UserInput.h"

namespace {

// mapTo needs the timeline to be an ancestor of the child. The child's own position would not do
// for the slider, which counts from the toolbar it sits on.
QRect InContainer(const UITimeline& timeline, const QWidget* child) {
    return QRect(child->mapTo(&timeline, QPoint(0, 0)), child->size());
}

}  // namespace

// The toolbar keeps 24 points at the bottom and the strip takes the rest. The slider is 150 wide
// and ends 4 points before the right edge, so at width 160 it starts at 6.
TEST(TimelineDesign, ChildrenFollowTheContainer) {
    struct Case {
        int width, height;
    };
    // At height 24 the toolbar takes everything and the strip is left with height 0.
    const Case cases[] = {{486, 75}, {634, 55}, {1200, 90}, {160, 30}, {486, 24}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.width << "x" << c.height);
        UITimeline timeline;
        platform::Anchors::SetSize(&timeline, c.width, c.height);
        EXPECT_EQ(InContainer(timeline, timeline.Timeline()), QRect(0, 0, c.width, c.height - 24));
        EXPECT_EQ(InContainer(timeline, timeline.TimelineToolbar()),
                  QRect(0, c.height - 24, c.width, 24));
        EXPECT_EQ(InContainer(timeline, timeline.ZoomValue()),
                  QRect(c.width - 154, c.height - 24, 150, 24));
        EXPECT_EQ(timeline.ZoomValue()->parentWidget(), timeline.TimelineToolbar());
    }
}

// The slider's 332 and 51 are 486 - 154 and 75 - 24, the same rule as in the resize test.
TEST(TimelineDesign, StartsAtItsDesignWithTheSliderAtSixty) {
    UITimeline timeline;
    EXPECT_EQ(timeline.size(), QSize(486, 75));
    EXPECT_EQ(InContainer(timeline, timeline.ZoomValue()), QRect(332, 51, 150, 24));
    EXPECT_EQ(timeline.ZoomValue()->Value(), 60);
    EXPECT_EQ(timeline.ZoomValue()->MaximumValue(), 1200);
    EXPECT_EQ(timeline.ZoomValue()->ActiveColor.Value(), 0xD09811u);
    EXPECT_FALSE(timeline.ZoomValue()->Active);

    // The model's own defaults; the slider's construction did not reach the zoom.
    EXPECT_EQ(timeline.Position(), 0);
    EXPECT_EQ(timeline.Duration(), 260);
    EXPECT_EQ(timeline.SecondsInView, 60);
    EXPECT_EQ(timeline.Center, 0.5);
    EXPECT_FALSE(timeline.StartTime());
    ASSERT_NE(timeline.EventList(), nullptr);
    EXPECT_TRUE(timeline.EventList()->LogEvents.empty());

    // A holder's zoom of 30 leaves the slider at 60 until it moves.
    timeline.SecondsInView = 30;
    EXPECT_EQ(timeline.ZoomValue()->Value(), 60);
    EXPECT_EQ(timeline.SecondsInView, 30);
}

TEST(TimelineDesign, NoChildTakesTheFocus) {
    QWidget window;
    // Created before, between and after in this order, because Tab follows the order in which
    // siblings were made; the timeline has to lie between the two edits for the test to mean
    // anything.
    auto* before = new QLineEdit(&window);
    auto* timeline = new UITimeline(&window);
    auto* after = new QLineEdit(&window);
    before->setGeometry(0, 0, 100, 20);
    timeline->move(0, 30);
    after->setGeometry(0, 120, 100, 20);
    window.show();
    // Without an active window QApplication::focusWidget() would be null.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));

    for (QWidget* widget : std::initializer_list<QWidget*>{
             timeline, timeline->Timeline(), timeline->TimelineToolbar(), timeline->ZoomValue()})
        EXPECT_EQ(widget->focusPolicy(), Qt::NoFocus) << widget->objectName().toStdString();
    before->setFocus();
    userinput::Key(before, Qt::Key_Tab);
    EXPECT_EQ(QApplication::focusWidget(), after);
    userinput::Click(timeline->Timeline(), QPoint(50, 20));
    userinput::Click(timeline->ZoomValue(), QPoint(75, 12));
    EXPECT_EQ(QApplication::focusWidget(), after);
}

namespace {

using userinput::WheelCatcher;

}  // namespace

TEST(TimelineDesign, StripAndSliderLeaveTheWheelToTheHolder) {
    // The holder zooms with the wheel; a wheel event that a child leaves unaccepted goes on to
    // its parents.
    WheelCatcher holder;
    // The holder owns the timeline as its child and deletes it, so the reference stays valid to
    // the end of the test.
    auto& timeline = *new UITimeline(&holder);
    holder.resize(timeline.size());
    holder.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&holder));
    const double zoom = timeline.ZoomValue()->Value();
    for (QWidget* target : {static_cast<QWidget*>(timeline.Timeline()),
                            static_cast<QWidget*>(timeline.ZoomValue())}) {
        SCOPED_TRACE(target->objectName().toStdString());
        const int before = holder.reached;
        // 120 is one notch of a common mouse wheel.
        userinput::Wheel(target, 120, QPoint(10, 10));
        EXPECT_EQ(holder.reached, before + 1);
    }
    EXPECT_EQ(timeline.ZoomValue()->Value(), zoom);
    EXPECT_EQ(timeline.SecondsInView, 60);
}
