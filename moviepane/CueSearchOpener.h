#pragma once
// A player that opens the cue search, as the popup reaches it: the player interface, the control
// bar whose position is the movie's, and the cue timeline under it. Implemented by the pane and
// by the full-screen window, so the popup never needs to know which of them opened it.
#include "moviepane/MoviePlayerControls.h"

class UIMediaPlayerController;
class UITimeline;

class CueSearchOpener : public MoviePlayerControls {
public:
    virtual UIMediaPlayerController* ControlBar() = 0;
    // Null for a player without a timeline.
    virtual UITimeline* CueTimeline() = 0;
};
