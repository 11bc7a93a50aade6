#pragma once
// A label that shows plain text only: console, OSC and file text is never read as HTML.
// Mouse presses pass through to the control beneath, except to controls it holds. On one line,
// line breaks and tabs in the text show as blanks, so outside text never draws a second line over
// its neighbours, and is drawn isolated, so it cannot reorder what surrounds it. A line of text is
// laid out once and kept until its text or font changes, so repainting a label (a log row moving)
// shapes nothing again; labels of one window share the lines they lay out.
#include <QLabel>
#include <QPointer>
#include <QStaticText>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/Colour.h"

namespace platform {

// The lines the labels of one window have laid out, kept as long as the window (a child of it):
// lines that come back (a log's "LIVE:", "User 12") are shaped once for all its labels. Long ones
// rarely come back and would make the store large: they are not kept.
class LineLayouts : public QObject {
public:
    // The window's own, made on first use.
    static LineLayouts* Of(QWidget& window);

    std::optional<QStaticText> Find(const QString& text, const QFont& font) const;
    void Keep(const QString& text, const QFont& font, const QStaticText& line);

private:
    explicit LineLayouts(QWidget* window) : QObject(window) {}

    static constexpr qsizetype kLongestKept = 256;
    static constexpr std::size_t kMostKept = 512;
    struct Kept {
        QFont font;
        QStaticText line;
    };
    std::unordered_map<QString, std::vector<Kept>> kept_;
    std::size_t count_ = 0;
};

class Label : public QLabel {
public:
    enum class Alignment { Left, Centre, Right };

    explicit Label(QWidget* parent = nullptr);

    void SetText(const QString& text);
    void SetText(const std::string& text);
    // The text as set; what is shown may have blanks in place of line breaks.
    QString Text() const { return text_; }

    void SetTextColour(Colour colour);
    Colour TextColour() const { return colour_; }

    // Design font: family and size in pixels.
    void SetFont(const QString& family, int pixelSize, bool bold = false);
    void SetItalic(bool italic);
    bool Italic() const { return italic_; }

    void SetAlignment(Alignment alignment);
    Alignment GetAlignment() const { return alignment_; }

    // Several lines, wrapped at the label's width; otherwise one line.
    void SetMultiline(bool multiline);
    // One line is drawn isolated (see Isolated), so direction marks in it cannot reorder what
    // is drawn around it; a console's command line keeps its ending " #" outside the isolate.
    void SetShowsCommandLine(bool commandLine);

    // The width of the shown line in whole pixels (fraction dropped), from the layout its
    // painting uses.
    int LineWidth();

protected:
    bool event(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void ApplyAlignment();
    void ShowText();
    void LayOutLine();
    // The shared lines of the window the label is in; null while it stands alone.
    LineLayouts* WindowLineLayouts();

    QString text_;
    bool italic_ = false;
    Colour colour_{0x000000};
    bool paletteSet_ = false;
    Alignment alignment_ = Alignment::Left;
    bool multiline_ = false;
    bool commandLine_ = false;
    // The shown line as laid out in the label's font; empty text when not laid out yet.
    QStaticText line_;
    bool lineLaidOut_ = false;
    QPointer<LineLayouts> layouts_;
};

}  // namespace platform
