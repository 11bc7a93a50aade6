#pragma once
// What the X11 tests ask of the desktop they run on: X tools run to their end, and whether the
// window manager has taken a window in.
#include <QString>
#include <QStringList>
#include <QWidget>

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

}  // namespace x11test
