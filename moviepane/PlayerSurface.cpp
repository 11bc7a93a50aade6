// The surface's wiring: bar and strip in step, the open and length rules, the session's news and
// the cue search's opening; the player commands a pane and the full-screen window carry out
// alike, and following the console as the movie's events come in.
#include "moviepane/PlayerSurface.h"

#include <QWidget>
#include <algorithm>
#include <cmath>
#include <cstdint>

#include "media/MovieView.h"
#include "moviepane/CaptureOverlay.h"
#include "moviepane/EventSearchWindow.h"
#include "moviepane/MovieSession.h"
#include "platform/Beep.h"
#include "platform/Files.h"
#include "platform/ScopedFlag.h"
#include "playback/UIMediaPlayerController.h"
#include "playback/UITimeline.h"
#include "show/LogEventList.h"

PlayerSurface::PlayerSurface(Habits habits) : habits_(habits) {}

// The session's read stops with the last player holding it.
PlayerSurface::~PlayerSurface() {
    if (Playback) Playback->Failed.Detach(playbackFailedKey_);
}

namespace {

// The movie on show and the one before it: a movie with a length that never gives a frame
// leaves the older one on show.
constexpr std::size_t kEarlierSessions = 2;

}  // namespace

void PlayerSurface::WireSurface() {
    Controller->LiveCameraButtonPressed.Set([this] { return &CaptureOverlay->Layer(); });
    Controller->FullScreenButtonPressed.Set([this] { EnterFullScreen(); });
    Controller->SearchButtonPressed.Set([this] { OpenSearch(); });
    Controller->DurationChanged.Set([this] { Controller_DurationChanged(); });
    Controller->PositionChanged.Set([this] { Controller_PositionChanged(); });
    Timeline->PositionChanged.Set([this] { Timeline_PositionChanged(); });
    // Before the bar hears of it: the bar reports the length of the movie back, and that length
    // reads that movie's cues.
    playbackFailedKey_ =
        Playback->Failed.Attach([this](platform::MovieView&) { Playback_Failed(); });
}

bool PlayerSurface::OpenMovie(const std::filesystem::path& file,
                              const std::function<void()>& accepted) {
    if (file.empty()) return false;
    std::shared_ptr<MovieSession> session = MovieSession::Open(file);
    if (!session) {
        if (habits_.beepAtNoMovie) platform::Beep();
        return false;
    }
    if (accepted) accepted();
    KeepForReturn();
    session_ = std::move(session);
    WatchSession();
    // The strip belongs to the movie in the view: the old movie's cues go before the new movie
    // arrives, which may report its length while it is handed over.
    Timeline->SetEventList(session_->EventList());
    Movie(session_->Movie());
    return true;
}

void PlayerSurface::KeepForReturn() {
    if (!session_) return;
    if (Playback->GaveMovieAway() || Playback->HasFailed()) {
        // The view has nothing to go back to.
        earlier_.clear();
        return;
    }
    // A movie still loading is not one the view goes back to; its session goes now.
    if (!std::isfinite(Playback->Duration())) return;
    // Its read starts again should it come back, rather than run on for a movie not on show.
    session_->StopReading();
    const QString path = session_->Movie().Path();
    std::erase_if(earlier_, [&](const auto& s) { return s->Movie().Path() == path; });
    earlier_.push_back(std::move(session_));
    if (earlier_.size() > kEarlierSessions) earlier_.erase(earlier_.begin());
}

void PlayerSurface::AdoptSession(std::shared_ptr<MovieSession> session) {
    earlier_.clear();
    session_ = std::move(session);
    WatchSession();
    if (session_) Timeline->SetEventList(session_->EventList());
}

void PlayerSurface::WatchSession() {
    sessionWatch_.reset();
    if (!session_) return;
    sessionWatch_ = session_->WatchEvents(
        {.replaced = [this](const std::shared_ptr<LogEventList>& list) { EventsReplaced(list); },
         .grew = [this](bool complete) { EventsGrew(complete); }});
}

void PlayerSurface::EventsReplaced(const std::shared_ptr<LogEventList>& list) {
    // An open search keeps the rows it found until the new list is whole (EventsGrew).
    Timeline->SetEventList(list);
    Timeline->Timeline()->Refresh();
}

void PlayerSurface::Controller_DurationChanged() {
    const double duration = Controller->Duration();
    if (!std::isfinite(duration)) return;
    Timeline->SetDuration(duration);
    // The session reads once for the pane and its full-screen window, whichever learns the
    // length first; a new list reaches the strip through EventsReplaced.
    if (session_) session_->ReadEvents(duration);
    if (!habits_.lengthMovesTheStrip) return;
    Timeline->SetPosition(Playback->Position());
    Timeline->Timeline()->Refresh();
    if (FollowActiveCue()) GoToActiveCue();
}

void PlayerSurface::Playback_Failed() {
    if (Playback->HasFailed()) {
        earlier_.clear();
        return;
    }
    const QString back = Playback->CurrentMovie().Path();
    std::shared_ptr<MovieSession> session;
    for (auto s = earlier_.rbegin(); s != earlier_.rend(); ++s) {
        if ((*s)->Movie().Path() != back) continue;
        session = std::move(*s);
        break;
    }
    // Gone from the kept ones, when the view stepped back over more loads than they hold: a
    // session of its own again, which reads its cues once the bar reports the length.
    if (!session && (!session_ || session_->Movie().Path() != back))
        session = MovieSession::Open(std::filesystem::path(back.toStdString()));
    earlier_.clear();
    if (!session) return;
    session_ = std::move(session);
    WatchSession();
    Timeline->SetEventList(session_->EventList());
}

void PlayerSurface::Controller_PositionChanged() { Timeline->SetPosition(Controller->Position()); }

void PlayerSurface::Timeline_PositionChanged() {
    // The drag already moved the strip: the bar seeks without reporting back to it. Cleared even
    // when the seek throws, or the bar would stay silent towards the strip for good.
    platform::ScopedFlag quiet(Controller->PreventPositionChangeEvents);
    Controller->SetPosition(Timeline->Position());
}

void PlayerSurface::OpenSearch() {
    CloseSearch();
    EventSearchWindow* popup =
        EventSearchWindow::Prepare(*this, *Controller, Timeline->EventList());
    if (!popup) return;
    // Known before it shows: its activation is this player's own.
    SetSearchPopup(popup->Window());
    popup->Show();
}

void PlayerSurface::CloseSearch() {
    if (!searchPopup_) return;
    // Let go of it first: full screen hears its own popup close, and would go along.
    QWidget* popup = searchPopup_;
    SetSearchPopup(nullptr);
    popup->close();
}

void PlayerSurface::SetSearchPopup(QWidget* popup) { searchPopup_ = popup; }

void PlayerSurface::SessionsFollowRename(const std::filesystem::path& old,
                                         const std::filesystem::path& renamed) {
    auto follow = [&](MovieSession& session) {
        if (auto now = platform::PathAfterRename(session.File(), old, renamed))
            session.FileRenamed(std::move(*now));
    };
    if (session_) follow(*session_);
    for (const auto& kept : earlier_) follow(*kept);
}

void PlayerSurface::SetActiveCue(double value) {
    if (value == activeCuePrv_) return;
    // Stored also while not following, so switching following on seeks to it.
    activeCuePrv_ = value;
    if (FollowActiveCue()) GoToActiveCue();
}

void PlayerSurface::SetFollowActiveCue(bool value) {
    followActiveCuePrv_ = value;
    if (value) GoToActiveCue();
    RefreshControls();
}

void PlayerSurface::GoToActiveCue() {
    // While the user browses search results, the console does not move the movie.
    if (SearchWindowOpen()) return;
    const std::shared_ptr<LogEventList>& list = Timeline->EventList();
    // A list still being read may lack the nearest firing: the player goes once it is whole.
    if (!list || list->Reading) return;
    // The active cue reaches a player without its list; players follow cue list 1.
    const auto firing = list->NearestCueFiring(1, ActiveCue(), Controller->Position());
    if (!firing) return;
    Controller->SetPosition(Controller->CueFramePosition(*firing));
    Timeline->SetPosition(Controller->Position());
}

void PlayerSurface::EventsGrew(bool complete) {
    Timeline->Timeline()->Refresh();
    if (!complete) return;
    if (auto* search = dynamic_cast<EventSearchWindow*>(searchPopup_.data())) {
        // The strip's list: the one the search opened over, or the one that replaced it.
        search->SetEvents(Timeline->EventList());
        search->EventsRead();
    }
    if (FollowActiveCue()) GoToActiveCue();
}

void PlayerSurface::Movie(const platform::Movie& movie) { Controller->Movie(movie); }

void PlayerSurface::MuteToggle() { Controller->MuteToggle(); }

void PlayerSurface::Play() { Playback->Play(); }

void PlayerSurface::Stop() { Playback->Stop(); }

void PlayerSurface::PlayPause() {
    if (Controller->IsPlaying()) {
        Playback->Stop();
    } else {
        Playback->Play();
    }
}

void PlayerSurface::RefreshControls() { Controller->RefreshControls(); }

void PlayerSurface::SetOpacity(double opacity) {
    if (!std::isfinite(opacity)) return;
    CaptureOverlay->Layer().SetOpacity(opacity);
}

void PlayerSurface::StepAmount(double seconds) {
    if (!std::isfinite(seconds)) return;
    Controller->SetPosition(Controller->Position() + seconds);
}

int PlayerSurface::Volume() const { return Playback->Volume(); }

void PlayerSurface::SetVolume(int volume) { Playback->SetVolume(volume); }

void PlayerSurface::VolumeAdjust(int change) {
    SetVolume(static_cast<int>(std::clamp<std::int64_t>(std::int64_t{Volume()} + change, 0, 100)));
}
