// The main window's keys: swap the active pane, and step, set the volume of, play or pause,
// mute, take to full screen and search the active panes.
#include <QApplication>
#include <QKeyEvent>
#include <functional>
#include <memory>

#include "controls/UIIconButton.h"
#include "mainwindow/winMainWindow.h"
#include "moviepane/UIMoviePlayer.h"
#include "platform/Guard.h"
#include "platform/Keyboard.h"
#include "playback/UIMediaPlayerController.h"

namespace {

// The modifiers are read afresh at each test, in this order: a pane handled after another
// steps by the keys held at that moment.
double PositionStep() {
    if (platform::Keyboard::ControlKey() && platform::Keyboard::ShiftKey()) return 1.0 / 30;
    if (platform::Keyboard::ShiftKey()) return 1;
    if (platform::Keyboard::OptionKey()) return 30;
    return 10;
}

int VolumeStep() { return platform::Keyboard::ShiftKey() ? 10 : 20; }

}  // namespace

bool winMainWindow::Event_KeyDown(const QString& key) {
    if (key.isEmpty()) return false;
    const char16_t code = key.at(0).unicode();
    // Runs on each active pane, left first; the right pane's flag is read after the left acted.
    const auto eachActive = [this](auto&& action) {
        if (MP1().Active()) action(MP1());
        if (MP2().Active()) action(MP2());
    };
    // Runs on the left pane when it is active, else on the right one when it is.
    const auto firstActive = [this](auto&& action) {
        if (MP1().Active()) {
            action(MP1());
        } else if (MP2().Active()) {
            action(MP2());
        }
    };
    switch (code) {
        case u'`':
        case 9:
            return ViewNext_Action();
        case 28:
            eachActive([](UIMoviePlayer& pane) { pane.StepAmount(-PositionStep()); });
            return true;
        case 29:
            eachActive([](UIMoviePlayer& pane) { pane.StepAmount(PositionStep()); });
            return true;
        case 30:
            eachActive([](UIMoviePlayer& pane) { pane.VolumeAdjust(VolumeStep()); });
            return true;
        case 31:
            eachActive([](UIMoviePlayer& pane) { pane.VolumeAdjust(-VolumeStep()); });
            return true;
        case 32:
            eachActive([](UIMoviePlayer& pane) { pane.PlayPause(); });
            return true;
        case u'm':
            eachActive([](UIMoviePlayer& pane) { pane.MuteToggle(); });
            return true;
        case u'f':
            firstActive([](UIMoviePlayer& pane) { pane.EnterFullScreen(); });
            return true;
        case u'q':
            firstActive([](UIMoviePlayer& pane) { pane.Controller->SearchButton->Press(); });
            return true;
        default:
            return false;
    }
}

bool winMainWindow::DeliverKey(const QKeyEvent& event) {
    const QString key = platform::Keyboard::Key(event);
    bool consumed = false;
    // An error ends the command; the key then counts as not consumed.
    platform::Guard([&] { consumed = Event_KeyDown(key); });
    return consumed;
}

void winMainWindow::keyPressEvent(QKeyEvent* event) {
    if (DeliverKey(*event)) {
        event->accept();
    } else {
        QMainWindow::keyPressEvent(event);
    }
}

namespace {

// Qt moves the focus on Tab before the key could reach the window, so the press is taken on its
// way to any widget of the window. A Tab that the View menu's shortcut took never comes here,
// so one press makes one swap.
class TabKeyFilter final : public QObject {
public:
    TabKeyFilter(winMainWindow& window, std::function<bool(const QKeyEvent&)> deliver)
        : window_(window), deliver_(std::move(deliver)) {}

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() != QEvent::KeyPress || !watched->isWidgetType()) return false;
        const auto* key = static_cast<QKeyEvent*>(event);
        if (key->key() != Qt::Key_Tab && key->key() != Qt::Key_Backtab) return false;
        if (static_cast<QWidget*>(watched)->window() != &window_) return false;
        return deliver_(*key);
    }

private:
    winMainWindow& window_;
    std::function<bool(const QKeyEvent&)> deliver_;
};

}  // namespace

void winMainWindow::WatchTabKey() {
    tabKeys_ = std::make_unique<TabKeyFilter>(
        *this, [this](const QKeyEvent& event) { return DeliverKey(event); });
    qApp->installEventFilter(tabKeys_.get());
}
