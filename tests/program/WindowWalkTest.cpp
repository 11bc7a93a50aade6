// Every window and popover the program opens, walked control by control: each control a user
// presses or types into must be the widget under the pointer at its centre, and a click sent to
// its window, hit-tested as a real pointer's, must reach it (a text field then has the keyboard
// focus). Controls are found by type, so one added later is walked without editing this test.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QAbstractSlider>
#include <QApplication>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QPointer>
#include <QTest>
#include <QTextEdit>
#include <filesystem>
#include <fstream>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "app/App.h"
#include "controls/RecordingIndicator.h"
#include "controls/UIConnection.h"
#include "controls/UIToolbar.h"
#include "controls/winStopRecordingPopover.h"
#include "mainwindow/winMainWindow.h"
#include "menus/MainMenuBar.h"
#include "moviepane/EventSearchWindow.h"
#include "moviepane/FullScreenWindow.h"
#include "moviepane/UIMoviePlayer.h"
#include "platform/Canvas.h"
#include "platform/ListBox.h"
#include "platform/Paths.h"
#include "platform/Popover.h"
#include "playback/UIMediaPlayerController.h"
#include "popovers/winConsoleConnect.h"
#include "popovers/winMatrixConnect.h"
#include "popovers/winOBSConnect.h"
#include "tests/common/ProgramStart.h"
#include "tests/common/TestSupport.h"
#include "tests/common/UserInput.h"

namespace {

// Controls the walk finds that a user cannot press by design.
template <typename T>
bool Is(const QWidget* w) {
    return dynamic_cast<const T*>(w) != nullptr;
}

struct Exception {
    bool (*matches)(const QWidget*);
    const char* reason;
};
const Exception kExceptions[] = {
    {Is<RecordingIndicator>, "shows whether OBS records; a press on it does nothing"},
    {Is<UIToolbar>, "the strip behind a bar's buttons; a press on its own area does nothing"},
};

const Exception* ExceptionFor(const QWidget* control) {
    for (const auto& e : kExceptions)
        if (e.matches(control)) return &e;
    return nullptr;
}

bool IsTextField(const QWidget* w) {
    return qobject_cast<const QLineEdit*>(w) || qobject_cast<const QTextEdit*>(w) ||
           qobject_cast<const QPlainTextEdit*>(w);
}

bool IsControl(const QWidget* w) {
    return w->focusPolicy() != Qt::NoFocus || qobject_cast<const QAbstractButton*>(w) ||
           qobject_cast<const QAbstractSlider*>(w) || IsTextField(w) || Is<platform::ListBox>(w) ||
           Is<platform::Canvas>(w) || Is<UIConnection>(w);
}

std::string Describe(const QWidget* w) {
    std::string text = w->metaObject()->className();
    if (!w->objectName().isEmpty()) text += " '" + w->objectName().toStdString() + "'";
    if (auto* button = qobject_cast<const QAbstractButton*>(w))
        text += " \"" + button->text().toStdString() + "\"";
    const QRect r(w->mapTo(w->window(), QPoint(0, 0)), w->size());
    text += " at " + std::to_string(r.x()) + "," + std::to_string(r.y()) + " " +
            std::to_string(r.width()) + "x" + std::to_string(r.height());
    return text;
}

// Counts the presses that reach a control or anything inside it. Presses and releases are taken
// away from all but text fields, so a walked button, item or canvas does nothing.
class PressSpy : public QObject {
public:
    PressSpy(QWidget* control, bool passOn) : passOn_(passOn) {
        watched_.push_back(control);
        for (QWidget* child : control->findChildren<QWidget*>()) watched_.push_back(child);
        for (auto& w : watched_) w->installEventFilter(this);
    }
    ~PressSpy() override {
        for (auto& w : watched_)
            if (w) w->removeEventFilter(this);
    }
    int presses = 0;

protected:
    bool eventFilter(QObject*, QEvent* event) override {
        switch (event->type()) {
            case QEvent::MouseButtonPress:
            case QEvent::MouseButtonDblClick:
                ++presses;
                return !passOn_;
            case QEvent::MouseButtonRelease:
                return !passOn_;
            default:
                return false;
        }
    }

private:
    bool passOn_;
    std::vector<QPointer<QWidget>> watched_;
};

// The points a user presses on a control, in its window's coordinates: each visible row of a
// list, the centre of anything else (of its part its parents leave showing).
std::vector<QPoint> PressPoints(QWidget* top, QWidget* control) {
    std::vector<QPoint> points;
    if (auto* list = dynamic_cast<platform::ListBox*>(control)) {
        const QRect shown = list->viewport()->rect();
        for (int row = 0; row < list->count(); ++row) {
            const QRect r = list->visualItemRect(list->item(row)).intersected(shown);
            if (!r.isEmpty()) points.push_back(list->viewport()->mapTo(top, r.center()));
        }
        if (!points.empty()) return points;
    }
    QRect shown = control->visibleRegion().boundingRect();
    // A control drawn over wholly by its own parts (the event log's rows in their area) is
    // pressed through them: the hit test below still wants the control or one of its parts.
    if (shown.isEmpty() && !control->findChildren<QWidget*>().isEmpty()) shown = control->rect();
    if (!shown.isEmpty()) points.push_back(control->mapTo(top, shown.center()));
    return points;
}

// Laid out wholly beyond an edge of the area that holds it (a scroll bar kept off the edge, a
// timeline slid away): out of view, not covered.
bool OutOfView(QWidget* top, QWidget* control) {
    QRect shown(control->mapTo(top, QPoint(0, 0)), control->size());
    for (QWidget* p = control->parentWidget(); p; p = p->parentWidget()) {
        shown &= QRect(p->mapTo(top, QPoint(0, 0)), p->size());
        if (p == top) break;
    }
    return shown.isEmpty();
}

struct WalkResult {
    int controls = 0;
    std::vector<std::string> unreached;
};

// Walks one shown window. Returns the number of controls checked.
WalkResult Walk(QWidget* top) {
    WalkResult result;
    if (!QTest::qWaitForWindowExposed(top)) {
        result.unreached.push_back("window never exposed");
        return result;
    }
    std::vector<QPointer<QWidget>> controls;
    for (QWidget* w : top->findChildren<QWidget*>())
        if (!w->isWindow() && w->isVisibleTo(top) && w->isEnabled() && IsControl(w))
            controls.push_back(w);
    for (const QPointer<QWidget>& control : controls) {
        if (!control || !control->isVisibleTo(top) || ExceptionFor(control)) continue;
        if (OutOfView(top, control)) continue;
        // Parts of a list are walked as its rows.
        bool insideList = false;
        for (QWidget* p = control->parentWidget(); p && p != top; p = p->parentWidget())
            insideList |= dynamic_cast<platform::ListBox*>(p) != nullptr &&
                          !qobject_cast<QAbstractSlider*>(control.data());
        if (insideList) continue;
        ++result.controls;
        const std::vector<QPoint> points = PressPoints(top, control);
        if (points.empty()) result.unreached.push_back(Describe(control) + ": covered entirely");
        for (const QPoint& at : points) {
            QWidget* hit = top->childAt(at);
            if (hit != control && !control->isAncestorOf(hit)) {
                result.unreached.push_back(Describe(control) + ": under the pointer is " +
                                           (hit ? Describe(hit) : std::string("nothing")));
                continue;
            }
            const bool field = IsTextField(control);
            if (field && top->focusWidget() == control) control->clearFocus();
            PressSpy spy(control, field);
            userinput::Click(top, at);
            if (spy.presses != 1) {
                result.unreached.push_back(Describe(control) + ": " + std::to_string(spy.presses) +
                                           " presses arrived");
            } else if (field && top->focusWidget() != control.data()) {
                result.unreached.push_back(Describe(control) + ": no keyboard focus");
            }
        }
    }
    return result;
}

// The menu bar's titles and every item of every menu, by the items' own geometry.
WalkResult WalkMenus(QMenuBar* bar) {
    WalkResult result;
    const std::function<void(QMenu*)> walkMenu = [&](QMenu* menu) {
        bool hasItems = false;
        for (QAction* action : menu->actions()) hasItems |= action->isVisible();
        if (!hasItems) return;
        menu->popup(QPoint(0, 0));
        if (!QTest::qWaitForWindowExposed(menu)) {
            result.unreached.push_back(menu->title().toStdString() + ": never shown");
            menu->hide();
            return;
        }
        for (QAction* action : menu->actions()) {
            if (action->isSeparator() || !action->isVisible()) continue;
            ++result.controls;
            const QPoint at = menu->actionGeometry(action).center();
            PressSpy spy(menu, false);
            userinput::Click(menu, at);
            if (spy.presses != 1 || menu->actionAt(at) != action)
                result.unreached.push_back(menu->title().toStdString() + " > " +
                                           action->text().toStdString());
        }
        menu->hide();
        for (QAction* action : menu->actions())
            if (action->menu() && action->isVisible()) walkMenu(action->menu());
    };
    for (QAction* action : bar->actions()) {
        if (!action->isVisible()) continue;
        ++result.controls;
        const QPoint at = bar->actionGeometry(action).center();
        QWidget* hit = userinput::UnderPointer(bar, at);
        PressSpy spy(bar, false);
        userinput::Click(bar, at);
        if (hit != bar || spy.presses != 1)
            result.unreached.push_back("menu bar > " + action->text().toStdString());
        if (action->menu()) walkMenu(action->menu());
    }
    return result;
}

void ExpectAllReached(const char* window, const WalkResult& result) {
    SCOPED_TRACE(window);
    EXPECT_GT(result.controls, 0);
    for (const auto& line : result.unreached) ADD_FAILURE() << window << ": " << line;
}

}  // namespace

TEST(WindowWalk, EveryControlOfEveryWindowTakesARealClick) {
    testsupport::TempFolder config;
    const std::string previousConfig = std::getenv("XDG_CONFIG_HOME");
    setenv("XDG_CONFIG_HOME", config.Path().c_str(), 1);
    testsupport::TempFolder recordings;
    std::ofstream(recordings.Path() / "Show 2026-12-17.mov") << "";

    auto app = testsupport::StartProgram();
    ASSERT_TRUE(app);
    winMainWindow& window = *winMainWindow::Existing();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    // Room for every control: at the size the offscreen screen leaves, a pane is narrower than its
    // bar of buttons.
    window.resize(1280, 800);

    // The recordings list, with a recording in it.
    UIMoviePlayer& pane = window.MP1();
    pane.Recordings->Folder = recordings.Path();
    pane.ShowFolderList = true;
    pane.RefreshFiles();
    ASSERT_GT(pane.MovieList->RowCount(), 0);

    ExpectAllReached("main window", Walk(&window));
    ExpectAllReached("menus", WalkMenus(window.menuBar()));

    // The strips open their popovers on a click.
    const auto openByClick = [&](UIConnection& strip) { userinput::Click(&strip); };
    openByClick(window.ConnectionEOS());
    auto* console = platform::Popover::OpenInstance<winConsoleConnect>();
    ASSERT_NE(console, nullptr);
    ExpectAllReached("console popover", Walk(console));
    console->Close();

    openByClick(window.ConnectionOBS());
    auto* obs = platform::Popover::OpenInstance<winOBSConnect>();
    ASSERT_NE(obs, nullptr);
    ExpectAllReached("OBS popover", Walk(obs));
    obs->Close();

    ASSERT_TRUE(userinput::ChooseFromMenuBar(&window, {"Video", "Matrix Settings..."}));
    auto* router = platform::Popover::OpenInstance<winMatrixConnect>();
    ASSERT_NE(router, nullptr);
    ExpectAllReached("router popover", Walk(router));
    router->Close();

    window.ShowStopRecordingPrompt("It appears that you have gone backwards.");
    auto* prompt = platform::Popover::OpenInstance<winStopRecordingPopover>();
    ASSERT_NE(prompt, nullptr);
    ExpectAllReached("stop-recording prompt", Walk(prompt));
    prompt->Close();

    // The cue search popup, from the pane's search button.
    userinput::Click(pane.Controller->SearchButton);
    QWidget* search = nullptr;
    ASSERT_TRUE(testsupport::WaitFor([&] {
        for (QWidget* top : QApplication::topLevelWidgets())
            if (top->isVisible() && dynamic_cast<EventSearchWindow*>(top)) search = top;
        return search != nullptr;
    }));
    ExpectAllReached("cue search popup", Walk(search));
    search->close();

    userinput::Click(pane.Controller->FullScreenButton);
    QWidget* fullScreen = nullptr;
    ASSERT_TRUE(testsupport::WaitFor([&] {
        auto* open = dynamic_cast<FullScreenWindow*>(app->FullScreenMediaPlayer());
        fullScreen = open ? open->Window() : nullptr;
        return fullScreen && fullScreen->isVisible();
    }));
    ExpectAllReached("full-screen window", Walk(fullScreen));
    fullScreen->close();

    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    app.reset();
    delete winMainWindow::Existing();
    platform::SetApplicationMenuBar(nullptr);
    setenv("XDG_CONFIG_HOME", previousConfig.c_str(), 1);
}
