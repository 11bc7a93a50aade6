#pragma once
// The playback control bar under a movie view: play and pause, a position slider with elapsed
// and remaining time, skips, mute, linking the scrubbing of two players, and buttons whose
// presses go to the owner. The owner keeps the movie view; the bar only drives it, and lets it
// go when either of them is destroyed.
#include <QPointer>
#include <memory>
#include <optional>

#include "controls/UIIconButton.h"
#include "controls/UIScroller.h"
#include "media/Movie.h"
#include "media/MovieView.h"
#include "platform/Canvas.h"
#include "platform/Event.h"
#include "platform/Label.h"
#include "platform/Timer.h"

namespace platform {
class MenuItem;
class OverlayLayer;
}  // namespace platform

class UIMediaPlayerController : public platform::Canvas {
public:
    explicit UIMediaPlayerController(QWidget* parent = nullptr);
    ~UIMediaPlayerController() override;

    // Which buttons the layout shows.
    bool HasFolderButton = true;
    bool HasFullScreenButton = true;
    bool HasLinkButton = true;
    bool HasLiveCameraButton = false;
    bool HasSearchButton = true;
    bool HasStepControls = true;
    bool HasTimelineButton = false;
    bool HasVolumeControl = true;
    // While true, slider moves raise no PositionChanged: owners set it around their own writes.
    bool PreventPositionChangeEvents = false;
    // The volume MuteToggle brings back.
    int UnmuteVolume = 100;

    // As last reported by the view's started and stopped notifications.
    bool IsPlaying() const { return isPlaying_; }

    // The loaded movie's duration became a number, or another one.
    platform::Event<void()> DurationChanged;
    platform::Event<void()> FolderButtonPressed;
    platform::Event<void()> FullScreenButtonPressed;
    platform::Event<void()> LinkButtonPressed;
    // Seconds from the link anchor.
    platform::Event<void(double offset)> LinkOffset;
    // The owner's camera overlay, or null.
    platform::Event<platform::OverlayLayer*()> LiveCameraButtonPressed;
    platform::Event<void()> MovieStarted;
    platform::Event<void()> MovieStopped;
    platform::Event<void()> PositionChanged;
    platform::Event<void()> SearchButtonPressed;
    platform::Event<void()> TimelineButtonPressed;

    // Attaches the owner's movie view.
    void MoviePlayer(platform::MovieView* view);
    // Loads a movie into the attached view.
    void Movie(const platform::Movie& movie);
    // Moves the movie that view has loaded into the attached view as it stands, place, frame
    // and all, without loading it again; then as Movie.
    void TakeMovie(platform::MovieView& from);
    // The view's duration as it reports it, NaN included. Throws NilObjectException without a
    // view.
    double Duration() const;
    void MuteToggle();
    void MovieStartedDelegate(platform::MovieView& view);
    void MovieStoppedDelegate(platform::MovieView& view);

    void EnableLink();
    void DisableLink();
    // Moves the slider to the link anchor plus offset, without reporting it back.
    void LinkPosition(double offset);

    // Seconds. Writes are held within the movie and seek through the slider.
    double Position() const;
    void SetPosition(double seconds);
    // Seeks the view once to seconds (held within the movie), then brings the slider, the time
    // labels, the owner (PositionChanged) and a linked partner along, the way a move of the
    // slider does, without the slider seeking again. False, seeking nothing, when the slider
    // already stands there or there is no view.
    bool SeekTo(double seconds);
    // The position that shows a cue's moment by the cue's own first frame (the view's rule);
    // the moment itself when there is no view. For jumps to a cue only: a position the user
    // chose is sought as it is.
    double CueFramePosition(double moment) const;

    // Shows or hides the full-screen button's leave image. Lays nothing out.
    void IsFullScreen(bool value);

    // Copies the view's duration and position into the slider without seeking, reports the
    // position and rewrites the time labels. Throws NilObjectException without a view.
    void RefreshScrubber();
    void UpdateTimers();
    // The layout pass: shows, hides and places the children by the Has flags and the width,
    // picks the volume image and lights the camera button while a camera is in use.
    void RefreshControls();

    // Children, in creation order.
    UIScroller* Scrubber;
    UIIconButton* TimelineButton;
    UIIconButton* SkipBackButton;
    UIIconButton* SkipForwardButton;
    UIIconButton* VolumeButton;
    UIIconButton* SearchButton;
    UIIconButton* LinkButton;
    UIIconButton* FullScreenButton;
    UIIconButton* FolderButton;
    UIIconButton* PlayPauseButton;
    platform::Timer PlaybackTimer;
    platform::Label* EndTimer;
    platform::Label* ElapsedTimer;
    platform::Label* ScrubDistance;
    UIIconButton* LiveCameraButton;
    platform::Timer DurationCheckTimer;

protected:
    void Event_Paint(QPainter& g) override;
    void resizeEvent(QResizeEvent* event) override;
    void moveEvent(QMoveEvent* event) override;

private:
    bool Scrubber_ValueChanged(double value, double delta);
    void TimelineButton_Pressed();
    void SkipBackButton_Pressed();
    void SkipForwardButton_Pressed();
    void SearchButton_Pressed();
    void LinkButton_Pressed();
    void FullScreenButton_Pressed();
    void FolderButton_Pressed();
    void PlayPauseButton_Pressed();
    void PlaybackTimer_Action();
    void DurationCheckTimer_Action();
    void LiveCameraButton_Pressed();
    bool LiveCameraButton_ConstructContextualMenu(std::shared_ptr<platform::MenuItem> base);
    bool LiveCameraButton_ContextualMenuItemSelected(std::shared_ptr<platform::MenuItem> item);
    void CameraChosen(std::shared_ptr<platform::MenuItem> chosen);
    void StepOverlay(bool cameraJustChosen);
    void ForceReframe(QWidget* control);

    // After a movie came into the view: the range now, or a wait for it.
    void MovieArrived();
    void Skip(double seconds);
    void WriteTimes(double elapsed);
    void ShowScrubDistance(double delta);
    void OnViewDurationChanged();
    void OnViewFailed();
    void AttachTo(platform::MovieView& view);
    void DetachFromPlayer();

    QPointer<platform::MovieView> Player;
    bool IgnoreLinkPositionChanges = false;
    bool IgnoreScrubEvents = false;
    bool isPlaying_ = false;
    int LastLayoutTop = -1;
    int LastLayoutWidth = -1;
    double LinkAnchorPosition = 0;
    // The duration last reported to the owner for the loaded movie; none while waiting for it
    // or after a failed load.
    std::optional<double> reportedDuration_;
    bool movieFailed_ = false;
    // A layout pass is queued to run after the paint that asked for it.
    bool layoutPending_ = false;
    int startedKey_ = 0, stoppedKey_ = 0, durationKey_ = 0, failedKey_ = 0;
};
