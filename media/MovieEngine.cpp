#include "media/MovieEngine.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libavutil/display.h>
#include <libswresample/swresample.h>
}

#include <pthread.h>

#include <QCoreApplication>
#include <QFile>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <deque>
#include <limits>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

#include "media/FrameScaler.h"
#include "media/MovieBoxes.h"
#include "media/MovieChores.h"
#include "media/MovieSound.h"
#include "platform/LoopPost.h"

namespace platform {
namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
// Frames decoded ahead of the one on show while playing.
constexpr std::size_t kFramesAhead = 3;
// Sound is read this far (movie seconds, at rate 1) past where the clock will be when it is heard:
// more than the decode thread's longest wait between two looks.
constexpr double kSoundAheadSeconds = 0.5;
constexpr double kMostSoundAheadSeconds = 2.5;
// A catch-up after a jump decodes only reference frames until this many frames before the
// target: the frames there may be the target's own.
constexpr double kFullDecodeFrames = 2;
// How far from the rate all frames keep an average rate may be and still be every frame's.
constexpr double kEvenRateShare = 0.001;
// The largest picture decoded: the largest frame any level of H.264 or HEVC allows (8192x4352).
// A file that claims more would have each frame thread hold gigabytes.
constexpr int64_t kMostPixels = 139264 * 256;
// How many keyframes a seek goes back past one that shows after the place.
constexpr int kMostEarlierKeyframes = 4;

double Seconds(int64_t ts, AVRational base) {
    if (ts == AV_NOPTS_VALUE) return kNaN;
    return static_cast<double>(ts) * av_q2d(base);
}

// The file's own word on its colours: the stream's, else the colour box's, which a decoder may
// read over (ProRes takes its frames' own, unspecified, in place of the QuickTime box's).
FileColours ColoursOf(const std::filesystem::path& file, const AVCodecParameters& codec) {
    FileColours colours;
    if (codec.color_space != AVCOL_SPC_UNSPECIFIED) colours.matrix = codec.color_space;
    if (codec.color_range != AVCOL_RANGE_UNSPECIFIED)
        colours.fullRange = codec.color_range == AVCOL_RANGE_JPEG;
    if (colours.matrix && colours.fullRange) return colours;
    if (const auto boxes = ReadMovieColour(file)) {
        if (!colours.matrix && boxes->matrix != 2) colours.matrix = boxes->matrix;
        if (!colours.fullRange) colours.fullRange = boxes->fullRange;
    }
    return colours;
}

// How far a length may run past the end of the frames the file holds and still be believed: the
// index times frames by when they are decoded, a few frames before they show, and a last frame
// may stand longer than its rate's. Less than a fragment of a recording keyframed every second.
constexpr double kLengthSlackSeconds = 0.25;
// With no index to check a length against: every second of a movie takes bytes of the file.
constexpr double kMostSecondsPerByte = 1;

int64_t FileBytes(const AVFormatContext& format) { return format.pb ? avio_size(format.pb) : -1; }

// The time stamp of the stream's last sample whose bytes are all in the file, by libavformat's
// index (every sample of an MP4 or QuickTime movie, the fragments of a fragmented one); none
// with no index. A file cut short still indexes the samples it lost.
int64_t LastHeldStamp(AVStream& stream, int64_t fileBytes) {
    for (int k = avformat_index_get_entries_count(&stream) - 1; k >= 0; --k) {
        const AVIndexEntry* entry = avformat_index_get_entry(&stream, k);
        if (entry && entry->pos >= 0 && entry->pos <= fileBytes - entry->size)
            return entry->timestamp;
    }
    return AV_NOPTS_VALUE;
}

// Where the file's frames end: the latest end, over its pictures and sound, of a sample the file
// holds; 0 when it holds none of those indexed, NaN with no index.
double FramesEnd(const AVFormatContext& format, int64_t fileBytes, double frameSeconds) {
    double end = kNaN;
    bool indexed = false;
    for (unsigned i = 0; i < format.nb_streams; ++i) {
        AVStream* stream = format.streams[i];
        const AVCodecParameters& codec = *stream->codecpar;
        double span = 0;
        if (codec.codec_type == AVMEDIA_TYPE_VIDEO) {
            span = frameSeconds;
        } else if (codec.codec_type == AVMEDIA_TYPE_AUDIO) {
            if (codec.frame_size > 0 && codec.sample_rate > 0)
                span = static_cast<double>(codec.frame_size) / codec.sample_rate;
        } else {
            continue;
        }
        if (avformat_index_get_entries_count(stream) > 0) indexed = true;
        const double at = Seconds(LastHeldStamp(*stream, fileBytes), stream->time_base);
        if (std::isfinite(at) && (std::isnan(end) || at + span > end)) end = at + span;
    }
    if (!indexed) return kNaN;
    return std::isnan(end) ? 0 : end;
}

// The movie's length, never from one field alone: libavformat's, believed while the frames the
// file holds reach within kLengthSlackSeconds of it; otherwise where they end. NaN where nothing
// believable tells.
double BelievedLength(const AVFormatContext& format, double frameSeconds) {
    double length = format.duration != AV_NOPTS_VALUE && format.duration > 0
                        ? static_cast<double>(format.duration) / AV_TIME_BASE
                        : kNaN;
    const int64_t fileBytes = FileBytes(format);
    const double framesEnd = fileBytes > 0 ? FramesEnd(format, fileBytes, frameSeconds) : kNaN;
    if (!std::isnan(framesEnd)) {
        if (!(length <= framesEnd + kLengthSlackSeconds)) length = framesEnd;
    } else if (fileBytes > 0 && length > static_cast<double>(fileBytes) * kMostSecondsPerByte) {
        length = kNaN;
    }
    return length > 0 ? length : kNaN;
}

// A picture of `width` by `height` pixels as shown: as wide as its pixels' aspect makes it,
// turned.
QSize ShownSize(int width, int height, FrameShape shape) {
    if (width <= 0 || height <= 0) return {};
    double shownWidth = width;
    if (shape.pixelWidth > 0 && shape.pixelHeight > 0)
        shownWidth = static_cast<double>(width) * shape.pixelWidth / shape.pixelHeight;
    // Bounded: a hostile aspect must not make a picture too wide to allocate.
    shownWidth = std::clamp(shownWidth, 1.0, 16.0 * width);
    const QSize size(static_cast<int>(std::lround(shownWidth)), height);
    return shape.turnDegrees % 180 != 0 ? size.transposed() : size;
}

// The quarter turns clockwise the stream's display matrix asks for, as ffplay reads it: other
// angles are not turned.
int TurnDegreesOf(const AVStream& stream) {
    size_t bytes = 0;
    const uint8_t* matrix = av_stream_get_side_data(&stream, AV_PKT_DATA_DISPLAYMATRIX, &bytes);
    if (!matrix || bytes < 9 * sizeof(int32_t)) return 0;
    const double counterClockwise =
        av_display_rotation_get(reinterpret_cast<const int32_t*>(matrix));
    if (!std::isfinite(counterClockwise)) return 0;
    const long turn = std::lround(-std::fmod(counterClockwise, 360.0));
    const int degrees = static_cast<int>(((turn % 360) + 360) % 360);
    return degrees % 90 == 0 ? degrees : 0;
}

std::atomic<DecodeHold> decodeHold{nullptr};

void Hold(DecodeStep step) {
    if (const DecodeHold hold = decodeHold.load()) hold(step);
}

}  // namespace

void ReplaceDecodeHold(DecodeHold hold) { decodeHold = hold; }

int DecodeFrameThreads() {
    // Half the cores the process may use (not the machine's), at most 8: a jump decodes a chain
    // of frames that each wait on the one before, so more frame threads mostly wait on each other
    // and, beside a busy encoder, crowd the cores it needs (a loaded catch-up took about 0.8x the
    // time of 16 threads). At least 6 all the same: the chain's frames wait on each other's rows,
    // not on the cores, and on 2 or 3 cores a catch-up with 2 threads took 1.3-1.8x as long as
    // with 6.
    return static_cast<int>(std::clamp(UsableCores() / 2, 6u, 8u));
}

long long MovieEngine::NowNs() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

QSize FittedSize(QSize frame, QSize box) {
    if (frame.isEmpty() || box.isEmpty()) return {};
    return frame.scaled(box, Qt::KeepAspectRatio);
}

DecodedFrame::DecodedFrame(AVFrame* frame, double start, double span, FileColours colours,
                           FrameShape shape)
    : frame_(frame),
      start_(start),
      span_(span),
      colours_(colours),
      turnDegrees_(shape.turnDegrees),
      size_(ShownSize(frame->width, frame->height, shape)) {}

DecodedFrame::~DecodedFrame() { av_frame_free(&frame_); }

QImage DecodedFrame::Picture(QSize size) const { return FrameScaler(1).Picture(*this, size); }

// What the window and the thread share. The mailbox is the window's word to the thread, under
// its lock; the rest is the window thread's alone.
struct MovieEngine::Shared {
    std::mutex lock;
    std::condition_variable wake;
    bool stop = false;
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

struct PacketFree {
    void operator()(AVPacket* packet) const { av_packet_free(&packet); }
};

class Decoder {
public:
    Decoder(std::shared_ptr<Shared> shared, QString path)
        : shared_(std::move(shared)), path_(std::move(path)) {}
    ~Decoder() { Free(); }

    // The hold first: a test holds the thread here with the file still open.
    void Close() {
        Hold(DecodeStep::Close);
        Free();
    }

    void Run() {
        std::string why;
        Hold(DecodeStep::Open);
        if (!Open(why)) {
            Fail(why);
            return;
        }
        Shared::Post(shared_, [facts = facts_](MovieEngine::Events& e) {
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
    // The movie cannot be played: the thread's work ends.
    void Fail(const std::string& why) {
        failed_ = true;
        Shared::Post(shared_, [why](MovieEngine::Events& e) {
            if (e.failed) e.failed(why);
        });
    }

    void Free() {
        sound_.reset();
        swr_free(&resampler_);
        avcodec_free_context(&video_);
        avcodec_free_context(&audio_);
        avformat_close_input(&soundFormat_);
        avformat_close_input(&format_);
    }

    bool Open(std::string& why) {
        const QByteArray file = QFile::encodeName(path_);
        if (avformat_open_input(&format_, file.constData(), nullptr, nullptr) < 0) {
            why = "the file cannot be opened as a movie";
            return false;
        }
        if (avformat_find_stream_info(format_, nullptr) < 0) {
            why = "the movie's streams cannot be read";
            return false;
        }
        videoIndex_ = av_find_best_stream(format_, AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
        if (videoIndex_ < 0) {
            why = "the file holds no video";
            return false;
        }
        AVStream* stream = format_->streams[videoIndex_];
        video_ = OpenDecoder(stream, true);
        if (!video_) {
            why = "the movie's video cannot be decoded";
            return false;
        }
        videoBase_ = stream->time_base;
        turnDegrees_ = TurnDegreesOf(*stream);
        AVRational rate = stream->avg_frame_rate;
        if (rate.num <= 0 || rate.den <= 0) rate = stream->r_frame_rate;
        const double fps = rate.num > 0 && rate.den > 0 ? av_q2d(rate) : 0;
        facts_.frameSeconds = fps >= 1 && fps <= 1000 ? 1.0 / fps : 0;
        // The average rate is every frame's only where it is also the rate all frames keep, but
        // for the rounding of an average over a whole recording.
        const AVRational keep = stream->r_frame_rate;
        const double keptFps = keep.num > 0 && keep.den > 0 ? av_q2d(keep) : 0;
        evenFrames_ = facts_.frameSeconds > 0 && keptFps > 0 &&
                      std::abs(1.0 / facts_.frameSeconds - keptFps) < keptFps * kEvenRateShare;
        frameSeconds_ = facts_.FrameSecondsOrFallback();
        facts_.length = BelievedLength(*format_, frameSeconds_);
        lastHeldStamp_ = LastHeldStamp(*stream, FileBytes(*format_));
        colours_ = ColoursOf(std::filesystem::path(file.toStdString()), *stream->codecpar);

        audioIndex_ = av_find_best_stream(format_, AVMEDIA_TYPE_AUDIO, -1, videoIndex_, nullptr, 0);
        if (audioIndex_ >= 0) {
            audio_ = OpenDecoder(format_->streams[audioIndex_], false);
            if (!audio_) audioIndex_ = -1;
        }
        // The sound is read from a reading of its own (OpenSound): a fragmented recording
        // holds each fragment's sound after its video, too far behind to be read with it.
        for (unsigned i = 0; i < format_->nb_streams; ++i) {
            if (static_cast<int>(i) != videoIndex_) format_->streams[i]->discard = AVDISCARD_ALL;
        }
        return true;
    }

    AVCodecContext* OpenDecoder(AVStream* stream, bool video) {
        const AVCodec* codec = avcodec_find_decoder(stream->codecpar->codec_id);
        if (!codec) return nullptr;
        AVCodecContext* context = avcodec_alloc_context3(codec);
        if (!context) return nullptr;
        if (avcodec_parameters_to_context(context, stream->codecpar) < 0) {
            avcodec_free_context(&context);
            return nullptr;
        }
        context->pkt_timebase = stream->time_base;
        if (video) {
            context->thread_count = DecodeFrameThreads();
            context->thread_type = FF_THREAD_FRAME | FF_THREAD_SLICE;
            context->max_pixels = kMostPixels;
        }
        if (avcodec_open2(context, codec, nullptr) < 0) {
            avcodec_free_context(&context);
            return nullptr;
        }
        return context;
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

    double Now() const {
        if (!moving_) return clockSeconds_;
        return clockSeconds_ + (MovieEngine::NowNs() - clockAtNs_) / 1e9 * appliedRate_;
    }

    void SetClock(double seconds, bool moving) {
        clockSeconds_ = seconds;
        clockAtNs_ = MovieEngine::NowNs();
        moving_ = moving;
        if (sound_) sound_->SetClock(seconds, clockAtNs_, moving ? appliedRate_ : 0);
        Shared::Post(shared_, [seconds, moving, rate = appliedRate_,
                               at = clockAtNs_](MovieEngine::Events& e) {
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
            if (!wantPlay_ && moving_) SetClock(Now(), false);
            if (seekTo_) {
                const double target = *seekTo_;
                seekTo_.reset();
                if (!SeekTo(target)) {
                    if (Stopping() || failed_) return;
                    continue;
                }
            }
            if (sound_) sound_->SetVolume(volume_);
            const bool told = std::exchange(playToldAgain_, false);
            if (told || wantPlay_ != moving_ || (moving_ && rate_ != appliedRate_)) {
                if (wantPlay_ && ended_) {
                    // Played to the end: playing again starts over, as a player does.
                    ended_ = false;
                    if (!SeekTo(0)) {
                        if (failed_) return;
                        continue;
                    }
                }
                if (wantPlay_ && !soundTried_ && audio_) {
                    // Once: a machine with no sound device plays silent without asking again.
                    soundTried_ = true;
                    OpenSound();
                }
                // The first frames are decoded before the clock moves, so a movie whose frames
                // are slow to decode (4K) does not begin by skipping them.
                if (wantPlay_ && !moving_ && !Preroll()) continue;
                const double now = Now();
                appliedRate_ = rate_;
                SetClock(now, wantPlay_);
            }
            if (boxChanged_) {
                boxChanged_ = false;
                if (!moving_ && shown_) Show(shown_, 0);
            }
            if (moving_) {
                if (!PlayOn()) return;
            } else {
                std::unique_lock guard(shared_->lock);
                shared_->wake.wait(guard, [&] { return shared_->changed || shared_->stop; });
            }
        }
    }

    void OpenSound() {
        auto sound = std::make_unique<MovieSound>();
        if (!sound->Open()) return;
        AVChannelLayout out = AV_CHANNEL_LAYOUT_STEREO;
        if (swr_alloc_set_opts2(&resampler_, &out, AV_SAMPLE_FMT_FLT, MovieSound::kRate,
                                &audio_->ch_layout, audio_->sample_fmt, audio_->sample_rate, 0,
                                nullptr) < 0 ||
            swr_init(resampler_) < 0) {
            swr_free(&resampler_);
            return;
        }
        // The header again, not the streams' probing: the first reading knows the codecs.
        const QByteArray file = QFile::encodeName(path_);
        if (avformat_open_input(&soundFormat_, file.constData(), nullptr, nullptr) < 0 ||
            static_cast<int>(soundFormat_->nb_streams) <= audioIndex_ ||
            soundFormat_->streams[audioIndex_]->codecpar->codec_type != AVMEDIA_TYPE_AUDIO) {
            avformat_close_input(&soundFormat_);
            swr_free(&resampler_);
            return;
        }
        for (unsigned i = 0; i < soundFormat_->nb_streams; ++i) {
            if (static_cast<int>(i) != audioIndex_)
                soundFormat_->streams[i]->discard = AVDISCARD_ALL;
        }
        // From where the movie stands.
        soundFrom_ = Now();
        sound->SetVolume(volume_);
        sound_ = std::move(sound);
    }

    // Decodes the frames a play begins with; false when mail came first.
    bool Preroll() {
        while ((ahead_.size() < kFramesAhead || resumeFrom_) && !drained_) {
            if (MailWaiting()) return false;
            if (!ReadOne()) break;
        }
        TopUpSound();
        MakeAhead();
        return true;
    }

    // Makes the pictures of the frames waiting for their time, while the next is not due: at its
    // time a frame is then only handed over.
    void MakeAhead() {
        const QSize box = box_;
        for (const FramePointer& frame : ahead_) {
            if (moving_ && ahead_.front()->Start() <= Now()) return;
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
            TopUpSound();
            while ((ahead_.size() < kFramesAhead || resumeFrom_) && !ended_ && !drained_) {
                if (!ReadOne()) break;
                TopUpSound();
                if (MailWaiting()) return !Stopping();
            }
            if (ahead_.empty()) {
                if (drained_) {
                    // The last frame has had its time: the movie has ended.
                    const double end = shown_ ? shown_->Start() + shown_->Span() : 0;
                    if (WaitUntil(end)) return !Stopping();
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
            if (WaitUntil(ahead_.front()->Start())) return !Stopping();
            PresentDue();
        }
    }

    // Shows the newest frame whose time has come; those before it are late and not made.
    void PresentDue() {
        if (!moving_) return;
        FramePointer due;
        const double now = Now();
        while (!ahead_.empty() && ahead_.front()->Start() <= now) {
            due = ahead_.front();
            ahead_.pop_front();
        }
        if (due) Show(due, 0);
    }

    bool MailWaiting() {
        std::lock_guard guard(shared_->lock);
        return shared_->changed || shared_->stop;
    }

    // Waits until the movie's clock reads `seconds`; true when mail came first.
    bool WaitUntil(double seconds) {
        std::unique_lock guard(shared_->lock);
        while (!shared_->changed && !shared_->stop) {
            const double left = (seconds - Now()) / std::max(rate_, 1e-3);
            if (left <= 0) return false;
            shared_->wake.wait_for(guard, std::chrono::duration<double>(left));
        }
        return true;
    }

    void Show(const FramePointer& frame, unsigned seek) {
        shown_ = frame;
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

    // Reads one packet and decodes it; false at the end of the file.
    bool ReadOne() {
        if (resumeFrom_ && !Resume()) return true;
        std::unique_ptr<AVPacket, PacketFree> packet(av_packet_alloc());
        const int read = av_read_frame(format_, packet.get());
        if (read < 0) {
            // The end: what the decoder still holds comes out.
            avcodec_send_packet(video_, nullptr);
            Receive(kNaN);
            drained_ = true;
            return false;
        }
        if (packet->stream_index == videoIndex_) {
            // A packet the decoder refuses is skipped: the next keyframe mends the picture.
            avcodec_send_packet(video_, packet.get());
            Receive(kNaN);
        }
        return true;
    }

    // Takes the decoder's frames into the queue; with a target, only those from the one whose
    // time holds it: the last to begin at or before it, which holds until the next one begins.
    void Receive(double target) {
        for (;;) {
            AVFrame* frame = av_frame_alloc();
            if (avcodec_receive_frame(video_, frame) < 0) {
                av_frame_free(&frame);
                return;
            }
            // A frame the last drain gave already, decoded again on the way back.
            if (std::find(drainedStamps_.begin(), drainedStamps_.end(),
                          frame->best_effort_timestamp) != drainedStamps_.end()) {
                av_frame_free(&frame);
                continue;
            }
            const double start = StartOf(frame);
            // Its own length, where the file tells it: the last frame stands that long.
            const double own = Seconds(frame->pkt_duration, videoBase_);
            auto decoded = std::make_shared<const DecodedFrame>(
                frame, start, own > 0 ? own : frameSeconds_, colours_, ShapeOf(frame));
            if (!std::isnan(target)) {
                if (start <= target + 1e-6) {
                    last_ = std::move(decoded);
                    continue;
                }
                // The first to begin past the target: the one before it holds the target.
                if (last_) Queue(std::exchange(last_, nullptr));
            }
            // After a drain the frames can come back out of order; one whose time has been
            // shown past is of no use.
            if (std::isnan(target) && shown_ && start <= shown_->Start()) continue;
            Queue(std::move(decoded));
        }
    }

    void Queue(FramePointer frame) {
        auto place = std::find_if(ahead_.begin(), ahead_.end(), [&](const FramePointer& f) {
            return f->Start() > frame->Start();
        });
        ahead_.insert(place, std::move(frame));
    }

    // After a seek that drained the decoder: from the keyframe again, only the reference frames,
    // to the first packet not yet decoded; false when mail came first.
    bool Resume() {
        if (!resumeStarted_) {
            av_seek_frame(format_, videoIndex_, *resumeFrom_, AVSEEK_FLAG_BACKWARD);
            avcodec_flush_buffers(video_);
            resumeStarted_ = true;
        }
        std::unique_ptr<AVPacket, PacketFree> packet(av_packet_alloc());
        while (true) {
            if (MailWaiting()) {
                // Gone on with later from this packet, if no seek makes it needless: mail that
                // keeps coming (a volume being dragged) must not keep a play from ever starting.
                video_->skip_frame = AVDISCARD_DEFAULT;
                return false;
            }
            PresentDue();
            TopUpSound();
            if (av_read_frame(format_, packet.get()) < 0) {
                resumeFrom_.reset();
                video_->skip_frame = AVDISCARD_DEFAULT;
                return true;
            }
            if (packet->stream_index == videoIndex_) {
                const bool done = packet->dts != AV_NOPTS_VALUE && packet->dts > resumeAfter_;
                video_->skip_frame = done ? AVDISCARD_DEFAULT : AVDISCARD_NONREF;
                avcodec_send_packet(video_, packet.get());
                Receive(kNaN);
                if (done) {
                    resumeFrom_.reset();
                    return true;
                }
            }
            av_packet_unref(packet.get());
        }
    }

    // How long the frame of a packet surely stands before the next one begins: the packet's
    // own length where frames come out in the order they are stored, else the rate's where
    // every frame is that long; 0 where it cannot be told.
    double SpanOf(const AVPacket& packet) const {
        const bool inOrder =
            video_->has_b_frames == 0 && format_->streams[videoIndex_]->codecpar->video_delay == 0;
        const double own = Seconds(packet.duration, videoBase_);
        if (inOrder && own > 0) return own;
        return evenFrames_ ? frameSeconds_ : 0;
    }

    FrameShape ShapeOf(AVFrame* frame) const {
        const AVRational aspect =
            av_guess_sample_aspect_ratio(format_, format_->streams[videoIndex_], frame);
        return {aspect.num, aspect.den, turnDegrees_};
    }

    double StartOf(const AVFrame* frame) {
        double start = Seconds(frame->best_effort_timestamp, videoBase_);
        if (std::isnan(start)) start = lastStart_ + frameSeconds_;
        lastStart_ = start;
        return start;
    }

    // Reads the sound on until it reaches past where the clock will be when what is handed over
    // now is heard, so it is there before its time whatever the file's interleaving.
    void TopUpSound() {
        if (!sound_ || !soundFormat_) return;
        if (soundFrom_) {
            const AVRational base = soundFormat_->streams[audioIndex_]->time_base;
            const auto stamp = static_cast<int64_t>(std::floor(*soundFrom_ / av_q2d(base)));
            av_seek_frame(soundFormat_, audioIndex_, stamp, AVSEEK_FLAG_BACKWARD);
            avcodec_flush_buffers(audio_);
            soundFrom_.reset();
            soundEnd_ = -std::numeric_limits<double>::infinity();
            soundAtEnd_ = false;
        }
        const double rate = moving_ ? std::max(appliedRate_, 1e-3) : 1.0;
        const double reach = std::min(
            kMostSoundAheadSeconds, (sound_->Latency() + kSoundAheadSeconds) * std::max(rate, 1.0));
        if (soundAtEnd_ || soundEnd_ >= Now() + reach) return;
        std::unique_ptr<AVPacket, PacketFree> packet(av_packet_alloc());
        while (!soundAtEnd_ && soundEnd_ < Now() + reach) {
            if (av_read_frame(soundFormat_, packet.get()) < 0) {
                soundAtEnd_ = true;
                break;
            }
            if (packet->stream_index == audioIndex_) DecodeSound(packet.get());
            av_packet_unref(packet.get());
        }
    }

    void DecodeSound(AVPacket* packet) {
        if (!sound_ || !resampler_) return;
        if (avcodec_send_packet(audio_, packet) < 0) return;
        AVFrame* frame = av_frame_alloc();
        while (avcodec_receive_frame(audio_, frame) >= 0) {
            const double start = Seconds(frame->best_effort_timestamp,
                                         soundFormat_->streams[audioIndex_]->time_base);
            const int most = swr_get_out_samples(resampler_, frame->nb_samples);
            std::vector<float> samples(static_cast<std::size_t>(std::max(most, 0)) *
                                       MovieSound::kChannels);
            uint8_t* out[1] = {reinterpret_cast<uint8_t*>(samples.data())};
            const int made =
                swr_convert(resampler_, out, most,
                            const_cast<const uint8_t**>(frame->extended_data), frame->nb_samples);
            if (made > 0 && !std::isnan(start)) {
                samples.resize(static_cast<std::size_t>(made) * MovieSound::kChannels);
                soundEnd_ =
                    std::max(soundEnd_, start + static_cast<double>(made) / MovieSound::kRate);
                sound_->Push(start, std::move(samples));
            }
            av_frame_unref(frame);
        }
        av_frame_free(&frame);
    }

    // What a catch-up to `target` begins without.
    void ForgetCatchUp(double target) {
        ahead_.clear();
        made_.clear();
        last_.reset();
        drainedStamps_.clear();
        resumeFrom_.reset();
        soundFrom_ = target;
        drained_ = false;
        if (sound_) sound_->Clear();
    }

    // Decodes from the keyframe at or before `stamp` until the frame whose time holds `target`
    // is queued (or the file ends), telling the decode stamp of the first picture read; false
    // when a newer seek or the stop overtook it.
    bool CatchUp(double target, int64_t stamp, int64_t& keyframe) {
        if (av_seek_frame(format_, videoIndex_, stamp, AVSEEK_FLAG_BACKWARD) < 0)
            av_seek_frame(format_, videoIndex_, stamp, AVSEEK_FLAG_BACKWARD | AVSEEK_FLAG_ANY);
        avcodec_flush_buffers(video_);
        if (audio_) avcodec_flush_buffers(audio_);
        // Frames nothing refers to cannot be the target's nor lead to it, until close by; where
        // frames differ in length, how close is not known, and every frame is decoded.
        video_->skip_frame = evenFrames_ ? AVDISCARD_NONREF : AVDISCARD_DEFAULT;
        const double fullFrom = target - kFullDecodeFrames * frameSeconds_;
        // A packet decoded after this many past the target cannot be one shown before it.
        const int reorder =
            std::max(video_->has_b_frames, format_->streams[videoIndex_]->codecpar->video_delay);
        int pastTarget = 0;
        // The packet of the frame whose time holds the target has gone into the decoder.
        bool targetSent = false;
        std::unique_ptr<AVPacket, PacketFree> packet(av_packet_alloc());
        while (ahead_.empty()) {
            if (Overtaken()) {
                video_->skip_frame = AVDISCARD_DEFAULT;
                return false;
            }
            const int read = av_read_frame(format_, packet.get());
            if (read < 0) {
                video_->skip_frame = AVDISCARD_DEFAULT;
                avcodec_send_packet(video_, nullptr);
                Receive(target);
                drained_ = true;
                break;
            }
            if (packet->stream_index == videoIndex_) {
                if (keyframe == AV_NOPTS_VALUE)
                    keyframe = packet->dts != AV_NOPTS_VALUE ? packet->dts : packet->pts;
                const double at = Seconds(packet->pts, videoBase_);
                if (video_->skip_frame != AVDISCARD_DEFAULT && !(at < fullFrom))
                    video_->skip_frame = AVDISCARD_DEFAULT;
                avcodec_send_packet(video_, packet.get());
                Receive(target);
                if (at > target) ++pastTarget;
                const double span = SpanOf(*packet);
                if (at <= target + 1e-6 && target < at + span - 1e-6) targetSent = true;
                if (!moving_ && ahead_.empty() && (targetSent || pastTarget > reorder + 1) &&
                    packet->dts != AV_NOPTS_VALUE) {
                    // The target's frame is in the decoder, waiting behind its other threads:
                    // drained, it comes out now. Paused, that is all there is to do; playing on
                    // begins from the keyframe again (playing, the frames behind it are needed
                    // anyway, so it waits for them). Its own packet tells it is in; where the
                    // stamps do not, enough packets past the target do.
                    resumeAfter_ = packet->dts;
                    avcodec_send_packet(video_, nullptr);
                    Receive(target);
                    for (const FramePointer& f : ahead_) drainedStamps_.push_back(StampOf(*f));
                    avcodec_flush_buffers(video_);
                    resumeFrom_ = stamp;
                    resumeStarted_ = false;
                    av_packet_unref(packet.get());
                    break;
                }
            }
            av_packet_unref(packet.get());
        }
        video_->skip_frame = AVDISCARD_DEFAULT;
        return true;
    }

    // Shows the frame whose time holds `target`; false when a newer seek or the stop overtook
    // it, or the movie failed.
    bool SeekTo(double target) {
        ForgetCatchUp(target);
        ended_ = false;
        auto stamp = static_cast<int64_t>(std::floor(target / av_q2d(videoBase_)));
        // Not to a keyframe whose bytes the file lost: the catch-up would find no frame.
        if (lastHeldStamp_ != AV_NOPTS_VALUE) stamp = std::min(stamp, lastHeldStamp_);
        Hold(DecodeStep::CatchUp);
        // libavformat finds the keyframe by when it is decoded, and one decoded before the place
        // may show after it (frames stored behind it show first): then from the keyframe before.
        int64_t tried = std::numeric_limits<int64_t>::max();
        for (int earlier = 0;; ++earlier) {
            int64_t keyframe = AV_NOPTS_VALUE;
            if (!CatchUp(target, stamp, keyframe)) return false;
            const bool late = !last_ && !ahead_.empty() && ahead_.front()->Start() > target + 1e-6;
            if (!late || keyframe == AV_NOPTS_VALUE || keyframe >= tried ||
                earlier == kMostEarlierKeyframes)
                break;
            tried = keyframe;
            stamp = keyframe - 1;
            ForgetCatchUp(target);
        }
        FramePointer landed;
        if (!ahead_.empty()) {
            landed = ahead_.front();
            ahead_.pop_front();
        } else {
            // Past the last frame: the last one stands.
            landed = last_ ? last_ : shown_;
        }
        last_.reset();
        if (!landed) {
            // Not one frame from the keyframe before the place to the end, and none before:
            // the file gives no picture.
            Fail("the movie gives no picture");
            return false;
        }
        // The clock first: the frame that answers the seek ends the window's wait for it.
        SetClock(std::max(target, landed->Start()), moving_);
        Show(landed, seekSerial_);
        return true;
    }

    std::shared_ptr<Shared> shared_;
    QString path_;
    AVFormatContext* format_ = nullptr;
    AVCodecContext* video_ = nullptr;
    AVCodecContext* audio_ = nullptr;
    SwrContext* resampler_ = nullptr;
    std::unique_ptr<MovieSound> sound_;
    bool soundTried_ = false;
    int videoIndex_ = -1;
    int audioIndex_ = -1;
    AVRational videoBase_{1, 1};
    int64_t lastHeldStamp_ = AV_NOPTS_VALUE;
    int turnDegrees_ = 0;
    bool evenFrames_ = false;
    double frameSeconds_ = kFallbackFrameSeconds;
    double lastStart_ = 0;
    MovieFacts facts_;
    FileColours colours_;
    FrameScaler scaler_{static_cast<int>(std::clamp(UsableCores() / 2, 1u, 4u))};

    int64_t StampOf(const DecodedFrame& frame) const {
        return std::llround(frame.Start() / av_q2d(videoBase_));
    }

    std::deque<FramePointer> ahead_;
    // Pictures made ahead of their frames' time, the newest last.
    std::deque<ShownFrame> made_;
    // After a seek that drained the decoder: the keyframe stamp to begin again from, the last
    // packet decoded, and the stamps of the frames that drain gave.
    std::optional<int64_t> resumeFrom_;
    bool resumeStarted_ = false;
    int64_t resumeAfter_ = 0;
    std::vector<int64_t> drainedStamps_;
    // The sound's own reading of the file, where it must seek to next, and how far it has read.
    AVFormatContext* soundFormat_ = nullptr;
    std::optional<double> soundFrom_;
    double soundEnd_ = -std::numeric_limits<double>::infinity();
    bool soundAtEnd_ = false;
    // The last frame decoded before a seek's target, shown when nothing follows it.
    FramePointer last_;
    FramePointer shown_;
    bool drained_ = false;
    bool ended_ = false;
    bool failed_ = false;

    std::optional<double> seekTo_;
    unsigned seekSerial_ = 0;
    bool wantPlay_ = false;
    bool playToldAgain_ = false;
    double rate_ = 1;
    double appliedRate_ = 1;
    int volume_ = 0;
    QSize box_;
    bool boxChanged_ = false;

    double clockSeconds_ = 0;
    long long clockAtNs_ = 0;
    bool moving_ = false;
};

// The decode thread's body. A fault ends this movie's work alone: the view hears it as a movie
// that cannot be played, and the window thread reports it as any caught error.
void RunDecodeThread(const std::shared_ptr<Shared>& shared, const QString& path) {
    try {
        Decoder decoder(shared, path);
        decoder.Run();
        decoder.Close();
    } catch (...) {
        Shared::Post(shared, [](MovieEngine::Events& e) {
            if (e.failed) e.failed("the movie cannot be played");
        });
        PostToLoop([error = std::current_exception()] { std::rethrow_exception(error); });
    }
}

}  // namespace

MovieEngine::MovieEngine(const QString& path, Events events) : shared_(std::make_shared<Shared>()) {
    // A file that is no movie is the view's to report, once, not the library's on every try.
    static std::once_flag quiet;
    std::call_once(quiet, [] { av_log_set_level(AV_LOG_FATAL); });
    shared_->events = std::move(events);
    shared_->thread = std::thread([shared = shared_, path] {
        pthread_setname_np(pthread_self(), "movie decode");
        RunDecodeThread(shared, path);
    });
}

MovieEngine::~MovieEngine() {
    shared_->closed = true;
    {
        std::lock_guard guard(shared_->lock);
        shared_->stop = true;
        shared_->changed = true;
    }
    shared_->wake.notify_all();
    // Joined elsewhere: the thread finishes its packet and closes the file meanwhile.
    auto thread = std::make_shared<std::thread>(std::move(shared_->thread));
    moviechores::Run([thread] { thread->join(); });
}

void MovieEngine::SetEvents(Events events) { shared_->events = std::move(events); }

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
