/*
 * Asks the X server and window manager about windows, and sends them input, by running xprop and
 * xdotool as child processes. The calls block, and a tool that fails shows up as false or as
 * window id 0.
 */
#include "X11Tools.h"

#include <QApplication>
#include <QProcess>
#include <QRegularExpression>

#include "tests/common/TestSupport.h"

namespace x11test {

bool RunTool(const QString& program, const QStringList& arguments, QString* output) {
    QProcess process;
    process.start(program, arguments);
    // Also false when the program could not start or ran past kWaitMs.
    const bool ran = process.waitForFinished(kWaitMs) &&
                     process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
    // Filled on failure too, so callers go by the return value first.
    if (output) *output = QString::fromUtf8(process.readAllStandardOutput());
    return ran;
}

bool Managed(const QWidget& window) { return Managed(window.winId()); }

bool Managed(unsigned long long windowId) {
    if (windowId == 0) return false;
    QString out;
    if (!RunTool("xprop", {"-root", "_NET_CLIENT_LIST"}, &out)) return false;
    // Only ids after the '#' count: "window id # 0x1400007, 0x1600003" yields two candidates.
    // Without a '#', indexOf gives -1 and the search starts at 0, over the whole text.
    auto ids = QRegularExpression("0x[0-9a-fA-F]+").globalMatch(out.mid(out.indexOf('#') + 1));
    while (ids.hasNext()) {
        if (ids.next().captured().toULongLong(nullptr, 16) == windowId) return true;
    }
    return false;
}

unsigned long long ActiveWindow() {
    QString out;
    if (!RunTool("xdotool", {"getactivewindow"}, &out)) return 0;
    return out.trimmed().toULongLong();
}

bool ActiveIs(const QWidget& window) { return ActiveWindow() == window.winId(); }

QWidget* WindowAt(QPoint global) {
    // Qt asks the X server which window lies there.
    QWidget* widget = QApplication::widgetAt(global);
    // widgetAt finds the innermost child, so window() climbs to its top-level; over another
    // program's window there is no widget and the result is null.
    return widget ? widget->window() : nullptr;
}

bool OnTop(const QWidget& window) {
    return testsupport::WaitFor(
        [&] { return WindowAt(window.mapToGlobal(window.rect().center())) == &window; }, kWaitMs,
        "the window on top at its centre");
}

bool PressKey(const QString& keys) { return RunTool("xdotool", {"key", "--clearmodifiers", keys}); }

bool TypeText(const QString& text) {
    return RunTool("xdotool", {"type", "--clearmodifiers", text});
}

bool ClickOn(const QWidget* control, std::optional<QPoint> at) {
    // A given point is in the control's own coordinates; without one the click goes to its centre.
    return ClickAt(control->mapToGlobal(at.value_or(control->rect().center())));
}

bool ClickAt(QPoint global) {
    // The X server takes the move before the click; xdotool's --sync would wait for ever for a
    // move to where the pointer already is.
    return RunTool("xdotool",
                   {"mousemove", QString::number(global.x()), QString::number(global.y())}) &&
           RunTool("xdotool", {"click", "1"});
}

}  // namespace x11test
