// The GUI layer every window builds on: anchoring, canvases and their claimed presses,
// colours, plain-text labels and popovers.
#include <gtest/gtest.h>

#include <QApplication>
#include <QPainter>
#include <QTest>

#include "platform/Anchors.h"
#include "platform/Canvas.h"
#include "platform/Drawing.h"
#include "platform/Guard.h"
#include "platform/Label.h"
#include "platform/Popover.h"
#include "tests/common/Scoped.h"
#include "tests/common/UserInput.h"

using platform::Anchors;

// The child starts 140 from the right and 50 from the bottom of the 200 x 100 parent. After the
// growth, locks on right and bottom move it to x = 300 - 140 - 50 = 110 and y = 150 - 50 - 30 =
// 70, while locks on opposite edges stretch it to 300 - 10 - 140 = 150 wide. An axis without locks
// keeps its position and size.
TEST(Anchors, LockedEdgesKeepTheirDistancesAndSizesNeverGoNegative) {
    struct Case {
        const char* name;
        unsigned locks;
        QRect expected;  // after the parent goes from 200 x 100 to 300 x 150
    };
    const Case cases[] = {
        {"left top", Anchors::LockLeft | Anchors::LockTop, QRect(10, 20, 50, 30)},
        {"right bottom", Anchors::LockRight | Anchors::LockBottom, QRect(110, 70, 50, 30)},
        {"stretch across", Anchors::LockLeft | Anchors::LockRight, QRect(10, 20, 150, 30)},
        {"all edges", Anchors::LockAll, QRect(10, 20, 150, 80)},
        {"none", Anchors::LockNone, QRect(10, 20, 50, 30)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QWidget parent;
        parent.resize(200, 100);
        QWidget child(&parent);
        Anchors::Place(&child, 10, 20, 50, 30, c.locks);
        // Applied at once, on a parent that was never shown.
        Anchors::SetSize(&parent, 300, 150);
        EXPECT_EQ(child.geometry(), c.expected);
        // In a parent 20 wide, a child locked left and right would come out at 20 - 10 - 140 =
        // -130, so the width has to stop at zero.
        Anchors::SetSize(&parent, 20, 10);
        EXPECT_GE(child.width(), 0);
        EXPECT_GE(child.height(), 0);
    }
}

TEST(Anchors, NestedChildrenFollowAndMovedChildrenKeepTheirNewDistances) {
    QWidget parent;
    parent.resize(200, 100);
    QWidget middle(&parent);
    Anchors::Place(&middle, 0, 0, 200, 100, Anchors::LockAll);
    QWidget inner(&middle);
    Anchors::Place(&inner, 5, 5, 190, 20,
                   Anchors::LockLeft | Anchors::LockTop | Anchors::LockRight);
    // The resize has to reach inner through middle: middle grows to 400, and inner keeps 5 on both
    // sides, which leaves 390.
    Anchors::SetSize(&parent, 400, 100);
    EXPECT_EQ(inner.geometry(), QRect(5, 5, 390, 20));
    Anchors::SetBounds(&inner, 50, 5, 300, 20);  // now 50 from the right
    // The distances left by SetBounds count now, not those from Place: 500 - 50 - 50 = 400 wide.
    Anchors::SetSize(&parent, 500, 100);
    EXPECT_EQ(inner.geometry(), QRect(50, 5, 400, 20));
    Anchors::SetSize(&inner, -5, -7);
    EXPECT_EQ(inner.size(), QSize(0, 0));
}

namespace {

// Records a canvas's mouse events in order, as text such as "down 5,6". The handlers capture this,
// so the log must stay where it is while events can still arrive. claim is read at each press, so
// a test can change it without attaching again.
struct PressLog {
    std::vector<std::string> events;
    bool claim = true;

    void Attach(platform::Canvas& canvas) {
        canvas.MouseDown.Set([this](int x, int y) {
            events.push_back("down " + std::to_string(x) + "," + std::to_string(y));
            // The returned value decides whether the canvas goes on to report this press's drags
            // and release.
            return claim;
        });
        canvas.MouseDrag.Set([this](int x, int y) {
            events.push_back("drag " + std::to_string(x) + "," + std::to_string(y));
        });
        canvas.MouseUp.Set([this](int x, int y) {
            events.push_back("up " + std::to_string(x) + "," + std::to_string(y));
        });
    }
};

}  // namespace

TEST(Canvas, ClaimedPressGetsItsDragAndReleaseEvenOutside) {
    QWidget window;
    window.resize(200, 200);
    platform::Canvas canvas(&window);
    canvas.setGeometry(50, 50, 40, 20);
    PressLog log;
    log.Attach(canvas);
    window.show();
    // Positions are relative to the canvas. It is 40 x 20, so both moves and the release fall
    // outside it and are still reported, with their coordinates not clamped.
    userinput::Press(&canvas, QPoint(5, 6));
    userinput::MoveTo(&canvas, QPoint(60, 30));
    userinput::MoveTo(&canvas, QPoint(-10, 70));
    userinput::Release(&canvas, QPoint(-10, 70));
    EXPECT_EQ(log.events,
              (std::vector<std::string>{"down 5,6", "drag 60,30", "drag -10,70", "up -10,70"}));
    EXPECT_FALSE(canvas.HoldsPress());
}

TEST(Canvas, UnclaimedOrDisabledPressGetsNothingMore) {
    QWidget window;
    window.resize(200, 200);
    platform::Canvas canvas(&window);
    canvas.setGeometry(0, 0, 40, 20);
    PressLog log;
    log.Attach(canvas);
    window.show();

    log.claim = false;
    userinput::Press(&canvas, QPoint(5, 5));
    userinput::MoveTo(&canvas, QPoint(8, 8));
    userinput::Release(&canvas, QPoint(8, 8));
    EXPECT_EQ(log.events, (std::vector<std::string>{"down 5,5"}));

    log.events.clear();
    log.claim = true;
    // A disabled canvas does not even ask the handler: the log stays empty, without the "down"
    // entry that a refused press leaves.
    canvas.setEnabled(false);
    userinput::Press(&canvas, QPoint(5, 5));
    userinput::Release(&canvas, QPoint(5, 5));
    EXPECT_TRUE(log.events.empty());
}

// Qt does not support exceptions that leave an event handler, so the canvas has to catch this one
// and hand it to UnhandledExceptionHandlers. A press whose handler threw is not held, and its
// release brings no second report.
TEST(Canvas, AThrowingHandlerDoesNotEscapeTheEventLoop) {
    platform::Canvas canvas;
    canvas.resize(10, 10);
    canvas.MouseDown.Set([](int, int) -> bool { throw std::runtime_error("boom"); });
    int reported = 0;
    platform::UnhandledExceptionHandlers.Set([&](std::exception_ptr) { ++reported; });
    // The handler set above refers to a local variable, so it must not stay registered once the
    // test has ended.
    const testsupport::Undo restoreHandlers([] { platform::UnhandledExceptionHandlers.Clear(); });
    canvas.show();
    userinput::Press(&canvas, QPoint(1, 1));
    userinput::Release(&canvas, QPoint(1, 1));
    platform::UnhandledExceptionHandlers.Clear();
    EXPECT_EQ(reported, 1);
    EXPECT_FALSE(canvas.HoldsPress());
}

// The top byte of a Colour is transparency, the reverse of Qt's alpha: 0x80 is 128 and becomes 255
// - 128 = 127, and 0x00 becomes a fully opaque 255.
TEST(Drawing, TransparencyBecomesAlpha) {
    EXPECT_EQ(platform::ToQColor(platform::Colour(0x80D09811)), QColor(0xD0, 0x98, 0x11, 127));
    EXPECT_EQ(platform::ToQColor(platform::Colour(0x00FF0000)), QColor(255, 0, 0, 255));
    EXPECT_EQ(platform::PixelFont("Arial", 14).pixelSize(), 14);
    EXPECT_EQ(platform::PixelFont("Helvetica", 12).family(), "Liberation Sans");
}

// QLabel by default detects markup and would show the word in bold without its tags, so the label
// has to set the plain format itself.
TEST(Label, ShowsMarkupAsPlainText) {
    platform::Label label;
    label.SetText(std::string("<b>bold</b>"));
    EXPECT_EQ(label.textFormat(), Qt::PlainText);
    EXPECT_EQ(label.Text(), "<b>bold</b>");
}

namespace {
// Two kinds that differ in nothing but their type, which is what Instance tells them apart by.
class PopoverA : public platform::Popover {};
class PopoverB : public platform::Popover {};
}  // namespace

// Instance returns the open popover of a type and creates one when there is none. Close runs the
// Closing handler before it returns and ends the popover's time as the open instance, so the next
// call yields a different object.
TEST(Popover, OneOpenInstancePerKindAndANewOneAfterClosing) {
    auto* a = platform::Popover::Instance<PopoverA>();
    EXPECT_EQ(platform::Popover::Instance<PopoverA>(), a);
    auto* b = platform::Popover::Instance<PopoverB>();
    EXPECT_NE(static_cast<QWidget*>(b), static_cast<QWidget*>(a));
    int closings = 0;
    a->Closing.Set([&] { ++closings; });
    a->Close();
    EXPECT_EQ(closings, 1);
    EXPECT_EQ(platform::Popover::OpenInstance<PopoverA>(), nullptr);
    auto* again = platform::Popover::Instance<PopoverA>();
    EXPECT_NE(static_cast<QWidget*>(again), static_cast<QWidget*>(a));
    // Whatever is still open here would be handed to a later test that asks for the same kind.
    again->Close();
    b->Close();
}

TEST(Popover, SitsBelowItsAnchorAndClosesOnDeactivationUnlessToldNot) {
    QWidget window;
    window.setGeometry(100, 100, 300, 200);
    QWidget anchor(&window);
    anchor.setGeometry(20, 20, 100, 20);
    window.show();
    auto* popover = platform::Popover::Instance<PopoverA>();
    popover->resize(80, 40);
    popover->ShowAnchored(&anchor);
    QPoint anchorBottom = anchor.mapToGlobal(QPoint(0, anchor.height()));
    // In whole pixels this means at or below the anchor's lower edge; touching it is allowed.
    EXPECT_GT(popover->y(), anchorBottom.y() - 1);
    EXPECT_EQ(popover->x() + popover->width() / 2, anchor.mapToGlobal(QPoint(50, 0)).x());

    popover->SetClosesOnDeactivation(false);
    // Sending the event directly keeps the test independent of how the window system moves
    // activation. sendEvent delivers it before returning, so the state can be read on the next
    // line.
    QEvent deactivate(QEvent::WindowDeactivate);
    QApplication::sendEvent(popover, &deactivate);
    EXPECT_FALSE(popover->IsClosed());
    popover->SetClosesOnDeactivation(true);
    QApplication::sendEvent(popover, &deactivate);
    EXPECT_TRUE(popover->IsClosed());
}
