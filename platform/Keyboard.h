#pragma once
// The keyboard as the program reads it: the modifier keys held at this moment, and the key
// codes the windows' key handlers compare. Control is Ctrl (this platform's one command key),
// Option is Alt.
#include <QString>
#include <Qt>
#include <functional>

class QKeyEvent;

namespace platform {

class Keyboard {
public:
    // The modifiers held now, not those of the last event.
    static Qt::KeyboardModifiers Modifiers();
    static bool ControlKey() { return Modifiers().testFlag(Qt::ControlModifier); }
    static bool OptionKey() { return Modifiers().testFlag(Qt::AltModifier); }
    static bool ShiftKey() { return Modifiers().testFlag(Qt::ShiftModifier); }
    // Tests replace the source; an empty function restores the real one.
    static void SetModifiersSource(std::function<Qt::KeyboardModifiers()> source);

    // The key as one character: Enter 3, Tab and Backtab 9, Return 13, Escape 27, the arrows
    // 28 to 31 (left, right, up, down), Space 32; otherwise the key's text when it is one
    // printable character, letters as typed; otherwise empty, so a control character typed
    // with Ctrl is no key at all.
    static QString Key(int qtKey, const QString& text);
    static QString Key(const QKeyEvent& event);
};

}  // namespace platform
