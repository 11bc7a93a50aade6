// The pane's presses, wheel turns and the timeline strip's show and hide.
#include <QMouseEvent>
#include <QResizeEvent>
#include <QWheelEvent>
#include <algorithm>
#include <cmath>

#include "controls/UIIconButton.h"
#include "controls/UIScroller.h"
#include "controls/UIToolbar.h"
#include "media/MovieView.h"
#include "moviepane/UIMoviePlayer.h"
#include "platform/Anchors.h"
#include "platform/Clock.h"
#include "platform/Guard.h"
#include "platform/Keyboard.h"
#include "platform/Label.h"
#include "platform/ListBox.h"
#include "playback/UIMediaPlayerController.h"
#include "playback/UITimeline.h"
#include "prefs/Preferences.h"

using platform::Anchors;

namespace {

// Presses fewer ticks apart than this make a double click.
constexpr double kDoubleClickTicks = 25;
constexpr double kMinSecondsInView = 2;
constexpr double kMaxSecondsInView = 1200;

// Both coordinates must be in the same system as w's position, its parent's. The edges are
// outside: a widget at x 100 with width 200 takes 101 to 299.
bool StrictlyInside(const QWidget* w, int x, int y) {
    return w->x() < x && x < w->x() + w->width() && w->y() < y && y < w->y() + w->height();
}

}  // namespace

// MouseDown gets the first say, and true comes back only when it claims the press. A double click
// still returns false, so the caller treats that press as unclaimed.
bool UIMoviePlayer::Event_MouseDown(int x, int y) {
    if (MouseDown(x, y)) return true;
    const int barTop = Controller->y();
    // A press level with the controller bar, at whatever x, leaves before its time is stored.
    // Quick presses on the bar therefore never count towards a double click.
    if (barTop <= y && y <= barTop + Controller->height()) return false;
    // After a press at tick 100, one at 124 is a double click and one at 125 is not.
    if (LastClickEvent && platform::Clock::Ticks() < *LastClickEvent + kDoubleClickTicks) {
        DoubleClicked();
        EnterFullScreen();
    }
    LastClickEvent = platform::Clock::Ticks();
    return false;
}

bool UIMoviePlayer::eventFilter(QObject* watched, QEvent* event) {
    if (watched == FileNote) {
        // A new width wraps the note anew: the layout and the pane's anchors change it.
        const auto* resize =
            event->type() == QEvent::Resize ? static_cast<const QResizeEvent*>(event) : nullptr;
        if (resize && resize->oldSize().width() != resize->size().width())
            platform::Guard([&] { FitFileNote(); });
        // False lets the note go on to handle its own resize.
        return false;
    }
    if (watched != Timeline->Timeline()) return platform::Canvas::eventFilter(watched, event);
    auto* mouse = dynamic_cast<QMouseEvent*>(event);
    if (!mouse) return false;
    // Event_MouseDown, MouseDrag and MouseUp get pane coordinates, while the event carries the
    // strip's own.
    const QPoint at = Timeline->Timeline()->mapTo(this, mouse->position().toPoint());
    switch (event->type()) {
        case QEvent::MouseButtonPress:
        // Qt sends a DblClick in place of the second press, so both kinds must reach
        // Event_MouseDown for its own timing to see every press.
        case QEvent::MouseButtonDblClick: {
            if (mouse->button() != Qt::LeftButton) return false;
            bool claimed = false;
            platform::Guard([&] { claimed = Event_MouseDown(at.x(), at.y()); });
            // Decides who gets the rest of the gesture: moves and the left release go to the pane
            // only if it claimed the press, else to the timeline.
            ownerHoldsTimelinePress_ = claimed;
            return claimed;
        }
        case QEvent::MouseMove:
            if (!ownerHoldsTimelinePress_) return false;
            platform::Guard([&] { MouseDrag(at.x(), at.y()); });
            return true;
        case QEvent::MouseButtonRelease:
            if (!ownerHoldsTimelinePress_ || mouse->button() != Qt::LeftButton) return false;
            // Cleared before MouseUp runs, so the hold is over whatever happens in there.
            ownerHoldsTimelinePress_ = false;
            platform::Guard([&] { MouseUp(at.x(), at.y()); });
            return true;
        default:
            return false;
    }
}

void UIMoviePlayer::wheelEvent(QWheelEvent* event) {
    const auto units = wheelUnits_.Take(event->angleDelta().x(), event->angleDelta().y());
    const QPoint at = event->position().toPoint();
    bool used = false;
    platform::Guard([&] { used = Event_MouseWheel(at.x(), at.y(), units.x, units.y); });
    // A turn nobody used is marked ignored, which lets Qt offer it to the parent widget.
    event->setAccepted(used);
}

bool UIMoviePlayer::Event_MouseWheel(int x, int y, int deltaX, int deltaY) {
    if (StrictlyInside(Playback, x, y)) {
        double speed = Prefs() ? Prefs()->ScrubSpeed : 0.5;
        // The keys combine: from 0.5, Shift gives 0.1, Option 1.5 and both together 0.3.
        if (platform::Keyboard::ShiftKey()) speed /= 5;
        if (platform::Keyboard::OptionKey()) speed *= 3;
        // The axis that moved further wins with its sign kept, and a tie goes to the vertical: -3
        // and 2 give -3.
        const int delta = std::abs(deltaX) > std::abs(deltaY) ? deltaX : deltaY;
        Controller->SetPosition(Controller->Position() + speed * delta);
        return true;
    }
    // Hiding the strip leaves its bounds in place, so the bounds alone can't tell whether it is
    // there to zoom.
    if (!Timeline->isHidden() && StrictlyInside(Timeline, x, y)) {
        // A positive deltaY zooms in: 60 seconds less 5 shows 55, while 3 less 5 stops at the
        // lower limit of 2.
        Timeline->SecondsInView = std::max(
            kMinSecondsInView, std::min(kMaxSecondsInView, Timeline->SecondsInView - deltaY));
        Timeline->ZoomValue()->SetValue(Timeline->SecondsInView);
        Timeline->Timeline()->Refresh();
        return true;
    }
    return false;
}

// Lays the pane out from the button's present value, top down: each position is read back from the
// widget placed before it, so the order of calls matters. With a pane of 600, a bar of 40 and a
// strip of 100, Playback is 456 high with the strip and 556 without.
void UIMoviePlayer::Controller_TimelineButtonPressed() {
    const int h = height();
    // Never below 0: a pane too low for the bar, the strip and the margins shows no movie.
    auto setHeight = [](QWidget* w, int height) {
        Anchors::SetBounds(w, w->x(), w->y(), w->width(), std::max(0, height));
    };
    auto setTop = [](QWidget* w, int top) {
        Anchors::SetBounds(w, w->x(), top, w->width(), w->height());
    };
    if (!Controller->TimelineButton->Value()) {
        setHeight(Playback, h - Controller->height() - 4);
        setTop(Controller, Playback->y() + Playback->height());
        setHeight(MovieList, Playback->height());
        setTop(FolderToolbar, Controller->y());
        Timeline->setVisible(false);
    } else {
        setHeight(Playback, h - Controller->height() - Timeline->height() - 4);
        setTop(Controller, Playback->y() + Playback->height());
        setTop(Timeline, Controller->y() + Controller->height());
        Timeline->setVisible(true);
        // Copies Playback's height after it was held at 0 or above, so the list and the movie end
        // level.
        setHeight(MovieList, Playback->height());
        setTop(FolderToolbar, Controller->y());
    }
}
