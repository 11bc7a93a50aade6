/*
 * Drives pop-up menus through their callback: PopUpMenu returns at once, and the callback later
 * receives the chosen item, or null when nothing was chosen. Two tests open real menus, operate
 * them with simulated input and wait for the answer. The last one puts a fake in place of the
 * popup and follows a right click on a canvas through building the menu to reporting the choice.
 * The fake stays in force until it is reset, so a test that sets it has to remove it before real
 * popups are wanted again.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QContextMenuEvent>
#include <QMenu>
#include <QMessageBox>
#include <QPointer>
#include <QTest>
#include <optional>

#include "platform/Canvas.h"
#include "platform/Dialogs.h"
#include "platform/Menu.h"
#include "platform/PopUpMenu.h"
#include "tests/common/TestSupport.h"
#include "tests/common/UserInput.h"

using platform::MenuItem;
using testsupport::WaitFor;

namespace {

// Enables the item explicitly, so that choosing it does not depend on the state in which a new
// MenuItem starts.
std::shared_ptr<MenuItem> Item(const std::string& text) {
    auto item = std::make_shared<MenuItem>(text);
    item->SetEnabled(true);
    return item;
}

}  // namespace

TEST(PopUpMenu, AnswersWithTheChosenItemOrNothingLater) {
    auto menu = std::make_shared<MenuItem>();
    auto first = Item("First");
    menu->AddMenu(first);
    // The text "-" makes a separator, which still takes up a place: it is action 1 of the 3
    // checked below.
    menu->AddMenu(Item("-"));
    menu->AddMenu(Item("Camera &Disabled"));

    // The optional tells "not answered yet" from "answered with null", which is what a dismissed
    // menu gives.
    std::optional<std::shared_ptr<MenuItem>> answer;
    platform::PopUpMenu(menu, QPoint(10, 10),
                        [&](std::shared_ptr<MenuItem> chosen) { answer = chosen; });
    EXPECT_FALSE(answer);  // no nested loop: the call returns before any choice
    QMenu* popup = userinput::OpenPopup();
    ASSERT_NE(popup, nullptr);
    ASSERT_EQ(popup->actions().size(), 3);
    EXPECT_TRUE(popup->actions()[1]->isSeparator());
    // The ampersand goes to the action as it is, so Qt reads it as a mnemonic mark and does not
    // show it literally.
    EXPECT_EQ(popup->actions()[2]->text(), "Camera &Disabled");
    ASSERT_TRUE(userinput::ChooseFromPopup("First"));
    ASSERT_TRUE(WaitFor([&] { return answer.has_value(); }));
    EXPECT_EQ(*answer, first);

    answer.reset();
    platform::PopUpMenu(menu, QPoint(10, 10),
                        [&](std::shared_ptr<MenuItem> chosen) { answer = chosen; });
    popup = userinput::OpenPopup();
    ASSERT_NE(popup, nullptr);
    userinput::Key(popup, Qt::Key_Escape);
    ASSERT_TRUE(WaitFor([&] { return answer.has_value(); }));
    EXPECT_EQ(*answer, nullptr);

    answer.reset();
    // A menu without items is answered too, with null, so a caller waiting for the callback is not
    // left hanging.
    platform::PopUpMenu(std::make_shared<MenuItem>(), QPoint(10, 10),
                        [&](std::shared_ptr<MenuItem> chosen) { answer = chosen; });
    ASSERT_TRUE(WaitFor([&] { return answer.has_value(); }));
    EXPECT_EQ(*answer, nullptr);
}

// A choice may open a modal, which runs its own loop: the menu must be gone by then, and the
// item clicked must be the answer although the menu hid before the item fired.
TEST(PopUpMenu, AClickedItemIsAnsweredOnceAfterTheMenuIsGone) {
    auto menu = std::make_shared<MenuItem>();
    auto first = Item("First");
    auto second = Item("Second");
    menu->AddMenu(first);
    menu->AddMenu(second);
    const struct {
        const char* name;
        std::shared_ptr<MenuItem> expected;  // nullptr: dismissed by Escape
    } kCases[] = {
        {"the first item", first},
        {"the second item", second},
        {"Escape", nullptr},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        // A QPointer becomes null when its object is deleted, so the callback can tell a menu that
        // is gone from one that is merely hidden.
        QPointer<QMenu> shown;
        // A list and not a single slot, so that a second answer for the same menu shows up in the
        // count.
        std::vector<std::shared_ptr<MenuItem>> answers;
        bool menuGone = false;
        QString boxText;
        platform::PopUpMenu(menu, QPoint(10, 10), [&](std::shared_ptr<MenuItem> chosen) {
            answers.push_back(chosen);
            menuGone = shown.isNull();
            // This has to be set up before the message box opens, because MessageBox does not
            // return until the box is closed. The hook runs inside the box's loop, reads its text
            // and clicks OK.
            userinput::WhenModalShows([&](QWidget* modal) {
                if (auto* box = qobject_cast<QMessageBox*>(modal)) boxText = box->text();
                userinput::ClickButton(modal, "OK");
            });
            platform::Dialogs::MessageBox(chosen ? chosen->Text() : "nothing");
        });
        shown = userinput::OpenPopup();
        ASSERT_NE(shown, nullptr);
        if (c.expected)
            ASSERT_TRUE(userinput::ChooseFromPopup(QString::fromStdString(c.expected->Text())));
        else
            userinput::Key(shown, Qt::Key_Escape);
        // The answer is stored before the box opens, so waiting for it alone could end while the
        // box is still up.
        ASSERT_TRUE(
            WaitFor([&] { return !answers.empty() && !QApplication::activeModalWidget(); }));
        // Lets work that is still queued run, so that a late second answer would be counted.
        ASSERT_TRUE(testsupport::RunQueuedWork());
        ASSERT_EQ(answers.size(), 1u);
        EXPECT_EQ(answers[0], c.expected);
        EXPECT_TRUE(menuGone);
        EXPECT_EQ(boxText, c.expected ? QString::fromStdString(c.expected->Text()) : "nothing");
    }
}

TEST(CanvasContextMenu, ShowsWhatTheHandlerAddsAndReportsTheChoice) {
    QWidget window;
    window.resize(100, 100);
    auto* canvas = new platform::Canvas(&window);
    canvas->setGeometry(0, 0, 50, 50);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));

    std::shared_ptr<MenuItem> offered, shownMenu, chosen;
    int constructed = 0, presses = 0;
    canvas->MouseDown.Set([&](int, int) {
        ++presses;
        return false;
    });
    // The handler adds to the menu it is given. Returning true lets that menu be shown; false, as
    // at the end of the test, drops it.
    canvas->ConstructContextualMenu.Set([&](std::shared_ptr<MenuItem> base, int, int) {
        ++constructed;
        offered = Item("Camera");
        base->AddMenu(offered);
        return true;
    });
    canvas->ContextualMenuItemSelected.Set([&](std::shared_ptr<MenuItem> item) {
        chosen = item;
        return true;
    });
    // The fake answers with the first item before it returns, so the whole path up to
    // ContextualMenuItemSelected is finished when RightClick comes back and no waiting is needed.
    platform::SetPopUpMenuFake(
        [&](std::shared_ptr<MenuItem> menu, QPoint, platform::PopUpDone done) {
            shownMenu = menu;
            done(menu->MenuAt(0));
        });
    // The click goes to the window; its point (10, 10) lies on the canvas, which starts at the
    // window's origin.
    userinput::RightClick(&window, QPoint(10, 10));
    EXPECT_EQ(constructed, 1);
    // The right button builds the menu without also reaching MouseDown.
    EXPECT_EQ(presses, 0);
    ASSERT_NE(shownMenu, nullptr);
    EXPECT_EQ(chosen, offered);

    // A Ctrl-click is a press, not a contextual click.
    userinput::Click(canvas, QPoint(10, 10), Qt::LeftButton, Qt::ControlModifier);
    EXPECT_EQ(presses, 1);
    EXPECT_EQ(constructed, 1);

    // A handler that declines shows nothing.
    shownMenu.reset();
    canvas->ConstructContextualMenu.Set([](std::shared_ptr<MenuItem>, int, int) { return false; });
    userinput::RightClick(&window, QPoint(10, 10));
    EXPECT_EQ(shownMenu, nullptr);
    platform::SetPopUpMenuFake({});
}
