/*
 * Shows popovers centred on a window or anchored to a control, and checks their position, their
 * closing, their keys and their background. Popovers come from Popover::Instance, which returns
 * the one already open for a type, so a test must close its popover or a later one would receive
 * it with its old state. Closed popovers are deleted through Qt's deferred deletion, which the
 * tests run by hand since no event loop is spinning.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QGuiApplication>
#include <QPushButton>
#include <QScreen>
#include <QTest>
#include <stdexcept>

#include "platform/Popover.h"
#include "tests/common/UserInput.h"

namespace {

// Notes how often the opening hook ran and whether the popover was already visible at that moment.
// The constructor fixes the size, so positions do not depend on a layout.
class Plain : public platform::Popover {
public:
    Plain() { resize(120, 80); }
    int openings = 0;
    bool visibleWhileOpening = false;

protected:
    void Event_Opening() override {
        ++openings;
        visibleWhileOpening = isVisible();
    }
};

// An exception from the opening hook, used to see what ShowCentred does with it.
class FailingOpening : public platform::Popover {
protected:
    void Event_Opening() override { throw std::runtime_error("no preferences"); }
};

// The buttons are created by their member initialisers, which run before the constructor body, so
// they exist when it places and registers them. The popover is their parent and deletes them. The
// counters hang on clicked, so a key counts when it really presses a button.
class WithButtons : public platform::Popover {
public:
    WithButtons() {
        ok->move(0, 0);
        cancel->move(0, 30);
        SetDefaultButton(ok);
        SetCancelButton(cancel);
        QObject::connect(ok, &QPushButton::clicked, [this] { ++oks; });
        QObject::connect(cancel, &QPushButton::clicked, [this] { ++cancels; });
    }
    QPushButton* ok = new QPushButton(QStringLiteral("OK"), this);
    QPushButton* cancel = new QPushButton(QStringLiteral("Cancel"), this);
    int oks = 0, cancels = 0;
};

// Closes the popover and deletes it at once by sending the pending deferred deletes, here for all
// objects because the receiver is null. The caller's pointer dangles afterwards.
void Forget(platform::Popover* popover) {
    popover->Close();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

TEST(PopoverShow, CentredOnAWindowFramedOrNotAndOnlyRaisedWhenShownAgain) {
    QWidget main;
    main.setGeometry(100, 200, 600, 400);
    main.show();
    for (bool framed : {true, false}) {
        SCOPED_TRACE(framed);
        auto* popover = platform::Popover::Instance<Plain>();
        popover->ShowCentred(&main, framed);
        EXPECT_TRUE(popover->isVisible());
        EXPECT_EQ(popover->Anchor(), nullptr);
        // Within a pixel: the halves of even sizes round.
        const QPoint offset = popover->frameGeometry().center() - main.frameGeometry().center();
        // One pixel on each axis adds up to a Manhattan length of 2.
        EXPECT_LE(offset.manhattanLength(), 2);
        EXPECT_EQ(popover->windowType(), framed ? Qt::Window : Qt::Tool);
        EXPECT_EQ(popover->windowFlags().testFlag(Qt::FramelessWindowHint), !framed);

        // Showing the open one again takes it as it is: no second opening, not moved back.
        popover->move(10, 10);
        auto* same = platform::Popover::Instance<Plain>();
        same->ShowCentred(&main, framed);
        EXPECT_EQ(same, popover);
        EXPECT_EQ(popover->pos(), QPoint(10, 10));
        EXPECT_EQ(popover->openings, 1);
        // The hook runs before the popover appears, so an opening can prepare its content unseen.
        EXPECT_FALSE(popover->visibleWhileOpening);
        Forget(popover);
    }
}

// Anchored on a control, a popover stands on the preferred edge where it fits in the control's
// window, else on the other edge, else where it fits on the screen; sideways it is centred on
// the control and moved into the window when it is not wider, and always into the screen.
TEST(PopoverShow, AnchoredWithinTheWindowWhereItFitsAndAlwaysWithinTheScreen) {
    // The expected positions are absolute. The two rows that end at x = 600 come from a screen 800
    // wide: 800 - 200 = 600.
    const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
    ASSERT_TRUE(screen.contains(QRect(0, 0, 800, 600))) << "the offscreen screen is smaller";
    // Vertically, 4 pixels separate control and popover. A control at window y 370 is at 470 on
    // the screen, so above means 470 - 4 - 100 = 366. With y 10 there is no room above, and below
    // means 110 + 20 + 4 = 134. In the last row neither 246 nor 374 keeps the popover within the
    // window's 300 to 420, so the preferred edge wins, as it fits on the screen.
    struct Case {
        const char* name;
        QRect window;
        QPoint anchor;  // in the window; the anchor is 60 x 20
        platform::Popover::Edge edge;
        QPoint expected;  // the 200 x 100 popover's top left on the screen
    };
    using Edge = platform::Popover::Edge;
    // Sideways, the first row's control spans 370 to 430, so its centre is 400 and the popover
    // starts at 400 - 100 = 300. In the second row centring gives 550, which would end at 750,
    // past the window's right edge at 700, so it moves to 500. In the fifth the window rule gives
    // 900 and the screen then pulls it back to 600.
    const Case kCases[] = {
        {"centred above", {100, 100, 600, 400}, {270, 370}, Edge::Above, {300, 366}},
        {"in from the right", {100, 100, 600, 400}, {520, 370}, Edge::Above, {500, 366}},
        {"in from the left", {100, 100, 600, 400}, {0, 370}, Edge::Above, {100, 366}},
        {"wider than the window", {650, 100, 150, 400}, {40, 370}, Edge::Above, {600, 366}},
        {"window off the screen", {500, 100, 600, 400}, {500, 370}, Edge::Above, {600, 366}},
        {"no room above", {100, 100, 600, 400}, {270, 10}, Edge::Above, {300, 134}},
        {"no room below", {100, 100, 600, 400}, {270, 370}, Edge::Below, {300, 366}},
        {"no room either way", {100, 300, 600, 120}, {270, 50}, Edge::Above, {300, 246}},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        QWidget window;
        window.setGeometry(c.window);
        auto* anchor = new QWidget(&window);
        anchor->setGeometry(QRect(c.anchor, QSize(60, 20)));
        window.show();
        auto* popover = platform::Popover::Instance<Plain>();
        popover->resize(200, 100);
        popover->ShowAnchored(anchor, c.edge);
        EXPECT_EQ(popover->pos(), c.expected);
        EXPECT_EQ(popover->Anchor(), anchor);
        // Done while the window still exists, so the popover is gone before its anchor is
        // destroyed.
        Forget(popover);
    }
}

TEST(PopoverShow, ClosesOnDeactivationWhenUnanchored) {
    auto* popover = platform::Popover::Instance<Plain>();
    // Null is accepted as the window to centre on.
    popover->ShowCentred(nullptr, true);
    QEvent deactivate(QEvent::WindowDeactivate);
    QApplication::sendEvent(popover, &deactivate);
    // The closed popover can still be asked, because it is not deleted until the deferred deletes
    // are sent at the end.
    EXPECT_TRUE(popover->IsClosed());
    EXPECT_EQ(platform::Popover::OpenInstance<Plain>(), nullptr);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

TEST(PopoverShow, AFailedOpeningClosesThePopoverAndReachesTheCaller) {
    auto* popover = platform::Popover::Instance<FailingOpening>();
    // The exception has to reach the caller, yet the popover must not remain the open instance, or
    // the next Instance call would return one whose opening failed.
    EXPECT_THROW(popover->ShowCentred(nullptr, false), std::runtime_error);
    EXPECT_TRUE(popover->IsClosed());
    EXPECT_FALSE(popover->isVisible());
    EXPECT_EQ(platform::Popover::OpenInstance<FailingOpening>(), nullptr);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

TEST(PopoverShow, ReturnPressesTheDefaultButtonAndEscapeTheCancelButton) {
    auto* popover = platform::Popover::Instance<WithButtons>();
    popover->ShowCentred(nullptr, false);
    // From the cancel button too: Return is the default button's wherever the focus is.
    popover->cancel->setFocus();
    userinput::Key(popover->cancel, Qt::Key_Return);
    // Key_Enter is the keypad's key, which Qt keeps apart from Key_Return. Both press the default
    // button, hence the two counted below.
    userinput::Key(popover, Qt::Key_Enter);
    userinput::Key(popover->ok, Qt::Key_Escape);
    EXPECT_EQ(popover->oks, 2);
    EXPECT_EQ(popover->cancels, 1);
    // With its default button disabled, Return does nothing and the count stays at 2.
    popover->ok->setEnabled(false);
    userinput::Key(popover, Qt::Key_Return);
    EXPECT_EQ(popover->oks, 2);
    Forget(popover);
}

TEST(PopoverShow, AFixedBackgroundOutlastsAPaletteChange) {
    auto* popover = platform::Popover::Instance<Plain>();
    popover->SetBackgroundColour(platform::Colour(0x131313));
    QPalette palette;
    palette.setColor(QPalette::Window, Qt::red);
    // A new palette would normally recolour the window; the colour given to SetBackgroundColour
    // has to win over it.
    popover->setPalette(palette);
    QImage image(popover->size(), QImage::Format_ARGB32);
    // render paints a widget that was never shown. The mask below drops the alpha byte, leaving
    // the colour alone to be compared.
    popover->render(&image);
    EXPECT_EQ(image.pixel(5, 5) & 0xFFFFFF, 0x131313u);
    Forget(popover);
}

}  // namespace
