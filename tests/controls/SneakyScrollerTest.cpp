/*
 * Checks a scroll bar that waits just outside the right edge of its container, slides in when
 * shown and slides out again after a time-out. The tests run the animator and the time-out timer
 * by hand, so positions and tick counts are exact and do not depend on the clock. The fixture
 * hands the bar its container through the Opening callback, which must be set before Open, and
 * counts the position and value callbacks. The last test is different: it waits for real paint
 * events to prove when the bar is drawn again and when it is not.
 */
#include <gtest/gtest.h>

#include <QEvent>

#include "controls/UISneakyScroller.h"
#include "platform/Anchors.h"
#include "tests/common/TestSupport.h"

using platform::Anchors;

namespace {

struct Scroller : ::testing::Test {
    QWidget container;
    UISneakyScroller* bar = new UISneakyScroller(&container);
    int positionChanges = 0;
    int valueChanges = 0;

    void SetUp() override {
        container.resize(300, 200);
        // The bar starts at x 300, the container's full width, so it is out of sight. Fully shown
        // it stands at 300 - 16 = 284, and the right lock keeps its distance to that edge when the
        // container is resized.
        Anchors::Place(bar, 300, 0, 16, 200,
                       Anchors::LockTop | Anchors::LockRight | Anchors::LockBottom);
        bar->Opening.Set([this] { return &container; });
        bar->PositionChanged.Set([this] { ++positionChanges; });
        bar->ValueChanged.Set([this] { ++valueChanges; });
        bar->Open();
    }

    // Runs the animator until it stops; the number of ticks.
    int Settle() {
        int ticks = 0;
        // The limit keeps an animator that never stops from hanging the run; the tick counts
        // compared by the callers then fail instead.
        while (bar->Animator().IsRunning() && ticks < 1000) {
            bar->Animator().RunAction();
            ++ticks;
        }
        return ticks;
    }
};

}  // namespace

TEST_F(Scroller, SlidesInOnePixelPerStepAndStopsFlushWithTheEdge) {
    bar->SetShow(true);
    EXPECT_TRUE(bar->Show());
    bar->SetShow(true);  // no restart
    // Sixteen ticks move the bar one pixel each, and the seventeenth finds it in place and stops
    // the animator.
    EXPECT_EQ(Settle(), 17);
    EXPECT_EQ(positionChanges, 16);  // not for the final, exact step
    EXPECT_EQ(bar->Left(), 284);
    // Stays flush when the container grows.
    Anchors::SetSize(&container, 400, 200);
    EXPECT_EQ(bar->Left(), 384);
}

TEST_F(Scroller, HidingMidSlideReversesFromWhereTheBarIs) {
    bar->SetShow(true);
    // Five steps in, the way back is five pixels plus the stopping tick, so hiding takes 6 ticks
    // and not 17.
    for (int i = 0; i < 5; ++i) bar->Animator().RunAction();
    EXPECT_EQ(bar->Left(), 295);
    bar->SetShow(false);
    positionChanges = 0;
    EXPECT_EQ(Settle(), 6);
    EXPECT_EQ(positionChanges, 5);
    EXPECT_EQ(bar->Left(), 300);
}

TEST_F(Scroller, NothingToScrollRefusesToShow) {
    bar->SetMaximumValue(0);
    bar->SetShow(true);
    EXPECT_FALSE(bar->Show());
    // Runs toward the hidden position it already has, and stops at the first tick.
    EXPECT_EQ(Settle(), 1);
    EXPECT_EQ(positionChanges, 0);
    EXPECT_EQ(bar->Left(), 300);
    // The lower bound must stay 0 both while the maximum is below it and after a usable maximum
    // returns, so it is read through both accessors.
    bar->SetMaximumValue(-100);
    EXPECT_EQ(bar->MinimumValue(), 0);
    bar->SetMaximumValue(50);
    EXPECT_EQ(bar->minimum(), 0);  // the minimum comes back
}

TEST_F(Scroller, ValueChangesWhileShownRestartTheTimeOut) {
    bar->SetValue(10);  // hidden: no time-out
    EXPECT_EQ(valueChanges, 1);
    EXPECT_FALSE(bar->TimeoutTimer().IsRunning());

    bar->SetShow(true);
    Settle();
    EXPECT_FALSE(bar->TimeoutTimer().IsRunning());  // showing starts none
    bar->SetValue(20);
    EXPECT_TRUE(bar->TimeoutTimer().IsRunning());
    EXPECT_EQ(bar->TimeoutTimer().RunMode(), platform::Timer::Mode::Single);
    EXPECT_EQ(bar->TimeoutTimer().Period(), 2000);
    bar->TimeOut = 500;  // applies from the next change only
    EXPECT_EQ(bar->TimeoutTimer().Period(), 2000);
    bar->SetValue(30);
    EXPECT_EQ(bar->TimeoutTimer().Period(), 500);

    // Stands in for the two seconds passing: the expired timer hides the bar, and the animator
    // then carries it back to 300.
    bar->TimeoutTimer().RunAction();
    EXPECT_FALSE(bar->Show());
    Settle();
    EXPECT_EQ(bar->Left(), 300);
}

TEST_F(Scroller, NoTimeOutKeepsTheBarShown) {
    for (int timeOut : {0, -5}) {
        bar->TimeOut = timeOut;
        bar->SetShow(true);
        Settle();
        // Adding one makes this a real change in both rounds. Setting an equal value might start
        // no timer for another reason and prove nothing.
        bar->SetValue(bar->Value() + 1);
        EXPECT_FALSE(bar->TimeoutTimer().IsRunning());
        EXPECT_TRUE(bar->Show());
    }
}

TEST(SneakyScrollerWithoutContainer, ShowTogglesTheStateButTheBarNeverMoves) {
    QWidget container;
    container.resize(300, 200);
    auto* bar = new UISneakyScroller(&container);
    bar->setGeometry(300, 0, 16, 200);
    // Opening was left unset, so the bar has no container to measure against. The first tick must
    // end the animation, or it would run on without ever arriving.
    bar->Open();
    bar->SetShow(true);
    EXPECT_TRUE(bar->Show());
    bar->Animator().RunAction();
    EXPECT_FALSE(bar->Animator().IsRunning());
    EXPECT_EQ(bar->Left(), 300);
}

namespace {

// Counts the paints of the widgets it watches.
class PaintCounter : public QObject {
public:
    int bar = 0, sentinel = 0;
    QObject* barWidget = nullptr;
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Paint) ++(watched == barWidget ? bar : sentinel);
        // Returning false passes the event on, so the watched widgets still paint themselves.
        return false;
    }
};

}  // namespace

TEST_F(Scroller, DrawsAgainOnlyWhenTheThumbOrItsEndChanges) {
    auto* sentinel = new QWidget(&container);
    sentinel->setGeometry(0, 0, 20, 20);
    PaintCounter counter;
    counter.barWidget = bar;
    bar->installEventFilter(&counter);
    sentinel->installEventFilter(&counter);
    bar->SetMaximumValue(100000);
    bar->SetValue(100000);
    bar->SetShow(true);
    Settle();
    container.show();
    ASSERT_TRUE(testsupport::WaitFor([&] { return counter.bar > 0 && counter.sentinel > 0; }));

    // A log following its end: the range grows, the value follows, the thumb at its least length
    // stays at the bottom.
    const int barPaints = counter.bar;
    for (int line = 1; line <= 5; ++line) {
        // Raising the maximum by 22 before the value follows shifts the thumb by less than a
        // twentieth of a pixel on a 200 pixel bar, so even the moment between the two calls must
        // not cause a repaint.
        bar->SetMaximumValue(100000 + 22 * line);
        bar->SetValue(100000 + 22 * line);
    }
    const int sentinelPaints = counter.sentinel;
    // A missing repaint cannot be waited for. The sentinel is updated after the bar's changes, so
    // once its paint has arrived, a repaint asked for by the bar would have been delivered too.
    sentinel->update();
    ASSERT_TRUE(testsupport::WaitFor([&] { return counter.sentinel > sentinelPaints; }));
    EXPECT_EQ(counter.bar, barPaints);

    // Scrolled back, the thumb moves.
    bar->SetValue(50000);
    EXPECT_TRUE(testsupport::WaitFor([&] { return counter.bar > barPaints; }));
}
