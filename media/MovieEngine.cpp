#include "media/MovieEngine.h"

extern "C" {
#include <libavutil/log.h>
}

#include <pthread.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <optional>
#include <thread>
#include <utility>

#include "media/FrameScaler.h"
#include "media/MovieChores.h"
#include "media/MovieClock.h"
#include "media/MovieSoundFeed.h"
#include "platform/LoopPost.h"

namespace platform {
namespace {

// Frames decoded ahead of the one on show while playing.
constexpr std::size_t kFramesAhead = 3;
// The longest a wait for a frame's time goes before it looks again.
constexpr double kLongestWaitSeconds = 60;

std::atomic<DecodeHold> decodeHold{nullptr};

void Hold(DecodeStep step) {
    if (const DecodeHold hold = decodeHold.load()) hold(step);
}

}  // namespace

void ReplaceDecodeHold(DecodeHold hold) { decodeHold = hold; }

long long MovieEngine::NowNs() { return MovieClock::NowNs(); }

// One of libavformat's opens of a file runs at a time in a lane: an open a thread was closed
// inside and left to end on its own (an index of millions of samples built with no read, half a
// gigabyte and more) is never joined by a second building another.
struct MovieEngine::Lane {
    std::mutex lock;
    std::condition_variable freed;
    int running = 0;
};

namespace {
// An open left to end on its own may be held inside the kernel by a disk that never answers: the
// view's next movie waits for it this long at most, then opens beside it.
constexpr auto kMostLaneWait = std::chrono::seconds(10);
}  // namespace

std::shared_ptr<MovieEngine::Lane> MovieEngine::NewLane() { return std::make_shared<Lane>(); }

// What the window and the thread share. The mailbox is the window's word to the thread, under
// its lock; the rest is the window thread's alone.
struct MovieEngine::Shared {
    std::mutex lock;
    // The file's name now: the window thread follows a rename here.
    QString path;
    std::condition_variable wake;
    bool stop = false;
    // The thread is inside one of libavformat's opens of the file (Player::Opening).
    bool opening = false;
    // Set with the stop, for libavformat to ask between its reads without the lock.
    std::atomic<bool> stopNow{false};
    std::optional<double> seekTo;
    unsigned seekSerial = 0;
    bool play = false;
    // A play or pause came since the thread last looked, though perhaps undone by the next: the
    // window, which stopped its clock at the pause, then hears where the movie stands.
    bool playToldAgain = false;
    double rate = 1;
    int volume = 0;
    QSize box;
    bool boxChanged = false;
    // Something above changed since the thread last looked.
    bool changed = false;

    std::shared_ptr<MovieEngine::Lane> lane;

    // The window thread's.
    bool closed = false;
    Events events;
    std::thread thread;

    template <typename Call>
    static void Post(const std::shared_ptr<Shared>& shared, Call call) {
        PostToLoop([shared, call = std::move(call)]() mutable {
            if (!shared->closed) call(shared->events);
        });
    }
};

namespace {

using Shared = MovieEngine::Shared;

// The decode thread's work: it takes the window's mail, moves the movie's clock, has the decoder
// seek and decode and the feed keep the sound ahead, and hands each frame over at its time.
class Player {
public:
    Player(std::shared_ptr<Shared> shared, const QString& path)
        : shared_(std::move(shared)), decoder_(path, &shared_->stopNow) {}

    // The hold first: a test holds the thread here with the file still open.
    void Close() {
        Hold(DecodeStep::Close);
        feed_.reset();
        decoder_.Close();
    }

    void Run() {
        std::string why;
        bool opened = false;
        if (!Opening([&] {
                Hold(DecodeStep::Open);
                opened = decoder_.Open(why);
                // Renamed while this open looked for it: the file is there by its new name.
                for (QString now = Path(); !opened && now != decoder_.Path(); now = Path()) {
                    decoder_.Close();
                    decoder_.SetPath(now);
                    opened = decoder_.Open(why);
                }
            }))
            return;
        if (!opened) {
            Fail(why);
            return;
        }
        feed_.emplace(decoder_.Path(), decoder_.SoundStream(), &shared_->stopNow);
        Shared::Post(shared_, [facts = decoder_.Facts()](MovieEngine::Events& e) {
            if (e.opened) e.opened(facts);
        });
        {
            std::lock_guard guard(shared_->lock);
            TakeMail();
        }
        if (!seekTo_) seekTo_ = 0;
        Loop();
    }

private:
    // The file's name as the window thread knows it now.
    QString Path() {
        std::lock_guard guard(shared_->lock);
        return shared_->path;
    }

    // Runs one of libavformat's opens of the file, once no other open of the lane runs; false
    // when the movie was closed meanwhile. Closing stops an open where libavformat asks
    // (OpenReading), also one begun after it; where libavformat does not ask (an index of
    // millions of samples is built with no read), the thread is left to finish the open on its
    // own and end: nothing waits for it (~MovieEngine), and the lane's next open waits for it.
    template <typename Open>
    bool Opening(Open open) {
        MovieEngine::Lane& lane = *shared_->lane;
        {
            std::unique_lock guard(lane.lock);
            lane.freed.wait_for(guard, kMostLaneWait,
                                [&] { return lane.running == 0 || shared_->stopNow; });
            if (shared_->stopNow) return false;
            ++lane.running;
        }
        bool stopped = false;
        {
            std::lock_guard guard(shared_->lock);
            stopped = shared_->stop;
            shared_->opening = !stopped;
        }
        if (!stopped) open();
        {
            std::lock_guard guard(shared_->lock);
            shared_->opening = false;
            stopped = shared_->stop;
        }
        {
            std::lock_guard guard(lane.lock);
            --lane.running;
        }
        lane.freed.notify_all();
        return !stopped;
    }

    // The movie cannot be played: the thread's work ends.
    void Fail(const std::string& why) {
        failed_ = true;
        Shared::Post(shared_, [why](MovieEngine::Events& e) {
            if (e.failed) e.failed(why);
        });
    }

    // Takes what the window asked for; under the lock.
    void TakeMail() {
        if (shared_->seekTo) {
            seekTo_ = shared_->seekTo;
            seekSerial_ = shared_->seekSerial;
            shared_->seekTo.reset();
        }
        wantPlay_ = shared_->play;
        if (shared_->playToldAgain) playToldAgain_ = true;
        shared_->playToldAgain = false;
        rate_ = shared_->rate;
        volume_ = shared_->volume;
        box_ = shared_->box;
        if (shared_->boxChanged) boxChanged_ = true;
        shared_->boxChanged = false;
        shared_->changed = false;
    }

    bool Stopping() {
        std::lock_guard guard(shared_->lock);
        return shared_->stop;
    }

    // A newer seek or the stop has come: the present catch-up is of no use.
    bool Overtaken() {
        std::lock_guard guard(shared_->lock);
        return shared_->stop || shared_->seekTo.has_value();
    }

    bool MailWaiting() {
        std::lock_guard guard(shared_->lock);
        return shared_->changed || shared_->stop;
    }

    double Now() const { return clock_.Now(); }

    void SetClock(double seconds, bool moving) {
        clock_.seconds = seconds;
        clock_.atNs = MovieClock::NowNs();
        clock_.moving = moving;
        feed_->SetClock(clock_);
        Shared::Post(shared_, [seconds, moving, rate = clock_.rate,
                               at = clock_.atNs](MovieEngine::Events& e) {
            if (e.clock) e.clock(seconds, moving, rate, at);
        });
    }

    void Loop() {
        for (;;) {
            {
                std::unique_lock guard(shared_->lock);
                if (shared_->stop) return;
                TakeMail();
            }
            // A pause asked with a seek stops the clock first: the seek then lands paused.
            if (!wantPlay_ && clock_.moving) SetClock(Now(), false);
            if (seekTo_) {
                const double target = *seekTo_;
                seekTo_.reset();
                if (!SeekTo(target)) {
                    if (Stopping() || failed_) return;
                    continue;
                }
            }
            feed_->SetVolume(volume_);
            const bool told = std::exchange(playToldAgain_, false);
            if (told || wantPlay_ != clock_.moving || (clock_.moving && rate_ != clock_.rate)) {
                if (wantPlay_ && ended_) {
                    // Played to the end: playing again starts over, as a player does.
                    ended_ = false;
                    if (!SeekTo(0)) {
                        if (failed_) return;
                        continue;
                    }
                }
                if (wantPlay_ && !soundTried_ && feed_->HasSound()) {
                    // Once: a machine with no sound device plays silent without asking again.
                    soundTried_ = true;
                    if (!Opening([&] { feed_->Start(Now(), volume_); })) return;
                }
                // The first frames are decoded before the clock moves, so a movie whose frames
                // are slow to decode (4K) does not begin by skipping them.
                if (wantPlay_ && !clock_.moving && !Preroll()) continue;
                const double now = Now();
                clock_.rate = rate_;
                SetClock(now, wantPlay_);
            }
            if (boxChanged_) {
                boxChanged_ = false;
                if (!clock_.moving && decoder_.Standing()) Show(decoder_.Standing(), 0);
            }
            if (clock_.moving) {
                if (!PlayOn()) return;
            } else {
                std::unique_lock guard(shared_->lock);
                shared_->wake.wait(guard, [&] { return shared_->changed || shared_->stop; });
            }
        }
    }

    // Between two packets of a resume: the frames due are shown and the sound kept ahead; true
    // when mail came first.
    bool BetweenPackets() {
        if (MailWaiting()) return true;
        PresentDue();
        feed_->TopUp(clock_);
        return false;
    }

    bool ReadOne() {
        return decoder_.ReadOne([this] { return BetweenPackets(); });
    }

    bool WantsMore() const { return decoder_.Ahead().size() < kFramesAhead || decoder_.Resuming(); }

    // Decodes the frames a play begins with; false when mail came first.
    bool Preroll() {
        while (WantsMore() && !decoder_.Drained()) {
            if (MailWaiting()) return false;
            if (!ReadOne()) break;
        }
        feed_->TopUp(clock_);
        MakeAhead();
        return true;
    }

    // Makes the pictures of the frames waiting for their time, while the next is not due: at its
    // time a frame is then only handed over.
    void MakeAhead() {
        const QSize box = box_;
        const std::deque<FramePointer>& ahead = decoder_.Ahead();
        for (const FramePointer& frame : ahead) {
            if (clock_.moving && ahead.front()->Start() <= Now()) return;
            const QSize size = FittedSize(frame->Size(), box);
            const bool made = std::any_of(made_.begin(), made_.end(), [&](const ShownFrame& m) {
                return m.frame == frame && m.picture.size() == size;
            });
            if (made) continue;
            made_.push_back({frame, scaler_.Picture(*frame, size)});
            // The ones already handed over or passed over.
            while (made_.size() > kFramesAhead + 1) made_.pop_front();
        }
    }

    // Plays until the window asks for something; false on the stop.
    bool PlayOn() {
        while (true) {
            if (MailWaiting()) return !Stopping();
            feed_->TopUp(clock_);
            while (WantsMore() && !ended_ && !decoder_.Drained()) {
                if (!ReadOne()) break;
                feed_->TopUp(clock_);
                if (MailWaiting()) return !Stopping();
            }
            if (decoder_.Ahead().empty()) {
                if (decoder_.Drained()) {
                    const FramePointer& last = decoder_.Standing();
                    double end = last ? last->Start() + last->Span() : 0;
                    // A last frame that claims to stand past the movie's length stands only to it.
                    const double length = decoder_.Facts().length;
                    if (last && end > length) end = std::max(length, last->Start());
                    if (WaitUntil(std::min(end, feed_->LookAgainBy(clock_)))) return !Stopping();
                    // The sound needs its look while the last frame stands.
                    if (Now() < end) continue;
                    // The last frame has had its time: the movie has ended.
                    ended_ = true;
                    // The play asked for is done; another starts over.
                    {
                        std::lock_guard guard(shared_->lock);
                        shared_->play = false;
                    }
                    wantPlay_ = false;
                    Shared::Post(shared_, [](MovieEngine::Events& e) {
                        if (e.ended) e.ended();
                    });
                    SetClock(end, false);
                    return true;
                }
                continue;
            }
            MakeAhead();
            // A frame that stands long (a movie of a frame a second) is no reason for the sound
            // to run dry.
            const double next = decoder_.Ahead().front()->Start();
            if (WaitUntil(std::min(next, feed_->LookAgainBy(clock_)))) return !Stopping();
            PresentDue();
        }
    }

    // Shows the newest frame whose time has come; those before it are late and not made.
    void PresentDue() {
        if (!clock_.moving) return;
        if (const FramePointer due = decoder_.TakeDue(Now())) Show(due, 0);
    }

    // Waits until the movie's clock reads `seconds`; true when mail came first.
    bool WaitUntil(double seconds) {
        std::unique_lock guard(shared_->lock);
        while (!shared_->changed && !shared_->stop) {
            const double left = (seconds - Now()) / std::max(rate_, 1e-3);
            if (left <= 0) return false;
            // A frame stamped thousands of years on would overflow the clock's count: the wait
            // would end at once, and the loop hold the lock the window needs.
            shared_->wake.wait_for(
                guard, std::chrono::duration<double>(std::min(left, kLongestWaitSeconds)));
        }
        return true;
    }

    void Show(const FramePointer& frame, unsigned seek) {
        const QSize size = FittedSize(frame->Size(), box_);
        ShownFrame shown{frame, {}};
        for (ShownFrame& made : made_) {
            if (made.frame == frame && made.picture.size() == size) shown.picture = made.picture;
        }
        if (shown.picture.isNull() != size.isEmpty()) shown.picture = scaler_.Picture(*frame, size);
        Shared::Post(shared_, [shown = std::move(shown), seek](MovieEngine::Events& e) {
            if (e.frame) e.frame(shown, seek);
        });
    }

    // Shows the frame whose time holds `target`; false when a newer seek or the stop overtook
    // it, or the movie failed.
    bool SeekTo(double target) {
        made_.clear();
        feed_->SeekTo(target);
        ended_ = false;
        Hold(DecodeStep::CatchUp);
        const MovieDecoder::Landing landing =
            decoder_.SeekTo(target, !clock_.moving, [this] { return Overtaken(); });
        if (landing.overtaken) return false;
        if (!landing.frame) {
            // Not one frame from the keyframe before the place to the end, and none before:
            // the file gives no picture.
            Fail("the movie gives no picture");
            return false;
        }
        // The clock first: the frame that answers the seek ends the window's wait for it.
        SetClock(std::max(target, landing.frame->Start()), clock_.moving);
        Show(landing.frame, seekSerial_);
        return true;
    }

    std::shared_ptr<Shared> shared_;
    MovieDecoder decoder_;
    std::optional<MovieSoundFeed> feed_;
    bool soundTried_ = false;
    FrameScaler scaler_{static_cast<int>(std::clamp(UsableCores() / 2, 1u, 4u))};
    // Pictures made ahead of their frames' time, the newest last.
    std::deque<ShownFrame> made_;
    bool ended_ = false;
    bool failed_ = false;

    std::optional<double> seekTo_;
    unsigned seekSerial_ = 0;
    bool wantPlay_ = false;
    bool playToldAgain_ = false;
    double rate_ = 1;
    int volume_ = 0;
    QSize box_;
    bool boxChanged_ = false;

    MovieClock clock_;
};

// The decode thread's body. A fault ends this movie's work alone: the view hears it as a movie
// that cannot be played, and the window thread reports it as any caught error.
void RunDecodeThread(const std::shared_ptr<Shared>& shared, const QString& path) {
    std::exception_ptr fault;
    try {
        Player player(shared, path);
        player.Run();
        player.Close();
    } catch (...) {
        fault = std::current_exception();
    }
    if (!fault) return;
    Shared::Post(shared, [](MovieEngine::Events& e) {
        if (e.failed) e.failed("the movie cannot be played");
    });
    // Handed on once the catch has let go of it, so the exception ends on the loop.
    ReportOnLoop(std::move(fault));
}

}  // namespace

MovieEngine::MovieEngine(const QString& path, Events events, std::shared_ptr<Lane> lane)
    : shared_(std::make_shared<Shared>()) {
    // A file that is no movie is the view's to report, once, not the library's on every try.
    static std::once_flag quiet;
    std::call_once(quiet, [] { av_log_set_level(AV_LOG_FATAL); });
    shared_->events = std::move(events);
    shared_->lane = lane ? std::move(lane) : NewLane();
    shared_->path = path;
    shared_->thread = std::thread([shared = shared_, path] {
        pthread_setname_np(pthread_self(), "movie decode");
        RunDecodeThread(shared, path);
    });
}

MovieEngine::~MovieEngine() {
    shared_->closed = true;
    bool opening = false;
    {
        std::lock_guard guard(shared_->lock);
        shared_->stop = true;
        shared_->changed = true;
        opening = shared_->opening;
    }
    shared_->stopNow = true;
    shared_->wake.notify_all();
    {
        // Taken, so a thread waiting for its lane sees the stop or the wake.
        std::lock_guard guard(shared_->lane->lock);
    }
    shared_->lane->freed.notify_all();
    if (opening) {
        // Inside libavformat's open, which may run on for seconds without asking whether to
        // stop: the thread ends on its own once it returns, and what it opened is dropped.
        // Joining it would hold the chores, and every later join and the quit behind them. It
        // holds its lane meanwhile: the view's next open waits, so at most one is left.
        shared_->thread.detach();
        return;
    }
    // Joined elsewhere: the thread finishes its packet and closes the file meanwhile.
    auto thread = std::make_shared<std::thread>(std::move(shared_->thread));
    moviechores::Run([thread] { thread->join(); });
}

void MovieEngine::SetEvents(Events events) { shared_->events = std::move(events); }

void MovieEngine::FileRenamed(const QString& path) {
    std::lock_guard guard(shared_->lock);
    shared_->path = path;
}

namespace {

template <typename Change>
void Tell(Shared& shared, Change change) {
    {
        std::lock_guard guard(shared.lock);
        change(shared);
        shared.changed = true;
    }
    shared.wake.notify_all();
}

}  // namespace

void MovieEngine::Play() {
    Tell(*shared_, [](Shared& s) {
        s.play = true;
        s.playToldAgain = true;
    });
}

void MovieEngine::Pause() {
    Tell(*shared_, [](Shared& s) {
        s.play = false;
        s.playToldAgain = true;
    });
}

void MovieEngine::Seek(double seconds, unsigned serial) {
    Tell(*shared_, [&](Shared& s) {
        s.seekTo = seconds;
        s.seekSerial = serial;
    });
}

void MovieEngine::SetRate(double rate) {
    Tell(*shared_, [&](Shared& s) { s.rate = rate; });
}

void MovieEngine::SetVolume(int volume) {
    Tell(*shared_, [&](Shared& s) { s.volume = volume; });
}

void MovieEngine::SetPictureBox(QSize box) {
    {
        // The same size again is no news: the thread is not woken for it.
        std::lock_guard guard(shared_->lock);
        if (shared_->box == box) return;
    }
    Tell(*shared_, [&](Shared& s) {
        s.box = box;
        s.boxChanged = true;
    });
}

}  // namespace platform
