#include "platform/Label.h"

#include <QEvent>
#include <QFontMetricsF>
#include <QPainter>
#include <unordered_map>
#include <vector>

#include "platform/Drawing.h"
#include "platform/PointerPassThrough.h"

namespace platform {
namespace {

QString OnOneLine(const QString& text) {
    QString line = text;
    line.replace(QStringLiteral("\r\n"), QStringLiteral(" "));
    for (QChar& c : line) {
        switch (c.unicode()) {
            case '\n':
            case '\r':
            case '\t':
            case '\v':
            case '\f':
            case 0x0085:  // next line
            case 0x2028:  // line separator
            case 0x2029:  // paragraph separator
                c = QLatin1Char(' ');
                break;
            default:
                break;
        }
    }
    return line;
}

}  // namespace

Label::Label(QWidget* parent) : QLabel(parent) {
    setTextFormat(Qt::PlainText);
    setTextInteractionFlags(Qt::NoTextInteraction);
    setAttribute(Qt::WA_TransparentForMouseEvents, true);
    setAutoFillBackground(false);
    setWordWrap(false);
    SetTextColour(colour_);
    ApplyAlignment();
}

bool Label::event(QEvent* event) {
    KeepPressesPassingThrough(*this, event);
    return QLabel::event(event);
}

void Label::SetText(const QString& text) {
    text_ = text;
    ShowText();
}

void Label::SetText(const std::string& text) { SetText(QString::fromStdString(text)); }

void Label::ShowText() {
    const QString shown = multiline_ ? text_ : OnOneLine(text_);
    if (shown == text()) return;
    setText(shown);
    lineLaidOut_ = false;
}

void Label::changeEvent(QEvent* event) {
    if (event->type() == QEvent::FontChange) lineLaidOut_ = false;
    QLabel::changeEvent(event);
}

void Label::paintEvent(QPaintEvent* event) {
    if (multiline_) {
        QLabel::paintEvent(event);
        return;
    }
    if (text().isEmpty()) return;
    LayOutLine();
    QPainter g(this);
    g.setFont(font());
    g.setPen(
        palette().color(isEnabled() ? QPalette::Active : QPalette::Disabled, foregroundRole()));
    // Placed as a plain drawText would place it: centred on the line's height, aligned on its
    // natural width.
    const QRectF area = contentsRect();
    const QFontMetricsF metrics(font());
    const qreal width = line_.size().width();
    const qreal x = alignment_ == Alignment::Right    ? area.right() - width
                    : alignment_ == Alignment::Centre ? area.left() + (area.width() - width) / 2
                                                      : area.left();
    const qreal y = area.top() + (area.height() - (metrics.ascent() + metrics.descent())) / 2;
    g.drawStaticText(QPointF(x, y), line_);
}

void Label::LayOutLine() {
    if (lineLaidOut_) return;
    lineLaidOut_ = true;
    // Label text is often outside text: whatever direction marks it holds end with it.
    const QString shown = commandLine_ ? IsolatedCommandLine(text()) : Isolated(text());
    const QFont& shownFont = font();
    // Lines that come back (a log's "LIVE:", "User 12") are laid out once for all labels. Long
    // ones rarely come back and would make the store large: they are laid out each time.
    constexpr qsizetype kLongestKept = 256;
    struct Kept {
        QFont font;
        QStaticText line;
    };
    // Never destroyed: fonts and laid-out lines must not outlive the application's font system.
    static auto* kept = new std::unordered_map<QString, std::vector<Kept>>;
    static std::size_t keptCount = 0;
    if (shown.size() <= kLongestKept) {
        if (const auto found = kept->find(shown); found != kept->end()) {
            for (const Kept& k : found->second) {
                if (k.font == shownFont) {
                    line_ = k.line;
                    return;
                }
            }
        }
    }
    line_ = QStaticText(shown);
    line_.setTextFormat(Qt::PlainText);
    line_.setPerformanceHint(QStaticText::AggressiveCaching);
    line_.prepare(QTransform(), shownFont);
    if (shown.size() > kLongestKept) return;
    if (keptCount >= 512) {
        kept->clear();
        keptCount = 0;
    }
    (*kept)[shown].push_back({shownFont, line_});
    ++keptCount;
}

int Label::LineWidth() {
    if (text().isEmpty()) return 0;
    LayOutLine();
    return static_cast<int>(line_.size().width());
}

void Label::SetTextColour(Colour colour) {
    // A new palette spreads to the label's children and resolves again: a log row sets its
    // colours as it is built, often to what they are already.
    if (colour == colour_ && paletteSet_) return;
    colour_ = colour;
    paletteSet_ = true;
    QPalette palette = this->palette();
    palette.setColor(QPalette::WindowText, ToQColor(colour));
    palette.setColor(QPalette::Text, ToQColor(colour));
    setPalette(palette);
}

void Label::SetFont(const QString& family, int pixelSize, bool bold) {
    QFont font = PixelFont(family, pixelSize, bold);
    font.setItalic(italic_);
    setFont(font);
}

void Label::SetItalic(bool italic) {
    if (italic == italic_ && font().italic() == italic) return;
    italic_ = italic;
    QFont font = this->font();
    font.setItalic(italic);
    setFont(font);
}

void Label::SetAlignment(Alignment alignment) {
    alignment_ = alignment;
    ApplyAlignment();
}

void Label::SetShowsCommandLine(bool commandLine) {
    if (commandLine_ == commandLine) return;
    commandLine_ = commandLine;
    lineLaidOut_ = false;
    update();
}

void Label::SetMultiline(bool multiline) {
    multiline_ = multiline;
    setWordWrap(multiline);
    ApplyAlignment();
    ShowText();
}

void Label::ApplyAlignment() {
    Qt::Alignment horizontal = alignment_ == Alignment::Centre  ? Qt::AlignHCenter
                               : alignment_ == Alignment::Right ? Qt::AlignRight
                                                                : Qt::AlignLeft;
    setAlignment(horizontal | (multiline_ ? Qt::AlignTop : Qt::AlignVCenter));
}

}  // namespace platform
