/*
 * Builds the playback bar and keeps it in step with one movie view, Player. Control runs both
 * ways: a moved slider seeks the view through Scrubber_ValueChanged, while RefreshScrubber copies
 * the view's position back to the slider with IgnoreScrubEvents raised, so that the copy does not
 * seek again. The view's events drive the play button, the timers and the events the owner hears.
 * MoviePlayer must supply a view before Movie or TakeMovie has an effect. Linked bars exchange
 * offsets from their own anchors, not absolute positions.
 */
#include "playback/UIMediaPlayerController.h"

#include <algorithm>
#include <cmath>

#include "platform/Anchors.h"
#include "platform/BundleImage.h"
#include "platform/Drawing.h"
#include "platform/Errors.h"
#include "platform/ScopedFlag.h"
#include "playback/ClockText.h"

using platform::Anchors;

namespace {

// Twenty ticks a second, both for following playback and for waiting on a duration.
constexpr int kTimerPeriodMs = 50;
constexpr double kSkipSeconds = 30;
// EndTimer's height while ScrubDistance, placed at 11 and 13 high, shares the bar's height of 24
// with it.
constexpr int kDragLabelHeight = 13;
// A linked partner standing this close to where a link would move it is left alone: two
// playing partners would otherwise seek each other on every tick.
constexpr double kOneFrameSeconds = 1.0 / 30;
constexpr platform::Colour kActiveColour{0xD09811};
constexpr platform::Colour kScrubberFill{0x80D09811};
constexpr platform::Colour kWhite{0xFFFFFF};
constexpr platform::Colour kDistanceDesign{0x00B1FF};
constexpr platform::Colour kForward{0x00FFFF};
constexpr platform::Colour kBackward{0x00FF00};

constexpr unsigned kLeftButton = Anchors::LockLeft | Anchors::LockTop | Anchors::LockBottom;
constexpr unsigned kRightButton = Anchors::LockRight | Anchors::LockTop | Anchors::LockBottom;

// An unknown, empty or negative duration gives the slider no range.
double RangeOf(double duration) { return std::isfinite(duration) && duration > 0 ? duration : 0; }

}  // namespace

UIMediaPlayerController::UIMediaPlayerController(QWidget* parent) : platform::Canvas(parent) {
    platform::FillBackground(this, platform::Colour(0x000000), false);
    // The places below are worked out for this size: the rightmost button ends at 581 + 22 = 603.
    Anchors::SetSize(this, 604, 24);

    auto button = [this](const char* name, const char* icon, int left, unsigned locks,
                         bool toggle) {
        auto* b = new UIIconButton(this);
        b->setObjectName(QString::fromLatin1(name));
        b->Icon = platform::BundleImage(QString::fromLatin1(icon));
        Anchors::Place(b, left, 0, 22, 24, locks);
        b->ActiveColor = kActiveColour;
        b->IsToggle = toggle;
        return b;
    };
    auto label = [this](const char* name, platform::Colour colour, const char* text, int left,
                        int top, int width, int height, unsigned locks,
                        platform::Label::Alignment alignment) {
        auto* l = new platform::Label(this);
        l->setObjectName(QString::fromLatin1(name));
        l->SetTextColour(colour);
        l->setFont(platform::SystemFont(10));
        l->SetAlignment(alignment);
        l->SetText(QString::fromLatin1(text));
        Anchors::Place(l, left, top, width, height, locks);
        return l;
    };

    Scrubber = new UIScroller(this);
    Scrubber->setObjectName(QStringLiteral("Scrubber"));
    Anchors::Place(Scrubber, 129, 0, 260, 24, Anchors::LockAll);
    Scrubber->ActiveColor = kScrubberFill;
    Scrubber->ValueChanged.Set(
        [this](double value, double delta) { return Scrubber_ValueChanged(value, delta); });

    TimelineButton = button("TimelineButton", "icon_timeline", 25, kLeftButton, true);
    TimelineButton->Pressed.Set([this] { TimelineButton_Pressed(); });
    SkipBackButton = button("SkipBackButton", "icon_skip_backward", 449, kRightButton, false);
    SkipBackButton->Pressed.Set([this] { SkipBackButton_Pressed(); });
    SkipForwardButton = button("SkipForwardButton", "icon_skip_forward", 471, kRightButton, false);
    SkipForwardButton->Pressed.Set([this] { SkipForwardButton_Pressed(); });
    // An indicator only: disabled, and nothing answers it.
    VolumeButton = button("VolumeButton", "icon_volume_mute", 493, kRightButton, false);
    VolumeButton->setEnabled(false);
    SearchButton = button("SearchButton", "icon_search", 515, kRightButton, true);
    SearchButton->Pressed.Set([this] { SearchButton_Pressed(); });
    LinkButton = button("LinkButton", "icon_link", 537, kRightButton, true);
    LinkButton->Pressed.Set([this] { LinkButton_Pressed(); });
    FullScreenButton =
        button("FullScreenButton", "icon_enter_fullscreen", 581, kRightButton, false);
    FullScreenButton->Pressed.Set([this] { FullScreenButton_Pressed(); });
    FolderButton = button("FolderButton", "icon_folder", 3, kLeftButton, false);
    FolderButton->Pressed.Set([this] { FolderButton_Pressed(); });
    PlayPauseButton = button("PlayPauseButton", "icon_play", 50, kLeftButton, false);
    PlayPauseButton->Pressed.Set([this] { PlayPauseButton_Pressed(); });

    PlaybackTimer.SetPeriod(kTimerPeriodMs);
    PlaybackTimer.Action.Set([this] { PlaybackTimer_Action(); });

    // The sample texts stand only until WriteTimes first replaces them.
    EndTimer = label("EndTimer", kWhite, "-99:99:99", 392, 0, 55, 24, kRightButton,
                     platform::Label::Alignment::Left);
    ElapsedTimer = label("ElapsedTimer", kWhite, "99:99:33", 75, 0, 50, 24, kLeftButton,
                         platform::Label::Alignment::Right);
    // While this label is hidden, WriteTimes puts the elapsed time in EndTimer instead of the time
    // remaining.
    ElapsedTimer->setVisible(false);
    ScrubDistance =
        label("ScrubDistance", kDistanceDesign, "-99:99:99", 392, 11, 55, 13,
              Anchors::LockRight | Anchors::LockBottom, platform::Label::Alignment::Left);
    ScrubDistance->setVisible(false);

    LiveCameraButton = button("LiveCameraButton", "icon_camera", 559, kRightButton, false);
    LiveCameraButton->Pressed.Set([this] { LiveCameraButton_Pressed(); });
    LiveCameraButton->ConstructContextualMenu.Set(
        [this](std::shared_ptr<platform::MenuItem> base, int, int) {
            return LiveCameraButton_ConstructContextualMenu(std::move(base));
        });
    LiveCameraButton->ContextualMenuItemSelected.Set(
        [this](std::shared_ptr<platform::MenuItem> item) {
            return LiveCameraButton_ContextualMenuItemSelected(std::move(item));
        });

    // Neither timer starts here. PlaybackTimer runs from the view's Started to its Stopped, and
    // this one while a new movie's duration is awaited.
    DurationCheckTimer.SetPeriod(kTimerPeriodMs);
    DurationCheckTimer.Action.Set([this] { DurationCheckTimer_Action(); });
}

// The handlers attached to the view capture this bar, so they have to go before it does.
UIMediaPlayerController::~UIMediaPlayerController() { DetachFromPlayer(); }

void UIMediaPlayerController::DetachFromPlayer() {
    if (!Player) return;
    Player->Started.Detach(startedKey_);
    Player->Stopped.Detach(stoppedKey_);
    Player->DurationChanged.Detach(durationKey_);
    Player->Failed.Detach(failedKey_);
    startedKey_ = stoppedKey_ = durationKey_ = failedKey_ = 0;
}

// Overwrites the four keys, so an earlier view must be detached first; its handlers could not be
// removed afterwards.
void UIMediaPlayerController::AttachTo(platform::MovieView& view) {
    startedKey_ = view.Started.Attach([this](platform::MovieView& v) { MovieStartedDelegate(v); });
    stoppedKey_ = view.Stopped.Attach([this](platform::MovieView& v) { MovieStoppedDelegate(v); });
    durationKey_ =
        view.DurationChanged.Attach([this](platform::MovieView&) { OnViewDurationChanged(); });
    failedKey_ = view.Failed.Attach([this](platform::MovieView&) { OnViewFailed(); });
}

void UIMediaPlayerController::MoviePlayer(platform::MovieView* view) {
    if (!view) return;
    // Has to come before Player changes, because it detaches from the view Player still names.
    // Giving the same view again therefore leaves one set of handlers, not two.
    DetachFromPlayer();
    Player = view;
    view->SetRate(1);
    // The first refresh comes before the handlers are attached, so view events raised up to here
    // do not reach this bar.
    RefreshScrubber();
    AttachTo(*view);
}

void UIMediaPlayerController::Movie(const platform::Movie& movie) {
    if (!Player) return;
    // Cleared before the view gets the movie: while it is empty, OnViewDurationChanged stays
    // silent, so the new length is not measured against the old movie's.
    reportedDuration_.reset();
    movieFailed_ = false;
    Player->SetMovie(movie);
    MovieArrived();
}

void UIMediaPlayerController::TakeMovie(platform::MovieView& from) {
    if (!Player) return;
    reportedDuration_.reset();
    movieFailed_ = false;
    Player->TakeMovieFrom(from);
    MovieArrived();
}

// Decides how a new movie's length reaches the owner: at once when it is already finite and
// positive, otherwise through the ticks of DurationCheckTimer. Callers have checked Player.
void UIMediaPlayerController::MovieArrived() {
    if (Player->HasFailed()) {
        OnViewFailed();
        return;
    }
    const double duration = Player->Duration();
    if (std::isfinite(duration) && duration > 0) {
        RefreshScrubber();
        DurationCheckTimer.SetRunMode(platform::Timer::Mode::Off);
        // Recorded before the event goes out, so a duration change raised from within the handler
        // is compared with this length and the same one is not announced twice.
        reportedDuration_ = duration;
        DurationChanged();
    } else {
        DurationCheckTimer.SetRunMode(platform::Timer::Mode::Multiple);
    }
}

// Throws without a view, unlike Position, which falls back on the slider's value.
double UIMediaPlayerController::Duration() const {
    if (!Player) throw platform::NilObjectException();
    return Player->Duration();
}

void UIMediaPlayerController::DurationCheckTimer_Action() {
    // No view, an unplayable movie, or one whose duration is already out: nothing to wait for.
    if (!Player || movieFailed_ || reportedDuration_) {
        DurationCheckTimer.SetRunMode(platform::Timer::Mode::Off);
        return;
    }
    const double duration = Player->Duration();
    // Only NaN means not known yet. Zero and infinity, which MovieArrived leaves to this timer,
    // are accepted and reported on the first tick, though RangeOf gives the slider no range for
    // them.
    if (std::isnan(duration)) return;
    RefreshScrubber();
    // Stopped before the owner is told: a handler that loads another movie may start the check
    // again, and stopping it afterwards would cancel that wait.
    DurationCheckTimer.SetRunMode(platform::Timer::Mode::Off);
    reportedDuration_ = duration;
    DurationChanged();
}

void UIMediaPlayerController::OnViewDurationChanged() {
    // While the check waits, its next tick reports; after a failed load there is nothing to
    // report.
    if (!Player || DurationCheckTimer.RunMode() != platform::Timer::Mode::Off || movieFailed_ ||
        !reportedDuration_)
        return;
    const double duration = Player->Duration();
    // Passes on only a finite length that differs from the last one told: after 60, another 60 is
    // dropped, while 62.5 widens the range and is reported.
    if (!std::isfinite(duration) || duration == *reportedDuration_) return;
    RefreshScrubber();
    reportedDuration_ = duration;
    DurationChanged();
}

// Reached from the view's Failed event and also straight from MovieArrived, when the view has
// already failed by the time the load call returns.
void UIMediaPlayerController::OnViewFailed() {
    DurationCheckTimer.SetRunMode(platform::Timer::Mode::Off);
    reportedDuration_.reset();
    if (Player && !Player->HasFailed()) {
        // The view went back to the movie before: its range and length are the bar's again,
        // and the owner hears that length.
        movieFailed_ = false;
        RefreshScrubber();
        const double duration = Player->Duration();
        if (std::isfinite(duration) && duration > 0) {
            reportedDuration_ = duration;
            DurationChanged();
        }
        return;
    }
    // An unplayable file with nothing before it: empty the range, and tell the owner nothing.
    movieFailed_ = true;
    if (Player) RefreshScrubber();
}

// Only asks the view. The icon and isPlaying_ follow from its Started and Stopped events, so
// playback begun or ended elsewhere shows just the same.
void UIMediaPlayerController::PlayPauseButton_Pressed() {
    if (!Player) return;
    if (isPlaying_) {
        Player->Stop();
    } else {
        Player->Play();
    }
}

void UIMediaPlayerController::PlaybackTimer_Action() {
    if (Player) RefreshScrubber();
}

void UIMediaPlayerController::MovieStartedDelegate(platform::MovieView&) {
    PlayPauseButton->Icon = platform::BundleImage(QStringLiteral("icon_pause"));
    PlayPauseButton->Invalidate();
    PlaybackTimer.SetRunMode(platform::Timer::Mode::Multiple);
    // A repeated Started sets the icon and timer again, but the owner hears only the change from
    // stopped to playing. MovieStoppedDelegate mirrors this.
    if (!isPlaying_) {
        isPlaying_ = true;
        MovieStarted();
    }
}

void UIMediaPlayerController::MovieStoppedDelegate(platform::MovieView&) {
    PlayPauseButton->Icon = platform::BundleImage(QStringLiteral("icon_play"));
    PlayPauseButton->Invalidate();
    PlaybackTimer.SetRunMode(platform::Timer::Mode::Off);
    if (isPlaying_) {
        isPlaying_ = false;
        MovieStopped();
    }
}

// Moves the slider as a drag would, so Scrubber_ValueChanged does the seek, the link offset and
// the distance label. The refresh then takes the slider back to where the view says it is.
void UIMediaPlayerController::Skip(double seconds) {
    if (!Player) return;
    Scrubber->SetValue(Scrubber->Value() + seconds);
    RefreshScrubber();
}

void UIMediaPlayerController::SkipBackButton_Pressed() { Skip(-kSkipSeconds); }

void UIMediaPlayerController::SkipForwardButton_Pressed() { Skip(kSkipSeconds); }

void UIMediaPlayerController::MuteToggle() {
    if (!Player) return;
    const int volume = Player->Volume();
    // The volume is kept for the next press: 80 becomes 0, then 80 again. A view already at 0 gets
    // whatever UnmuteVolume last held.
    if (volume != 0) {
        UnmuteVolume = volume;
        Player->SetVolume(0);
    } else {
        Player->SetVolume(UnmuteVolume);
    }
    RefreshControls();
}

// Runs for slider changes made by the user and by this class alike. IgnoreScrubEvents holds back
// the seek, PreventPositionChangeEvents the PositionChanged event, and IgnoreLinkPositionChanges
// the offset sent to a partner.
bool UIMediaPlayerController::Scrubber_ValueChanged(double value, double delta) {
    if (!Player) return false;
    // With the flag up, the value came from the view or was just sent to it, so a seek would only
    // repeat it.
    if (!IgnoreScrubEvents) {
        // Applies only to moves made by LinkPosition: with the view at 10.00, a target of 10.02 is
        // left alone and one of 10.05 is sought.
        const bool partnerInPlace =
            IgnoreLinkPositionChanges && std::abs(Player->Position() - value) <= kOneFrameSeconds;
        if (!partnerInPlace) Player->SetPosition(value);
    }
    if (!PreventPositionChangeEvents) PositionChanged();
    // A move that came from a partner is not reported back, or two linked bars would keep
    // answering each other.
    if (LinkButton->Value() && !IgnoreLinkPositionChanges) {
        // Anchored at 12 s and now at 15 s, this sends 3; a partner given that offset goes to 3 s
        // past its own anchor.
        LinkOffset(Player->Position() - LinkAnchorPosition);
    }
    ShowScrubDistance(delta);
    // The slider stores the value only after this returns; the labels show it at once.
    WriteTimes(value);
    return false;
}

// A jump of a second or more is shown with its sign, so a skip back reads "-00:00:30". Smaller
// steps, such as those of ordinary playback, give EndTimer its full height back and hide the
// distance.
void UIMediaPlayerController::ShowScrubDistance(double delta) {
    const double distance = std::abs(delta);
    if (distance >= 1) {
        Anchors::SetBounds(EndTimer, EndTimer->x(), EndTimer->y(), EndTimer->width(),
                           kDragLabelHeight);
        const bool forward = delta > 0;
        ScrubDistance->SetTextColour(forward ? kForward : kBackward);
        ScrubDistance->SetText((forward ? "+" : "-") + ClockText(distance));
        // The distance appears only where EndTimer does. isHidden is false for a label whose
        // parent is merely off screen, so this also works before the bar is shown.
        ScrubDistance->setVisible(!EndTimer->isHidden());
    } else {
        Anchors::SetBounds(EndTimer, EndTimer->x(), EndTimer->y(), EndTimer->width(), height());
        ScrubDistance->setVisible(false);
    }
}

// These four presses change nothing in the bar; they are passed on for the owner to answer.
void UIMediaPlayerController::TimelineButton_Pressed() { TimelineButtonPressed(); }
void UIMediaPlayerController::SearchButton_Pressed() { SearchButtonPressed(); }
void UIMediaPlayerController::FullScreenButton_Pressed() { FullScreenButtonPressed(); }
void UIMediaPlayerController::FolderButton_Pressed() { FolderButtonPressed(); }

void UIMediaPlayerController::LinkButton_Pressed() {
    if (!Player) return;
    // The owner hears of the press while this bar still has its old link state.
    LinkButtonPressed();
    // Read after the owner's handler has run, so a value that handler sets on the button decides
    // what happens here.
    if (LinkButton->Value()) {
        EnableLink();
    } else {
        DisableLink();
    }
}

void UIMediaPlayerController::EnableLink() {
    if (!Player) throw platform::NilObjectException();
    // Offsets sent and received both count from this position until the link is made anew.
    LinkAnchorPosition = Player->Position();
    LinkButton->SetValue(true);
    LinkButton->Refresh();
}

void UIMediaPlayerController::DisableLink() {
    // Marks the bar as unlinked: LinkPosition accepts only an anchor of 0 or more.
    LinkAnchorPosition = -1;
    LinkButton->SetValue(false);
    LinkButton->Refresh();
}

void UIMediaPlayerController::LinkPosition(double offset) {
    // Written as a negated comparison so that a NaN anchor is refused too; a plain test for less
    // than 0 would let it through.
    if (!Player || !(LinkAnchorPosition >= 0) || std::isnan(offset)) return;
    // Lets Scrubber_ValueChanged seek the view but stops it from sending the move back as an
    // offset.
    platform::ScopedFlag ignore(IgnoreLinkPositionChanges);
    Scrubber->SetValue(LinkAnchorPosition + offset);
}

double UIMediaPlayerController::Position() const {
    return Player ? Player->Position() : Scrubber->Value();
}

void UIMediaPlayerController::SetPosition(double seconds) {
    if (!Player || !std::isfinite(seconds)) return;
    // The range comes first, so that a place beyond the old maximum fits when the movie has grown
    // longer.
    Scrubber->SetMaximumValue(RangeOf(Player->Duration()));
    Scrubber->SetValue(seconds);
    UpdateTimers();
}

// Unlike SetPosition, holds the target to the movie, seeks the view directly and tells whether
// there was a move to make.
bool UIMediaPlayerController::SeekTo(double seconds) {
    if (!Player || !std::isfinite(seconds)) return false;
    Scrubber->SetMaximumValue(RangeOf(Player->Duration()));
    // In a 60 s movie, 75 becomes 60 and -5 becomes 0. With no usable duration the range is 0, and
    // so is the target.
    const double target = std::clamp(seconds, 0.0, Scrubber->MaximumValue());
    if (target == Scrubber->Value()) return false;
    // The view is sent off first, so handlers that the slider's change sets off below run after
    // the seek was asked for.
    Player->SetPosition(target);
    {
        // The view already has the target; without the flag the slider would seek it a second
        // time.
        platform::ScopedFlag ignore(IgnoreScrubEvents);
        Scrubber->SetValue(target);
    }
    UpdateTimers();
    return true;
}

double UIMediaPlayerController::CueFramePosition(double moment) const {
    return Player ? Player->FirstFrameFrom(moment) : moment;
}

// Pulls range, position and times from the view into the bar, on each playback tick and whenever
// the movie or its length changes. Throws without a view, so callers test Player first.
void UIMediaPlayerController::RefreshScrubber() {
    if (!Player) throw platform::NilObjectException();
    // Without the flag each tick would seek the view to the position it has just reported.
    platform::ScopedFlag ignore(IgnoreScrubEvents);
    Scrubber->SetMaximumValue(RangeOf(Player->Duration()));
    const double position = Player->Position();
    // A position that is not finite leaves the slider where it was.
    if (std::isfinite(position)) Scrubber->SetValue(position);
    // Raised whatever PreventPositionChangeEvents says, and also when the slider's value stays the
    // same.
    PositionChanged();
    UpdateTimers();
}

void UIMediaPlayerController::UpdateTimers() {
    if (!Player) {
        ElapsedTimer->SetText(QString());
        EndTimer->SetText(QString());
        ScrubDistance->SetText(QString());
        return;
    }
    WriteTimes(Scrubber->Value());
}

// Needs a view whenever ElapsedTimer is shown, since the remaining time comes from its duration.
void UIMediaPlayerController::WriteTimes(double elapsed) {
    const QString elapsedText = QString::fromStdString(ClockText(elapsed));
    ElapsedTimer->SetText(elapsedText);
    // EndTimer has two roles. At 45 s of a 120 s movie it reads "-00:01:15" beside an ElapsedTimer
    // of "00:00:45"; with ElapsedTimer hidden it reads "00:00:45" itself.
    if (!ElapsedTimer->isHidden()) {
        // Never below zero: the slider may still hold a longer movie's place.
        const double remaining = std::max(0.0, RangeOf(Player->Duration()) - elapsed);
        EndTimer->SetText(QStringLiteral("-") + QString::fromStdString(ClockText(remaining)));
    } else {
        EndTimer->SetText(elapsedText);
    }
}
