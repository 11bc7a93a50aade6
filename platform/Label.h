#pragma once
// A label that shows plain text only: console, OSC and file text is never read as HTML.
// Mouse presses pass through to the control beneath.
#include <QLabel>
#include <string>

#include "platform/Colour.h"

namespace platform {

class Label : public QLabel {
public:
    enum class Alignment { Left, Centre, Right };

    explicit Label(QWidget* parent = nullptr);

    void SetText(const QString& text);
    void SetText(const std::string& text);
    QString Text() const { return text(); }

    void SetTextColour(Colour colour);
    Colour TextColour() const { return colour_; }

    // Design font: family and size in pixels.
    void SetFont(const QString& family, int pixelSize, bool bold = false);

    void SetAlignment(Alignment alignment);
    Alignment GetAlignment() const { return alignment_; }

    // Several lines, wrapped at the label's width; otherwise one line.
    void SetMultiline(bool multiline);

private:
    void ApplyAlignment();

    Colour colour_{0x000000};
    Alignment alignment_ = Alignment::Left;
    bool multiline_ = false;
};

}  // namespace platform
