// The program's entry: the application, its menu bar, its one main window, and a clean quit on
// SIGTERM, on Quit or when the window closes.
#include <QMainWindow>
#include <exception>

#include "menus/MainMenuBar.h"
#include "platform/Application.h"
#include "platform/Guard.h"
#include "platform/Paths.h"

int main(int argc, char** argv) {
    platform::Application app(argc, argv);
    app.setApplicationName(QStringLiteral("Zevrin"));
    app.setApplicationVersion(QStringLiteral("1.0.0"));
    app.QuitOnTerminationSignals();
    platform::EnsurePreferencesFolder();

    // The menu bar exists before any window opens; a bar that cannot be built ends start-up.
    std::shared_ptr<MainMenuBar> menuBar;
    try {
        menuBar = MainMenuBar::Shared();
    } catch (...) {
        platform::ReportUnhandledException(std::current_exception());
        return 1;
    }
    platform::SetApplicationMenuBar(menuBar);

    QMainWindow window;
    window.setWindowTitle(QStringLiteral("Zevrin"));
    window.resize(1280, 800);
    menuBar->AttachWindow(&window);
    window.show();
    return app.exec();
}
