// The full-screen window's keys, presses and wheel.
#include <QKeyEvent>
#include <QMouseEvent>
#include <QWheelEvent>
#include <cmath>

#include "controls/UIIconButton.h"
#include "fullscreen/FullScreenVideo.h"
#include "media/MovieView.h"
#include "platform/Clock.h"
#include "platform/Guard.h"
#include "platform/Keyboard.h"
#include "playback/UIMediaPlayerController.h"
#include "prefs/Preferences.h"

namespace {

// Presses fewer ticks apart than this make a double click.
constexpr double kDoubleClickTicks = 25;
constexpr double kDefaultScrubSpeed = 0.5;

// Control with Shift is tested before Shift alone, or the Shift line would catch it first. Control
// on its own gives the plain 10, and Shift beats Option when both are held. The 1.0 keeps the
// division from being done in integers, where 1 / 30 is 0.
double ArrowStep() {
    const bool shift = platform::Keyboard::ShiftKey();
    if (platform::Keyboard::ControlKey() && shift) return 1.0 / 30;
    if (shift) return 1;
    if (platform::Keyboard::OptionKey()) return 30;
    return 10;
}

}  // namespace

// Only the first UTF-16 unit of the key counts, and letters match in lower case only. The answer
// is true even for an empty or unhandled key.
bool FullScreenVideo::Event_KeyDown(const QString& key) {
    if (key.isEmpty()) return true;
    const int volumeStep = platform::Keyboard::ShiftKey() ? 20 : 10;
    switch (key.at(0).unicode()) {
        case 27:
        case 'f':
            Close();
            break;
        case 28:
            // The step is relative to the playback position: at 40 with Shift held, this asks for
            // 39. The result is not clamped here.
            Controller->SetPosition(Playback->Position() - ArrowStep());
            break;
        case 29:
            Controller->SetPosition(Playback->Position() + ArrowStep());
            break;
        case 30:
            VolumeAdjust(volumeStep);
            break;
        case 31:
            VolumeAdjust(-volumeStep);
            break;
        case 32:
            PlayPause();
            break;
        case 'q':
            Controller->SearchButton->Press();
            break;
        case 'm':
            MuteToggle();
            break;
        default:
            break;
    }
    return true;
}

// A press on the controller's bar, both edges included, neither closes the window nor counts
// towards a double click. Elsewhere, after a press at tick 100, one at 124 closes, while one at
// 125 becomes the new first press.
bool FullScreenVideo::Event_MouseDown(int, int y) {
    const int barTop = Controller->y();
    if (barTop <= y && y <= barTop + Controller->height()) return false;
    if (LastClickEvent && platform::Clock::Ticks() < *LastClickEvent + kDoubleClickTicks) {
        Close();
    } else {
        LastClickEvent = platform::Clock::Ticks();
    }
    return false;
}

bool FullScreenVideo::Event_MouseWheel(int, int, int deltaX, int deltaY) {
    double speed = Prefs() ? Prefs()->ScrubSpeed : kDefaultScrubSpeed;
    if (platform::Keyboard::ShiftKey()) speed /= 5;
    if (platform::Keyboard::OptionKey()) speed *= 3;
    // The larger movement wins with its sign kept, and a tie goes to deltaY. With deltas -3 and 2
    // at speed 0.5, the position moves back by 1.5; Shift would make that 0.3.
    const int delta = std::abs(deltaX) > std::abs(deltaY) ? deltaX : deltaY;
    Controller->SetPosition(Controller->Position() + speed * delta);
    return true;
}

void FullScreenVideo::keyPressEvent(QKeyEvent* event) {
    const QString key = platform::Keyboard::Key(*event);
    platform::Guard([&] { Event_KeyDown(key); });
    event->accept();
}

void FullScreenVideo::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) return;
    const QPoint at = event->position().toPoint();
    platform::Guard([&] { Event_MouseDown(at.x(), at.y()); });
}

// Qt sends the second press of a quick pair as a double-click event, so it is passed on for
// Event_MouseDown to time by its own ticks.
void FullScreenVideo::mouseDoubleClickEvent(QMouseEvent* event) { mousePressEvent(event); }

void FullScreenVideo::wheelEvent(QWheelEvent* event) {
    const auto units = wheelUnits_.Take(event->angleDelta().x(), event->angleDelta().y());
    const QPoint at = event->position().toPoint();
    platform::Guard([&] { Event_MouseWheel(at.x(), at.y(), units.x, units.y); });
    event->accept();
}
