#pragma once
// Starts the application and its main window the way the program's entry does, for tests of the
// whole program: the preferences folder, the shared menu bar, the App with the real window.
#include <QWidget>
#include <memory>
#include <utility>

#include "app/App.h"
#include "mainwindow/winMainWindow.h"
#include "menus/MainMenuBar.h"
#include "platform/Menu.h"
#include "platform/Paths.h"
#include "tests/common/TestSupport.h"

namespace testsupport {

// The started App once its main window shows; null when it did not show within the time.
inline std::unique_ptr<class App> StartProgram(int timeoutMs = 30000) {
    platform::EnsurePreferencesFolder();
    platform::SetApplicationMenuBar(MainMenuBar::Shared());
    AppFactories factories;
    factories.MakeMainWindow = []() -> AppMainWindow {
        return &winMainWindow::Instance(MainWindowPorts{0, 0, 0});
    };
    auto app = std::make_unique<class App>(std::move(factories));
    app->ScheduleEvents();
    if (!WaitFor([&] { return app->MainWindow() && app->MainWindow()->isVisible(); }, timeoutMs))
        return nullptr;
    return app;
}

}  // namespace testsupport
