// The program's entry: the application, its menu bar and the application object, whose Opening
// runs as the event loop's first call and whose Closing runs as the program quits (on Quit, on
// SIGTERM or when the window closes).
#include <exception>

#include "app/App.h"
#include "mainwindow/winMainWindow.h"
#include "menus/MainMenuBar.h"
#include "platform/Application.h"
#include "platform/Guard.h"
#include "platform/Paths.h"

int main(int argc, char** argv) {
    platform::ChooseMediaBackend();
    platform::Application application(argc, argv);
    application.setApplicationName(QStringLiteral("Zevrin"));
    application.setApplicationVersion(QStringLiteral("1.0.0"));
    application.QuitOnTerminationSignals();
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

    AppFactories factories;
    factories.MakeMainWindow = []() -> AppMainWindow { return &winMainWindow::Instance(); };
    class App app(std::move(factories));
    app.ScheduleEvents();
    return application.exec();
}
