#pragma once
// A user's steps as the window system delivers them. Pointer events go to the top-level window
// at the control's position, so Qt's own hit test picks the widget under the pointer (a frame
// drawn over a control takes the click, as it would for a person); keys go to the window, which
// hands them to the widget with the keyboard focus. Tests use these for every step that stands
// for a user's click, key, hover, wheel, typing or menu choice.
#include <QListWidget>
#include <QMenu>
#include <QPoint>
#include <QString>
#include <QStringList>
#include <QWheelEvent>
#include <QWidget>
#include <Qt>
#include <functional>
#include <optional>

namespace userinput {

// A point of a control (its centre when not given) in its top-level window's coordinates.
QPoint InWindow(const QWidget* control, std::optional<QPoint> at = std::nullopt);

// The widget Qt's hit test finds under a point of a control: what a press there reaches.
QWidget* UnderPointer(const QWidget* control, std::optional<QPoint> at = std::nullopt);

// Pointer steps at a point of a control (its centre when not given), through its window.
void Press(QWidget* control, std::optional<QPoint> at = std::nullopt,
           Qt::MouseButton button = Qt::LeftButton, Qt::KeyboardModifiers modifiers = {});
void Release(QWidget* control, std::optional<QPoint> at = std::nullopt,
             Qt::MouseButton button = Qt::LeftButton, Qt::KeyboardModifiers modifiers = {});
void Click(QWidget* control, std::optional<QPoint> at = std::nullopt,
           Qt::MouseButton button = Qt::LeftButton, Qt::KeyboardModifiers modifiers = {});
void DoubleClick(QWidget* control, std::optional<QPoint> at = std::nullopt,
                 Qt::KeyboardModifiers modifiers = {});
// A right click: Qt makes the contextual-menu event from it, as from a real pointer. A pop-up
// menu the click opens is left open (see ChooseFromPopup).
void RightClick(QWidget* control, std::optional<QPoint> at = std::nullopt);
// Moves the pointer there with no button down: hover, enter and leave follow from Qt's tracking.
void MoveTo(QWidget* control, std::optional<QPoint> at = std::nullopt);
// Moves the pointer off the control to a point of its window outside it (or off the window
// when the control fills it), so the control hears the pointer leave.
void MoveOff(QWidget* control);
// Presses at `from`, moves in `steps` steps with the button down, releases at `to`.
void Drag(QWidget* control, QPoint from, QPoint to, int steps = 8,
          Qt::MouseButton button = Qt::LeftButton);
// The centre of a row of a list, in its viewport's coordinates, and a click there.
QPoint RowPoint(const QListWidget* list, int row);
void ClickRow(QListWidget* list, int row, Qt::KeyboardModifiers modifiers = {});
// Drags local files from another program over a point of a control (its centre when not given)
// and drops them there, as the window system delivers a drag; true when the drop was taken.
bool DropFiles(QWidget* control, const QStringList& paths, std::optional<QPoint> at = std::nullopt);
// One wheel turn at a point: positive `deltaY` rolls up (away from the user), 120 a notch.
void Wheel(QWidget* control, int deltaY, std::optional<QPoint> at = std::nullopt,
           Qt::KeyboardModifiers modifiers = {}, int deltaX = 0);

// A key pressed and released in a control's window; the focused widget takes it.
void Key(QWidget* anyInWindow, Qt::Key key, Qt::KeyboardModifiers modifiers = {});
void KeyPress(QWidget* anyInWindow, Qt::Key key, Qt::KeyboardModifiers modifiers = {});
void KeyRelease(QWidget* anyInWindow, Qt::Key key, Qt::KeyboardModifiers modifiers = {});
// A key pressed and released in a control's window with the text it brings; true when the
// focused widget or one it stands in took the press.
bool KeyTaken(QWidget* anyInWindow, Qt::Key key, const QString& text,
              Qt::KeyboardModifiers modifiers = {});
// Types text in a control's window, a key a character; characters beyond ASCII arrive as
// their text alone, as from a keyboard layout or an input method.
void Type(QWidget* anyInWindow, const QString& text);
// Clicks into a field and types over what it holds (select all, then the text). False when the
// click did not give the field the keyboard focus.
bool TypeInto(QWidget* field, const QString& text);

// The pop-up menu open now, waited for up to `timeoutMs`; null when none opened.
QMenu* OpenPopup(int timeoutMs = 30000);
// Clicks the item of the open pop-up menu whose text as shown ("&&" as '&', other '&' left out) is
// `text`, at the item's own position; false when no menu or no such enabled item was there.
bool ChooseFromPopup(const QString& text, int timeoutMs = 30000);
// Clicks a title of a window's menu bar and then the named item of the menu it opens;
// submenus are given in order ("Video", "Camera", "Camera Disabled").
bool ChooseFromMenuBar(QWidget* window, const QStringList& path, int timeoutMs = 30000);

// A window that counts the wheel turns its children leave to it: a control standing in one
// shows whether it took a turn or left it to its owner.
struct WheelCatcher : QWidget {
    int reached = 0;
    void wheelEvent(QWheelEvent* event) override {
        ++reached;
        event->accept();
    }
};

// Runs `step` from the event loop as soon as a modal window (dialog, message box) shows, for
// answering it while the code that opened it waits in its own loop.
void WhenModalShows(std::function<void(QWidget* modal)> step, int timeoutMs = 30000);
// Clicks the button of a modal dialog or message box whose text (without '&') is `text`.
bool ClickButton(QWidget* modal, const QString& text);

}  // namespace userinput
