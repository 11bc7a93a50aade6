#include "platform/Label.h"

#include <QEvent>
#include <QFontMetricsF>
#include <QPainter>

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

std::optional<QStaticText> LineLayouts::Find(const QString& text, const QFont& font) const {
    if (text.size() > kLongestKept) return std::nullopt;
    const auto found = kept_.find(text);
    if (found == kept_.end()) return std::nullopt;
    for (const Kept& k : found->second) {
        if (k.font == font) return k.line;
    }
    return std::nullopt;
}

void LineLayouts::Keep(const QString& text, const QFont& font, const QStaticText& line) {
    if (text.size() > kLongestKept) return;
    if (count_ >= kMostKept) {
        kept_.clear();
        count_ = 0;
    }
    kept_[text].push_back({font, line});
    ++count_;
}

LineLayouts* LineLayouts::Of(QWidget& window) {
    for (QObject* child : window.children()) {
        if (auto* layouts = dynamic_cast<LineLayouts*>(child)) return layouts;
    }
    return new LineLayouts(&window);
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
    LineLayouts* kept = WindowLineLayouts();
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

LineLayouts* Label::WindowLineLayouts() {
    // A label standing alone lays its line out alone.
    QWidget* shownIn = window();
    if (shownIn == this) return nullptr;
    if (layouts_ && layouts_->parent() == shownIn) return layouts_;
    layouts_ = LineLayouts::Of(*shownIn);
    return layouts_;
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
