#pragma once
// A player that opens the cue search, as the popup reaches it: the player interface, the control
// bar whose position is the movie's, and the cue timeline under it. Implemented by the pane and
// by the full-screen window, so the popup never needs to know which of them opened it.
#include <memory>

#include "moviepane/MoviePlayerControls.h"

class UIMediaPlayerController;
class UITimeline;

class CueSearchOpener : public MoviePlayerControls {
public:
    virtual UIMediaPlayerController* ControlBar() = 0;
    // Null for a player without a timeline.
    virtual UITimeline* CueTimeline() = 0;

    // The opener, held weakly: it expires as the opener is destroyed, before the widget it is
    // deletes its children, so a popup that outlives it finds it gone.
    std::weak_ptr<CueSearchOpener> Weak() { return self_; }

protected:
    CueSearchOpener() = default;
    CueSearchOpener(const CueSearchOpener&) = delete;
    CueSearchOpener& operator=(const CueSearchOpener&) = delete;

private:
    // Owns nothing: it only tells the weak pointers when the opener goes.
    const std::shared_ptr<CueSearchOpener> self_{this, [](CueSearchOpener*) {}};
};
