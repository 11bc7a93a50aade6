#include "moviepane/PlayerCommands.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "moviepane/CaptureOverlay.h"
#include "platform/MovieView.h"
#include "playback/UIMediaPlayerController.h"
#include "playback/UITimeline.h"
#include "show/LogEventList.h"

namespace playercommands {

void GoToCueFiring(UITimeline& timeline, UIMediaPlayerController& controller, double cue) {
    const std::shared_ptr<LogEventList>& list = timeline.EventList();
    // A list still being read may lack the nearest firing: the player goes once it is whole.
    if (!list || list->Reading) return;
    // The active cue reaches a player without its list; players follow cue list 1.
    const auto firing = list->NearestCueFiring(1, cue, controller.Position());
    if (!firing) return;
    controller.SetPosition(controller.CueFramePosition(*firing));
    timeline.SetPosition(controller.Position());
}

void PlayPause(UIMediaPlayerController& controller, platform::MovieView& view) {
    if (controller.IsPlaying()) {
        view.Stop();
    } else {
        view.Play();
    }
}

void SetOpacity(CaptureOverlay& overlay, double opacity) {
    if (!std::isfinite(opacity)) return;
    overlay.Layer().SetOpacity(opacity);
}

void StepAmount(UIMediaPlayerController& controller, double seconds) {
    if (!std::isfinite(seconds)) return;
    controller.SetPosition(controller.Position() + seconds);
}

int AdjustedVolume(int volume, int change) {
    return static_cast<int>(std::clamp<std::int64_t>(std::int64_t{volume} + change, 0, 100));
}

}  // namespace playercommands
