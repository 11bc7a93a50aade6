#include "platform/Label.h"

#include <QEvent>
#include <QFontMetricsF>
#include <QGuiApplication>
#include <QPainter>
#include <QResizeEvent>
#include <QTextLayout>
#include <algorithm>

#include "platform/Drawing.h"
#include "platform/PointerPassThrough.h"

namespace platform {
namespace {

// Whether the text holds anything the bidirectional algorithm could move: right-to-left letters,
// Arabic digits, or direction marks of any kind. Text without them lays out left to right as it
// stands, isolated or not, and the isolate marks would only cost a search of the fallback fonts
// for glyphs they do not have.
bool CanBeReordered(const QString& text) {
    for (const QChar c : text) {
        // Nothing below Hebrew is right-to-left or a mark.
        if (c.unicode() < 0x0590) continue;
        if (c.isSurrogate()) return true;
        switch (c.direction()) {
            case QChar::DirR:
            case QChar::DirAL:
            case QChar::DirAN:
            case QChar::DirLRE:
            case QChar::DirLRO:
            case QChar::DirRLE:
            case QChar::DirRLO:
            case QChar::DirPDF:
            case QChar::DirLRI:
            case QChar::DirRLI:
            case QChar::DirFSI:
            case QChar::DirPDI:
                return true;
            default:
                break;
        }
    }
    return false;
}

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

// Owners by their control, so that a label finds the store above it without a walk of each
// control's children. Qt's thread only.
std::unordered_map<const QWidget*, LineLayouts*>& Owners() {
    static std::unordered_map<const QWidget*, LineLayouts*> owners;
    return owners;
}

LineLayouts::LineLayouts(QWidget* owner) : QObject(owner), owner_(owner) { Owners()[owner] = this; }

LineLayouts::~LineLayouts() { Owners().erase(owner_); }

LineLayouts* LineLayouts::Of(QWidget& owner) {
    const auto found = Owners().find(&owner);
    LineLayouts* layouts = found != Owners().end() ? found->second : new LineLayouts(&owner);
    layouts->owned_ = true;
    return layouts;
}

LineLayouts* LineLayouts::Nearest(QWidget& widget) {
    const auto& owners = Owners();
    for (QWidget* at = &widget; at; at = at->parentWidget()) {
        const auto found = owners.find(at);
        // A window's own store serves it only while it is a window: a row built alone and put
        // in a list later lays out with the list's.
        if (found != owners.end() && (found->second->owned_ || at->isWindow()))
            return found->second;
        if (at->isWindow()) return new LineLayouts(at);
    }
    return nullptr;
}

std::optional<QStaticText> LineLayouts::Find(const QString& text, const QFont& font) {
    if (text.size() > kLongestKept) return std::nullopt;
    const auto in = [&](const Generation& generation) -> const QStaticText* {
        const auto found = generation.find(text);
        if (found == generation.end()) return nullptr;
        for (const Kept& k : found->second)
            if (k.font == font) return &k.line;
        return nullptr;
    };
    if (const QStaticText* line = in(current_)) return *line;
    const QStaticText* older = in(previous_);
    if (!older) return std::nullopt;
    // Still in use: it moves into the current generation.
    const QStaticText line = *older;
    Keep(text, font, line);
    return line;
}

void LineLayouts::Keep(const QString& text, const QFont& font, const QStaticText& line) {
    if (text.size() > kLongestKept) return;
    if (count_ >= kMostKept) {
        previous_ = std::move(current_);
        current_.clear();
        count_ = 0;
    }
    current_[text].push_back({font, line});
    ++count_;
}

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
    const QString shown = !multiline_      ? OnOneLine(text_)
                          : mostLines_ > 0 ? WithinMostLines()
                                           : text_;
    if (shown == text()) return;
    setText(shown);
    lineLaidOut_ = false;
}

QString Label::WithinMostLines() {
    shownLines_ = 0;
    cutShort_ = false;
    const qreal width = std::max(1, contentsRect().width());
    // Outside text may hold line breaks of its own: the lines are those the width makes.
    const QString text = OnOneLine(text_);
    QTextLayout layout(text, font());
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    QString shown;
    layout.beginLayout();
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        line.setLineWidth(width);
        const QString rest = text.mid(line.textStart());
        if (++shownLines_ == mostLines_) {
            const QString last = QFontMetricsF(font()).elidedText(rest, Qt::ElideRight, width);
            cutShort_ = last != rest;
            shown += last;
            break;
        }
        // The lines are broken here, where they fit, so that the label draws them as laid out.
        shown += text.mid(line.textStart(), line.textLength()).trimmed() + QLatin1Char('\n');
    }
    layout.endLayout();
    if (shown.endsWith(QLatin1Char('\n'))) shown.chop(1);
    shownLines_ = std::max(1, shownLines_);
    return shown;
}

void Label::changeEvent(QEvent* event) {
    if (event->type() == QEvent::FontChange || event->type() == QEvent::LayoutDirectionChange) {
        lineLaidOut_ = false;
        if (multiline_ && mostLines_ > 0) ShowText();
    }
    QLabel::changeEvent(event);
}

void Label::resizeEvent(QResizeEvent* event) {
    QLabel::resizeEvent(event);
    if (multiline_ && mostLines_ > 0 && event->oldSize().width() != event->size().width())
        ShowText();
}

void Label::SetMostLines(int lines) {
    mostLines_ = std::max(0, lines);
    ShowText();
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
    // Label text is often outside text: whatever direction marks it holds end with it. In a
    // right-to-left application even plain text moves without its isolate.
    const bool isolated =
        QGuiApplication::layoutDirection() != Qt::LeftToRight || CanBeReordered(text());
    const QString shown = !isolated      ? text()
                          : commandLine_ ? IsolatedCommandLine(text())
                                         : Isolated(text());
    const QFont& shownFont = font();
    LineLayouts* kept = SharedLineLayouts();
    if (kept) {
        if (const auto found = kept->Find(shown, shownFont)) {
            line_ = *found;
            return;
        }
    }
    line_ = QStaticText(shown);
    line_.setTextFormat(Qt::PlainText);
    line_.setPerformanceHint(QStaticText::AggressiveCaching);
    line_.prepare(QTransform(), shownFont);
    if (kept) kept->Keep(shown, shownFont, line_);
}

LineLayouts* Label::SharedLineLayouts() {
    // A label standing alone lays its line out alone.
    if (isWindow()) return nullptr;
    return LineLayouts::Nearest(*this);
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
