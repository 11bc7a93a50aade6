#pragma once
// The player commands a movie pane and the full-screen window carry out alike on their movie
// view, control bar, cue timeline and camera overlay.
class CaptureOverlay;
class UIMediaPlayerController;
class UITimeline;

namespace platform {
class MovieView;
}

namespace playercommands {

// Seeks to the firing of the cue (in cue list 1) nearest the current position and moves the
// playhead there; nothing without events or such a firing.
void GoToCueFiring(UITimeline& timeline, UIMediaPlayerController& controller, double cue);
// Follows the control bar's playing state, not the view's last order.
void PlayPause(UIMediaPlayerController& controller, platform::MovieView& view);
// Outside numbers pass straight through; one that is not finite is ignored.
void SetOpacity(CaptureOverlay& overlay, double opacity);
void StepAmount(UIMediaPlayerController& controller, double seconds);
// The volume changed by change, kept within 0..100.
int AdjustedVolume(int volume, int change);

}  // namespace playercommands
