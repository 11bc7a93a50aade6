#pragma once
// What the popover tests share: a fresh Preferences folder, the dark look unregistered, and
// geometry in window coordinates.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QRect>
#include <QWidget>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "platform/Appearance.h"
#include "tests/common/TestSupport.h"

namespace popovertest {

class ConfigFolder : public testing::Test {
protected:
    void SetUp() override {
        if (const char* old = std::getenv("XDG_CONFIG_HOME")) previousConfig_ = old;
        setenv("XDG_CONFIG_HOME", temp_.Path().c_str(), 1);
        platform::SetDarkMode(nullptr);
    }
    void TearDown() override {
        // Closed popovers go on the next turn of the loop; let them.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        platform::SetDarkMode(nullptr);
        setenv("XDG_CONFIG_HOME", previousConfig_.c_str(), 1);
    }

    std::filesystem::path Folder() const { return temp_.Path(); }

    std::string ReadBytes(const std::filesystem::path& path) const {
        std::ifstream in(path, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }
    void WriteBytes(const std::filesystem::path& path, const std::string& bytes) const {
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        out << bytes;
    }

private:
    testsupport::TempFolder temp_;
    std::string previousConfig_;
};

// A control's rectangle in its window's coordinates.
inline QRect InWindow(const QWidget* control) {
    return QRect(control->mapTo(control->window(), QPoint(0, 0)), control->size());
}

}  // namespace popovertest
