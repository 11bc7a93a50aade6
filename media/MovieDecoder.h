#pragma once
// A movie's pictures out of libav, with no thread of its own: it opens the file and tells what
// the file says of itself (length, rate, colours, shape), seeks exactly (to the frame whose time
// holds the place), decodes on, drains at the end, and resumes after a seek that drained it. The
// decode thread (MovieEngine) drives it; a test can drive it on a clip.
#include <QString>
#include <atomic>
#include <cstdint>
#include <deque>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "media/DecodedFrame.h"

struct AVCodecContext;
struct AVFormatContext;
struct AVFrame;
struct AVPacket;
struct AVStream;

namespace platform {

// A frame's time where a movie does not tell its rate; most recordings are this fast or slower.
inline constexpr double kFallbackFrameSeconds = 1.0 / 30;

// What the file tells of itself once opened.
struct MovieFacts {
    // Seconds: libavformat's length of the file (its header's, or a fragmented file's
    // fragments'), where the file's frames bear it out; NaN where nothing believable tells.
    double length = 0;
    // Seconds a frame stands; 0 where the movie does not tell its rate.
    double frameSeconds = 0;

    double FrameSecondsOrFallback() const {
        return frameSeconds > 0 ? frameSeconds : kFallbackFrameSeconds;
    }
};

// The frame threads a movie's video decoder has, for pictures of `pixels` (0: not known).
int DecodeFrameThreads(int64_t pixels = 0);

// A decoder for `stream`, opened; for video with its frame threads and its picture bound.
// nullptr where the stream's codec cannot be decoded.
AVCodecContext* OpenStreamDecoder(const AVStream& stream, bool video);

// A reading of the file at `path` through libavformat, which `stop` (where given) ends once it
// is set: the open, and every later read, fails at the next moment libavformat asks (before each
// read of the file and each packet a probe takes). nullptr where it does not open.
AVFormatContext* OpenReading(const QString& path, const std::atomic<bool>* stop);

class MovieDecoder {
public:
    // Asked between packets of a long decode: true stops it (a newer seek, the stop, a play).
    using Interrupt = std::function<bool()>;

    // `stop`, where given, ends the reading of the file at once once set (OpenReading).
    explicit MovieDecoder(QString path, const std::atomic<bool>* stop = nullptr);
    ~MovieDecoder();
    MovieDecoder(const MovieDecoder&) = delete;
    MovieDecoder& operator=(const MovieDecoder&) = delete;

    // Opens the file and its video; false, with the reason, where it gives no movie. A seek
    // begins the reading (SeekTo).
    bool Open(std::string& why);
    void Close();
    const QString& Path() const { return path_; }
    // The file under its new name, for the next Open.
    void SetPath(QString path) { path_ = std::move(path); }
    const MovieFacts& Facts() const { return facts_; }
    // The movie's sound stream, in this reading of the file; nullptr for none.
    const AVStream* SoundStream() const;

    struct Landing {
        // The frame whose time holds the place (the last, past the end); null with `overtaken`
        // or where the file gives no picture.
        FramePointer frame;
        bool overtaken = false;
    };
    // Decodes from the keyframe before `target` to the frame whose time holds it, the last to
    // begin at or before it. `paused`: the decoder is drained as soon as that frame is in it, and
    // decoding on begins again from the keyframe (Resume).
    Landing SeekTo(double target, bool paused, const Interrupt& overtaken);

    // Reads one packet and decodes it (first resuming after a drained seek, between whose packets
    // `between` is asked); false at the end of the file.
    bool ReadOne(const Interrupt& between);
    // The frames decoded ahead of the one standing, in time order.
    const std::deque<FramePointer>& Ahead() const { return ahead_; }
    // Takes the frames whose time has come by `seconds`, and stands on the newest of them; null
    // when none has.
    FramePointer TakeDue(double seconds);
    // The frame last taken, which stands until the next.
    const FramePointer& Standing() const { return standing_; }
    // Everything the file holds is decoded and out.
    bool Drained() const { return drained_; }
    // A drained seek's resume has yet to reach the first packet not decoded.
    bool Resuming() const { return resumeFrom_.has_value(); }

private:
    void ForgetCatchUp();
    bool CatchUp(double target, int64_t stamp, bool paused, const Interrupt& overtaken,
                 int64_t& keyframe);
    bool Resume(const Interrupt& between);
    void Receive(double target);
    // The last frame decoded at or before `target` holds it, though the next is not out yet.
    bool HoldsTarget(double target) const;
    void Queue(FramePointer frame);
    double SpanOf(const AVPacket& packet) const;
    FrameShape ShapeOf(AVFrame* frame) const;
    double StartOf(const AVFrame* frame);
    int64_t StampOf(const DecodedFrame& frame) const;

    QString path_;
    const std::atomic<bool>* stop_;
    AVFormatContext* format_ = nullptr;
    AVCodecContext* video_ = nullptr;
    int videoIndex_ = -1;
    int audioIndex_ = -1;
    // Seconds per tick of the video stream's time stamps.
    double videoTick_ = 1;
    int64_t lastHeldStamp_;
    int turnDegrees_ = 0;
    bool evenFrames_ = false;
    double frameSeconds_ = kFallbackFrameSeconds;
    double lastStart_ = 0;
    MovieFacts facts_;
    FileColours colours_;

    std::deque<FramePointer> ahead_;
    // After a seek that drained the decoder: the keyframe stamp to begin again from, the last
    // packet decoded, and the stamps of the frames that drain gave.
    std::optional<int64_t> resumeFrom_;
    bool resumeStarted_ = false;
    int64_t resumeAfter_ = 0;
    std::vector<int64_t> drainedStamps_;
    // The last frame decoded before a seek's target, shown when nothing follows it.
    FramePointer last_;
    FramePointer standing_;
    bool drained_ = false;
};

}  // namespace platform
