/*
 * Checks how a key event becomes a one-character code, and how the held modifiers are asked for.
 * Keyboard::Key looks only at the event it is given, so events are built by hand and no window is
 * needed. The modifiers come from a source shared by the whole program, which a test must put
 * back.
 */
#include <gtest/gtest.h>

#include <QKeyEvent>

#include "platform/Keyboard.h"
#include "tests/common/Scoped.h"

using platform::Keyboard;

TEST(Keyboard, MapsKeysToTheCodesTheWindowsCompare) {
    struct Case {
        const char* name;
        int key;
        Qt::KeyboardModifiers modifiers;
        QString text;
        QString code;
    };
    const Case cases[] = {
        {"Enter", Qt::Key_Enter, Qt::KeypadModifier, "\r", QString(QChar(3))},
        {"Tab", Qt::Key_Tab, Qt::NoModifier, "\t", QString(QChar(9))},
        {"Backtab", Qt::Key_Backtab, Qt::ShiftModifier, "", QString(QChar(9))},
        {"Return", Qt::Key_Return, Qt::NoModifier, "\r", QString(QChar(13))},
        {"Escape", Qt::Key_Escape, Qt::NoModifier, "\x1b", QString(QChar(27))},
        {"Left", Qt::Key_Left, Qt::NoModifier, "", QString(QChar(28))},
        {"Right", Qt::Key_Right, Qt::NoModifier, "", QString(QChar(29))},
        {"Up", Qt::Key_Up, Qt::NoModifier, "", QString(QChar(30))},
        {"Down", Qt::Key_Down, Qt::NoModifier, "", QString(QChar(31))},
        {"Space", Qt::Key_Space, Qt::NoModifier, " ", " "},
        {"a", Qt::Key_A, Qt::NoModifier, "a", "a"},
        {"Shift+A", Qt::Key_A, Qt::ShiftModifier, "A", "A"},
        {"digit", Qt::Key_1, Qt::NoModifier, "1", "1"},
        {"accented", Qt::Key_Eacute, Qt::NoModifier, QString::fromUtf8("é"),
         QString::fromUtf8("é")},
        {"Ctrl+I is no Tab", Qt::Key_I, Qt::ControlModifier, "\t", ""},
        {"Ctrl+\\ is no arrow", Qt::Key_Backslash, Qt::ControlModifier, "\x1c", ""},
        {"Ctrl+] is no arrow", Qt::Key_BracketRight, Qt::ControlModifier, "\x1d", ""},
        {"F1 has no text", Qt::Key_F1, Qt::NoModifier, "", ""},
        {"two characters", Qt::Key_unknown, Qt::NoModifier, "ab", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QKeyEvent event(QEvent::KeyPress, c.key, c.modifiers, c.text);
        EXPECT_EQ(Keyboard::Key(event), c.code);
    }
}

TEST(Keyboard, ModifiersComeFromTheReplaceableSource) {
    Keyboard::SetModifiersSource([] { return Qt::ControlModifier | Qt::AltModifier; });
    // Puts the source back however the test ends, so later tests do not see Control and Option
    // held.
    const testsupport::Undo restoreModifiers([] { Keyboard::SetModifiersSource({}); });
    EXPECT_TRUE(Keyboard::ControlKey());
    EXPECT_TRUE(Keyboard::OptionKey());
    EXPECT_FALSE(Keyboard::ShiftKey());
    Keyboard::SetModifiersSource({});
    EXPECT_FALSE(Keyboard::ControlKey());  // nothing is held offscreen
}
