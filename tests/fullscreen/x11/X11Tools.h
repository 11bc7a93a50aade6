#pragma once
// What the X11 tests ask of the desktop they run on: X tools run to their end, whether the
// window manager has taken a window in, which window it stacks where, and the user's keys and
// clicks as the X server delivers them.
#include <QPoint>
#include <QString>
#include <QStringList>
#include <QWidget>
#include <optional>

namespace x11test {

// A loaded machine starts X programs slowly.
inline constexpr int kWaitMs = 60000;

// Runs an X tool to its end; true when it succeeded. Its output goes to `output` when given.
bool RunTool(const QString& program, const QStringList& arguments, QString* output = nullptr);

// The window manager lists the window among its clients, and only then places, stacks and
// focuses it as it does a user's window.
bool Managed(const QWidget& window);
// The same for any program's window, by its X id.
bool Managed(unsigned long long windowId);

// The X id of the window the window manager holds active; 0 for none.
unsigned long long ActiveWindow();
// The window manager holds the window active: keys go to it.
bool ActiveIs(const QWidget& window);

// The top-level window of ours that the X server finds under a point of the screen, as the
// window manager stacks them; null for none.
QWidget* WindowAt(QPoint global);
// The window is what the user sees at its centre, waited for as the window manager restacks.
bool OnTop(const QWidget& window);

// Keys as the keyboard sends them ("space", "alt+f"): the X server hands them to the window
// with the focus.
bool PressKey(const QString& keys);
// Text typed on the keyboard, the same way.
bool TypeText(const QString& text);
// A click of the pointer at a point of a control (its centre when not given), or of the
// screen.
bool ClickOn(const QWidget* control, std::optional<QPoint> at = std::nullopt);
bool ClickAt(QPoint global);

}  // namespace x11test
