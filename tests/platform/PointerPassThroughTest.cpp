// Frames and labels are decorations: a press passes through them to what lies beneath, but never
// past the controls they hold. Clicks go through the window, hit-tested as a real pointer's.
#include <gtest/gtest.h>

#include <QMouseEvent>
#include <QPushButton>
#include <QTest>
#include <functional>
#include <memory>

#include "platform/Label.h"
#include "platform/Rectangle.h"
#include "tests/common/UserInput.h"

namespace {

// Counts the presses that reach a widget.
class PressCounter : public QObject {
public:
    explicit PressCounter(QWidget* widget) { widget->installEventFilter(this); }
    int presses = 0;

protected:
    bool eventFilter(QObject*, QEvent* event) override {
        presses += event->type() == QEvent::MouseButtonPress;
        return false;
    }
};

struct Decoration {
    const char* name;
    std::function<QWidget*(QWidget* parent)> make;
};

const Decoration kDecorations[] = {
    {"rectangle", [](QWidget* parent) { return new platform::Rectangle(parent); }},
    {"label", [](QWidget* parent) { return new platform::Label(parent); }},
};

}  // namespace

TEST(PointerPassThrough, ControlsInsideOrUnderADecorationTakeTheirPresses) {
    for (const auto& d : kDecorations) {
        SCOPED_TRACE(d.name);
        QWidget window;
        window.resize(300, 200);
        auto* beneath = new QPushButton(QStringLiteral("Beneath"), &window);
        beneath->setGeometry(10, 10, 80, 30);
        QWidget* decoration = d.make(&window);
        decoration->setGeometry(0, 0, 300, 200);
        auto* inside = new QPushButton(QStringLiteral("Inside"), decoration);
        inside->setGeometry(150, 100, 80, 30);
        window.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));

        PressCounter onInside(inside), onBeneath(beneath), onWindow(&window);
        EXPECT_EQ(window.childAt(inside->geometry().center() + decoration->pos()), inside);
        userinput::Click(&window, decoration->mapTo(&window, inside->geometry().center()));
        EXPECT_EQ(onInside.presses, 1);
        // The decoration's own empty area goes on to the window.
        userinput::Click(&window, QPoint(280, 20));
        EXPECT_EQ(onWindow.presses, 1);

        // Without controls of its own, it lets the press through to the button beneath.
        delete inside;
        EXPECT_EQ(window.childAt(beneath->geometry().center()), beneath);
        userinput::Click(&window, beneath->geometry().center());
        EXPECT_EQ(onBeneath.presses, 1);
    }
}
