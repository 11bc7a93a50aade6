#pragma once
// The window that takes one pane's movie into full screen and gives it back. The pane copies its
// movie, position, volume, bar, timeline, follow mode and camera opacity in and shows the
// window; the window then asks for full screen and holds the frame still until it is there,
// playing on only if the pane was playing. However it closes, it closes once: the state goes
// back to the pane, the window hides at once and is deleted on the event loop. While open it is
// the application's one full-screen player, and it frames the picture in dark red while the
// program records.
#include <QPointer>
#include <QWidget>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>

#include "controls/RecordingApp.h"
#include "moviepane/FullScreenWindow.h"
#include "moviepane/UIMoviePlayer.h"
#include "platform/Timer.h"
#include "platform/WheelUnits.h"

class CaptureOverlay;
class UIMediaPlayerController;
class UITimeline;

namespace platform {
class MovieView;
}

class FullScreenVideo : public QWidget, public FullScreenWindow, public FullScreenRecording {
public:
    FullScreenVideo();
    ~FullScreenVideo() override;

    double ActiveCue() const { return activeCuePrv_; }
    // Seeks when following and the number is a new one.
    void SetActiveCue(double value);
    bool Recording() const { return isRecording_; }
    void SetRecording(bool value) override;

    UIMoviePlayer* Source() const { return source_; }
    double PendingStartPosition = -1;
    bool PendingPlay = false;

    // Closes the window once, handing the state back; later calls do nothing.
    void Close();

    // The player commands; EnterFullScreen closes this window.
    void EnterFullScreen() override;
    bool FollowActiveCue() const override { return followActiveCuePrv_; }
    void SetFollowActiveCue(bool value) override;
    void GoToActiveCue() override;
    void Movie(const platform::Movie& movie) override;
    void MuteToggle() override;
    // A file that does not open as a movie changes nothing.
    void OpenMovieFile(const std::filesystem::path& file) override;
    void Play() override;
    void PlayPause() override;
    void RefreshControls() override;
    bool SearchWindowOpen() const override { return searchWindowOpenPrv_; }
    void SetSearchWindowOpen(bool value) override { searchWindowOpenPrv_ = value; }
    // Unclamped; a value that is not a number is ignored.
    void SetOpacity(double opacity) override;
    // A value that is not a number is ignored.
    void StepAmount(double seconds) override;
    void Stop() override;
    int Volume() const override;
    void SetVolume(int volume) override;
    void VolumeAdjust(int change) override;

    // What the opening pane uses.
    void SetSource(UIMoviePlayer* pane) override { source_ = pane; }
    void SetPendingStartPosition(double seconds) override { PendingStartPosition = seconds; }
    void SetPendingPlay(bool play) override { PendingPlay = play; }
    void TakeMovie(platform::MovieView& from, std::shared_ptr<MovieSession> session) override;
    platform::MovieView* PlaybackView() override { return Playback; }
    UIMediaPlayerController* ControlBar() override { return Controller; }
    UITimeline* CueTimeline() override { return Timeline; }
    void SetTimelineVisibility() override;
    QWidget* Window() override { return this; }

    // The search popup opened from this window's bar: the window stays open while it is
    // active and closes it before it goes.
    void SetSearchPopup(QWidget* popup);
    QWidget* SearchPopup() const { return searchPopup_; }

    // Children, in creation order.
    platform::MovieView* Playback;
    ::CaptureOverlay* CaptureOverlay;
    UIMediaPlayerController* Controller;
    platform::Timer EnterFullScreenTimer;
    UITimeline* Timeline;
    // Applies the pending position and play when no full-screen report came.
    platform::Timer FullScreenReportTimer;

    // The window's own events; keys as platform::Keyboard gives them, deltas in wheel units.
    bool Event_KeyDown(const QString& key);
    bool Event_MouseDown(int x, int y);
    bool Event_MouseWheel(int x, int y, int deltaX, int deltaY);

protected:
    bool event(QEvent* event) override;
    void changeEvent(QEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void CreateControls();
    void Event_Opening();
    void Event_Closing();
    void Event_Deactivated();
    void Event_Minimized();
    void EnterFullScreenTimer_Action();
    void RepaintCurrentFrame();
    void WindowDidEnterFullScreen();
    void Controller_Opening();
    void Controller_DurationChanged();
    void Session_EventsArrived(bool complete);
    void WatchSession();
    void Controller_PositionChanged();
    void Timeline_PositionChanged();
    void Controller_SearchButtonPressed();
    void SearchPopupClosed();
    // Closes the window's open search popup, if any, without counting it as lost activation.
    void CloseSearchPopup();

    QPointer<UIMoviePlayer> source_;
    QPointer<QWidget> searchPopup_;
    // The popup last opened, still known while its closing is handled.
    QPointer<QWidget> lastSearchPopup_;
    double activeCuePrv_ = 0;
    bool followActiveCuePrv_ = false;
    bool isRecording_ = false;
    bool searchWindowOpenPrv_ = false;
    // Ticks of the last press outside the bar; none before the first.
    std::optional<double> LastClickEvent;
    // The full-screen request is out and its report has not come.
    bool awaitingFullScreen_ = false;
    bool closed_ = false;
    // The movie's dating and events: the opening pane's, or one opened here.
    std::shared_ptr<MovieSession> session_;
    std::shared_ptr<std::function<void(bool)>> sessionWatch_;
    platform::WheelUnits wheelUnits_;
};
