#include "media/MovieDecoder.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/display.h>
}

#include <QFile>
#include <algorithm>
#include <cmath>
#include <filesystem>
#include <limits>
#include <memory>
#include <utility>

#include "media/FrameScaler.h"
#include "media/MovieBoxes.h"
#include "media/ThreadNames.h"

namespace platform {
namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
// A catch-up after a jump decodes only reference frames until this many frames before the
// target: the frames there may be the target's own.
constexpr double kFullDecodeFrames = 2;
// How far from the rate all frames keep an average rate may be and still be every frame's.
constexpr double kEvenRateShare = 0.001;
// The largest picture decoded: the largest frame any level of H.264 or HEVC allows (8192x4352).
// A file that claims more would have each frame thread hold gigabytes.
constexpr int64_t kMostPixels = 139264 * 256;
constexpr int64_t kUhdPixels = 3840 * 2160;
// How many keyframes a seek goes back past one that shows after the place.
constexpr int kMostEarlierKeyframes = 4;

double Seconds(int64_t ts, double tick) {
    if (ts == AV_NOPTS_VALUE) return kNaN;
    return static_cast<double>(ts) * tick;
}

double Seconds(int64_t ts, AVRational base) { return Seconds(ts, av_q2d(base)); }

struct PacketFree {
    void operator()(AVPacket* packet) const { av_packet_free(&packet); }
};
using Packet = std::unique_ptr<AVPacket, PacketFree>;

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
// Every second of a movie takes bytes of the file: neither a length nor where the frames end is
// believed past a second for each byte, from the movie's beginning, whatever the stamps say.
constexpr double kMostSecondsPerByte = 1;

int64_t FileBytes(const AVFormatContext& format) { return format.pb ? avio_size(format.pb) : -1; }

double MostSeconds(int64_t fileBytes) {
    return static_cast<double>(fileBytes) * kMostSecondsPerByte;
}

// The index entry of the stream's last sample whose bytes are all in the file and which begins
// within MostSeconds, by libavformat's index (every sample of an MP4 or QuickTime movie, the
// fragments of a fragmented one); -1 for none, or no index. A file cut short still indexes the
// samples it lost.
int LastHeldEntry(AVStream& stream, int64_t fileBytes) {
    const double tick = av_q2d(stream.time_base);
    if (!(tick > 0)) return -1;
    const double most = std::floor(MostSeconds(fileBytes) / tick);
    const int64_t mostStamp = most < 9e18 ? static_cast<int64_t>(most) : INT64_MAX;
    // The index is in time order: the search finds the last sample within the bound, and the walk
    // back the last held.
    for (int k =
             av_index_search_timestamp(&stream, mostStamp, AVSEEK_FLAG_BACKWARD | AVSEEK_FLAG_ANY);
         k >= 0; --k) {
        const AVIndexEntry* entry = avformat_index_get_entry(&stream, k);
        if (entry && entry->timestamp <= mostStamp && entry->pos >= 0 &&
            entry->pos <= fileBytes - entry->size)
            return k;
    }
    return -1;
}

// The decode time stamp of that sample; none with no index.
int64_t LastHeldStamp(AVStream& stream, int64_t fileBytes) {
    const int last = LastHeldEntry(stream, fileBytes);
    return last < 0 ? AV_NOPTS_VALUE : avformat_index_get_entry(&stream, last)->timestamp;
}

// The most frames a decoder holds back to show them in order: H.264's and HEVC's most.
constexpr int kMostReorderedFrames = 16;

// When the picture shown last of the held samples, up to entry `last`, begins. The index times
// samples by when they are decoded, and a frame shows up to the decoder's reordering later
// (x264's first frames are decoded two frames before they show), so the presentation times of
// the last held samples are read from the file: the one shown last is among those the
// reordering spans. NaN where none is read.
double LastHeldPictureShown(AVFormatContext& format, int videoIndex, int last, double mostSeconds) {
    AVStream* stream = format.streams[videoIndex];
    const int reorder = std::clamp(stream->codecpar->video_delay, 0, kMostReorderedFrames);
    const int first = std::max(0, last - reorder);
    const AVIndexEntry* from = avformat_index_get_entry(stream, first);
    const AVIndexEntry* to = avformat_index_get_entry(stream, last);
    if (!from || !to) return kNaN;
    // The entries are the index's own: a seek or a read may grow the index and move them.
    const int64_t fromStamp = from->timestamp;
    const int64_t toStamp = to->timestamp;
    if (av_seek_frame(&format, videoIndex, fromStamp, AVSEEK_FLAG_BACKWARD | AVSEEK_FLAG_ANY) < 0)
        return kNaN;
    double shown = kNaN;
    Packet packet(av_packet_alloc());
    // A few more than those spanned, where the index stamps samples alike.
    for (int read = 0; read <= last - first + 2; av_packet_unref(packet.get())) {
        if (av_read_frame(&format, packet.get()) < 0) break;
        if (packet->stream_index != videoIndex) continue;
        ++read;
        if (packet->dts != AV_NOPTS_VALUE && packet->dts > toStamp) break;
        const int64_t pts = packet->pts != AV_NOPTS_VALUE ? packet->pts : packet->dts;
        const double at = Seconds(pts, stream->time_base);
        if (!(packet->flags & AV_PKT_FLAG_CORRUPT) && at <= mostSeconds && !(at <= shown))
            shown = at;
    }
    av_packet_unref(packet.get());
    return shown;
}

// Where the file's frames end as they are shown: the latest end, over its pictures and sound,
// of a sample the file holds, within MostSeconds; 0 when it holds none of those indexed, NaN
// with no index.
double FramesEnd(AVFormatContext& format, int videoIndex, int64_t fileBytes, double frameSeconds) {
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
        const int last = LastHeldEntry(*stream, fileBytes);
        if (last < 0) continue;
        // Sound is shown as it is decoded; the movie's pictures may be reordered.
        double at = Seconds(avformat_index_get_entry(stream, last)->timestamp, stream->time_base);
        if (static_cast<int>(i) == videoIndex) {
            const double shown =
                LastHeldPictureShown(format, videoIndex, last, MostSeconds(fileBytes));
            if (std::isfinite(shown)) at = shown;
        }
        if (std::isfinite(at) && (std::isnan(end) || at + span > end)) end = at + span;
    }
    if (!indexed) return kNaN;
    return std::isnan(end) ? 0 : std::min(end, MostSeconds(fileBytes));
}

// A fragmented file with an index of its fragments (a `sidx` before them, as a DASH packager
// writes) has libavformat read the heads of only the fragments its open reached; it reads the
// others as a seek comes to them. A seek to where the file says the movie ends reads the head of
// the fragment that holds it, so the index holds where the frames end, as far as the file holds
// them. Never past a second for each byte.
void ReadFragmentAt(AVFormatContext& format, int videoIndex, double seconds, int64_t fileBytes) {
    const AVStream& stream = *format.streams[videoIndex];
    const double tick = av_q2d(stream.time_base);
    if (!(tick > 0)) return;
    const double stamp = std::floor(std::min(seconds, MostSeconds(fileBytes)) / tick);
    if (!(stamp >= 0 && stamp < 9e18)) return;
    av_seek_frame(&format, videoIndex, static_cast<int64_t>(stamp), AVSEEK_FLAG_BACKWARD);
}

// The movie's length, never from one field alone: libavformat's, believed while the frames the
// file holds reach within kLengthSlackSeconds of it; otherwise where they end. NaN where nothing
// believable tells.
double BelievedLength(AVFormatContext& format, int videoIndex, double frameSeconds) {
    double length = format.duration != AV_NOPTS_VALUE && format.duration > 0
                        ? static_cast<double>(format.duration) / AV_TIME_BASE
                        : kNaN;
    const int64_t fileBytes = FileBytes(format);
    double framesEnd =
        fileBytes > 0 ? FramesEnd(format, videoIndex, fileBytes, frameSeconds) : kNaN;
    if (framesEnd > 0 && length > framesEnd + kLengthSlackSeconds) {
        // The frames the open reached fall short: the rest may lie in fragments not read yet.
        ReadFragmentAt(format, videoIndex, length, fileBytes);
        framesEnd = FramesEnd(format, videoIndex, fileBytes, frameSeconds);
    }
    if (!std::isnan(framesEnd)) {
        if (!(length <= framesEnd + kLengthSlackSeconds)) length = framesEnd;
    } else if (fileBytes > 0 && length > MostSeconds(fileBytes)) {
        length = kNaN;
    }
    return length > 0 ? length : kNaN;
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

}  // namespace

int DecodeFrameThreads(int64_t pixels) {
    // Three quarters of the cores the process may use (not the machine's), at most 12: a jump
    // decodes a chain of frames that each wait on the one before, and past 10 to 12 threads more
    // mostly wait on each other and, beside a busy encoder, crowd the cores it needs (a loaded
    // catch-up took about 0.8x the time of 16 threads); on 15 cores a quiet catch-up took 0.9x
    // the time at 10 to 12 threads that it took at 7. At least 6 all the same: the chain's frames
    // wait on each other's rows, not on the cores, and on 2 or 3 cores a catch-up with 2 threads
    // took 1.3-1.8x as long as with 6.
    const int threads = static_cast<int>(std::clamp(UsableCores() * 3 / 4, 6u, 12u));
    // Each frame thread holds a picture in flight: one the container says is larger than 4K UHD
    // gets the fewest. A stream whose pictures outgrow what its container says is not reached.
    return pixels > kUhdPixels ? std::min(threads, 6) : threads;
}

AVCodecContext* OpenStreamDecoder(const AVStream& stream, bool video) {
    const AVCodec* codec = avcodec_find_decoder(stream.codecpar->codec_id);
    if (!codec) return nullptr;
    AVCodecContext* context = avcodec_alloc_context3(codec);
    if (!context) return nullptr;
    if (avcodec_parameters_to_context(context, stream.codecpar) < 0) {
        avcodec_free_context(&context);
        return nullptr;
    }
    context->pkt_timebase = stream.time_base;
    if (video) {
        context->thread_count = DecodeFrameThreads(static_cast<int64_t>(stream.codecpar->width) *
                                                   stream.codecpar->height);
        context->thread_type = FF_THREAD_FRAME | FF_THREAD_SLICE;
        context->max_pixels = kMostPixels;
    }
    // The frame threads start with the decoder.
    const NamesThreadsStarted named(video ? "movie frames" : "movie sound");
    if (avcodec_open2(context, codec, nullptr) < 0) {
        avcodec_free_context(&context);
        return nullptr;
    }
    return context;
}

namespace {

int StopAsked(void* stop) {
    return static_cast<const std::atomic<bool>*>(stop)->load(std::memory_order_relaxed) ? 1 : 0;
}

}  // namespace

AVFormatContext* OpenReading(const QString& path, const std::atomic<bool>* stop) {
    AVFormatContext* format = avformat_alloc_context();
    if (!format) return nullptr;
    if (stop) format->interrupt_callback = {&StopAsked, const_cast<std::atomic<bool>*>(stop)};
    const QByteArray file = QFile::encodeName(path);
    // Frees the context where it fails.
    if (avformat_open_input(&format, file.constData(), nullptr, nullptr) < 0) return nullptr;
    return format;
}

MovieDecoder::MovieDecoder(QString path, const std::atomic<bool>* stop)
    : path_(std::move(path)), stop_(stop), lastHeldStamp_(AV_NOPTS_VALUE) {}

MovieDecoder::~MovieDecoder() { Close(); }

void MovieDecoder::Close() {
    avcodec_free_context(&video_);
    avformat_close_input(&format_);
}

bool MovieDecoder::Open(std::string& why) {
    format_ = OpenReading(path_, stop_);
    if (!format_) {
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
    video_ = OpenStreamDecoder(*stream, true);
    if (!video_) {
        why = "the movie's video cannot be decoded";
        return false;
    }
    videoTick_ = av_q2d(stream->time_base);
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
    colours_ =
        ColoursOf(std::filesystem::path(QFile::encodeName(path_).toStdString()), *stream->codecpar);
    audioIndex_ = av_find_best_stream(format_, AVMEDIA_TYPE_AUDIO, -1, videoIndex_, nullptr, 0);
    // The sound is read from a reading of its own (MovieSoundFeed): a fragmented recording
    // holds each fragment's sound after its video, too far behind to be read with it.
    for (unsigned i = 0; i < format_->nb_streams; ++i) {
        if (static_cast<int>(i) != videoIndex_) format_->streams[i]->discard = AVDISCARD_ALL;
    }
    // Reads the last pictures the file holds: the reading then stands anywhere, and a seek
    // begins it.
    facts_.length = BelievedLength(*format_, videoIndex_, frameSeconds_);
    lastHeldStamp_ = LastHeldStamp(*stream, FileBytes(*format_));
    return true;
}

const AVStream* MovieDecoder::SoundStream() const {
    return audioIndex_ >= 0 ? format_->streams[audioIndex_] : nullptr;
}

int64_t MovieDecoder::StampOf(const DecodedFrame& frame) const {
    return std::llround(frame.Start() / videoTick_);
}

// How long the frame of a packet surely stands before the next one begins: the packet's own
// length where frames come out in the order they are stored, else the rate's where every frame is
// that long; 0 where it cannot be told.
double MovieDecoder::SpanOf(const AVPacket& packet) const {
    const bool inOrder =
        video_->has_b_frames == 0 && format_->streams[videoIndex_]->codecpar->video_delay == 0;
    const double own = Seconds(packet.duration, videoTick_);
    if (inOrder && own > 0) return own;
    return evenFrames_ ? frameSeconds_ : 0;
}

FrameShape MovieDecoder::ShapeOf(AVFrame* frame) const {
    const AVRational aspect =
        av_guess_sample_aspect_ratio(format_, format_->streams[videoIndex_], frame);
    return {aspect.num, aspect.den, turnDegrees_};
}

double MovieDecoder::StartOf(const AVFrame* frame) {
    double start = Seconds(frame->best_effort_timestamp, videoTick_);
    if (std::isnan(start)) start = lastStart_ + frameSeconds_;
    lastStart_ = start;
    return start;
}

FramePointer MovieDecoder::TakeDue(double seconds) {
    FramePointer due;
    while (!ahead_.empty() && ahead_.front()->Start() <= seconds) {
        due = ahead_.front();
        ahead_.pop_front();
    }
    if (due) standing_ = due;
    return due;
}

bool MovieDecoder::ReadOne(const Interrupt& between) {
    if (resumeFrom_ && !Resume(between)) return true;
    Packet packet(av_packet_alloc());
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

// Takes the decoder's frames into the queue; with a target, only those from the one whose time
// holds it: the last to begin at or before it, which holds until the next one begins.
void MovieDecoder::Receive(double target) {
    for (;;) {
        AVFrame* frame = av_frame_alloc();
        if (avcodec_receive_frame(video_, frame) < 0) {
            av_frame_free(&frame);
            return;
        }
        // A frame the last drain gave already, decoded again on the way back.
        if (std::find(drainedStamps_.begin(), drainedStamps_.end(), frame->best_effort_timestamp) !=
            drainedStamps_.end()) {
            av_frame_free(&frame);
            continue;
        }
        // Not the movie's: a frame that begins past its length, as a hostile fragment's stamped
        // thousands of years on, would have a play wait for it for ever.
        if (Seconds(frame->best_effort_timestamp, videoTick_) >
            facts_.length + kLengthSlackSeconds) {
            av_frame_free(&frame);
            continue;
        }
        const double start = StartOf(frame);
        // Its own length, where the file tells it: the last frame stands that long.
        const double own = Seconds(frame->pkt_duration, videoTick_);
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
        // After a drain the frames can come back out of order; one whose time has been shown
        // past is of no use.
        if (std::isnan(target) && standing_ && start <= standing_->Start()) continue;
        Queue(std::move(decoded));
    }
}

bool MovieDecoder::HoldsTarget(double target) const {
    return evenFrames_ && last_ && target < last_->Start() + frameSeconds_ - 1e-6;
}

void MovieDecoder::Queue(FramePointer frame) {
    auto place = std::find_if(ahead_.begin(), ahead_.end(),
                              [&](const FramePointer& f) { return f->Start() > frame->Start(); });
    ahead_.insert(place, std::move(frame));
}

// After a seek that drained the decoder: from the keyframe again, only the reference frames, to
// the first packet not yet decoded; false when `between` stopped it first.
bool MovieDecoder::Resume(const Interrupt& between) {
    if (!resumeStarted_) {
        av_seek_frame(format_, videoIndex_, *resumeFrom_, AVSEEK_FLAG_BACKWARD);
        avcodec_flush_buffers(video_);
        resumeStarted_ = true;
    }
    Packet packet(av_packet_alloc());
    while (true) {
        if (between()) {
            // Gone on with later from this packet, if no seek makes it needless: mail that keeps
            // coming (a volume being dragged) must not keep a play from ever starting.
            video_->skip_frame = AVDISCARD_DEFAULT;
            return false;
        }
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

// What a catch-up begins without.
void MovieDecoder::ForgetCatchUp() {
    ahead_.clear();
    last_.reset();
    drainedStamps_.clear();
    resumeFrom_.reset();
    drained_ = false;
}

// Decodes from the keyframe at or before `stamp` until the frame whose time holds `target` is
// queued (or the file ends), telling the decode stamp of the first picture read; false when
// `overtaken` stopped it.
bool MovieDecoder::CatchUp(double target, int64_t stamp, bool paused, const Interrupt& overtaken,
                           int64_t& keyframe) {
    if (av_seek_frame(format_, videoIndex_, stamp, AVSEEK_FLAG_BACKWARD) < 0)
        av_seek_frame(format_, videoIndex_, stamp, AVSEEK_FLAG_BACKWARD | AVSEEK_FLAG_ANY);
    avcodec_flush_buffers(video_);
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
    Packet packet(av_packet_alloc());
    while (ahead_.empty()) {
        if (overtaken()) {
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
            const double at = Seconds(packet->pts, videoTick_);
            if (video_->skip_frame != AVDISCARD_DEFAULT && !(at < fullFrom))
                video_->skip_frame = AVDISCARD_DEFAULT;
            avcodec_send_packet(video_, packet.get());
            Receive(target);
            if (ahead_.empty() && HoldsTarget(target)) {
                // Out before any frame after it: where every frame is as long as the rate, the
                // next begins past the target, and the decoder's threads need not give it first.
                Queue(std::exchange(last_, nullptr));
                av_packet_unref(packet.get());
                break;
            }
            if (at > target) ++pastTarget;
            const double span = SpanOf(*packet);
            if (at <= target + 1e-6 && target < at + span - 1e-6) targetSent = true;
            if (paused && ahead_.empty() && (targetSent || pastTarget > reorder + 1) &&
                packet->dts != AV_NOPTS_VALUE) {
                // The target's frame is in the decoder, waiting behind its other threads:
                // drained, it comes out now. Paused, that is all there is to do; playing on
                // begins from the keyframe again (playing, the frames behind it are needed
                // anyway, so it waits for them). Its own packet tells it is in; where the stamps
                // do not, enough packets past the target do.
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

MovieDecoder::Landing MovieDecoder::SeekTo(double target, bool paused, const Interrupt& overtaken) {
    ForgetCatchUp();
    auto stamp = static_cast<int64_t>(std::floor(target / videoTick_));
    // Not to a keyframe whose bytes the file lost: the catch-up would find no frame.
    if (lastHeldStamp_ != AV_NOPTS_VALUE) stamp = std::min(stamp, lastHeldStamp_);
    // libavformat finds the keyframe by when it is decoded, and one decoded before the place may
    // show after it (frames stored behind it show first): then from the keyframe before.
    int64_t tried = std::numeric_limits<int64_t>::max();
    for (int earlier = 0;; ++earlier) {
        int64_t keyframe = AV_NOPTS_VALUE;
        if (!CatchUp(target, stamp, paused, overtaken, keyframe)) return {nullptr, true};
        const bool late = !last_ && !ahead_.empty() && ahead_.front()->Start() > target + 1e-6;
        if (!late || keyframe == AV_NOPTS_VALUE || keyframe >= tried ||
            earlier == kMostEarlierKeyframes)
            break;
        tried = keyframe;
        stamp = keyframe - 1;
        ForgetCatchUp();
    }
    FramePointer landed;
    if (!ahead_.empty()) {
        landed = ahead_.front();
        ahead_.pop_front();
    } else {
        // Past the last frame: the last one stands.
        landed = last_ ? last_ : standing_;
    }
    last_.reset();
    if (landed) standing_ = landed;
    return {landed, false};
}

}  // namespace platform
