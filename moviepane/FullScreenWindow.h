#pragma once
// The full-screen window as the pane that opens it sees it. The window lives in a layer above
// the pane, so the pane makes one through a factory that the application registers (tests
// register their own); with none registered a pane cannot go full screen. Like the pane, it is a
// player surface.
#include <functional>
#include <memory>

#include "moviepane/PlayerSurface.h"
#include "platform/Registration.h"

class MovieSession;
class QWidget;
class UIMediaPlayerController;
class UIMoviePlayer;
class UITimeline;

namespace platform {
class MovieView;
}

class FullScreenWindow : public PlayerSurface {
public:
    // The pane that gets the state back when the window closes.
    virtual void SetSource(UIMoviePlayer* pane) = 0;
    // Seconds to hold until the window is in full screen; negative for none.
    virtual void SetPendingStartPosition(double seconds) = 0;
    // Play once the window is in full screen.
    virtual void SetPendingPlay(bool play) = 0;
    // Takes the movie that view shows, as it stands, with the session it belongs to (null for
    // none); the view keeps its frame until it takes the movie back.
    virtual void TakeMovie(platform::MovieView& from, std::shared_ptr<MovieSession> session) = 0;
    virtual platform::MovieView* PlaybackView() = 0;
    // Lays the window out with or without its timeline, by its control bar's timeline button.
    virtual void SetTimelineVisibility() = 0;
    // The top-level window itself, to place and show.
    virtual QWidget* Window() = 0;

    using Factory = std::function<FullScreenWindow*()>;
    static inline platform::Registration<Factory> Factories{"full-screen window factory"};
    // A new window, or null when no factory is registered.
    static FullScreenWindow* Make();

protected:
    explicit FullScreenWindow(Habits habits) : PlayerSurface(habits) {}
};
