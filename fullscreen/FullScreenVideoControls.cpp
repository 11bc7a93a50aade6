// The full-screen window's focus, its layout and its movie.
#include <QEvent>
#include <algorithm>

#include "controls/UIIconButton.h"
#include "fullscreen/FullScreenVideo.h"
#include "media/MovieView.h"
#include "moviepane/MovieSession.h"
#include "platform/Anchors.h"
#include "playback/UIMediaPlayerController.h"
#include "playback/UITimeline.h"

using platform::Anchors;

namespace {

constexpr int kBottomMargin = 3;

}  // namespace

bool FullScreenVideo::eventFilter(QObject* watched, QEvent* event) {
    if ((watched == Playback || watched == Controller) && event->type() == QEvent::FocusIn) {
        // Keys go to the window's own handler, never to the movie view or the bar.
        static_cast<QWidget*>(watched)->clearFocus();
        return false;
    }
    if (watched == SearchPopup() &&
        (event->type() == QEvent::Close || event->type() == QEvent::Hide)) {
        SetSearchPopup(nullptr);
        SearchPopupClosed();
    }
    if (watched == answered_) {
        if (event->type() == QEvent::WindowDeactivate) AnsweredWindowDeactivated();
        if (event->type() == QEvent::Close || event->type() == QEvent::Hide) AnsweredWindowClosed();
    }
    return QWidget::eventFilter(watched, event);
}

void FullScreenVideo::SetTimelineVisibility() {
    const int h = height();
    // Never a negative height: a window too low for the strips shows no movie.
    auto setTop = [](QWidget* w, int top) {
        Anchors::SetBounds(w, w->x(), top, w->width(), w->height());
    };
    auto setHeight = [](QWidget* w, int height) {
        Anchors::SetBounds(w, w->x(), w->y(), w->width(), std::max(0, height));
    };
    if (Controller->TimelineButton->Value()) {
        setTop(Timeline, h - kBottomMargin - Timeline->height());
        setTop(Controller, Timeline->y() - Controller->height());
        setHeight(Playback, Controller->y() - 3);
        Timeline->setVisible(true);
        Timeline->update();
    } else {
        setTop(Controller, h - kBottomMargin - Controller->height());
        setHeight(Playback, Controller->y() - 3);
        Timeline->setVisible(false);
    }
}

void FullScreenVideo::OpenMovieFile(const std::filesystem::path& file) {
    // The old recording's events would put the cues at the wrong times: the new movie's come
    // once its length is known.
    OpenMovie(file);
}

void FullScreenVideo::TakeMovie(platform::MovieView& from, std::shared_ptr<MovieSession> session) {
    AdoptSession(std::move(session));
    Controller->TakeMovie(from);
}
