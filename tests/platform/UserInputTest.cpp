// The shared user steps reach what a person's would: the widget on top under the pointer, the
// focused widget for keys, and leave and wheel events through the window.
#include <gtest/gtest.h>

#include <QLineEdit>
#include <QMenu>
#include <QMouseEvent>
#include <QTest>
#include <QWheelEvent>
#include <QWidget>

#include "tests/common/TestSupport.h"
#include "tests/common/UserInput.h"

namespace {

// Counts what arrives at it.
class Target : public QWidget {
public:
    using QWidget::QWidget;
    int presses = 0, releases = 0, doubleClicks = 0, enters = 0, leaves = 0, wheelY = 0, moves = 0;
    Qt::MouseButton lastButton = Qt::NoButton;

protected:
    void mousePressEvent(QMouseEvent* e) override {
        ++presses;
        lastButton = e->button();
    }
    void mouseReleaseEvent(QMouseEvent*) override { ++releases; }
    void mouseDoubleClickEvent(QMouseEvent*) override { ++doubleClicks; }
    void mouseMoveEvent(QMouseEvent*) override { ++moves; }
    void enterEvent(QEnterEvent*) override { ++enters; }
    void leaveEvent(QEvent*) override { ++leaves; }
    void wheelEvent(QWheelEvent* e) override { wheelY += e->angleDelta().y(); }
};

struct Window {
    QWidget top;
    Target* below = new Target(&top);
    Target* cover = new Target(&top);
    Window() {
        top.resize(200, 100);
        below->setGeometry(10, 10, 100, 50);
        cover->setGeometry(60, 10, 50, 50);  // over the right half of `below`
        top.show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&top));
    }
};

}  // namespace

TEST(UserInput, PointerStepsReachTheWidgetOnTop) {
    Window w;
    userinput::Click(w.below, QPoint(20, 20));
    EXPECT_EQ(w.below->presses, 1);
    EXPECT_EQ(w.below->releases, 1);
    // The right half of `below` is covered: the cover takes the click, as it would a person's.
    userinput::Click(w.below, QPoint(80, 20), Qt::RightButton);
    EXPECT_EQ(w.below->presses, 1);
    EXPECT_EQ(w.cover->presses, 1);
    EXPECT_EQ(w.cover->lastButton, Qt::RightButton);
    EXPECT_EQ(userinput::UnderPointer(w.below, QPoint(80, 20)), w.cover);

    userinput::DoubleClick(w.below, QPoint(20, 20));
    EXPECT_EQ(w.below->doubleClicks, 1);

    userinput::Drag(w.below, QPoint(5, 5), QPoint(40, 30));
    EXPECT_GE(w.below->moves, 1);

    userinput::Wheel(w.below, 120, QPoint(20, 20));
    EXPECT_EQ(w.below->wheelY, 120);
    userinput::Wheel(w.below, -240, QPoint(80, 20));
    EXPECT_EQ(w.cover->wheelY, -240);

    // A child that does not take the wheel passes it to its parent, as for a person's wheel.
    auto* label = new QWidget(w.below);
    label->setGeometry(0, 0, 30, 30);
    label->show();
    userinput::Wheel(w.below, 360, QPoint(10, 10));
    EXPECT_EQ(w.below->wheelY, 120 + 360);
}

TEST(UserInput, HoverEntersAndLeaves) {
    Window w;
    userinput::MoveTo(w.below, QPoint(20, 20));
    EXPECT_EQ(w.below->enters, 1);
    userinput::MoveOff(w.below);
    EXPECT_EQ(w.below->leaves, 1);

    // A widget that fills its window hears the pointer leave the window.
    Target alone;
    alone.resize(50, 50);
    alone.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&alone));
    userinput::MoveTo(&alone);
    EXPECT_EQ(alone.enters, 1);
    userinput::MoveOff(&alone);
    EXPECT_EQ(alone.leaves, 1);
}

TEST(UserInput, KeysAndTypingGoToTheFocusedField) {
    QWidget top;
    auto* first = new QLineEdit(&top);
    auto* second = new QLineEdit(&top);
    first->setGeometry(0, 0, 100, 20);
    second->setGeometry(0, 30, 100, 20);
    top.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&top));
    ASSERT_TRUE(userinput::TypeInto(second, "old"));
    ASSERT_TRUE(userinput::TypeInto(second, "Cue 5 ü"));
    EXPECT_EQ(second->text(), "Cue 5 ü");
    EXPECT_TRUE(first->text().isEmpty());
    userinput::Key(first, Qt::Key_Backspace);  // any widget of the window: the focus takes it
    EXPECT_EQ(second->text(), "Cue 5 ");
}

TEST(UserInput, PopupItemsAreChosenByTheirPosition) {
    QWidget top;
    top.resize(100, 100);
    top.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&top));
    QMenu menu;
    QString chosen;
    for (const char* text : {"&First", "Second"})
        QObject::connect(menu.addAction(text), &QAction::triggered,
                         [&chosen, text] { chosen = text; });
    menu.popup(top.mapToGlobal(QPoint(10, 10)));
    ASSERT_TRUE(userinput::ChooseFromPopup("Second"));
    EXPECT_EQ(chosen, "Second");
    menu.popup(top.mapToGlobal(QPoint(10, 10)));
    ASSERT_TRUE(userinput::ChooseFromPopup("First"));
    EXPECT_EQ(chosen, "&First");
    EXPECT_FALSE(userinput::ChooseFromPopup("First", 200));  // nothing open
}
