// The full-screen window's bar and timeline, its layout and its player commands.
#include <QEvent>
#include <algorithm>
#include <cmath>
#include <optional>

#include "controls/UIIconButton.h"
#include "fullscreen/FullScreenVideo.h"
#include "moviepane/CaptureOverlay.h"
#include "moviepane/EventSearchWindow.h"
#include "moviepane/MovieSession.h"
#include "moviepane/PlayerCommands.h"
#include "platform/Anchors.h"
#include "platform/Movie.h"
#include "platform/MovieView.h"
#include "platform/ScopedFlag.h"
#include "playback/UIMediaPlayerController.h"
#include "playback/UITimeline.h"
#include "show/LogEventList.h"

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
    if (watched == searchPopup_ &&
        (event->type() == QEvent::Close || event->type() == QEvent::Hide)) {
        SetSearchPopup(nullptr);
        SearchPopupClosed();
    }
    return QWidget::eventFilter(watched, event);
}

void FullScreenVideo::Controller_PositionChanged() {
    Timeline->SetPosition(Controller->Position());
}

void FullScreenVideo::Timeline_PositionChanged() {
    // The drag already moved the strip: the bar seeks without reporting back to it.
    platform::ScopedFlag quiet(Controller->PreventPositionChangeEvents);
    Controller->SetPosition(Timeline->Position());
}

void FullScreenVideo::Controller_DurationChanged() {
    const double duration = Controller->Duration();
    Timeline->SetDuration(duration);
    // The session reads once for the pane and this window; whichever learns the length first.
    if (!session_ || !std::isfinite(duration)) return;
    session_->ReadEvents(duration);
    Timeline->SetEventList(session_->EventList());
}

void FullScreenVideo::WatchSession() {
    sessionWatch_.reset();
    if (session_)
        sessionWatch_ =
            session_->WatchEvents([this](bool complete) { Session_EventsArrived(complete); });
}

void FullScreenVideo::Session_EventsArrived(bool complete) {
    EventSearchWindow::EventsArrived(*this, searchPopup_.data(), complete);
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

void FullScreenVideo::SetActiveCue(double value) {
    if (value == activeCuePrv_) return;
    activeCuePrv_ = value;
    if (FollowActiveCue()) GoToActiveCue();
}

void FullScreenVideo::SetFollowActiveCue(bool value) {
    followActiveCuePrv_ = value;
    if (value) GoToActiveCue();
    RefreshControls();
}

void FullScreenVideo::GoToActiveCue() {
    if (SearchWindowOpen()) return;
    playercommands::GoToCueFiring(*Timeline, *Controller, ActiveCue());
}

void FullScreenVideo::Movie(const platform::Movie& movie) { Controller->Movie(movie); }

void FullScreenVideo::MuteToggle() { Controller->MuteToggle(); }

void FullScreenVideo::OpenMovieFile(const std::filesystem::path& file) {
    std::shared_ptr<MovieSession> session = MovieSession::Open(file);
    if (!session) return;
    // The old recording's events would put the cues at the wrong times: the new movie's come
    // once its length is known.
    session_ = std::move(session);
    WatchSession();
    Timeline->SetEventList(session_->EventList());
    Movie(session_->Movie());
}

void FullScreenVideo::TakeMovie(platform::MovieView& from, std::shared_ptr<MovieSession> session) {
    session_ = std::move(session);
    WatchSession();
    Controller->TakeMovie(from);
}

void FullScreenVideo::Play() { Playback->Play(); }

void FullScreenVideo::PlayPause() { playercommands::PlayPause(*Controller, *Playback); }

void FullScreenVideo::RefreshControls() { Controller->RefreshControls(); }

void FullScreenVideo::SetOpacity(double opacity) {
    playercommands::SetOpacity(*CaptureOverlay, opacity);
}

void FullScreenVideo::StepAmount(double seconds) {
    playercommands::StepAmount(*Controller, seconds);
}

void FullScreenVideo::Stop() { Playback->Stop(); }

int FullScreenVideo::Volume() const { return Playback->Volume(); }

void FullScreenVideo::SetVolume(int volume) { Playback->SetVolume(volume); }

void FullScreenVideo::VolumeAdjust(int change) {
    SetVolume(playercommands::AdjustedVolume(Volume(), change));
}
