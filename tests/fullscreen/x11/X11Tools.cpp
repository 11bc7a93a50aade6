#include "X11Tools.h"

#include <QProcess>
#include <QRegularExpression>

namespace x11test {

bool RunTool(const QString& program, const QStringList& arguments, QString* output) {
    QProcess process;
    process.start(program, arguments);
    const bool ran = process.waitForFinished(kWaitMs) &&
                     process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
    if (output) *output = QString::fromUtf8(process.readAllStandardOutput());
    return ran;
}

bool Managed(const QWidget& window) { return Managed(window.winId()); }

bool Managed(unsigned long long windowId) {
    if (windowId == 0) return false;
    QString out;
    if (!RunTool("xprop", {"-root", "_NET_CLIENT_LIST"}, &out)) return false;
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

}  // namespace x11test
