#pragma once
// What the popover tests share: a fresh Preferences folder, the dark look unregistered, geometry
// in window coordinates, and a strip that opens a popover on a press. A user's steps go through
// the shared helpers of tests/common/UserInput.h.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPointer>
#include <QRadioButton>
#include <QRect>
#include <QTest>
#include <QWidget>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <optional>
#include <string>

#include "platform/Appearance.h"
#include "tests/common/TestSupport.h"
#include "tests/common/UserInput.h"

namespace popovertest {

class ConfigFolder : public testing::Test {
protected:
    void SetUp() override {
        if (const char* old = std::getenv("XDG_CONFIG_HOME")) previousConfig_ = old;
        setenv("XDG_CONFIG_HOME", temp_.Path().c_str(), 1);
        platform::RegisteredDarkMode.Clear();
    }
    void TearDown() override {
        // Closed popovers go on the next turn of the loop; let them.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        platform::RegisteredDarkMode.Clear();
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

// Closed, or already deleted by the event loop a click or key ran.
template <class P>
bool Closed(const QPointer<P>& popover) {
    return !popover || popover->IsClosed();
}

// A radio button takes a click on its indicator.
inline void ClickIndicator(QRadioButton* button) {
    userinput::Click(button, QPoint(8, button->height() / 2));
}

// Clicks into a field and types over its text; a click that gives it no focus fails the test.
inline void TypeInto(QLineEdit* field, const QString& text) {
    ASSERT_TRUE(userinput::TypeInto(field, text))
        << "the click did not give the field the keyboard focus";
}

// A status strip: a press opens its popover, as the main window's strips do.
class Strip : public QWidget {
public:
    std::function<void(QWidget* strip)> Pressed;

protected:
    void mousePressEvent(QMouseEvent* event) override {
        if (Pressed) Pressed(this);
        event->ignore();
    }
};

}  // namespace popovertest
