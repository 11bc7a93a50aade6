#pragma once
// The window that takes one pane's movie into full screen and gives it back. The pane copies its
// movie, position, volume, bar, timeline, follow mode and camera opacity in and shows the
// window; the window then asks for full screen and holds the frame still until it is there,
// playing on only if the pane was playing. However it closes, it closes once: the state goes
// back to the pane, the window hides at once and is deleted on the event loop. While open it is
// the application's one full-screen player, and it frames the picture in dark red while the
// program records. What the program shows by itself (a prompt, a notice) stands over it, and
// the window stays open while the user answers one.
#include <QPointer>
#include <QWidget>
#include <filesystem>
#include <memory>
#include <optional>

#include "controls/RecordingApp.h"
#include "moviepane/FullScreenWindow.h"
#include "moviepane/UIMoviePlayer.h"
#include "platform/Timer.h"
#include "platform/WheelUnits.h"

namespace platform {
class MovieView;
}

class FullScreenVideo : public QWidget, public FullScreenWindow, public FullScreenRecording {
public:
    FullScreenVideo();
    ~FullScreenVideo() override;

    bool Recording() const { return isRecording_; }
    void SetRecording(bool value) override;

    UIMoviePlayer* Source() const { return source_; }
    double PendingStartPosition = -1;
    bool PendingPlay = false;

    // Closes the window once, handing the state back; later calls do nothing.
    void Close();

    // Closes this window.
    void EnterFullScreen() override;
    // A file that does not open as a movie changes nothing, in silence.
    void OpenMovieFile(const std::filesystem::path& file) override;

    // What the opening pane uses.
    void SetSource(UIMoviePlayer* pane) override { source_ = pane; }
    void SetPendingStartPosition(double seconds) override { PendingStartPosition = seconds; }
    void SetPendingPlay(bool play) override { PendingPlay = play; }
    void TakeMovie(platform::MovieView& from, std::shared_ptr<MovieSession> session) override;
    platform::MovieView* PlaybackView() override { return Playback; }
    void SetTimelineVisibility() override;
    QWidget* Window() override { return this; }

    // The search popup opened from this window's bar: the window stays open while it is
    // active and closes it before it goes.
    void SetSearchPopup(QWidget* popup) override;

    // Children, in creation order: the surface's Playback, CaptureOverlay and Controller, then
    // the timer, then the surface's Timeline.
    platform::Timer EnterFullScreenTimer;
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
    void showEvent(QShowEvent* event) override;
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
    void SearchPopupClosed();
    bool KeptOpenBy(QWidget* active);
    void StopWatchingAnswered();
    void AnsweredWindowDeactivated();
    void AnsweredWindowLeft();
    void AnsweredWindowClosed();

    QPointer<UIMoviePlayer> source_;
    // The popup last opened, still known while its closing is handled.
    QPointer<QWidget> lastSearchPopup_;
    // A window the program showed by itself that the user turned to from this one: the window
    // stays open while it has the activation.
    QPointer<QWidget> answered_;
    platform::CallLaterHandle answeredLeft_;
    bool isRecording_ = false;
    // Ticks of the last press outside the bar; none before the first.
    std::optional<double> LastClickEvent;
    // The full-screen request is out and its report has not come.
    bool awaitingFullScreen_ = false;
    bool closed_ = false;
    platform::WheelUnits wheelUnits_;
};
