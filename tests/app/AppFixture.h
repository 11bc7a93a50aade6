#pragma once
// An application object on the real shared menu bar, with the fake audio library, a fresh
// Preferences folder, recording fakes for the message box and the quit action, and a spy on
// the unhandled-exception handler.
#include <gtest/gtest.h>

#include <QWidget>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/App.h"
#include "menus/MainMenuBar.h"
#include "platform/Dialogs.h"
#include "platform/FileWriter.h"
#include "platform/Guard.h"
#include "prefs/Preferences.h"
#include "tests/common/TestSupport.h"
#include "tests/devices/FakeAudio.h"

class AppTest : public testing::Test {
protected:
    void SetUp() override {
        if (const char* old = std::getenv("XDG_CONFIG_HOME")) previousConfig_ = old;
        setenv("XDG_CONFIG_HOME", temp_.Path().c_str(), 1);
        platform::Dialogs::Fake dialogs;
        dialogs.messageBox = [this](const std::string& text) { boxes.push_back(text); };
        platform::Dialogs::SetFake(dialogs);
        audio->devices = {{0, "Desk Mic", 1}, {1, "Interface", 2}, {2, "Output Only", 0}};

        // The bar is shared by every test of the program: put back what start-up changes.
        bar = MainMenuBar::Shared();
        platform::SetApplicationMenuBar(bar);
        TimeCodeUDP()->SetEnabled(false);
        TimeCodeUDP()->SetHasCheckMark(false);
        MenuBuildNumber()->SetText("Build Number Unknown");
    }

    void TearDown() override {
        app.reset();
        platform::UnhandledExceptionHandlers.Clear();
        platform::Dialogs::SetFake({});
        setenv("XDG_CONFIG_HOME", previousConfig_.c_str(), 1);
    }

    AppFactories Factories() {
        AppFactories factories;
        factories.MakeAudioSystem = [this] { return std::make_unique<FakeAudio>(audio); };
        factories.MakeMainWindow = [this]() -> QWidget* {
            ++windowsMade;
            if (onMakeWindow) onMakeWindow();
            return new QWidget;
        };
        factories.Quit = [this] { ++quits; };
        return factories;
    }

    class App& MakeApp() {
        return MakeApp(Factories());
    }
    class App& MakeApp(AppFactories factories) {
        app.reset();
        app = std::make_unique<class App>(std::move(factories));
        // In place of the application's own crash reporting, which its own tests check.
        platform::UnhandledExceptionHandlers.Set([this](std::exception_ptr error) {
            reports.push_back(platform::DescribeException(error));
        });
        return *app;
    }

    std::filesystem::path PrefsFile() const { return temp_.Path() / Preferences::kFileName; }

    // The settings as a new reader finds them in the file.
    // The preferences as a new reader finds them once the writer is done with the saves.
    std::unique_ptr<Preferences> ReadBack() const {
        EXPECT_TRUE(platform::FileWriter::Drain(std::chrono::seconds(60)))
            << "the writer was not done with the saves within 60 s";
        return std::make_unique<Preferences>();
    }

    bool Choose(const std::shared_ptr<platform::MenuItem>& item) { return bar->Choose(*item); }

    std::shared_ptr<MainMenuBar> bar;
    std::shared_ptr<FakeAudioState> audio = std::make_shared<FakeAudioState>();
    std::unique_ptr<class App> app;
    std::vector<std::string> boxes;
    std::vector<std::string> reports;
    std::function<void()> onMakeWindow;
    int windowsMade = 0;
    int quits = 0;

private:
    testsupport::TempFolder temp_;
    std::string previousConfig_;
};
