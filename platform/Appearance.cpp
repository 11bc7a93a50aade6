/*
 * Builds the dark palette and puts it on a window together with the Fusion style. Dark makes a
 * look that holds the palette, and ApplyTo can then be called for one window after another. The
 * palette goes to that window alone, while the style is switched for the whole application.
 */
#include "platform/Appearance.h"

#include <QApplication>
#include <QStyle>
#include <QStyleFactory>
#include <QWidget>

namespace platform {
namespace {

QPalette DarkPalette() {
    const QColor window(0x32, 0x32, 0x32);
    const QColor base(0x1e, 0x1e, 0x1e);
    const QColor text(0xdd, 0xdd, 0xdd);
    const QColor disabledText(0x7f, 0x7f, 0x7f);
    const QColor highlight(0x2a, 0x82, 0xda);

    QPalette palette;
    // Without a group, setColor sets the role for the active, inactive and disabled states alike,
    // so the disabled shades must come last: disabled Text is first 0xdd grey, then 0x7f.
    palette.setColor(QPalette::Window, window);
    palette.setColor(QPalette::WindowText, text);
    palette.setColor(QPalette::Base, base);
    palette.setColor(QPalette::AlternateBase, QColor(0x2a, 0x2a, 0x2a));
    palette.setColor(QPalette::ToolTipBase, base);
    palette.setColor(QPalette::ToolTipText, text);
    palette.setColor(QPalette::PlaceholderText, disabledText);
    palette.setColor(QPalette::Text, text);
    palette.setColor(QPalette::Button, QColor(0x3c, 0x3c, 0x3c));
    palette.setColor(QPalette::ButtonText, text);
    palette.setColor(QPalette::BrightText, Qt::red);
    palette.setColor(QPalette::Link, highlight);
    palette.setColor(QPalette::Highlight, highlight);
    palette.setColor(QPalette::HighlightedText, Qt::white);
    palette.setColor(QPalette::Light, QColor(0x50, 0x50, 0x50));
    palette.setColor(QPalette::Midlight, QColor(0x44, 0x44, 0x44));
    palette.setColor(QPalette::Mid, QColor(0x2a, 0x2a, 0x2a));
    palette.setColor(QPalette::Dark, QColor(0x1a, 0x1a, 0x1a));
    palette.setColor(QPalette::Shadow, Qt::black);
    for (auto role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText}) {
        palette.setColor(QPalette::Disabled, role, disabledText);
    }
    palette.setColor(QPalette::Disabled, QPalette::HighlightedText, disabledText);
    return palette;
}

}  // namespace

std::shared_ptr<Appearance> Appearance::Dark() {
    return std::make_shared<Appearance>(DarkPalette());
}

Appearance::Appearance(QPalette palette) : palette_(std::move(palette)) {}

void Appearance::ApplyTo(QWidget& window) const {
    const QString fusion = QStringLiteral("Fusion");
    // Setting a style makes Qt restyle every widget, so later windows skip it once Fusion is in
    // use. Case is ignored because Qt's style names are not case-sensitive.
    if (QApplication::style()->name().compare(fusion, Qt::CaseInsensitive) != 0) {
        // The application takes ownership of the new style.
        QApplication::setStyle(QStyleFactory::create(fusion));
    }
    window.setPalette(palette_);
}

}  // namespace platform
