#pragma once
// What the popover tests share: a fresh Preferences folder, the dark look unregistered, geometry
// in window coordinates, and a user's steps: clicks sent to a window as a pointer's, typing as key
// events to the focused widget, and a strip that opens a popover on a press.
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

// A left click at a point of a control (its centre by default), sent to its top-level window the
// way a pointer's click arrives: Qt finds the widget under it.
inline void ClickOn(QWidget* control, std::optional<QPoint> at = std::nullopt) {
    QWidget* window = control->window();
    const QPoint point = control->mapTo(window, at.value_or(control->rect().center()));
    QTest::mouseClick(window->windowHandle(), Qt::LeftButton, {}, point);
}

// Closed, or already deleted by the event loop a click or key ran.
template <class P>
bool Closed(const QPointer<P>& popover) {
    return !popover || popover->IsClosed();
}

// A radio button takes a click on its indicator.
inline void ClickOn(QRadioButton* button) { ClickOn(button, QPoint(8, button->height() / 2)); }

// Clicks into a field and types over its text, as keys to the widget that has the focus.
inline void TypeInto(QLineEdit* field, const QString& text) {
    ClickOn(field);
    QWidget* focused = field->window()->focusWidget();
    ASSERT_EQ(focused, field) << "the click did not give the field the keyboard focus";
    QTest::keyClick(focused, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClick(focused, Qt::Key_Backspace);
    for (QChar c : text) {
        if (c.unicode() < 0x80) {
            QTest::keyClick(focused, c.toLatin1());
        } else {
            // Beyond ASCII a key brings only its text, as from a keyboard layout or input method.
            QTest::sendKeyEvent(QTest::Click, focused, Qt::Key_unknown, QString(c), {});
        }
    }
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
