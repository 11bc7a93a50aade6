/*
 * Turns a test's step into events on a top-level window. A helper takes a control, finds that
 * window's handle with WindowOf and the spot with InWindow, then lets QTest send the event, or
 * builds it by hand where the drag data or the accept flag matters or the turn must count as the
 * system's own. The menu helpers first wait in the event loop for a popup, then click at the
 * item's drawn place. Nothing is kept here between calls: buttons held, keyboard focus and the
 * active popup live in Qt and QTest, so the order of a case's calls matters.
 */
#include "tests/common/UserInput.h"

#include <QtTest/qtestspontaneevent.h>

#include <QAbstractButton>
#include <QApplication>
#include <QElapsedTimer>
#include <QKeyEvent>
#include <QMenuBar>
#include <QMimeData>
#include <QPointer>
#include <QTest>
#include <QTimer>
#include <QUrl>
#include <QWheelEvent>
#include <QWindow>
#include <memory>

#include "tests/common/TestSupport.h"

namespace userinput {

namespace {

// The handle is asked of the top-level widget because an ordinary child has no native window of
// its own, and its windowHandle() would be null.
QWindow* WindowOf(const QWidget* control) {
    QWidget* top = control->window();
    if (!top->windowHandle()) top->winId();  // a window not yet shown still gets its handle
    return top->windowHandle();
}

// A menu or button text as shown: '&' marks the mnemonic, "&&" stands for '&' itself.
QString Plain(const QString& text) {
    // "R&&D &Log" comes out as "R&D Log": the first '&' of the pair is kept and its partner
    // skipped, and the one before 'L' is dropped. A lone '&' at the very end is dropped too.
    QString shown;
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text[i] != '&') {
            shown += text[i];
        } else if (i + 1 < text.size() && text[i + 1] == '&') {
            shown += '&';
            ++i;
        }
    }
    return shown;
}

// Separators, hidden and disabled items are passed over, so null means "nothing a user could click
// by that name", not just "absent". Of two items with the same text the first wins.
QAction* ActionNamed(QWidget* menuOrBar, const QString& text) {
    for (QAction* action : menuOrBar->actions())
        if (!action->isSeparator() && action->isVisible() && action->isEnabled() &&
            Plain(action->text()) == text)
            return action;
    return nullptr;
}

bool ClickItem(QMenu* menu, const QString& text) {
    QAction* action = ActionNamed(menu, text);
    if (!action) return false;
    // The menu's handle is used as it is, not made on demand as in WindowOf, so the menu must
    // already be shown; OpenPopup waits for just that. The move comes first so that the item is
    // under the pointer before the press. True says that the click was sent, not what the action
    // did.
    const QPoint at = menu->actionGeometry(action).center();
    QTest::mouseMove(menu->windowHandle(), at);
    QTest::mouseClick(menu->windowHandle(), Qt::LeftButton, {}, at);
    return true;
}

}  // namespace

// A 100 by 30 control placed at (10, 20) in its window has its centre at (49, 14), which gives
// (59, 34). For a control that is itself the window the point stays unchanged.
QPoint InWindow(const QWidget* control, std::optional<QPoint> at) {
    return control->mapTo(control->window(), at.value_or(control->rect().center()));
}

QWidget* UnderPointer(const QWidget* control, std::optional<QPoint> at) {
    QWidget* top = control->window();
    // childAt finds nothing where only the window's own background lies, and a press there goes to
    // the window. A result other than the control can mean that something covers it or that a
    // child of its own is hit.
    QWidget* hit = top->childAt(InWindow(control, at));
    return hit ? hit : top;
}

// The button stays down in QTest's record, so a MoveTo after this arrives as a drag until Release
// is called with the same button.
void Press(QWidget* control, std::optional<QPoint> at, Qt::MouseButton button,
           Qt::KeyboardModifiers modifiers) {
    QTest::mousePress(WindowOf(control), button, modifiers, InWindow(control, at));
}

void Release(QWidget* control, std::optional<QPoint> at, Qt::MouseButton button,
             Qt::KeyboardModifiers modifiers) {
    QTest::mouseRelease(WindowOf(control), button, modifiers, InWindow(control, at));
}

void Click(QWidget* control, std::optional<QPoint> at, Qt::MouseButton button,
           Qt::KeyboardModifiers modifiers) {
    QTest::mouseClick(WindowOf(control), button, modifiers, InWindow(control, at));
}

void DoubleClick(QWidget* control, std::optional<QPoint> at, Qt::KeyboardModifiers modifiers) {
    QTest::mouseDClick(WindowOf(control), Qt::LeftButton, modifiers, InWindow(control, at));
}

void RightClick(QWidget* control, std::optional<QPoint> at) { Click(control, at, Qt::RightButton); }

bool DropFiles(QWidget* control, const QStringList& paths, std::optional<QPoint> at) {
    // The drag events only point to this data, so it must outlive all of them. It can stand on the
    // stack because sendEvent returns after the event is handled.
    QMimeData data;
    QList<QUrl> urls;
    for (const QString& path : paths) urls << QUrl::fromLocalFile(path);
    data.setUrls(urls);
    // The window finds the widget under the pointer that takes drops, as for a real drag.
    QWindow* window = WindowOf(control);
    const QPointF point = InWindow(control, at);
    QDragEnterEvent enter(point.toPoint(), Qt::CopyAction, &data, Qt::NoButton, {});
    QCoreApplication::sendEvent(window, &enter);
    // As Qt's own drag does, the move carries on what the entry was answered.
    QDragMoveEvent move(point.toPoint(), Qt::CopyAction, &data, Qt::NoButton, {});
    move.setDropAction(enter.dropAction());
    move.setAccepted(enter.isAccepted());
    QCoreApplication::sendEvent(window, &move);
    // Without a taken move no drop may follow; the leave ends the drag, so a widget that was
    // entered can clear its drop sign.
    if (!move.isAccepted()) {
        QDragLeaveEvent leave;
        QCoreApplication::sendEvent(window, &leave);
        return false;
    }
    QDropEvent drop(point, Qt::CopyAction, &data, Qt::NoButton, {});
    QCoreApplication::sendEvent(window, &drop);
    return drop.isAccepted();
}

void MoveTo(QWidget* control, std::optional<QPoint> at) {
    QTest::mouseMove(WindowOf(control), InWindow(control, at));
}

void MoveOff(QWidget* control) {
    QWidget* top = control->window();
    // The control's rectangle in window coordinates, to be compared with the window's corners. In
    // a 200 by 100 window whose left half is the control, (1, 1) is inside it, so the pointer goes
    // to (198, 1).
    const QRect inside(InWindow(control, QPoint(0, 0)), control->size());
    // QTest takes the point (0, 0) for "the window's centre": stay a pixel inside.
    const QRect whole = top->rect().adjusted(1, 1, -1, -1);
    for (const QPoint& corner :
         {whole.topLeft(), whole.topRight(), whole.bottomLeft(), whole.bottomRight()}) {
        if (!inside.contains(corner)) {
            QTest::mouseMove(WindowOf(control), corner);
            return;
        }
    }
    // The control fills its window: the pointer leaves the window, as the system tells it.
    QEvent leave(QEvent::Leave);
    QCoreApplication::sendEvent(WindowOf(control), &leave);
}

void Drag(QWidget* control, QPoint from, QPoint to, int steps, Qt::MouseButton button) {
    QWindow* window = WindowOf(control);
    const QPoint start = InWindow(control, from);
    const QPoint end = InWindow(control, to);
    QTest::mousePress(window, button, {}, start);
    // Zero or fewer steps would send no move at all, and a widget that starts its drag on a move
    // would see a plain click.
    steps = std::max(1, steps);
    for (int i = 1; i <= steps; ++i) {
        // QTest's moves carry the buttons its press left down.
        QTest::mouseMove(window, start + (end - start) * i / steps);
    }
    QTest::mouseRelease(window, button, {}, end);
}

// The row must exist and be scrolled into view: the rectangle of a row scrolled away lies outside
// the viewport, and a click there would miss it.
QPoint RowPoint(const QListWidget* list, int row) {
    return list->visualItemRect(list->item(row)).center();
}

void ClickRow(QListWidget* list, int row, Qt::KeyboardModifiers modifiers) {
    // Aimed at the viewport, since the row's point is in its coordinates; taken from the list
    // itself it would be off by the list's frame.
    Click(list->viewport(), RowPoint(list, row), Qt::LeftButton, modifiers);
}

void Wheel(QWidget* control, int deltaY, std::optional<QPoint> at, Qt::KeyboardModifiers modifiers,
           int deltaX) {
    QWindow* window = WindowOf(control);
    const QPoint point = InWindow(control, at);
    // The pixel delta stays empty, as from a wheel with notches, so the turn is told by the angle
    // delta alone.
    QWheelEvent wheel(point, window->mapToGlobal(point), QPoint(), QPoint(deltaX, deltaY),
                      Qt::NoButton, modifiers, Qt::NoScrollPhase, false);
    // As from the window system: Qt passes only such a wheel on from a child that ignores it
    // (a row of a list) to its parent, and sendEvent would unmark it.
    QSpontaneKeyEvent::setSpontaneous(&wheel);
    QCoreApplication::instance()->notify(window, &wheel);
}

void Key(QWidget* anyInWindow, Qt::Key key, Qt::KeyboardModifiers modifiers) {
    QTest::keyClick(WindowOf(anyInWindow), key, modifiers);
}

// Sends only the down half, for a step taken while the key is held; KeyRelease must end it.
void KeyPress(QWidget* anyInWindow, Qt::Key key, Qt::KeyboardModifiers modifiers) {
    QTest::keyPress(WindowOf(anyInWindow), key, modifiers);
}

void KeyRelease(QWidget* anyInWindow, Qt::Key key, Qt::KeyboardModifiers modifiers) {
    QTest::keyRelease(WindowOf(anyInWindow), key, modifiers);
}

bool KeyTaken(QWidget* anyInWindow, Qt::Key key, const QString& text,
              Qt::KeyboardModifiers modifiers) {
    QWindow* window = WindowOf(anyInWindow);
    // Marked as the system's own, so that a key the focused widget leaves goes on to its parents.
    QKeyEvent press(QEvent::KeyPress, key, modifiers, text);
    QSpontaneKeyEvent::setSpontaneous(&press);
    qApp->notify(window, &press);
    // Sent even when the press was refused, so that no key is left half done. Its own answer does
    // not count in the result.
    QKeyEvent release(QEvent::KeyRelease, key, modifiers, text);
    QSpontaneKeyEvent::setSpontaneous(&release);
    qApp->notify(window, &release);
    return press.isAccepted();
}

void Type(QWidget* anyInWindow, const QString& text) {
    QWindow* window = WindowOf(anyInWindow);
    for (QChar c : text) {
        // A newline or tab falls outside this range and arrives as text without its Return or Tab
        // key; use Key for those. The loop goes by UTF-16 units, so a character outside the basic
        // plane comes as two events.
        if (c.unicode() >= 0x20 && c.unicode() < 0x7f) {
            QTest::keyClick(window, c.toLatin1());
        } else {
            QTest::sendKeyEvent(QTest::Click, window, Qt::Key_unknown, QString(c), {});
        }
    }
}

bool TypeInto(QWidget* field, const QString& text) {
    Click(field);
    // Keys go to whatever has the focus, so without this check the text could overwrite another
    // field.
    if (field->window()->focusWidget() != field) return false;
    // Clearing is a step of its own, so an empty text leaves the field empty instead of unchanged.
    Key(field, Qt::Key_A, Qt::ControlModifier);
    Key(field, Qt::Key_Backspace);
    Type(field, text);
    return true;
}

QMenu* OpenPopup(int timeoutMs) {
    QMenu* menu = nullptr;
    // The caller judges a popup that does not open: "nothing open" may be what it checks.
    testsupport::LookFor(
        [&] {
            // Looked up anew on each turn; a popup that is no QMenu, such as a combo box's list,
            // gives null and the wait goes on.
            menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
            return menu && menu->isVisible() && menu->windowHandle();
        },
        timeoutMs);
    return menu && menu->isVisible() ? menu : nullptr;
}

bool ChooseFromPopup(const QString& text, int timeoutMs) {
    QMenu* menu = OpenPopup(timeoutMs);
    return menu && ClickItem(menu, text);
}

// A path of the title alone opens its menu, leaves it open and returns true.
bool ChooseFromMenuBar(QWidget* window, const QStringList& path, int timeoutMs) {
    if (path.isEmpty()) return false;
    auto* bar = window->findChild<QMenuBar*>();
    if (!bar) return false;
    QAction* title = ActionNamed(bar, path.front());
    if (!title) return false;
    Click(bar, bar->actionGeometry(title).center());
    for (qsizetype i = 1; i < path.size(); ++i) {
        QMenu* menu = OpenPopup(timeoutMs);
        if (!menu) return false;
        QAction* item = ActionNamed(menu, path[i]);
        if (!item) return false;
        if (i + 1 < path.size() && item->menu()) {
            // Open the submenu by its own item, then look in it.
            const QPoint at = menu->actionGeometry(item).center();
            QTest::mouseMove(menu->windowHandle(), at);
            QTest::mouseClick(menu->windowHandle(), Qt::LeftButton, {}, at);
            // Until the submenu shows, the parent is still the active popup, and the next round's
            // OpenPopup would search the wrong menu. Running out here fails the case, unlike in
            // OpenPopup.
            if (!testsupport::WaitFor([&] { return item->menu()->isVisible(); }, timeoutMs))
                return false;
            continue;
        }
        return ClickItem(menu, path[i]);
    }
    return true;
}

// Returns at once, so call it before the code that opens the dialog and then blocks. The timer
// belongs to the application and the lambda holds copies, so both outlive the caller's scope. When
// time runs out, `step` is dropped without a failure: a case that relies on it must note that it
// ran.
void WhenModalShows(std::function<void(QWidget* modal)> step, int timeoutMs) {
    auto* poll = new QTimer(qApp);
    auto clock = std::make_shared<QElapsedTimer>();
    clock->start();
    poll->setInterval(5);
    QObject::connect(poll, &QTimer::timeout, poll, [poll, clock, step, timeoutMs] {
        QWidget* modal = QApplication::activeModalWidget();
        if (modal && modal->isVisible()) {
            // Stopped before the step, which may run an event loop of its own: the timer would
            // fire again there and answer twice. It is deleted later because this code runs in its
            // own signal.
            poll->stop();
            poll->deleteLater();
            step(modal);
        } else if (clock->elapsed() > timeoutMs) {
            poll->stop();
            poll->deleteLater();
        }
    });
    poll->start();
}

bool ClickButton(QWidget* modal, const QString& text) {
    for (QAbstractButton* button : modal->findChildren<QAbstractButton*>()) {
        if (button->isVisible() && button->isEnabled() && Plain(button->text()) == text) {
            Click(button);
            // Leaves the loop at once, as the click may close the dialog and delete the buttons
            // still in the list.
            return true;
        }
    }
    return false;
}

}  // namespace userinput
