/*
 * Gives each test its own settings folder by pointing XDG_CONFIG_HOME at a temporary one, and
 * replaces the process-wide sources that Preferences depends on. Saves go through a background
 * writer, so a test calls Saved after constructing or saving Preferences and before it reads the
 * file or the recorded check marks. TearDown undoes the replacements, as they would otherwise
 * reach into the next test.
 */
#pragma once
// A fresh Preferences folder per test, a known main screen, a fixed clock and a spy on the menu
// check marks.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "platform/Clock.h"
#include "platform/FileWriter.h"
#include "platform/Json.h"
#include "platform/MainScreen.h"
#include "prefs/Preferences.h"
#include "tests/common/TestSupport.h"

class PrefsTest : public testing::Test {
protected:
    void SetUp() override {
        if (const char* old = std::getenv("XDG_CONFIG_HOME")) previousConfig_ = old;
        UseConfigFolder(temp_.Path() / "config");
        std::filesystem::create_directories(Folder());
        platform::SetMainScreenSource([] { return platform::ScreenArea{0, 25, 900, 700}; });
        // 2026-03-14 15:09:26 UTC
        platform::Clock::SetNowSource([] { return std::int64_t{1773500966} * 1000000000; });
        // The handler captures this fixture, so TearDown has to clear it before the object is
        // gone.
        Preferences::SetMenuItemChecked.Set([this](const std::string& name, bool checked) {
            checkMarks_.emplace_back(name, checked);
        });
    }

    void TearDown() override {
        Preferences::SetMenuItemChecked.Clear();
        platform::Clock::SetNowSource(nullptr);
        platform::SetMainScreenSource(nullptr);
        setenv("XDG_CONFIG_HOME", previousConfig_.c_str(), 1);
    }

    // Keeps folder_ and the environment variable in step. It does not create the folder; SetUp
    // does that itself.
    void UseConfigFolder(const std::filesystem::path& folder) {
        folder_ = folder;
        setenv("XDG_CONFIG_HOME", folder.c_str(), 1);
    }

    const std::filesystem::path& Folder() const { return folder_; }
    std::filesystem::path PrefsFile() const { return folder_ / Preferences::kFileName; }

    static void WriteText(const std::filesystem::path& path, const std::string& text) {
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        out << text;
    }

    // Reads the bytes as they are, so tests can compare exact text. A file that cannot be opened
    // gives an empty string.
    static std::string ReadText(const std::filesystem::path& path) {
        std::ifstream in(path, std::ios::binary);
        std::ostringstream text;
        text << in.rdbuf();
        return text.str();
    }

    // Waits for the writer to be done with every save handed over, and hears how they went.
    static void Saved() {
        // A failed ASSERT leaves only this function; the calling test goes on.
        ASSERT_TRUE(platform::FileWriter::Drain(std::chrono::seconds(60)))
            << "the writer was not done with the saves within 60 s";
    }

    platform::Json ReadPrefsJson() const { return platform::Json::parse(ReadText(PrefsFile())); }

    // Names of the files in the Preferences folder, sorted.
    std::vector<std::string> FolderEntries() const {
        std::vector<std::string> names;
        for (const auto& entry : std::filesystem::directory_iterator(folder_))
            names.push_back(entry.path().filename().string());
        // Directory iteration has no set order, so sorting makes the list comparable.
        std::sort(names.begin(), names.end());
        return names;
    }

    testsupport::ScopedTimeZone zone_{"UTC"};
    testsupport::TempFolder temp_;
    std::vector<std::pair<std::string, bool>> checkMarks_;

private:
    std::filesystem::path folder_;
    std::string previousConfig_;
};
