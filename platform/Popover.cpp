#include "platform/Popover.h"

#include <QCloseEvent>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QPainter>
#include <QPushButton>
#include <QScreen>
#include <algorithm>

#include "platform/Drawing.h"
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

void Popover::ShowAndActivate() {
    show();
    // The offscreen platform used by the tests cannot raise windows.
    if (QGuiApplication::platformName() != QLatin1String("offscreen")) raise();
    activateWindow();
}

void Popover::ShowAnchored(QWidget* anchor, Edge preferred) {
    RunOpening();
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
    ShowAndActivate();
}

void Popover::ShowInPlace() {
    RunOpening();
    anchor_ = nullptr;
    ShowAndActivate();
}

void Popover::ShowCentred(QWidget* over, bool framed) {
    RunOpening();
    if (isVisible()) {
        ShowAndActivate();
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
    ShowAndActivate();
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
