#pragma once
// An application object on the shared menu bar with the fake audio library, a fresh Preferences
// folder, a main screen of known size and a spy on unhandled exceptions; its main window is the
// real one, listening on ports the system picks.
#include <gtest/gtest.h>

#include <QImage>
#include <QProcess>
#include <QStandardPaths>
#include <QStringList>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "app/App.h"
#include "controls/UIConnection.h"
#include "log/ShowLog.h"
#include "mainwindow/winMainWindow.h"
#include "menus/MainMenuBar.h"
#include "platform/Dialogs.h"
#include "platform/FileWriter.h"
#include "platform/Guard.h"
#include "platform/MainScreen.h"
#include "prefs/Preferences.h"
#include "tests/common/LogWritten.h"
#include "tests/common/TestSupport.h"
#include "tests/devices/FakeAudio.h"

class MainWindowTest : public testing::Test {
protected:
    static constexpr MainWindowPorts kAnyPorts{0, 0, 0};

    void SetUp() override {
        if (const char* old = std::getenv("XDG_CONFIG_HOME")) previousConfig_ = old;
        setenv("XDG_CONFIG_HOME", temp_.Path().c_str(), 1);
        platform::Dialogs::Fake dialogs;
        dialogs.messageBox = [this](const std::string& text) { boxes.push_back(text); };
        platform::Dialogs::SetFake(dialogs);
        platform::SetMainScreenSource([] { return platform::ScreenArea{0, 25, 1440, 875}; });
        bar = MainMenuBar::Shared();
        platform::SetApplicationMenuBar(bar);

        app = std::make_unique<class App>(Factories());
        platform::UnhandledExceptionHandlers.Set([this](std::exception_ptr error) {
            reports.push_back(platform::DescribeException(error));
        });
    }

    void TearDown() override {
        app.reset();
        delete winMainWindow::Existing();
        platform::UnhandledExceptionHandlers.Clear();
        platform::SetMainScreenSource({});
        platform::Dialogs::SetFake({});
        setenv("XDG_CONFIG_HOME", previousConfig_.c_str(), 1);
    }

    // Lets a fixture put its own pieces in the application object.
    virtual void AdjustFactories(AppFactories& /*factories*/) {}

    // A new application and main window over the same Preferences folder, as at the next start.
    void Restart() {
        app.reset();
        delete winMainWindow::Existing();
        app = std::make_unique<class App>(Factories());
    }

    // The window made as start-up makes it, opened.
    winMainWindow& Open() {
        app->Event_Opening();
        winMainWindow* window = winMainWindow::Existing();
        EXPECT_NE(window, nullptr);
        EXPECT_TRUE(window->Opened());
        return *window;
    }

    // A preferences file for the next start.
    void WritePrefs(const std::string& json) {
        std::ofstream(temp_.Path() / Preferences::kFileName) << json;
    }

    const std::filesystem::path& Folder() const { return temp_.Path(); }

    std::shared_ptr<MainMenuBar> bar;
    std::unique_ptr<class App> app;
    std::vector<std::string> reports;
    std::vector<std::string> boxes;
    int quits = 0;

private:
    AppFactories Factories() {
        AppFactories factories;
        factories.MakeAudioSystem = [] {
            return std::make_unique<FakeAudio>(std::make_shared<FakeAudioState>());
        };
        factories.MakeMainWindow = []() -> AppMainWindow {
            return &winMainWindow::Instance(kAnyPorts);
        };
        factories.Quit = [this] { ++quits; };
        AdjustFactories(factories);
        return factories;
    }

    testsupport::TempFolder temp_;
    std::string previousConfig_;
};

// A strip's state is write-only; its text colour tells the states apart.
// Ends the turn for the window's log: its lines go to the writer, which is done with them (and
// with every save) before this returns, and what it tells is told.
inline void LogWritten(winMainWindow& window) {
    ASSERT_TRUE(testsupport::LogWritten(window.Log()));
}

inline std::int64_t StateOf(const UIConnection& strip) {
    for (std::int64_t state : {0, 1, 2, 3, 4, 5}) {
        UIConnection reference;
        reference.SetState(state);
        if (reference.leader->TextColour() == strip.leader->TextColour()) return state;
    }
    return -1;
}

// Runs liblo's oscsend to 127.0.0.1: the address, then optionally a type string and its values.
inline void OscSend(int port, const QStringList& message) {
    const QString tool = QStandardPaths::findExecutable("oscsend");
    ASSERT_FALSE(tool.isEmpty()) << "oscsend is missing (liblo-tools)";
    QProcess oscsend;
    oscsend.start(tool, QStringList{"127.0.0.1", QString::number(port)} + message);
    ASSERT_TRUE(oscsend.waitForFinished(10000));
    ASSERT_EQ(oscsend.exitCode(), 0) << oscsend.readAllStandardError().toStdString();
}

// The colour of one pixel of a picture, as &hRRGGBB.
inline std::uint32_t Pixel(const QImage& image, int x, int y) {
    return image.pixel(x, y) & 0xFFFFFFu;
}
