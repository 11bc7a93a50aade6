#include "moviepane/UIMoviePlayer.h"

#include <QPainter>

#include "controls/RecordingApp.h"
#include "controls/UIIconButton.h"
#include "controls/UIScroller.h"
#include "controls/UIToolbar.h"
#include "media/CaptureSession.h"
#include "media/MovieView.h"
#include "moviepane/CaptureOverlay.h"
#include "moviepane/FullScreenWindow.h"
#include "moviepane/MovieSession.h"
#include "platform/Anchors.h"
#include "platform/Beep.h"
#include "platform/BundleImage.h"
#include "platform/Colour.h"
#include "platform/Drawing.h"
#include "platform/Errors.h"
#include "playback/UIMediaPlayerController.h"
#include "playback/UITimeline.h"
#include "show/LogEventList.h"

using platform::Anchors;

namespace {

constexpr platform::Colour kActiveFrame{0xD09811};
constexpr platform::Colour kInactiveFrame{0x555555};
constexpr platform::Colour kBackground{0x0F1924};
constexpr int kDesignWidth = 638;
constexpr int kDesignHeight = 250;

}  // namespace

UIMoviePlayer::UIMoviePlayer(QWidget* parent)
    : platform::Canvas(parent),
      PlayerSurface({.beepAtNoMovie = true, .lengthMovesTheStrip = true}) {
    platform::FillBackground(this, kBackground);
    setFocusPolicy(Qt::NoFocus);
    // The children's design frames are measured against the design size.
    Anchors::SetSize(this, kDesignWidth, kDesignHeight);
    CreateControls();
    Opening();
}

UIMoviePlayer::~UIMoviePlayer() {
    // The list's rescan and its items' watches must not reach a half-destroyed pane.
    Recordings.reset();
    Playback->Failed.Detach(playbackFailedKey_);
    // The bar lets the view go when either is destroyed; take it first so nothing is told twice.
    delete Controller;
    Controller = nullptr;
}

void UIMoviePlayer::CreateControls() {
    constexpr unsigned kLeftBottom = Anchors::LockLeft | Anchors::LockBottom;

    FolderToolbar = new UIToolbar(this);
    FolderToolbar->setObjectName(QStringLiteral("FolderToolbar"));
    Anchors::Place(FolderToolbar, 2, 224, 168, 24, kLeftBottom);

    // The toolbar's children stand at 5, 28 and 154 in the pane, 2 px right of the toolbar.
    auto button = [this](const char* name, const char* icon, int left) {
        auto* b = new UIIconButton(FolderToolbar);
        b->setObjectName(QString::fromLatin1(name));
        b->Icon = platform::BundleImage(QString::fromLatin1(icon));
        Anchors::Place(b, left - 2, 0, 22, 24, kLeftBottom);
        b->ActiveColor = platform::Colour(0xD09811);
        b->IsToggle = false;
        return b;
    };
    FolderButton = button("FolderButton", "icon_folder", 5);
    GoToFileButton = button("GoToFileButton", "icon_go_to_file", 28);

    ListDragger = new platform::Canvas(FolderToolbar);
    ListDragger->setObjectName(QStringLiteral("ListDragger"));
    Anchors::Place(ListDragger, 154 - 2, 0, 16, 24, Anchors::LockRight | Anchors::LockBottom);

    Playback = new platform::MovieView(this);
    Playback->setObjectName(QStringLiteral("Playback"));
    Anchors::Place(Playback, 171, 2, 467, 222, Anchors::LockAll);
    Playback->SetRate(1);
    Playback->SetPosition(0);
    Playback->SetVolume(0);
    Playback->setFocusPolicy(Qt::StrongFocus);
    // Moves over the movie reach the owner as MouseMove.
    Playback->setMouseTracking(true);

    CaptureOverlay = new ::CaptureOverlay(Playback);
    CaptureOverlay->setObjectName(QStringLiteral("CaptureOverlay"));
    Anchors::Place(CaptureOverlay, 0, 0, 467, 222, Anchors::LockAll);

    Recordings = std::make_unique<RecordingsList>(this);
    MovieList = Recordings->MovieList;

    Controller = new UIMediaPlayerController(this);
    Controller->setObjectName(QStringLiteral("Controller"));
    Controller->HasFolderButton = true;
    Controller->HasTimelineButton = true;
    Controller->HasStepControls = false;
    Controller->HasVolumeControl = true;
    Controller->HasSearchButton = true;
    Controller->HasLinkButton = true;
    Controller->HasLiveCameraButton = true;
    Controller->HasFullScreenButton = true;
    Anchors::Place(Controller, 171, 224, 467, 24,
                   Anchors::LockLeft | Anchors::LockRight | Anchors::LockBottom);
    Controller->MovieStarted.Set([this] { MovieStarted(); });
    Controller->MovieStopped.Set([this] { MovieStopped(); });
    Controller->LinkOffset.Set([this](double offset) { LinkOffset(offset); });
    Controller->LinkButtonPressed.Set([this] { Controller_LinkButtonPressed(); });
    Controller->TimelineButtonPressed.Set([this] { Controller_TimelineButtonPressed(); });

    Timeline = new UITimeline(this);
    Timeline->setObjectName(QStringLiteral("Timeline"));
    Timeline->SecondsInView = 30;
    Timeline->SetDuration(0);
    Anchors::Place(Timeline, 2, 253, 634, 55,
                   Anchors::LockLeft | Anchors::LockRight | Anchors::LockBottom);
    Timeline->ClickedEvent.Set(
        [this](std::shared_ptr<LogEvent> event) { Timeline_ClickedEvent(event); });
    WireSurface();
    // The strip takes its own presses; the owner hears of them first.
    Timeline->Timeline()->installEventFilter(this);
    // Last, so it lies over the movie view.
    CreateFileNote();
}

void UIMoviePlayer::Opening() {
    playbackFailedKey_ =
        Playback->Failed.Attach([this](platform::MovieView&) { Playback_Failed(); });
    Controller->MoviePlayer(Playback);
    Controller->RefreshControls();
    CaptureOverlay->Open(platform::CaptureSession::Shared.Get());
    WireFileHandlers();
    WireFileCommands();
    RefreshFiles();
}

void UIMoviePlayer::SetActive(bool value) {
    if (value == activePrv_) return;
    activePrv_ = value;
    Invalidate();
    Recordings->SetActive(value);
}

void UIMoviePlayer::Event_Paint(QPainter& g) {
    g.setRenderHint(QPainter::Antialiasing, false);
    g.setPen(platform::ToQColor(activePrv_ ? kActiveFrame : kInactiveFrame));
    g.setBrush(Qt::NoBrush);
    // The outline from (1, 1), one pixel less wide and high than the pane: Qt's stroked
    // rectangle is one pixel larger than its size.
    g.drawRect(QRect(1, 1, width() - 2, height() - 2));
}

void UIMoviePlayer::EnableLink() { Controller->EnableLink(); }

void UIMoviePlayer::DisableLink() { Controller->DisableLink(); }

void UIMoviePlayer::Controller_LinkButtonPressed() {
    // The owner mirrors this onto the other pane before this bar takes or clears its anchor.
    if (Controller->LinkButton->Value()) {
        LinkEnable();
    } else {
        LinkDisable();
    }
}

void UIMoviePlayer::EnterFullScreen() {
    // One full-screen window at a time: the open one hands its movie back first.
    if (auto* app = RecordingApp::Registered.Get()) {
        if (auto* open = dynamic_cast<MoviePlayerControls*>(app->FullScreenMediaPlayer())) {
            open->EnterFullScreen();
        }
    }
    FullScreenWindow* window = FullScreenWindow::Make();
    if (!window) throw platform::NilObjectException("EnterFullScreen: no full-screen window");
    window->SetSource(this);
    // Held where it stands until the window is in full screen, and handed over as it is: the
    // window shows this very frame at once, with no second load of the file.
    const bool playing = Controller->IsPlaying();
    Playback->Stop();
    const double startPosition = Playback->Position();
    window->SetPendingStartPosition(startPosition);
    window->SetPendingPlay(playing);
    window->TakeMovie(*Playback, Session());
    window->PlaybackView()->SetPosition(startPosition);
    window->PlaybackView()->SetVolume(Playback->Volume());

    // The same list, so the same origin and clock.
    UITimeline* timeline = window->CueTimeline();
    timeline->SetDuration(Timeline->Duration());
    timeline->SetEventList(Timeline->EventList());
    timeline->ZoomValue()->SetValue(Timeline->ZoomValue()->Value());
    timeline->ZoomValue()->SetMaximumValue(Timeline->ZoomValue()->MaximumValue());
    timeline->SecondsInView = Timeline->SecondsInView;

    UIMediaPlayerController* bar = window->ControlBar();
    bar->TimelineButton->SetValue(Controller->TimelineButton->Value());
    window->SetTimelineVisibility();
    bar->SearchButton->SetValue(Controller->SearchButton->Value());
    window->SetFollowActiveCue(FollowActiveCue());
    bar->RefreshScrubber();
    window->SetOpacity(CaptureOverlay->Layer().Opacity());

    // Over the pane itself on the screen, not over its whole window.
    const QPoint topLeft = mapToGlobal(QPoint(0, 0));
    Anchors::SetBounds(window->Window(), topLeft.x(), topLeft.y(), width(), height());
    window->Window()->show();
}

void UIMoviePlayer::OpenMovieFile(const std::filesystem::path& file) {
    droppedMovies_.reset();
    OpenAndAnnounce(file);
}

bool UIMoviePlayer::OpenAndAnnounce(const std::filesystem::path& file) {
    // A file that is no movie leaves the pane as it was: the main window keeps the announced
    // file as the pane's last movie, and a stray drop must not replace the real one.
    const bool opened = OpenMovie(file, [&] {
        File = file;
        Recordings->MovieOpened(file);
        HideFileNote();
    });
    if (opened) {
        MovieLoaded(File);
    } else if (!file.empty()) {
        ShowFileNote(file);
    }
    return opened;
}

void UIMoviePlayer::Timeline_ClickedEvent(const std::shared_ptr<LogEvent>&) {}

void UIMoviePlayer::Playback_Failed() {
    platform::Beep();
    // File is still the one the view could not play.
    ShowFileNote(File);
    const bool droppedOneFailed = droppedMovies_ && droppedMovies_->trying == File;
    if (Playback->HasFailed()) {
        // Nothing before it to go back to: a movie the backend refuses once loading covers
        // nothing, and no row is the one on show.
        Timeline->SetDuration(0);
        Timeline->SetEventList(std::make_shared<LogEventList>());
        Timeline->SetPosition(0);
        Recordings->MovieBack({});
    } else if (Session() && Session()->File() != File) {
        // The movie before is back on show: it is the pane's file again, as for a file refused
        // at once, and the main window keeps it as the pane's last movie.
        File = Session()->File();
        Recordings->MovieBack(File);
        MovieLoaded(File);
    }
    if (droppedOneFailed) OpenNextDroppedMovie();
}
