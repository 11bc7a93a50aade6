#pragma once
// What a movie pane and the full-screen window have alike: a movie view with the live camera over
// it, the control bar that drives the view, the cue timeline under the bar, the session of the
// open movie, the cue search opened from the bar, following the console and the player commands.
// The owner makes and places the four controls (each has its own design) and hands them over by
// setting the members below, then calls WireSurface.
// Where the two players differ, the owner says so once, in its Habits.
#include <QPointer>
#include <QWidget>
#include <filesystem>
#include <functional>
#include <memory>
#include <vector>

#include "moviepane/CueSearchOpener.h"

class CaptureOverlay;
class LogEventList;
class MovieSession;
class UIMediaPlayerController;
class UITimeline;

namespace platform {
class MovieView;
}

class PlayerSurface : public CueSearchOpener {
public:
    // The console's active cue number; a new one makes a following player seek to its firing.
    double ActiveCue() const { return activeCuePrv_; }
    void SetActiveCue(double value);

    // The open movie with its dating and events, shared by a pane and its full-screen window;
    // null before the first movie.
    const std::shared_ptr<MovieSession>& Session() const { return session_; }

    bool FollowActiveCue() const override { return followActiveCuePrv_; }
    // Seeks when switched on, also when it was on already; refreshes the bar either way.
    void SetFollowActiveCue(bool value) override;
    // To the firing of the active cue in cue list 1 nearest the position; nothing while a search
    // popup is open, while the list is still read, or without such a firing.
    void GoToActiveCue() override;
    void Movie(const platform::Movie& movie) override;
    void MuteToggle() override;
    void Play() override;
    // Follows the control bar's playing state, not the view's last order.
    void PlayPause() override;
    void RefreshControls() override;
    bool SearchWindowOpen() const override { return searchWindowOpenPrv_; }
    void SetSearchWindowOpen(bool value) override { searchWindowOpenPrv_ = value; }
    // Unclamped; a value that is not a number is ignored.
    void SetOpacity(double opacity) override;
    // A value that is not a number is ignored; the bar holds the result within the movie.
    void StepAmount(double seconds) override;
    void Stop() override;
    int Volume() const override;
    // Passed on unchanged: the movie view refuses a value outside 0..100.
    void SetVolume(int volume) override;
    // Clamps to 0..100.
    void VolumeAdjust(int change) override;
    // What the cue search reaches.
    UIMediaPlayerController* ControlBar() override { return Controller; }
    UITimeline* CueTimeline() override { return Timeline; }

    // The search popup opened from this player's bar; null when none is open.
    QWidget* SearchPopup() const { return searchPopup_; }

    // The controls, made by the owner.
    platform::MovieView* Playback = nullptr;
    ::CaptureOverlay* CaptureOverlay = nullptr;
    UIMediaPlayerController* Controller = nullptr;
    UITimeline* Timeline = nullptr;

protected:
    // How this player differs from the other kind.
    struct Habits {
        // A file that gives no movie sounds the alert (the pane) or passes in silence.
        bool beepAtNoMovie = false;
        // A new length also brings the playhead to the view, redraws the strip and follows the
        // console (the pane); otherwise the strip takes the length alone.
        bool lengthMovesTheStrip = false;
    };
    explicit PlayerSurface(Habits habits);
    ~PlayerSurface() override;

    // Once the owner has made the four controls: bar and strip follow each other, the length
    // rule, the camera, search and full-screen buttons. The rest of the bar is the owner's.
    void WireSurface();

    // The open rule. A file that gives no movie changes nothing and gives false. A movie
    // becomes this player's with a session of its own: `accepted` runs first, then the strip
    // takes the session's list, which the old movie's cues leave at once, and the view loads it.
    // Should the view then find no movie in it and go back to the one before, that movie's
    // session and cues come back with it.
    bool OpenMovie(const std::filesystem::path& file, const std::function<void()>& accepted = {});
    // A session handed over with its movie (null for none); the strip shows its list.
    void AdoptSession(std::shared_ptr<MovieSession> session);

    // Opens a new cue search over the bar; an open one closes first, since two popups would
    // share one flag and the first one's closing would clear it under the second.
    void OpenSearch();
    // Closes the open search popup, if any, letting go of it first.
    void CloseSearch();
    // Remembers the popup opened from the bar (null: none).
    virtual void SetSearchPopup(QWidget* popup);
    // A file was renamed: the session of the movie on show and those kept to go back to follow
    // it when they are of that file.
    void SessionsFollowRename(const std::filesystem::path& old,
                              const std::filesystem::path& renamed);

private:
    void Controller_DurationChanged();
    // The view went back to the movie before a file that gave none.
    void Playback_Failed();
    void Controller_PositionChanged();
    void Timeline_PositionChanged();
    void WatchSession();
    // Before another movie replaces the open one: keeps its session should the view go back to
    // it.
    void KeepForReturn();
    // The session's list grew: the strip draws it; once it is whole, an open search searches all
    // of it and a following player goes to the active cue, which a part of it may have lacked.
    void EventsGrew(bool complete);
    // A new read replaced the list: the strip takes the new one.
    void EventsReplaced(const std::shared_ptr<LogEventList>& list);

    const Habits habits_;
    double activeCuePrv_ = 0;
    bool followActiveCuePrv_ = false;
    bool searchWindowOpenPrv_ = false;
    QPointer<QWidget> searchPopup_;
    std::shared_ptr<MovieSession> session_;
    std::shared_ptr<void> sessionWatch_;
    // Sessions of the movies the view may go back to, newest last: the view keeps the last one
    // that showed a frame, which need not be the last one opened.
    std::vector<std::shared_ptr<MovieSession>> earlier_;
    int playbackFailedKey_ = 0;
};
