#include "platform/Popover.h"

#include <QCloseEvent>
#include <QGuiApplication>
#include <QScreen>
#include <algorithm>

#include "platform/Guard.h"

namespace platform {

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

void Popover::ShowAnchored(QWidget* anchor, Edge preferred) {
    anchor_ = anchor;
    const int gap = 4;
    QPoint position = pos();
    if (anchor) {
        QRect area(anchor->mapToGlobal(QPoint(0, 0)), anchor->size());
        QScreen* screen = anchor->screen() ? anchor->screen() : QGuiApplication::primaryScreen();
        QRect available = screen ? screen->availableGeometry() : QRect(0, 0, 1 << 16, 1 << 16);
        int x = area.x() + area.width() / 2 - width() / 2;
        int below = area.bottom() + 1 + gap;
        int above = area.top() - gap - height();
        bool fitsBelow = below + height() <= available.bottom() + 1;
        bool fitsAbove = above >= available.top();
        int y = (preferred == Edge::Below) ? (fitsBelow || !fitsAbove ? below : above)
                                           : (fitsAbove || !fitsBelow ? above : below);
        x = std::clamp(x, available.left(),
                       std::max(available.left(), available.right() + 1 - width()));
        position = QPoint(x, y);
    }
    move(position);
    show();
    // The offscreen platform used by the tests cannot raise windows.
    if (QGuiApplication::platformName() != QLatin1String("offscreen")) raise();
    activateWindow();
}

void Popover::Close() { close(); }

bool Popover::event(QEvent* event) {
    if (event->type() == QEvent::WindowDeactivate && closesOnDeactivation_ && !closed_) {
        Guard([&] { close(); });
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
