#pragma once
// A label that shows plain text only: console, OSC and file text is never read as HTML.
// Mouse presses pass through to the control beneath, except to controls it holds. On one line,
// line breaks and tabs in the text show as blanks, so outside text never draws a second line over
// its neighbours, and is drawn isolated, so it cannot reorder what surrounds it. A line of text is
// laid out once and kept until its text or font changes, so repainting a label (a log row moving)
// shapes nothing again; labels share the lines they lay out through the store of the nearest
// control above them that owns one (a log list owns one for its rows), else their window's.
#include <QLabel>
#include <QStaticText>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/Colour.h"

namespace platform {

// The lines that the labels within one control have laid out, kept as long as the control (a
// child of it): lines that come back (a log's "LIVE:", "User 12", the stamps of one second) are
// shaped once for all its labels. Long ones rarely come back and would make the store large:
// they are not kept. When full, the store starts a new generation and keeps the last one, so
// the lines in use survive a stream of lines that never come back.
class LineLayouts : public QObject {
public:
    // The store that the labels within `owner` share, made on first use; the owner drops it
    // when it goes.
    static LineLayouts* Of(QWidget& owner);
    // The store nearest above `widget`: its own or an ancestor's, else its window's.
    static LineLayouts* Nearest(QWidget& widget);

    std::optional<QStaticText> Find(const QString& text, const QFont& font);
    void Keep(const QString& text, const QFont& font, const QStaticText& line);

    ~LineLayouts() override;
    LineLayouts(const LineLayouts&) = delete;
    LineLayouts& operator=(const LineLayouts&) = delete;

    static constexpr qsizetype kLongestKept = 256;
    static constexpr std::size_t kMostKept = 512;

private:
    explicit LineLayouts(QWidget* owner);

    struct Kept {
        QFont font;
        QStaticText line;
    };
    using Generation = std::unordered_map<QString, std::vector<Kept>>;
    Generation current_, previous_;
    std::size_t count_ = 0;
    QWidget* owner_;
    // Made by Of for its owner rather than for a window on a label's first use.
    bool owned_ = false;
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
    // With several lines, at most this many: a text that needs more ends its last line with an
    // ellipsis. 0: as many as it needs.
    void SetMostLines(int lines);
    // The lines the text is shown on at the label's width (at most MostLines), and whether it
    // was cut short to fit them.
    int ShownLineCount() const { return shownLines_; }
    bool CutShort() const { return cutShort_; }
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
    void resizeEvent(QResizeEvent* event) override;

private:
    void ApplyAlignment();
    void ShowText();
    // The text broken into the lines that fit the width, at most mostLines_ of them.
    QString WithinMostLines();
    void LayOutLine();
    // The shared lines the label lays out with; null while it stands alone.
    LineLayouts* SharedLineLayouts();

    QString text_;
    bool italic_ = false;
    Colour colour_{0x000000};
    bool paletteSet_ = false;
    Alignment alignment_ = Alignment::Left;
    bool multiline_ = false;
    int mostLines_ = 0;
    int shownLines_ = 1;
    bool cutShort_ = false;
    bool commandLine_ = false;
    // The shown line as laid out in the label's font; empty text when not laid out yet.
    QStaticText line_;
    bool lineLaidOut_ = false;
};

}  // namespace platform
