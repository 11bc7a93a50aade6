#include "platform/Popover.h"

#include <QCloseEvent>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QPainter>
#include <QPushButton>
#include <QScreen>
#include <algorithm>

#include "platform/Dialogs.h"
#include "platform/Drawing.h"
#include "platform/Guard.h"

namespace platform {
namespace {

constexpr int kAnchorGapPx = 4;

bool FitsVertically(int top, int height, const QRect& bounds) {
    return top >= bounds.top() && top + height <= bounds.bottom() + 1;
}

// The start of a span of `length` placed at `start`, moved the least to lie within [low, high];
// at low when it is longer than that.
int Within(int start, int length, int low, int high) {
    return std::clamp(start, low, std::max(low, high + 1 - length));
}

// Where a popover of `size` stands on the preferred edge of `anchor` (its rectangle on the
// screen): the edge where it fits within the anchor's window, else where it fits on the screen,
// the preferred one first; centred on the anchor, then moved sideways into the window when it
// is not wider than the window, and always into the screen.
QPoint AnchoredPosition(const QRect& anchor, QSize size, Popover::Edge preferred,
                        const QRect& window, const QRect& screen) {
    const int below = anchor.bottom() + 1 + kAnchorGapPx;
    const int above = anchor.top() - kAnchorGapPx - size.height();
    const int first = preferred == Popover::Edge::Below ? below : above;
    const int second = preferred == Popover::Edge::Below ? above : below;
    int y = first;
    if (!FitsVertically(first, size.height(), window)) {
        if (FitsVertically(second, size.height(), window) ||
            (!FitsVertically(first, size.height(), screen) &&
             FitsVertically(second, size.height(), screen)))
            y = second;
    }
    y = Within(y, size.height(), screen.top(), screen.bottom());
    int x = anchor.x() + anchor.width() / 2 - size.width() / 2;
    if (size.width() <= window.width()) x = Within(x, size.width(), window.left(), window.right());
    x = Within(x, size.width(), screen.left(), screen.right());
    return QPoint(x, y);
}

}  // namespace

Popover::Popover(QWidget* parent) : QWidget(parent, Qt::Tool | Qt::FramelessWindowHint) {
    setAttribute(Qt::WA_DeleteOnClose, true);
}

Popover::~Popover() { Forget(); }

std::map<std::type_index, QPointer<Popover>>& Popover::Open() {
    static std::map<std::type_index, QPointer<Popover>> open;
    return open;
}

void Popover::Forget() {
    for (auto it = Open().begin(); it != Open().end();) {
        if (it->second == this || !it->second) {
            it = Open().erase(it);
        } else {
            ++it;
        }
    }
}

void Popover::RunOpening() {
    if (opened_) return;
    opened_ = true;
    try {
        Event_Opening();
    } catch (...) {
        close();
        throw;
    }
}

void Popover::Present() {
    if (shownByItself_) {
        Dialogs::ShowByItself(this);
        return;
    }
    show();
    // The offscreen platform used by the tests cannot raise windows.
    if (QGuiApplication::platformName() != QLatin1String("offscreen")) raise();
    activateWindow();
}

void Popover::ShowAnchored(QWidget* anchor, Edge preferred) {
    RunOpening();
    anchor_ = anchor;
    if (anchor) {
        const QRect area(anchor->mapToGlobal(QPoint(0, 0)), anchor->size());
        QScreen* screen = anchor->screen() ? anchor->screen() : QGuiApplication::primaryScreen();
        const QRect available =
            screen ? screen->availableGeometry() : QRect(0, 0, 1 << 16, 1 << 16);
        // A window's geometry is its content on the screen; the anchor's own is relative.
        const QWidget* window = anchor->window();
        const QRect within = window == anchor ? available : window->geometry();
        move(AnchoredPosition(area, size(), preferred, within, available));
    }
    Present();
}

void Popover::ShowInPlace() {
    RunOpening();
    anchor_ = nullptr;
    Present();
}

void Popover::ShowCentred(QWidget* over, bool framed) {
    RunOpening();
    if (isVisible()) {
        Present();
        return;
    }
    anchor_ = nullptr;
    setWindowFlags(framed ? Qt::Window : (Qt::Tool | Qt::FramelessWindowHint));
    QRect area;
    if (over) {
        area = over->window()->frameGeometry();
    } else if (QScreen* screen = QGuiApplication::primaryScreen()) {
        area = screen->availableGeometry();
    }
    if (area.isValid()) move(area.center() - QPoint(width() / 2, height() / 2));
    Present();
}

void Popover::SetDefaultButton(QPushButton* button) {
    defaultButton_ = button;
    if (button) button->setDefault(true);
}

void Popover::SetCancelButton(QPushButton* button) { cancelButton_ = button; }

void Popover::SetBackgroundColour(std::optional<Colour> colour) {
    background_ = colour;
    update();
}

void Popover::keyPressEvent(QKeyEvent* event) {
    // A plain window has no default and cancel buttons of its own: Return and Escape press them.
    QPushButton* target = nullptr;
    switch (event->key()) {
        case Qt::Key_Return:
        case Qt::Key_Enter:
            target = defaultButton_;
            break;
        case Qt::Key_Escape:
            target = cancelButton_;
            break;
        default:
            break;
    }
    if (target && target->isEnabled()) {
        target->click();
        return;
    }
    QWidget::keyPressEvent(event);
}

void Popover::paintEvent(QPaintEvent* event) {
    if (background_) {
        QPainter painter(this);
        painter.fillRect(rect(), ToQColor(*background_));
        return;
    }
    QWidget::paintEvent(event);
}

void Popover::Close() { close(); }

bool Popover::event(QEvent* event) {
    if (event->type() == QEvent::WindowDeactivate && closesOnDeactivation_ && !closed_) {
        Guard([&] { Event_Deactivated(); });
    }
    return QWidget::event(event);
}

void Popover::closeEvent(QCloseEvent* event) {
    if (closed_) {
        event->accept();
        return;
    }
    closed_ = true;
    Forget();
    Guard([&] { Event_Closing(); });
    event->accept();
}

}  // namespace platform
