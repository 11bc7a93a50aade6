#include "fullscreen/FullScreenVideo.h"

#include <QApplication>
#include <QCloseEvent>
#include <QMenuBar>
#include <QPainter>
#include <QThread>
#include <QWindowStateChangeEvent>
#include <algorithm>
#include <cmath>

#include "controls/UIIconButton.h"
#include "media/CaptureSession.h"
#include "media/MovieView.h"
#include "moviepane/CaptureOverlay.h"
#include "moviepane/UIMoviePlayer.h"
#include "platform/Anchors.h"
#include "platform/Colour.h"
#include "platform/Dialogs.h"
#include "platform/Drawing.h"
#include "platform/FullScreen.h"
#include "platform/Guard.h"
#include "platform/Menu.h"
#include "playback/UIMediaPlayerController.h"
#include "playback/UITimeline.h"

using platform::Anchors;

namespace {

constexpr platform::Colour kRecordingFrame{0x990000};
constexpr platform::Colour kBlack{0x000000};
constexpr int kDesignWidth = 600;
constexpr int kDesignHeight = 400;
constexpr int kEnterFullScreenMs = 70;
// A window manager without full-screen support never reports it; play on regardless.
constexpr int kFullScreenReportMs = 1000;
// Closer than a frame of any movie.
constexpr double kSamePositionSeconds = 0.001;

}  // namespace

FullScreenVideo::FullScreenVideo()
    : QWidget(nullptr, Qt::Window | Qt::FramelessWindowHint),
      FullScreenWindow({.beepAtNoMovie = false, .lengthMovesTheStrip = false}) {
    platform::FillBackground(this, kBlack);
    // The shared menu bar's shortcuts and application handlers work here, but no bar shows: it
    // would sit inside the window and push the movie down.
    if (auto bar = platform::ApplicationMenuBar()) {
        if (QWidget* shown = bar->AttachWindow(this)) shown->hide();
    }
    setMinimumSize(64, 64);
    setMaximumSize(32000, 32000);
    setWindowTitle(QStringLiteral("Full Screen Video"));
    setAttribute(Qt::WA_DeleteOnClose);
    setFocusPolicy(Qt::StrongFocus);
    Anchors::SetSize(this, kDesignWidth, kDesignHeight);
    CreateControls();
    Event_Opening();
}

FullScreenVideo::~FullScreenVideo() {
    // The bar lets the view go when either is destroyed; take it first so nothing is told twice.
    delete Controller;
    Controller = nullptr;
    if (auto* app = RecordingApp::Registered.Get(); app && app->FullScreenMediaPlayer() == this) {
        app->SetFullScreenMediaPlayer(nullptr);
    }
}

void FullScreenVideo::CreateControls() {
    Playback = new platform::MovieView(this);
    Playback->setObjectName(QStringLiteral("Playback"));
    Anchors::Place(Playback, 3, 3, 594, 370, Anchors::LockAll);
    Playback->SetRate(1);
    Playback->SetPosition(0);
    Playback->SetVolume(0);
    Playback->installEventFilter(this);
    // Playback_Opening: out of the tab order, and no focus.
    Playback->setFocusPolicy(Qt::NoFocus);
    Playback->clearFocus();

    CaptureOverlay = new ::CaptureOverlay(Playback);
    CaptureOverlay->setObjectName(QStringLiteral("CaptureOverlay"));
    Anchors::Place(CaptureOverlay, 0, 0, 594, 370, Anchors::LockAll);
    CaptureOverlay->setFocusPolicy(Qt::NoFocus);
    // CaptureOverlay_Opening: the camera hangs in the overlay, invisible until raised.
    CaptureOverlay->Open(platform::CaptureSession::Shared.Get());

    Controller = new UIMediaPlayerController(this);
    Controller->setObjectName(QStringLiteral("Controller"));
    Controller->setFocusPolicy(Qt::NoFocus);
    Controller->installEventFilter(this);
    Controller->HasFullScreenButton = true;
    Controller->HasLiveCameraButton = true;
    Controller->HasSearchButton = true;
    Controller->HasTimelineButton = true;
    Controller->HasVolumeControl = true;
    Controller->HasFolderButton = false;
    Controller->HasLinkButton = false;
    Controller->HasStepControls = false;
    Controller->UnmuteVolume = 100;
    Anchors::Place(Controller, 3, 373, 594, 24,
                   Anchors::LockLeft | Anchors::LockRight | Anchors::LockBottom);
    Controller->TimelineButtonPressed.Set([this] { SetTimelineVisibility(); });

    EnterFullScreenTimer.SetPeriod(kEnterFullScreenMs);
    EnterFullScreenTimer.SetRunMode(platform::Timer::Mode::Off);
    EnterFullScreenTimer.Action.Set([this] { EnterFullScreenTimer_Action(); });

    Timeline = new UITimeline(this);
    Timeline->setObjectName(QStringLiteral("Timeline"));
    Timeline->setFocusPolicy(Qt::NoFocus);
    Timeline->SecondsInView = 30;
    Timeline->Center = 0.5;
    Timeline->SetDuration(0);
    Timeline->SetPosition(0);
    Timeline->setAutoFillBackground(false);
    Anchors::Place(Timeline, 3, 412, 594, 55,
                   Anchors::LockLeft | Anchors::LockRight | Anchors::LockBottom);
    // The full-screen button closes the window, as EnterFullScreen does.
    WireSurface();
    // After the surface: it hears a movie that failed before the bar reports the length of the
    // movie back.
    Controller_Opening();

    FullScreenReportTimer.SetPeriod(kFullScreenReportMs);
    FullScreenReportTimer.SetRunMode(platform::Timer::Mode::Off);
    FullScreenReportTimer.Action.Set([this] {
        if (awaitingFullScreen_) WindowDidEnterFullScreen();
    });
}

void FullScreenVideo::Controller_Opening() {
    Controller->MoviePlayer(Playback);
    Controller->IsFullScreen(true);
    Controller->RefreshControls();
}

void FullScreenVideo::Event_Opening() {
    if (auto* app = RecordingApp::Registered.Get()) app->SetFullScreenMediaPlayer(this);
    awaitingFullScreen_ = true;
    RepaintCurrentFrame();
    EnterFullScreenTimer.SetRunMode(platform::Timer::Mode::Single);
}

void FullScreenVideo::EnterFullScreenTimer_Action() {
    RepaintCurrentFrame();
    // Lets the movie view draw the frame before the switch starts.
    QThread::msleep(30);
    FullScreenReportTimer.SetRunMode(platform::Timer::Mode::Single);
    platform::RequestFullScreen(this);
}

void FullScreenVideo::RepaintCurrentFrame() {
    if (PendingStartPosition < 0) return;
    // The view took the movie with the frame on show: it needs a seek only when the movie has
    // moved since, and a step back first would flash an earlier frame.
    if (std::abs(Playback->Position() - PendingStartPosition) > kSamePositionSeconds)
        Playback->SetPosition(PendingStartPosition);
    Playback->update();
    if (auto* app = RecordingApp::Registered.Get()) SetRecording(app->Recording());
}

void FullScreenVideo::WindowDidEnterFullScreen() {
    if (closed_) return;
    RepaintCurrentFrame();
    const bool play = PendingPlay;
    PendingStartPosition = -1;
    if (play) {
        Playback->Play();
    } else {
        Playback->Stop();
    }
    awaitingFullScreen_ = false;
    FullScreenReportTimer.SetRunMode(platform::Timer::Mode::Off);
}

void FullScreenVideo::EnterFullScreen() { Close(); }

void FullScreenVideo::SetRecording(bool value) {
    if (value == isRecording_) return;
    isRecording_ = value;
    update();
}

void FullScreenVideo::paintEvent(QPaintEvent*) {
    QPainter g(this);
    g.setRenderHint(QPainter::Antialiasing, false);
    QPen pen(platform::ToQColor(isRecording_ ? kRecordingFrame : kBlack));
    pen.setWidth(3);
    pen.setJoinStyle(Qt::MiterJoin);
    g.setPen(pen);
    g.setBrush(Qt::NoBrush);
    g.drawRect(QRect(1, 1, width() - 2, height() - 2));
}

bool FullScreenVideo::event(QEvent* event) {
    if (event->type() == QEvent::WindowDeactivate) {
        platform::Guard([this] { Event_Deactivated(); });
    }
    return QWidget::event(event);
}

void FullScreenVideo::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    if (event->type() != QEvent::WindowStateChange) return;
    const auto* change = static_cast<QWindowStateChangeEvent*>(event);
    const Qt::WindowStates now = windowState();
    platform::Guard([&] {
        if (now.testFlag(Qt::WindowMinimized) &&
            !change->oldState().testFlag(Qt::WindowMinimized)) {
            Event_Minimized();
        } else if (now.testFlag(Qt::WindowFullScreen) && awaitingFullScreen_) {
            WindowDidEnterFullScreen();
        }
    });
}

void FullScreenVideo::Event_Deactivated() {
    if (closed_) return;
    // The window's own search popup takes the activation while it is open. The hand-over between
    // two popups can pass through no active window at all; while a popup shows, its own closing
    // decides whether this window goes too.
    if (QWidget* popup = SearchPopup();
        popup && (QApplication::activeWindow() == popup || popup->isVisible()))
        return;
    if (KeptOpenBy(QApplication::activeWindow())) return;
    Close();
}

bool FullScreenVideo::KeptOpenBy(QWidget* active) {
    // A prompt or notice the program showed over this window, which the user clicked to answer:
    // its activation is still the user's stay in full screen.
    if (!active || active == this || !platform::Dialogs::ShownByItself(active)) return false;
    if (answered_ != active) {
        StopWatchingAnswered();
        answered_ = active;
        active->installEventFilter(this);
    }
    return true;
}

void FullScreenVideo::StopWatchingAnswered() {
    if (answered_) answered_->removeEventFilter(this);
    answered_ = nullptr;
    answeredLeft_.Cancel();
}

void FullScreenVideo::AnsweredWindowDeactivated() {
    if (!answered_ || closed_) return;
    // A box that closes hands the activation to nobody before it says it hides: what the user
    // turned to is decided once this turn is over.
    answeredLeft_ = platform::CallLater(0, [window = QPointer<FullScreenVideo>(this)] {
        if (window) window->AnsweredWindowLeft();
    });
}

void FullScreenVideo::AnsweredWindowLeft() {
    QWidget* answered = answered_;
    if (!answered || closed_) return;
    QWidget* active = QApplication::activeWindow();
    if (active == answered || KeptOpenBy(active)) return;
    StopWatchingAnswered();
    // Back to this window, or to its search: full screen goes on. Anywhere else ends it, as a
    // deactivation of this window would.
    if (active == this || (active && active == SearchPopup())) return;
    Close();
}

void FullScreenVideo::AnsweredWindowClosed() {
    QWidget* answered = answered_;
    if (!answered) return;
    StopWatchingAnswered();
    // Answered by its own button or key, it was the active window until now: the keyboard comes
    // back here rather than wherever the window manager would hand it.
    QWidget* active = QApplication::activeWindow();
    if (!closed_ && (active == answered || !active)) activateWindow();
}

void FullScreenVideo::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    platform::Dialogs::SetCoverWindow(this);
}

void FullScreenVideo::Event_Minimized() { Close(); }

void FullScreenVideo::SetSearchPopup(QWidget* popup) {
    if (QWidget* old = SearchPopup()) old->removeEventFilter(this);
    PlayerSurface::SetSearchPopup(popup);
    if (popup) {
        popup->installEventFilter(this);
        lastSearchPopup_ = popup;
    }
}

void FullScreenVideo::SearchPopupClosed() {
    if (closed_) return;
    // Decided now, not once the window manager has handed the activation on, which it may do
    // long after: closed by its own keys or a double click, the popup is still the active
    // window; closed because another window took the activation, it is not. Only then does
    // this window go too.
    QWidget* active = QApplication::activeWindow();
    if (KeptOpenBy(active)) return;
    if (active != this && active != lastSearchPopup_) {
        Close();
        return;
    }
    activateWindow();
}

void FullScreenVideo::Close() { close(); }

void FullScreenVideo::closeEvent(QCloseEvent* event) {
    if (!closed_) {
        closed_ = true;
        platform::Guard([this] { Event_Closing(); });
    }
    event->accept();
}

void FullScreenVideo::Event_Closing() {
    EnterFullScreenTimer.SetRunMode(platform::Timer::Mode::Off);
    FullScreenReportTimer.SetRunMode(platform::Timer::Mode::Off);
    CloseSearch();
    platform::Dialogs::EndCoverWindow(this);
    StopWatchingAnswered();
    // Only this window's registration goes: a newer window may already hold it.
    if (auto* app = RecordingApp::Registered.Get(); app && app->FullScreenMediaPlayer() == this) {
        app->SetFullScreenMediaPlayer(nullptr);
    }
    UIMoviePlayer* pane = source_;
    if (!pane) {
        Playback->Stop();
        return;
    }
    const bool playing = Controller && Controller->IsPlaying();
    const double position = Playback->Position();
    // The pane takes its movie back as it stands, frame and all, still playing if it plays;
    // a pane that has opened another movie meanwhile keeps that one.
    if (pane->Playback->GaveMovieAway()) {
        if (pane->Playback->CurrentMovie() == Playback->CurrentMovie()) {
            pane->Playback->TakeMovieFrom(*Playback);
        } else {
            pane->Controller->Movie(pane->Playback->CurrentMovie());
        }
    }
    pane->Controller->SetPosition(position);
    pane->Playback->SetVolume(Playback->Volume());
    pane->SetOpacity(CaptureOverlay->Layer().Opacity());
    pane->Timeline->SetPosition(pane->Controller->Position());
    pane->Timeline->ZoomValue()->SetValue(Timeline->ZoomValue()->Value());
    pane->Timeline->ZoomValue()->SetMaximumValue(Timeline->ZoomValue()->MaximumValue());
    pane->Timeline->SecondsInView = Timeline->SecondsInView;
    pane->Timeline->Timeline()->Refresh();
    pane->SetFollowActiveCue(FollowActiveCue());
    pane->Controller->SearchButton->SetValue(Controller->SearchButton->Value());
    // The two views never play at once while this window waits to be deleted.
    Playback->Stop();
    if (playing) {
        pane->Play();
    } else {
        pane->Stop();
    }
}
