/*
 * Answers which modifiers are held, from a replaceable source or from Qt, and reduces a key press
 * to at most one character. Key codes with a fixed answer are matched first; the event's text
 * counts only for the rest.
 */
#include "platform/Keyboard.h"

#include <QGuiApplication>
#include <QKeyEvent>

namespace platform {
namespace {

std::function<Qt::KeyboardModifiers()>& Source() {
    static std::function<Qt::KeyboardModifiers()> source;
    return source;
}

}  // namespace

Qt::KeyboardModifiers Keyboard::Modifiers() {
    if (Source()) return Source()();
    return QGuiApplication::queryKeyboardModifiers();
}

void Keyboard::SetModifiersSource(std::function<Qt::KeyboardModifiers()> source) {
    Source() = std::move(source);
}

QString Keyboard::Key(int qtKey, const QString& text) {
    switch (qtKey) {
        // The keypad's Enter has its own code in Qt, so it gives 3 where the main Return gives 13.
        case Qt::Key_Enter:
            return QString(QChar(3));
        case Qt::Key_Tab:
        case Qt::Key_Backtab:
            return QString(QChar(9));
        case Qt::Key_Return:
            return QString(QChar(13));
        case Qt::Key_Escape:
            return QString(QChar(27));
        case Qt::Key_Left:
            return QString(QChar(28));
        case Qt::Key_Right:
            return QString(QChar(29));
        case Qt::Key_Up:
            return QString(QChar(30));
        case Qt::Key_Down:
            return QString(QChar(31));
        case Qt::Key_Space:
            return QStringLiteral(" ");
        default:
            break;
    }
    // One character, as one code point (a surrogate pair counts as one).
    const auto codePoints = text.toUcs4();
    // Empty text gives 0 code points and "ab" gives 2, so both end here with no key.
    if (codePoints.size() != 1) return {};
    const char32_t c = codePoints.front();
    if (!QChar::isPrint(c)) return {};
    return text;
}

QString Keyboard::Key(const QKeyEvent& event) { return Key(event.key(), event.text()); }

}  // namespace platform
