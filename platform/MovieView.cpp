#include "platform/MovieView.h"

#include <QAudioOutput>
#include <QFile>
#include <QMediaMetaData>
#include <QMediaPlayer>
#include <QPainter>
#include <QTimer>
#include <QUrl>
#include <QVideoFrame>
#include <QVideoSink>
#include <algorithm>
#include <cmath>

#include "platform/Errors.h"
#include "platform/Guard.h"
#include "platform/MovieBoxes.h"
#include "platform/MovieChores.h"

namespace platform {
namespace {

// A pending seek is taken as done once the player reports a position this close to it.
constexpr double kSeekToleranceSeconds = 0.25;
// ...or once it has reported this many positions since: a target it cannot reach exactly
// (past the last frame) must not hide the real position for ever.
constexpr int kReportsBeforeGivingUpOnSeek = 3;
// A movie that breaks this often without getting a second further is broken there for good.
constexpr int kBreaksBeforeGivingUp = 3;
constexpr double kProgressBetweenBreaksSeconds = 1.0;
// A frame's time where the movie does not tell its rate; most recordings are this fast or
// slower, and a seek into the last frame's time shows it.
constexpr double kFallbackFrameSeconds = 1.0 / 30;
// How long a movie on show may go without a length before it is asked for another way, and how
// often the backend is asked meanwhile. Under load GStreamer tells a length seconds late, and
// now and then never.
constexpr int kLengthWaitMs = 3000;
constexpr int kLengthCheckMs = 200;
// A seek that brings no frame (nothing to show there) stops holding the next one back after
// this long.
constexpr int kSeekFrameWaitMs = 1000;

// The matrix and range the file's colour description gives, where it gives them.
FrameColours FileColours(const Movie& movie) {
    FrameColours colours;
    if (movie.IsEmpty()) return colours;
    const auto colour =
        ReadMovieColour(std::filesystem::path(QFile::encodeName(movie.Path()).toStdString()));
    if (!colour) return colours;
    switch (colour->matrix) {
        case 1:
            colours.matrix = QVideoFrameFormat::ColorSpace_BT709;
            break;
        case 5:
        case 6:
            colours.matrix = QVideoFrameFormat::ColorSpace_BT601;
            break;
        case 9:
        case 10:
            colours.matrix = QVideoFrameFormat::ColorSpace_BT2020;
            break;
        default:
            break;
    }
    if (colour->fullRange) {
        colours.range = *colour->fullRange ? QVideoFrameFormat::ColorRange_Full
                                           : QVideoFrameFormat::ColorRange_Video;
    }
    return colours;
}

qint64 ToMilliseconds(double seconds) {
    // Far beyond any movie, and well inside qint64.
    constexpr double kLimit = 1e12;
    return static_cast<qint64>(std::llround(std::clamp(seconds * 1000.0, 0.0, kLimit)));
}

}  // namespace

int MovieNotification::Attach(Handler handler) {
    const int key = nextKey_++;
    handlers_.emplace_back(key, std::move(handler));
    return key;
}

void MovieNotification::Detach(int key) {
    std::erase_if(handlers_, [key](const auto& entry) { return entry.first == key; });
}

void MovieNotification::Raise(MovieView& view) const {
    // A copy: a handler may attach or detach while the notification runs.
    const auto handlers = handlers_;
    for (const auto& [key, handler] : handlers) handler(view);
}

MovieView::MovieView(QWidget* parent) : QWidget(parent) {
    // A plain widget: no native window, so overlays stack above it and an offscreen grab sees
    // the picture.
    setAttribute(Qt::WA_OpaquePaintEvent, true);
    lengthCheck_.setInterval(kLengthCheckMs);
    QObject::connect(&lengthCheck_, &QTimer::timeout, this,
                     [this] { Guard([this] { CheckLength(); }); });
}

MovieView::~MovieView() { DropPlayer(); }

void MovieView::DropPlayer() {
    if (!player_) return;
    // The player's signals must not reach a half-destroyed view, nor a later movie.
    QObject::disconnect(player_.get(), nullptr, this, nullptr);
    QObject::disconnect(sink_.get(), nullptr, this, nullptr);
    // Torn down here, on the thread that made it: Qt's GStreamer player keeps timers of this
    // thread and a bus watch this thread's loop dispatches, which call into the pipeline;
    // deleted on another thread, they fire on a freed one.
    player_->stop();
    player_.reset();
    sink_.reset();
    audio_.reset();
}

QMediaPlayer& MovieView::Player() {
    // Made on first use: a view that never loads a movie never starts a media backend.
    if (player_) return *player_;
    player_ = std::make_unique<QMediaPlayer>();
    audio_ = std::make_unique<QAudioOutput>();
    sink_ = std::make_unique<QVideoSink>();
    audio_->setVolume(static_cast<float>(volume_) / 100.0f);
    player_->setAudioOutput(audio_.get());
    player_->setVideoSink(sink_.get());
    player_->setPlaybackRate(rate_);
    ConnectPlayer();
    return *player_;
}

void MovieView::ConnectPlayer() {
    QObject::connect(player_.get(), &QMediaPlayer::mediaStatusChanged, this,
                     Guarded([this](QMediaPlayer::MediaStatus) { OnMediaStatus(); }));
    QObject::connect(player_.get(), &QMediaPlayer::durationChanged, this,
                     Guarded([this](qint64 ms) {
                         if (TakesBackendLength()) OnDuration(ms);
                     }));
    QObject::connect(player_.get(), &QMediaPlayer::playbackStateChanged, this,
                     Guarded([this](QMediaPlayer::PlaybackState) { OnPlaybackState(); }));
    QObject::connect(player_.get(), &QMediaPlayer::errorOccurred, this,
                     Guarded([this](QMediaPlayer::Error, const QString&) { OnError(); }));
    QObject::connect(player_.get(), &QMediaPlayer::positionChanged, this,
                     Guarded([this](qint64 ms) { OnPosition(ms); }));
    QObject::connect(sink_.get(), &QVideoSink::videoFrameChanged, this,
                     Guarded([this](const QVideoFrame& frame) { OnFrame(frame); }));
}

void MovieView::TakeMovieFrom(MovieView& from) {
    if (&from == this) return;
    const bool wasPlaying = state_.playing;
    const double oldDuration = state_.duration;
    const bool fromWasPlaying = from.state_.playing;
    DropPlayer();
    const double position = from.Position();
    if (from.player_) {
        QObject::disconnect(from.player_.get(), nullptr, &from, nullptr);
        QObject::disconnect(from.sink_.get(), nullptr, &from, nullptr);
    }
    player_ = std::move(from.player_);
    audio_ = std::move(from.audio_);
    sink_ = std::move(from.sink_);
    // What the user saw last comes first; a newer frame the player brought after it follows.
    const QVideoFrame handed =
        from.state_.drawnFrame.isValid() ? from.state_.drawnFrame : from.state_.frame;
    const bool fromFrameChanges = from.state_.frame != handed;
    const QVideoFrame later = fromFrameChanges ? from.state_.frame : QVideoFrame();
    state_ = std::move(from.state_);
    state_.frame = handed;
    state_.drawnFrame = QVideoFrame();
    state_.handedFrameHeld = handed.isValid();
    state_.laterFrame = later;
    ++frameSerial_;
    ++seekSerial_;
    if (player_) {
        ConnectPlayer();
        // The volume and rate are this view's own.
        audio_->setVolume(static_cast<float>(volume_) / 100.0f);
        player_->setPlaybackRate(rate_);
        // A seek the player has not brought the frame of yet is this view's to wait for now.
        if (state_.seekInFlight) {
            QTimer::singleShot(kSeekFrameWaitMs, this, Guarded([this, serial = seekSerial_] {
                                   if (serial == seekSerial_) SeekLanded();
                               }));
        }
        if (Prerolled() && state_.seekOwed)
            QTimer::singleShot(0, this, Guarded([this] { ApplyOwedSeek(); }));
    }

    // The old view starts afresh, keeping the movie, its length, the place where it stood and
    // that picture; nothing plays there.
    from.state_ = MovieState();
    from.state_.movie = state_.movie;
    from.state_.fileColours = state_.fileColours;
    from.state_.duration = state_.duration;
    from.state_.failed = state_.failed;
    from.state_.frame = handed;
    from.state_.pendingPosition = position;
    if (fromFrameChanges) ++from.frameSerial_;
    ++from.seekSerial_;
    from.update();
    update();

    // A length still awaited is this view's to get now.
    from.lengthCheck_.stop();
    ++from.lengthSerial_;
    lengthCheck_.stop();
    ++lengthSerial_;
    if (player_ && Prerolled() && !std::isfinite(state_.duration)) AwaitLength();

    if (std::isfinite(state_.duration) && state_.duration != oldDuration)
        DurationChanged.Raise(*this);
    if (state_.playing != wasPlaying) (state_.playing ? Started : Stopped).Raise(*this);
    if (fromWasPlaying) from.Stopped.Raise(from);
}

void MovieView::SetMovie(const Movie& movie) {
    const bool wasPlaying = state_.playing;
    // A source that failed can still report its error after the next one is set, and that
    // would fail the next movie too: the next one gets a player of its own.
    if (state_.failed) DropPlayer();
    // Stopped while it is still the movie on show: a paused player reports itself loaded as it
    // stops, which must not pass for the next movie's load (that one would never preroll).
    if (player_) player_->stop();
    // Whether it plays is the player's word, told below.
    const bool playing = state_.playing;
    state_ = MovieState();
    state_.playing = playing;
    state_.movie = movie;
    state_.fileColours = FileColours(movie);
    ++seekSerial_;
    lengthCheck_.stop();
    ++lengthSerial_;
    ++frameSerial_;
    Player();
    Reload();
    update();
    if (wasPlaying && state_.playing) {
        state_.playing = false;
        Stopped.Raise(*this);
    }
}

double MovieView::Duration() const { return state_.duration; }

double MovieView::Position() const {
    if (state_.pendingPosition) return *state_.pendingPosition;
    if (state_.atEnd) return state_.duration;
    return player_ ? player_->position() / 1000.0 : 0;
}

void MovieView::SetPosition(double seconds) {
    if (!std::isfinite(seconds)) return;
    double target = std::max(0.0, seconds);
    if (Loaded() && std::isfinite(state_.duration)) target = std::min(target, state_.duration);
    state_.atEnd = Loaded() && target == state_.duration;
    state_.pendingPosition = target;
    state_.reportsSinceSeek = 0;
    state_.seekOwed = true;
    // Qt drops a seek made before the first frame is ready; it is made then.
    if (Prerolled()) ApplyOwedSeek();
}

double MovieView::Rate() const { return rate_; }

void MovieView::SetRate(double rate) {
    if (!std::isfinite(rate)) return;
    rate_ = rate;
    if (player_) player_->setPlaybackRate(rate);
}

void MovieView::SetVolume(int volume) {
    if (volume < 0 || volume > 100) throw OutOfBoundsException("Volume out of range");
    volume_ = volume;
    if (audio_) audio_->setVolume(static_cast<float>(volume) / 100.0f);
}

void MovieView::ApplyOwedSeek() {
    // One seek at a time. Qt makes a second seek wait, event loop held, until the first has
    // brought its frame, which it hands over through that same event loop: both wait out
    // their time, and a frame another view brings meanwhile is dropped for good. The newest
    // position asked for goes once the frame has come.
    if (!state_.seekOwed || !state_.pendingPosition || !player_ || state_.seekInFlight) return;
    state_.seekOwed = false;
    if (player_->hasVideo()) {
        state_.seekInFlight = true;
        QTimer::singleShot(kSeekFrameWaitMs, this, Guarded([this, serial = ++seekSerial_] {
                               if (serial == seekSerial_) SeekLanded();
                           }));
    }
    player_->setPosition(ToMilliseconds(PlayerTarget(*state_.pendingPosition)));
}

void MovieView::SeekLanded() {
    if (!state_.seekInFlight) return;
    state_.seekInFlight = false;
    ++seekSerial_;
    // Not from inside the frame notification, as below.
    if (state_.seekOwed)
        QTimer::singleShot(0, this, Guarded([this] {
                               if (Prerolled()) ApplyOwedSeek();
                           }));
}

double MovieView::PlayerTarget(double seconds) const {
    // The end itself holds no frame: a seek there ends the stream and the picture stays as it
    // was. The last frame begins a frame's time before the end.
    if (!std::isfinite(state_.duration) || seconds < state_.duration) return seconds;
    return std::max(0.0, state_.duration - FrameSeconds());
}

double MovieView::FrameSeconds() const {
    const double rate =
        player_ ? player_->metaData().value(QMediaMetaData::VideoFrameRate).toDouble() : 0;
    return std::isfinite(rate) && rate >= 1 && rate <= 1000 ? 1.0 / rate : kFallbackFrameSeconds;
}

double MovieView::FirstFrameFrom(double moment) const {
    if (!std::isfinite(moment)) return moment;
    const double frame = FrameSeconds();
    // Frames begin at whole multiples of the frame's time. A hair of slack keeps a moment that
    // is a frame's start in double arithmetic on that frame.
    const double index = std::ceil(moment / frame - 0.25 - 1e-9);
    // The player takes milliseconds: rounded up, the target stays inside the frame it begins.
    double start = std::ceil(std::max(0.0, index * frame) * 1000.0 - 1e-6) / 1000.0;
    if (std::isfinite(state_.duration)) start = std::min(start, state_.duration);
    return start;
}

void MovieView::Play() {
    // A movie given to another view plays there.
    if (state_.failed || state_.movie.IsEmpty() || !player_) return;
    if (Prerolled()) ApplyOwedSeek();
    state_.atEnd = false;
    state_.playWanted = !Loaded();
    player_->play();
}

void MovieView::Stop() {
    state_.playWanted = false;
    // Qt's stop() rewinds; a pause keeps the place.
    if (player_ && player_->playbackState() == QMediaPlayer::PlayingState) player_->pause();
}

bool MovieView::IsPlaying() const { return state_.playing; }

void MovieView::Reload() {
    // Qt ignores the source it already has; loading the same file again must start afresh.
    player_->setSource(QUrl());
    player_->setSource(MovieUrl());
}

QUrl MovieView::MovieUrl() const { return QUrl::fromLocalFile(state_.movie.Path()); }

void MovieView::RecoverFromBreak() {
    // Qt's GStreamer backend ends the stream with an error when its frame hand-over to the
    // event loop takes longer than it waits (a long burst of work in the loop does that), and
    // then sits still while still reporting that it plays. Load the movie again and go on.
    const double position = Position();
    if (position < state_.lastBreakPosition + kProgressBetweenBreaksSeconds) {
        ++state_.breaksInARow;
    } else {
        state_.breaksInARow = 1;
    }
    state_.lastBreakPosition = position;
    if (state_.breaksInARow > kBreaksBeforeGivingUp) {
        state_.recovering = false;
        state_.playWanted = false;
        player_->pause();
        if (state_.playing) {
            state_.playing = false;
            Stopped.Raise(*this);
        }
        return;
    }
    ReloadWhereItStands();
}

void MovieView::ReloadWhereItStands() {
    const bool wasPlaying = state_.playing || state_.playWanted;
    state_.recovering = true;
    state_.phase = Phase::Loading;
    state_.seekInFlight = false;
    ++seekSerial_;
    state_.pendingPosition = Position();
    state_.reportsSinceSeek = 0;
    state_.seekOwed = true;
    Reload();
    state_.playWanted = wasPlaying;
    if (wasPlaying) player_->play();
}

void MovieView::FinishRecovery() {
    state_.recovering = false;
    RaisePlayingChange();
}

void MovieView::OnMediaStatus() {
    const auto status = player_->mediaStatus();
    if (state_.failed) return;
    if (Loaded()) {
        if (status == QMediaPlayer::InvalidMedia) RecoverFromBreak();
        return;
    }
    if (status == QMediaPlayer::InvalidMedia) {
        if (state_.recovering) {
            RecoverFromBreak();
        } else {
            Fail();
        }
        return;
    }
    if (status != QMediaPlayer::LoadedMedia && status != QMediaPlayer::BufferedMedia &&
        status != QMediaPlayer::BufferingMedia) {
        return;
    }
    // Only the movie being loaded counts as loaded, not one the player still reports on.
    if (player_->source() != MovieUrl()) return;
    state_.phase = Phase::Loaded;
    if (state_.pendingPosition && std::isfinite(state_.duration)) {
        state_.pendingPosition = std::min(*state_.pendingPosition, state_.duration);
        state_.atEnd = *state_.pendingPosition == state_.duration;
    }
    // Pausing prerolls the pipeline, which brings the first frame without playing; a play asked
    // for while loading goes on instead.
    if (state_.playWanted) {
        state_.playWanted = false;
    } else {
        player_->pause();
    }
    if (TakesBackendLength() && player_->duration() > 0) OnDuration(player_->duration());
    if (state_.recovering) FinishRecovery();
}

void MovieView::OnDuration(qint64 ms) {
    if (state_.failed || ms <= 0) return;
    lengthCheck_.stop();
    const double seconds = ms / 1000.0;
    if (seconds == state_.duration) return;
    state_.duration = seconds;
    // A movie that grew has a new end; the player stands where the old one was.
    state_.atEnd = false;
    DurationChanged.Raise(*this);
}

void MovieView::AwaitLength() {
    lengthWaited_.start();
    ++lengthSerial_;
    lengthCheck_.start();
}

void MovieView::CheckLength() {
    if (!player_ || state_.failed || std::isfinite(state_.duration)) {
        lengthCheck_.stop();
        return;
    }
    // The backend's own query: it can know the length without having said so.
    if (TakesBackendLength() && player_->duration() > 0) {
        OnDuration(player_->duration());
        return;
    }
    if (lengthWaited_.elapsed() < kLengthWaitMs) return;
    lengthCheck_.stop();
    LengthFromFile();
}

void MovieView::LengthFromFile() {
    // The movie box can be megabytes and the fragments thousands: read off the window thread.
    const std::filesystem::path file(QFile::encodeName(state_.movie.Path()).toStdString());
    moviechores::Run<std::optional<double>>(
        [file] { return ReadMovieDuration(file); }, this,
        Guarded([this, serial = lengthSerial_](std::optional<double> seconds) {
            if (serial != lengthSerial_ || state_.failed || std::isfinite(state_.duration)) return;
            if (seconds) {
                OnDuration(std::max<qint64>(1, std::llround(*seconds * 1000)));
            } else if (!state_.reloadedForLength && player_) {
                // A second load measures afresh; its first frame starts the wait again.
                state_.reloadedForLength = true;
                ReloadWhereItStands();
            } else {
                Fail();
            }
        }));
}

void MovieView::OnPlaybackState() {
    if (!state_.recovering) RaisePlayingChange();
}

void MovieView::RaisePlayingChange() {
    const bool playing = player_->playbackState() == QMediaPlayer::PlayingState;
    if (playing == state_.playing) return;
    state_.playing = playing;
    if (playing) {
        Started.Raise(*this);
    } else {
        Stopped.Raise(*this);
    }
}

void MovieView::OnError() {
    if (Loaded() || state_.recovering) {
        RecoverFromBreak();
    } else {
        Fail();
    }
}

void MovieView::Fail() {
    if (state_.failed) return;
    lengthCheck_.stop();
    state_.failed = true;
    state_.duration = 0;
    state_.pendingPosition.reset();
    Failed.Raise(*this);
}

void MovieView::OnPosition(qint64 ms) {
    if (!state_.pendingPosition || !Loaded() || state_.seekOwed) return;
    if (std::abs(ms / 1000.0 - *state_.pendingPosition) <= kSeekToleranceSeconds ||
        ++state_.reportsSinceSeek >= kReportsBeforeGivingUpOnSeek) {
        state_.pendingPosition.reset();
    }
}

void MovieView::OnFrame(const QVideoFrame& frame) {
    if (!frame.isValid()) return;
    if (Loaded() && !Prerolled()) {
        state_.phase = Phase::Prerolled;
        if (!std::isfinite(state_.duration)) AwaitLength();
        // Seeking from inside the frame notification breaks GStreamer's pipeline; a moment
        // later it is safe.
        QTimer::singleShot(0, this, Guarded([this] { ApplyOwedSeek(); }));
    }
    SeekLanded();
    // The first frame of a reload is the movie's start, not where it stood.
    if (state_.recovering && state_.seekOwed) return;
    if (state_.handedFrameHeld) {
        state_.laterFrame = frame;
        return;
    }
    // Only kept here: the backend waits for this hand-over, so it must be quick. The picture is
    // made when painted, and a view that is not on screen paints nothing.
    state_.frame = frame;
    ++frameSerial_;
    if (!offScreen_ && isVisible()) update();
}

void MovieView::hideEvent(QHideEvent*) {
    // Minimising the window hides its widgets too. The movie plays on, as its sound and the
    // bar's clock do; only the pictures wait.
    offScreen_ = true;
}

void MovieView::showEvent(QShowEvent*) {
    // A frame handed over while off screen was never the picture on show.
    if (offScreen_ && state_.handedFrameHeld) ShowLaterFrame();
    offScreen_ = false;
    // The latest frame, not the one on show when the view went.
    update();
}

std::string MovieView::Describe() const {
    std::string text = "movie \"" + state_.movie.Path().toStdString() + "\"";
    text += Loaded() ? ", loaded" : ", not loaded";
    text += Prerolled() ? ", first frame come" : ", no first frame";
    if (state_.failed) text += ", failed";
    if (state_.recovering) text += ", reloading";
    text += ", length " + std::to_string(state_.duration) + " s, position " +
            std::to_string(Position());
    if (!player_) return text + ", no player";
    text += "; player: status " + std::to_string(player_->mediaStatus()) + ", state " +
            std::to_string(player_->playbackState()) + ", length " +
            std::to_string(player_->duration()) + " ms, position " +
            std::to_string(player_->position()) + " ms";
    if (player_->error() != QMediaPlayer::NoError)
        text += ", error \"" + player_->errorString().toStdString() + "\"";
    return text;
}

QImage MovieView::CurrentFrame() const {
    return MovieFrameImage(state_.frame, state_.frame.size(), state_.fileColours);
}

void MovieView::ShowLaterFrame() {
    state_.handedFrameHeld = false;
    if (!state_.laterFrame.isValid()) return;
    state_.frame = state_.laterFrame;
    state_.laterFrame = QVideoFrame();
    ++frameSerial_;
    update();
}

void MovieView::paintEvent(QPaintEvent*) {
    {
        QPainter g(this);
        DrawFrame(g);
    }
    // The handed-over frame is on show now: the frames the player brought since come next.
    if (state_.handedFrameHeld && state_.drawnFrame.isValid()) ShowLaterFrame();
}

void MovieView::DrawFrame(QPainter& g) {
    if (!state_.frame.isValid() || state_.frame.size().isEmpty()) {
        g.fillRect(rect(), Qt::black);
        return;
    }
    state_.drawnFrame = state_.frame;
    const QSize size = state_.frame.size().scaled(this->size(), Qt::KeepAspectRatio);
    const QRect target(QPoint((width() - size.width()) / 2, (height() - size.height()) / 2), size);
    // Black bars beside the picture only: the picture covers the rest.
    QRegion bars(rect());
    bars -= target;
    for (const QRect& bar : bars) g.fillRect(bar, Qt::black);
    if (target.isEmpty()) return;
    const qreal ratio = devicePixelRatioF();
    const QSize pixels = (QSizeF(size) * ratio).toSize();
    if (shownSerial_ != frameSerial_ || shown_.size() != pixels) {
        shown_ = MovieFrameImage(state_.frame, pixels, state_.fileColours);
        shown_.setDevicePixelRatio(ratio);
        shownSerial_ = frameSerial_;
    }
    g.drawImage(target.topLeft(), shown_);
}

}  // namespace platform
