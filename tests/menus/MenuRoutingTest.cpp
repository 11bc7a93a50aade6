// Choices and shortcuts reach the handler registered under the item's name: the front window's
// first, then the application's; items no handler answers are disabled and do nothing.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QKeyEvent>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QTest>
#include <memory>
#include <string>
#include <vector>

#include "menus/MainMenuBar.h"
#include "platform/Errors.h"
#include "tests/common/Scoped.h"
#include "tests/common/UserInput.h"

namespace {

// The window's focused control: it sees only the keys no shortcut took. The presses of the
// modifier keys themselves are not counted.
class KeySpy : public QWidget {
public:
    // A plain QWidget takes focus neither by Tab nor by click; this policy allows both.
    KeySpy() { setFocusPolicy(Qt::StrongFocus); }
    int presses = 0;

protected:
    // Accepting the event ends its travel here: an ignored key press would go on to the parent
    // widget.
    void keyPressEvent(QKeyEvent* event) override {
        const int key = event->key();
        // Ctrl+N that no item takes counts as 1, whether or not Ctrl also arrives as a press of
        // its own.
        if (key != Qt::Key_Control && key != Qt::Key_Alt && key != Qt::Key_Shift) ++presses;
        event->accept();
    }
};

// One handler call as the tests compare it. The index is the chosen item's own, or -1 for an item
// that has none, such as FileNewWindow.
struct Call {
    std::string who;
    std::string name;
    int index;
    bool operator==(const Call&) const = default;
};

// Lets gtest print a call in failures and in the case trace, for example as window:RecallView(3).
std::ostream& operator<<(std::ostream& out, const Call& call) {
    return out << call.who << ":" << call.name << "(" << call.index << ")";
}

// Gives each test its own bar, one attached window in front with the spy focused in it, and an
// empty call log. Tests that need a second window make it with MakeWindow and bring it forward
// with Activate.
class MenuRouting : public ::testing::Test {
protected:
    // The order matters: MakeWindow attaches to the bar, so the bar comes first, and the window is
    // active before the spy asks for focus, because QApplication::focusWidget() reports a widget
    // only in the active window. The main window owns the spy once it is the central widget, so
    // spy_ is a plain pointer that must not be deleted.
    void SetUp() override {
        bar_ = MainMenuBar::Create();
        window_ = MakeWindow();
        spy_ = new KeySpy;
        window_->setCentralWidget(spy_);
        Activate(window_.get());
        spy_->setFocus();
    }

    // Returns a window that is attached and shown but not waited for: a test that needs it in
    // front must call Activate.
    std::unique_ptr<QMainWindow> MakeWindow() {
        auto window = std::make_unique<QMainWindow>();
        window->resize(400, 300);
        bar_->AttachWindow(window.get());
        window->show();
        return window;
    }

    // A failed ASSERT here returns from this helper only; the test is marked failed but runs on.
    static void Activate(QWidget* window) {
        window->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(window));
    }

    // Records every indexed call of `name` on `handlers` as `who`.
    void Record(platform::MenuHandlers& handlers, const std::string& who, const std::string& name,
                bool handled = true) {
        // The call is logged before the answer is given, so a handler that returns false still
        // shows in calls_ ahead of the one asked after it. The strings are copied into the handler
        // because it outlives this call; calls_ is reached through the fixture.
        handlers.AddIndexed(name, [this, who, name, handled](int index) {
            calls_.push_back({who, name, index});
            return handled;
        });
    }

    void Press(Qt::Key key, Qt::KeyboardModifiers modifiers) {
        // To the window in front; one with no focused widget takes the key itself.
        QWidget* front = QApplication::focusWidget();
        // With neither a focused widget nor an active window the assertion below ends the helper
        // and no key is sent.
        if (!front) front = QApplication::activeWindow();
        ASSERT_NE(front, nullptr);
        userinput::Key(front, key, modifiers);
    }

    // Positions count from 0 in the order of the bar: 0 is File, 2 View, 3 Video, 4 TimeCode and 5
    // Help. A position past the end is a programming error, as QList::at() does not return null
    // for it.
    QMenu* TopMenu(QMainWindow* window, int position) {
        return window->menuBar()->actions().at(position)->menu();
    }

    // Members are destroyed in reverse order, so the window goes before the fixture lets go of the
    // bar.
    std::shared_ptr<MainMenuBar> bar_;
    std::unique_ptr<QMainWindow> window_;
    KeySpy* spy_ = nullptr;
    std::vector<Call> calls_;
};

TEST_F(MenuRouting, DigitShortcutsReachTheIndexedHandlersWithTheItemsIndex) {
    Record(bar_->WindowHandlers(window_.get()), "window", "RecallView");
    Record(bar_->WindowHandlers(window_.get()), "window", "SaveView");
    struct Case {
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
        Call expected;
    };
    // The digit is the index, 0 included, and Alt alone decides between the two names: Ctrl+9
    // recalls view 9, Ctrl+Alt+9 saves it.
    const Case cases[] = {
        {Qt::Key_3, Qt::ControlModifier, {"window", "RecallView", 3}},
        {Qt::Key_0, Qt::ControlModifier, {"window", "RecallView", 0}},
        {Qt::Key_9, Qt::ControlModifier, {"window", "RecallView", 9}},
        {Qt::Key_9, Qt::ControlModifier | Qt::AltModifier, {"window", "SaveView", 9}},
        {Qt::Key_1, Qt::ControlModifier | Qt::AltModifier, {"window", "SaveView", 1}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.expected));
        // Emptied for each case so that the comparison also catches a second, unwanted call.
        calls_.clear();
        Press(c.key, c.modifiers);
        EXPECT_EQ(calls_, std::vector<Call>{c.expected});
    }
    // All five presses were taken as shortcuts, so none reached the focused control.
    EXPECT_EQ(spy_->presses, 0);
}

TEST_F(MenuRouting, FrontWindowsHandlerWinsOverTheApplications) {
    // The application registers first, so the window's handler cannot win merely by having been
    // there earlier.
    Record(bar_->ApplicationHandlers(), "app", "RecallView");
    Record(bar_->WindowHandlers(window_.get()), "window", "RecallView");
    Press(Qt::Key_3, Qt::ControlModifier);
    EXPECT_EQ(calls_, (std::vector<Call>{{"window", "RecallView", 3}}));

    // A window in front that registers nothing, as the full-screen window: the application's.
    calls_.clear();
    // This window has no central widget, so Press may have to fall back from the focused widget to
    // the active window.
    auto other = MakeWindow();
    Activate(other.get());
    Press(Qt::Key_3, Qt::ControlModifier);
    EXPECT_EQ(calls_, (std::vector<Call>{{"app", "RecallView", 3}}));

    // Back in front, a window handler that does not handle the choice passes it on.
    calls_.clear();
    Activate(window_.get());
    // The same name is registered on this window a second time. The log below holds one window
    // call, not two, so the new handler replaced the first one.
    Record(bar_->WindowHandlers(window_.get()), "window", "RecallView", false);
    Press(Qt::Key_4, Qt::ControlModifier);
    // The order of the entries is part of the check: the window is asked first, and the
    // application only after its false.
    EXPECT_EQ(calls_, (std::vector<Call>{{"window", "RecallView", 4}, {"app", "RecallView", 4}}));
}

TEST_F(MenuRouting, ItemWithNoHandlerIsDisabledAndItsShortcutDoesNothing) {
    auto newWindow = bar_->FindItem("FileNewWindow");
    Press(Qt::Key_N, Qt::ControlModifier);
    // Read after the press, since the shortcut is what brings the item's state up to date.
    EXPECT_FALSE(newWindow->Enabled());
    EXPECT_EQ(spy_->presses, 1) << "the key went on to the focused control";

    // Registered after the last refresh: the next press finds it.
    Record(bar_->ApplicationHandlers(), "app", "FileNewWindow");
    Press(Qt::Key_N, Qt::ControlModifier);
    EXPECT_TRUE(newWindow->Enabled());
    // The item has no index, so even an indexed handler is called with -1.
    EXPECT_EQ(calls_, (std::vector<Call>{{"app", "FileNewWindow", -1}}));
    // Still 1 from the first press: this time the shortcut took the key.
    EXPECT_EQ(spy_->presses, 1);
}

TEST_F(MenuRouting, HookRunsBeforeEachShortcutAndTheStateItSetsWins) {
    Record(bar_->WindowHandlers(window_.get()), "window", "RecallView");
    int hookRuns = 0;
    // Declared after hookRuns, which it captures by reference, so that it is destroyed first.
    const testsupport::ScopedHook onMenuBarSelected(bar_->MenuBarSelected, [&] {
        ++hookRuns;
        // The index picks out a single item. Items 3 and 4 share the handler name RecallView, yet
        // only 3 is switched off, and it stays off although a handler would answer for it.
        bar_->FindItem("RecallView", 3)->SetEnabled(false);
    });
    Press(Qt::Key_3, Qt::ControlModifier);
    Press(Qt::Key_4, Qt::ControlModifier);
    // The hook ran for Ctrl+3 as well, the press that then did nothing.
    EXPECT_EQ(hookRuns, 2);
    EXPECT_EQ(calls_, (std::vector<Call>{{"window", "RecallView", 4}}));

    // Keys that are no item's shortcut leave the hook alone.
    Press(Qt::Key_B, Qt::NoModifier);
    EXPECT_EQ(hookRuns, 2);
}

TEST_F(MenuRouting, ShortcutsWorkWithTheBarHidden) {
    Record(bar_->WindowHandlers(window_.get()), "window", "RecallView");
    // Qt does not fire the shortcut of an action whose widgets are all hidden, so the key has to
    // reach the item by another way than the visible bar.
    window_->menuBar()->hide();
    Press(Qt::Key_7, Qt::ControlModifier);
    EXPECT_EQ(calls_, (std::vector<Call>{{"window", "RecallView", 7}}));
}

TEST_F(MenuRouting, WindowShowsTheSixMenusAndOpeningOneRefreshesTheStates) {
    std::vector<std::string> titles;
    for (QAction* action : window_->menuBar()->actions()) {
        titles.push_back(action->text().toStdString());
    }
    // The texts are compared raw, with the ampersand that marks a mnemonic. TopMenu's positions
    // rely on this order.
    EXPECT_EQ(titles,
              (std::vector<std::string>{"&File", "&Edit", "View", "&Video", "TimeCode", "&Help"}));

    int hookRuns = 0;
    const testsupport::ScopedHook onMenuBarSelected(bar_->MenuBarSelected, [&] { ++hookRuns; });
    QMenu* file = TopMenu(window_.get(), 0);
    // Unlike exec(), popup() returns at once, so the menu can be closed on the next line; one
    // opening must run the hook once.
    file->popup(QPoint(10, 10));
    file->close();
    EXPECT_EQ(hookRuns, 1);
    EXPECT_TRUE(bar_->FindItem("FileQuit")->Action()->isEnabled()) << "Quit always answers";
    // These three have no handler in this test, so the refresh on opening leaves them disabled.
    EXPECT_FALSE(bar_->FindItem("FileNewWindow")->Action()->isEnabled());
    EXPECT_FALSE(bar_->FindItem("MenuBuildNumber")->Action()->isEnabled());
    EXPECT_FALSE(bar_->FindItem("MenuCheckForUpdates")->Action()->isEnabled());
    EXPECT_TRUE(TopMenu(window_.get(), 5)->menuAction()->isEnabled()) << "empty Help still opens";

    // The File menu shows the shared actions in order, separators included.
    const QList<QAction*> actions = file->actions();
    ASSERT_EQ(actions.size(), 8);
    EXPECT_EQ(actions[0], bar_->FindItem("FileNewWindow")->Action());
    EXPECT_TRUE(actions[2]->isSeparator());
    EXPECT_EQ(actions[7], bar_->FindItem("FileQuit")->Action());
    EXPECT_EQ(actions[7]->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_Q));
}

TEST_F(MenuRouting, WindowsShareOneActionPerItemAndSeeEveryChange) {
    auto other = MakeWindow();
    QMenu* view = TopMenu(window_.get(), 2);
    QMenu* otherView = TopMenu(other.get(), 2);
    // Each window has menus of its own, but the entries in them are the same QAction objects,
    // which is why one change to an item shows in every window.
    ASSERT_NE(view, otherView);
    EXPECT_EQ(view->actions().at(0), otherView->actions().at(0));

    bar_->FindItem("MenuBuildNumber")->SetText("Build Number 139");
    // The text was set on the item and is read through the second window's menu, at the entry's
    // position counted from 0.
    EXPECT_EQ(TopMenu(other.get(), 0)->actions().at(3)->text(), "Build Number 139");
    bar_->FindItem("VideoStopRecordingOnBack")->SetText("Renamed");
    EXPECT_EQ(TopMenu(other.get(), 3)->actions().at(11)->text(), "Renamed");
}

TEST_F(MenuRouting, CheckMarkChangesOnlyWhenCodeSetsIt) {
    auto scenes = bar_->FindItem("VideoCreateChapterForScenes");
    auto invert = bar_->FindItem("VideoInvertScrollWheel");
    int chosen = 0;
    // Counts the choice and reports it handled in one expression: the incremented value is always
    // above 0 here.
    bar_->ApplicationHandlers().Add("VideoCreateChapterForScenes", [&] { return ++chosen > 0; });
    bar_->ApplicationHandlers().Add("VideoInvertScrollWheel", [&] { return ++chosen > 0; });
    // One item starts marked and the other unmarked, so a change in either direction would show.
    scenes->SetHasCheckMark(true);
    bar_->Refresh();
    ASSERT_TRUE(
        userinput::ChooseFromMenuBar(window_.get(), {"Video", "Create Chapters For Scenes"}));
    ASSERT_TRUE(userinput::ChooseFromMenuBar(window_.get(), {"Video", "Invert Scroll Wheel"}));
    EXPECT_EQ(chosen, 2);
    // Qt toggles a checkable action by itself when it is triggered; the item and its action must
    // both still show the mark that code set.
    EXPECT_TRUE(scenes->HasCheckMark());
    EXPECT_TRUE(scenes->Action()->isChecked());
    EXPECT_FALSE(invert->HasCheckMark());
    EXPECT_FALSE(invert->Action()->isChecked());

    // A handler that flips the mark itself is the only way it changes.
    bar_->ApplicationHandlers().Add("VideoCreateChapterForScenes", [&] {
        // Turns the mark from true to false; the item and the action are then both checked for it.
        scenes->SetHasCheckMark(!scenes->HasCheckMark());
        return true;
    });
    ASSERT_TRUE(
        userinput::ChooseFromMenuBar(window_.get(), {"Video", "Create Chapters For Scenes"}));
    EXPECT_FALSE(scenes->HasCheckMark());
    EXPECT_FALSE(scenes->Action()->isChecked());
}

// Entries that code rebuilds each time the menus open, as the audio inputs under TimeCode.
TEST_F(MenuRouting, EntriesRebuiltByTheHookShowOnceAndAnswerTheirOwnChoice) {
    std::vector<std::string> opened;
    const testsupport::ScopedHook onMenuBarSelected(bar_->MenuBarSelected, [&] {
        // The first two entries are fixed and stay. Removing at 2 shifts the rest down, so the
        // index does not move: with four entries the loop runs twice.
        auto menu = bar_->FindItem("TimeCodeMenu");
        while (menu->Count() > 2) menu->RemoveMenuAt(2);
        // In a Qt menu a single ampersand marks a mnemonic and a tab starts the shortcut column.
        // The caption therefore doubles the ampersand and turns the tab into a space, giving "Mic
        // && Line In", which is displayed as "Mic & Line In".
        auto microphone =
            std::make_shared<platform::MenuItem>(platform::PlainTextCaption("Mic & Line\tIn"));
        microphone->MenuItemSelected.Set([&] {
            opened.push_back("Mic 1");
            return false;
        });
        menu->AddMenu(microphone);
        auto device = std::make_shared<platform::MenuItem>("Interface");
        device->SetHasCheckMark(true);
        for (int channel = 1; channel <= 2; ++channel) {
            auto entry = std::make_shared<platform::MenuItem>("Channel " + std::to_string(channel));
            // The channel is captured by value because the loop variable is gone when the entry is
            // chosen; opened outlives the hook and is captured by reference.
            entry->MenuItemSelected.Set([&opened, channel] {
                opened.push_back("Interface " + std::to_string(channel));
                return false;
            });
            // Only channel 2 is marked, so a mark placed on the wrong entry would be noticed.
            entry->SetHasCheckMark(channel == 2);
            device->AddMenu(entry);
        }
        menu->AddMenu(device);
    });

    QMenu* timeCode = TopMenu(window_.get(), 4);
    for (int opening = 0; opening < 3; ++opening) {
        timeCode->popup(QPoint(10, 10));
        timeCode->close();
    }
    const QList<QAction*> actions = timeCode->actions();
    // Two fixed entries, the microphone and the device. Without the removal, three openings would
    // have left 2 + 3 * 2 = 8.
    ASSERT_EQ(actions.size(), 4);
    EXPECT_EQ(actions[2]->text(), "Mic && Line In");
    EXPECT_TRUE(actions[2]->isEnabled());
    QMenu* channels = actions[3]->menu();
    ASSERT_NE(channels, nullptr);
    EXPECT_EQ(channels->title(), "Interface");
    EXPECT_TRUE(actions[3]->isChecked());
    ASSERT_EQ(channels->actions().size(), 2);
    EXPECT_FALSE(channels->actions()[0]->isChecked());
    EXPECT_TRUE(channels->actions()[1]->isChecked());

    // Choosing opens the menu and so rebuilds its entries: the pointers in actions and channels
    // must not be used from here on.
    ASSERT_TRUE(userinput::ChooseFromMenuBar(window_.get(), {"TimeCode", "Mic & Line In"}));
    ASSERT_TRUE(
        userinput::ChooseFromMenuBar(window_.get(), {"TimeCode", "Interface", "Channel 2"}));
    EXPECT_EQ(opened, (std::vector<std::string>{"Mic 1", "Interface 2"}));
    // Each opening rebuilt the entries: look at the ones there now.
    QMenu* rebuilt = TopMenu(window_.get(), 4)->actions().at(3)->menu();
    ASSERT_NE(rebuilt, nullptr);
    EXPECT_TRUE(rebuilt->actions().at(1)->isChecked());
}

// As a device list rebuilt by the chosen device's own handler.
TEST_F(MenuRouting, ChosenItemMayTakeItselfOutOfItsMenu) {
    auto camera = std::make_shared<platform::MenuItem>("Camera");
    // Watches the item without keeping it alive.
    std::weak_ptr<platform::MenuItem> watch = camera;
    int chosen = 0;
    // A shared_ptr captured here would make the item own itself through its handler, and it would
    // never be released.
    camera->MenuItemSelected.Set([&chosen, raw = camera.get()] {
        ++chosen;
        // Takes the item out of its menu while its own handler is still running.
        raw->Close();
        return true;
    });
    // The move gives up the test's own reference, so nothing in the test keeps the item alive
    // afterwards.
    bar_->FindItem("CameraMenu")->AddMenu(std::move(camera));
    bar_->Refresh();
    QAction* action = watch.lock()->Action();
    ASSERT_TRUE(action->isEnabled());
    ASSERT_TRUE(userinput::ChooseFromMenuBar(window_.get(), {"Video", "Camera"}));
    EXPECT_EQ(chosen, 1);
    EXPECT_EQ(bar_->FindItem("CameraMenu")->Count(), 17);
    // The pointer is only compared, not followed.
    EXPECT_FALSE(TopMenu(window_.get(), 3)->actions().contains(action));
    // Released by a call queued on the event loop.
    QCoreApplication::sendPostedEvents(qApp, QEvent::MetaCall);
    EXPECT_TRUE(watch.expired());
}

TEST_F(MenuRouting, HandlersNeedAnAttachedWindowAndEndWithIt) {
    QWidget stranger;
    EXPECT_THROW(bar_->WindowHandlers(&stranger), platform::NilObjectException);
    auto other = MakeWindow();
    EXPECT_TRUE(bar_->IsAttached(other.get()));
    // Kept as a bare address for the lookup after the window is destroyed; it must not be
    // dereferenced.
    QWidget* gone = other.get();
    other.reset();
    EXPECT_FALSE(bar_->IsAttached(gone));
    // The bar goes first: the window keeps working without its menu bar.
    bar_.reset();
    Press(Qt::Key_3, Qt::ControlModifier);
    // With no bar to take it, Ctrl+3 goes to the spy as an ordinary key.
    EXPECT_EQ(spy_->presses, 1);
}

}  // namespace
