// The player commands a pane and the full-screen window carry out alike, and following the
// console as the movie's events come in.
#include <QWidget>
#include <algorithm>
#include <cmath>
#include <cstdint>

#include "media/MovieView.h"
#include "moviepane/CaptureOverlay.h"
#include "moviepane/EventSearchWindow.h"
#include "moviepane/PlayerSurface.h"
#include "playback/UIMediaPlayerController.h"
#include "playback/UITimeline.h"
#include "show/LogEventList.h"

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
