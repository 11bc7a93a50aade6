/*
 * Turns the program's colours, font names and outside text into what Qt draws. The helpers share
 * no state, so they can be called in any order. SystemFont relies on the name mapping in
 * PixelFont, and IsolatedCommandLine on the mark counting in Isolated.
 */
#include "platform/Drawing.h"

#include <QFontMetricsF>
#include <QPalette>
#include <QWidget>

namespace platform {

QColor ToQColor(Colour colour) {
    return QColor(colour.Red(), colour.Green(), colour.Blue(), colour.Alpha());
}

void FillBackground(QWidget* widget, Colour colour, bool fill) {
    QPalette palette = widget->palette();
    // Only the Window role changes; the widget's other palette colours stay as they were.
    palette.setColor(QPalette::Window, ToQColor(colour));
    widget->setPalette(palette);
    widget->setAutoFillBackground(fill);
}

QFont PixelFont(const QString& family, int pixelSize, bool bold) {
    QString name = family;
    if (name.isEmpty() || name.compare("Arial", Qt::CaseInsensitive) == 0 ||
        name.compare("Helvetica", Qt::CaseInsensitive) == 0 ||
        name.compare("System", Qt::CaseInsensitive) == 0) {
        name = QStringLiteral("Liberation Sans");
    }
    const bool mono = name.compare("Andale Mono", Qt::CaseInsensitive) == 0;
    if (mono) name = QStringLiteral("Liberation Mono");
    QFont font(name);
    font.setStyleHint(mono ? QFont::Monospace : QFont::SansSerif);
    // QFont rejects a pixel size of zero or less, so such a size becomes 1.
    font.setPixelSize(pixelSize > 0 ? pixelSize : 1);
    font.setBold(bold);
    return font;
}

QFont SystemFont(int pixelSize) { return PixelFont(QStringLiteral("System"), pixelSize); }

double TextWidth(const QFont& font, const QString& text) {
    return QFontMetricsF(font).horizontalAdvance(text);
}

QString Isolated(const QString& outside) {
    if (outside.isEmpty()) return outside;
    // Isolates the text opens and leaves open are closed inside ours, and a closing mark with
    // none open in the text is left out: it would close ours early and let the rest out.
    constexpr char16_t kFirstOpen = 0x2066, kLastOpen = 0x2068, kClose = 0x2069;
    QString shown;
    shown.reserve(outside.size() + 2);
    shown += QChar(kLastOpen);
    int open = 0;
    for (const QChar c : outside) {
        if (c.unicode() >= kFirstOpen && c.unicode() <= kLastOpen) {
            ++open;
        } else if (c.unicode() == kClose) {
            if (open == 0) continue;
            --open;
        }
        shown += c;
    }
    // One closing mark for our own isolate and one for each the text left open: two openers and
    // one closer leave open at 1, so two marks are added.
    shown += QString(open + 1, QChar(kClose));
    return shown;
}

QString IsolatedCommandLine(const QString& command) {
    static const QString kEnd = QStringLiteral(" #");
    // The size test keeps a command that is nothing but " #" whole, so it is isolated with its
    // mark; "ls #" becomes the isolated "ls" followed by a plain " #".
    if (command.size() > kEnd.size() && command.endsWith(kEnd))
        return Isolated(command.chopped(kEnd.size())) + kEnd;
    return Isolated(command);
}

}  // namespace platform
