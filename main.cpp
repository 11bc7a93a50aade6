// The program's entry: the application, its one main window, and a clean quit on SIGTERM or
// when the window closes.
#include <QMainWindow>

#include "platform/Application.h"
#include "platform/Paths.h"

int main(int argc, char** argv) {
    platform::Application app(argc, argv);
    app.setApplicationName(QStringLiteral("Zevrin"));
    app.setApplicationVersion(QStringLiteral("1.0.0"));
    app.QuitOnTerminationSignals();
    platform::EnsurePreferencesFolder();

    QMainWindow window;
    window.setWindowTitle(QStringLiteral("Zevrin"));
    window.resize(1280, 800);
    window.show();
    return app.exec();
}
