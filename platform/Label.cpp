#include "platform/Label.h"

#include "platform/Drawing.h"

namespace platform {

Label::Label(QWidget* parent) : QLabel(parent) {
    setTextFormat(Qt::PlainText);
    setTextInteractionFlags(Qt::NoTextInteraction);
    setAttribute(Qt::WA_TransparentForMouseEvents, true);
    setAutoFillBackground(false);
    setWordWrap(false);
    SetTextColour(colour_);
    ApplyAlignment();
}

void Label::SetText(const QString& text) { setText(text); }

void Label::SetText(const std::string& text) { setText(QString::fromStdString(text)); }

void Label::SetTextColour(Colour colour) {
    colour_ = colour;
    QPalette palette = this->palette();
    palette.setColor(QPalette::WindowText, ToQColor(colour));
    palette.setColor(QPalette::Text, ToQColor(colour));
    setPalette(palette);
}

void Label::SetFont(const QString& family, int pixelSize, bool bold) {
    setFont(PixelFont(family, pixelSize, bold));
}

void Label::SetAlignment(Alignment alignment) {
    alignment_ = alignment;
    ApplyAlignment();
}

void Label::SetMultiline(bool multiline) {
    multiline_ = multiline;
    setWordWrap(multiline);
    ApplyAlignment();
}

void Label::ApplyAlignment() {
    Qt::Alignment horizontal = alignment_ == Alignment::Centre  ? Qt::AlignHCenter
                               : alignment_ == Alignment::Right ? Qt::AlignRight
                                                                : Qt::AlignLeft;
    setAlignment(horizontal | (multiline_ ? Qt::AlignTop : Qt::AlignVCenter));
}

}  // namespace platform
