#include "media/MovieView.h"

#include <QPainter>
#include <QResizeEvent>
#include <algorithm>
#include <cmath>
#include <utility>

#include "platform/Errors.h"
#include "platform/Guard.h"

namespace platform {
namespace {

bool SameFrame(const ShownFrame& a, const ShownFrame& b) { return a.frame == b.frame; }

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
}

// The engines stop on their own threads; nothing here waits for them.
MovieView::~MovieView() = default;

MovieEngine::Events MovieView::EventsFor(MovieEngine* engine) {
    // Only the engine of the movie on show is heard; the one kept for a movie still loading
    // stands still.
    const auto mine = [this, engine] { return state_.engine.get() == engine; };
    MovieEngine::Events events;
    events.opened = [this, mine](const MovieFacts& facts) {
        if (mine()) Guard([&] { OnOpened(facts); });
    };
    events.frame = [this, mine](const ShownFrame& frame, unsigned seek) {
        if (mine()) Guard([&] { OnFrame(frame, seek); });
    };
    events.clock = [this, mine](double seconds, bool moving, double rate, long long atNs) {
        if (mine()) Guard([&] { OnClock(seconds, moving, rate, atNs); });
    };
    events.ended = [this, mine] {
        if (mine()) Guard([&] { OnEnded(); });
    };
    events.failed = [this, mine](const std::string&) {
        if (!mine()) return;
        Guard([&] {
            // It failed for the name the file had just before: loaded again by its new one.
            if (state_.phase == Phase::Loading && !state_.renamedPath.isEmpty()) {
                state_.engine = std::make_unique<MovieEngine>(std::exchange(state_.renamedPath, {}),
                                                              MovieEngine::Events());
                state_.engine->SetEvents(EventsFor(state_.engine.get()));
                state_.engine->SetVolume(volume_);
                state_.engine->SetRate(rate_);
                TellPictureBox();
                return;
            }
            Fail();
        });
    };
    return events;
}

void MovieView::TakeMovieFrom(MovieView& from) {
    if (&from == this) return;
    const bool wasPlaying = state_.playing;
    const double oldDuration = state_.duration;
    const bool fromWasPlaying = from.state_.playing;
    const double position = from.Position();
    previous_ = std::move(from.previous_);
    // What the user saw last comes first; a newer frame the engine brought after it follows.
    const ShownFrame handed =
        from.state_.drawnFrame.frame ? from.state_.drawnFrame : from.state_.frame;
    const bool fromFrameChanges = !SameFrame(from.state_.frame, handed);
    const ShownFrame later = fromFrameChanges ? from.state_.frame : ShownFrame();
    state_ = std::move(from.state_);
    state_.frame = handed;
    state_.drawnFrame = {};
    state_.handedFrameHeld = handed.frame != nullptr;
    state_.laterFrame = later;
    ++frameSerial_;
    for (MovieState* s : {&state_, previous_.get()}) {
        if (!s || !s->engine) continue;
        s->engine->SetEvents(EventsFor(s->engine.get()));
    }
    if (state_.engine) {
        // The volume, rate and size are this view's own.
        state_.engine->SetVolume(volume_);
        state_.engine->SetRate(rate_);
        TellPictureBox();
    }

    // The old view starts afresh, keeping the movie, its length, the place where it stood and
    // that picture; nothing plays there.
    from.state_ = MovieState();
    from.state_.movie = state_.movie;
    from.state_.facts = state_.facts;
    from.state_.duration = state_.duration;
    from.state_.failed = state_.failed;
    from.state_.frame = handed;
    from.state_.pendingPosition = position;
    if (fromFrameChanges) ++from.frameSerial_;
    from.update();
    update();

    if (std::isfinite(state_.duration) && state_.duration != oldDuration)
        DurationChanged.Raise(*this);
    if (state_.playing != wasPlaying) (state_.playing ? Started : Stopped).Raise(*this);
    if (fromWasPlaying) from.Stopped.Raise(from);
}

void MovieView::SetMovie(const Movie& movie) {
    const bool wasPlaying = state_.playing;
    // The movie on show stays drawn until the next one gives a frame, standing where it was.
    if (state_.engine && Prerolled() && !state_.failed) {
        state_.engine->Pause();
        state_.playing = false;
        state_.clockSeconds = Position();
        state_.clockMoving = false;
        previous_ = std::make_unique<MovieState>(std::move(state_));
    } else if (!state_.engine) {
        // Given away, or never loaded: there is nothing to go back to.
        previous_.reset();
    }
    state_ = MovieState();
    state_.movie = movie;
    ++frameSerial_;
    if (!movie.IsEmpty()) {
        state_.engine = std::make_unique<MovieEngine>(movie.Path(), MovieEngine::Events(), lane_);
        state_.engine->SetEvents(EventsFor(state_.engine.get()));
        state_.engine->SetVolume(volume_);
        state_.engine->SetRate(rate_);
        TellPictureBox();
    }
    update();
    if (wasPlaying) Stopped.Raise(*this);
}

void MovieView::FileRenamed(const QString& path) {
    if (!state_.engine || state_.failed) return;
    state_.engine->FileRenamed(path);
    if (state_.phase == Phase::Loading) state_.renamedPath = path;
}

double MovieView::Duration() const { return state_.duration; }

double MovieView::Position() const {
    if (state_.pendingPosition) return *state_.pendingPosition;
    if (state_.atEnd) return state_.duration;
    double seconds = state_.clockSeconds;
    if (state_.clockMoving)
        seconds += (MovieEngine::NowNs() - state_.clockAtNs) / 1e9 * state_.clockRate;
    if (std::isfinite(state_.duration) && state_.duration > 0)
        seconds = std::min(seconds, state_.duration);
    return std::max(0.0, seconds);
}

void MovieView::SetPosition(double seconds) {
    if (!std::isfinite(seconds)) return;
    double target = std::max(0.0, seconds);
    if (Loaded() && std::isfinite(state_.duration)) target = std::min(target, state_.duration);
    state_.atEnd = Loaded() && target == state_.duration;
    state_.pendingPosition = target;
    if (state_.engine && !state_.failed) state_.engine->Seek(target, ++state_.seekSerial);
}

double MovieView::Rate() const { return rate_; }

void MovieView::SetRate(double rate) {
    if (!std::isfinite(rate)) return;
    rate_ = rate;
    if (state_.engine) state_.engine->SetRate(rate);
}

void MovieView::SetVolume(int volume) {
    if (volume < 0 || volume > 100) throw OutOfBoundsException("Volume out of range");
    volume_ = volume;
    if (state_.engine) state_.engine->SetVolume(volume);
}

double MovieView::FirstFrameFrom(double moment) const {
    if (!std::isfinite(moment)) return moment;
    const double frame = state_.facts.FrameSecondsOrFallback();
    // Frames begin at whole multiples of the frame's time. A hair of slack keeps a moment that
    // is a frame's start in double arithmetic on that frame.
    const double index = std::ceil(moment / frame - 0.25 - 1e-9);
    // Rounded up to a whole millisecond, the target stays inside the frame it begins.
    double start = std::ceil(std::max(0.0, index * frame) * 1000.0 - 1e-6) / 1000.0;
    if (std::isfinite(state_.duration)) start = std::min(start, state_.duration);
    return start;
}

void MovieView::Play() {
    // A movie given to another view plays there.
    if (state_.failed || state_.movie.IsEmpty() || !state_.engine) return;
    state_.atEnd = false;
    state_.engine->Play();
    // Playing is the view's word at once; the engine's clock follows.
    RaisePlayingChange(true);
}

void MovieView::Stop() {
    if (!state_.engine) return;
    state_.engine->Pause();
    if (state_.playing) {
        // Where it stands now, until the engine's own word on where it stopped.
        state_.clockSeconds = Position();
        state_.clockAtNs = MovieEngine::NowNs();
        state_.clockMoving = false;
    }
    RaisePlayingChange(false);
}

bool MovieView::IsPlaying() const { return state_.playing; }

void MovieView::OnOpened(const MovieFacts& facts) {
    // A movie whose length nothing tells cannot be played to a place: the one before stays.
    if (!std::isfinite(facts.length) || facts.length <= 0) {
        Fail();
        return;
    }
    state_.facts = facts;
    state_.phase = Phase::Loaded;
    // Whole milliseconds, as players report a length.
    SetDuration(std::max(0.001, std::round(facts.length * 1000) / 1000));
    if (state_.pendingPosition && std::isfinite(state_.duration)) {
        state_.pendingPosition = std::min(*state_.pendingPosition, state_.duration);
        state_.atEnd = *state_.pendingPosition == state_.duration;
    }
}

void MovieView::SetDuration(double seconds) {
    if (state_.failed || seconds <= 0 || seconds == state_.duration) return;
    state_.duration = seconds;
    DurationChanged.Raise(*this);
}

void MovieView::OnFrame(const ShownFrame& frame, unsigned seek) {
    if (!frame.frame) return;
    if (!Prerolled()) {
        // A frame before the length: the engine tells its facts first, so this is no movie.
        if (!std::isfinite(state_.duration)) {
            Fail();
            return;
        }
        state_.phase = Phase::Prerolled;
        // This movie stands, with its first frame and its length: the one before it goes.
        previous_.reset();
    }
    if (seek != 0 && seek == state_.seekSerial) state_.pendingPosition.reset();
    if (state_.handedFrameHeld) {
        state_.laterFrame = frame;
        return;
    }
    state_.frame = frame;
    ++frameSerial_;
    if (!offScreen_ && isVisible()) update();
}

void MovieView::OnClock(double seconds, bool moving, double rate, long long atNs) {
    state_.clockSeconds = seconds;
    // A clock that moved for a play since stopped stands still.
    state_.clockMoving = moving && state_.playing;
    state_.clockRate = rate;
    state_.clockAtNs = atNs;
}

void MovieView::OnEnded() {
    state_.pendingPosition.reset();
    if (std::isfinite(state_.duration)) state_.atEnd = true;
    state_.clockMoving = false;
    RaisePlayingChange(false);
}

void MovieView::RaisePlayingChange(bool playing) {
    if (playing == state_.playing) return;
    state_.playing = playing;
    (playing ? Started : Stopped).Raise(*this);
}

void MovieView::Fail() {
    if (state_.failed) return;
    if (previous_) {
        // The movie before stays on show, where it stood, with its own length.
        state_ = std::move(*previous_);
        previous_.reset();
        ++frameSerial_;
        update();
        Failed.Raise(*this);
        if (std::isfinite(state_.duration)) DurationChanged.Raise(*this);
        return;
    }
    state_.failed = true;
    state_.duration = 0;
    state_.pendingPosition.reset();
    state_.engine.reset();
    // A movie that fails once on show leaves no picture of it behind.
    state_.frame = {};
    state_.laterFrame = {};
    state_.handedFrameHeld = false;
    ++frameSerial_;
    update();
    if (state_.playing) {
        state_.playing = false;
        Stopped.Raise(*this);
    }
    Failed.Raise(*this);
}

QSize MovieView::PictureBox() const {
    if (offScreen_ || !isVisible()) return {};
    return (QSizeF(size()) * devicePixelRatioF()).toSize();
}

void MovieView::TellPictureBox() {
    if (state_.engine) state_.engine->SetPictureBox(PictureBox());
}

void MovieView::hideEvent(QHideEvent*) {
    // Minimising the window hides its widgets too. The movie plays on, as its sound and the
    // bar's clock do; only the pictures wait.
    offScreen_ = true;
    TellPictureBox();
}

void MovieView::showEvent(QShowEvent*) {
    // A frame handed over while off screen was never the picture on show.
    if (offScreen_ && state_.handedFrameHeld) ShowLaterFrame();
    offScreen_ = false;
    TellPictureBox();
    // The latest frame, not the one on show when the view went.
    update();
}

void MovieView::resizeEvent(QResizeEvent*) { TellPictureBox(); }

std::string MovieView::Describe() const {
    std::string text = "movie \"" + state_.movie.Path().toStdString() + "\"";
    text += Loaded() ? ", loaded" : ", not loaded";
    text += Prerolled() ? ", first frame come" : ", no first frame";
    if (state_.failed) text += ", failed";
    if (previous_) text += ", the movie before still on show";
    text += ", length " + std::to_string(state_.duration) + " s, position " +
            std::to_string(Position());
    text += state_.playing ? ", playing" : ", not playing";
    if (!state_.engine) return text + ", no engine";
    text += "; engine clock " + std::to_string(state_.clockSeconds) + " s" +
            (state_.clockMoving ? " moving" : " still");
    if (state_.pendingPosition)
        text += ", seek " + std::to_string(state_.seekSerial) + " to " +
                std::to_string(*state_.pendingPosition) + " s awaited";
    return text;
}

QImage MovieView::CurrentFrame() const {
    if (!state_.frame.frame) return {};
    return state_.frame.frame->Picture(state_.frame.frame->Size());
}

void MovieView::ShowLaterFrame() {
    state_.handedFrameHeld = false;
    if (!state_.laterFrame.frame) return;
    state_.frame = state_.laterFrame;
    state_.laterFrame = {};
    ++frameSerial_;
    update();
}

void MovieView::paintEvent(QPaintEvent*) {
    {
        QPainter g(this);
        DrawFrame(g);
    }
    // The handed-over frame is on show now: the frames the engine brought since come next.
    if (state_.handedFrameHeld && state_.drawnFrame.frame) ShowLaterFrame();
}

void MovieView::DrawFrame(QPainter& g) {
    // While the next movie loads, the one before is still the picture.
    MovieState& on = !state_.frame.frame && previous_ ? *previous_ : state_;
    const FramePointer& frame = on.frame.frame;
    if (!frame || frame->Size().isEmpty()) {
        g.fillRect(rect(), Qt::black);
        return;
    }
    on.drawnFrame = on.frame;
    const QSize size = frame->Size().scaled(this->size(), Qt::KeepAspectRatio);
    const QRect target(QPoint((width() - size.width()) / 2, (height() - size.height()) / 2), size);
    // Black bars beside the picture only: the picture covers the rest.
    QRegion bars(rect());
    bars -= target;
    for (const QRect& bar : bars) g.fillRect(bar, Qt::black);
    if (target.isEmpty()) return;
    const qreal ratio = devicePixelRatioF();
    const QSize pixels = FittedSize(frame->Size(), (QSizeF(this->size()) * ratio).toSize());
    if (on.frame.picture.size() == pixels) {
        // Made on the decode thread.
        shown_ = on.frame.picture;
        shownSerial_ = frameSerial_;
    } else if (shownSerial_ != frameSerial_ || shown_.size() != pixels) {
        // A size the engine has not heard of yet, or a frame that came while off screen.
        shown_ = frame->Picture(pixels);
        shownSerial_ = frameSerial_;
    }
    QImage picture = shown_;
    picture.setDevicePixelRatio(ratio);
    g.drawImage(target.topLeft(), picture);
}

}  // namespace platform
