#pragma once
// One movie's decoding, on a thread of its own (the movie's decode thread): it opens the file,
// decodes, seeks, times the frames, plays the sound and closes, so the window never waits on a
// decoder or the disk. The window talks to it through a mailbox (the newest seek replaces one
// not yet begun) and hears from it through the event loop, in the order things happened.
// Destroying the engine never waits: the thread is told to stop between two packets and is
// joined on the movie chores thread.
#include <QImage>
#include <QSize>
#include <QString>
#include <functional>
#include <memory>
#include <optional>
#include <string>

struct AVFrame;

namespace platform {

// The colour matrix and range a movie file declares for its video, where it does.
struct FileColours {
    std::optional<int> matrix;  // ITU-T H.273 code
    std::optional<bool> fullRange;
};

// How a picture is shown, as ffplay shows it: its pixels' aspect (width over height, from the
// container or the stream) and the quarter turns clockwise its stream's display matrix asks for.
struct FrameShape {
    int pixelWidth = 1;
    int pixelHeight = 1;
    int turnDegrees = 0;  // 0, 90, 180 or 270
};

// A decoded picture, shared by the thread and the window; it is not changed once made.
class DecodedFrame {
public:
    DecodedFrame(AVFrame* frame, double start, double span, FileColours colours, FrameShape shape);
    ~DecodedFrame();
    DecodedFrame(const DecodedFrame&) = delete;
    DecodedFrame& operator=(const DecodedFrame&) = delete;

    // Seconds from the movie's start, and how long it stands.
    double Start() const { return start_; }
    double Span() const { return span_; }
    // The size it is shown at: its pixels' aspect applied, turned.
    QSize Size() const { return size_; }
    // Quarter turns clockwise, in degrees: the picture is made as stored, then turned.
    int TurnDegrees() const { return turnDegrees_; }
    // The picture at `size` (any aspect), turned, in the movie's own colours; null for an empty
    // size. Made with a scaler of its own: a thread that makes many keeps a FrameScaler.
    QImage Picture(QSize size) const;
    const AVFrame& Frame() const { return *frame_; }
    const FileColours& Colours() const { return colours_; }

private:
    AVFrame* frame_;
    double start_;
    double span_;
    FileColours colours_;
    int turnDegrees_;
    QSize size_;
};

using FramePointer = std::shared_ptr<const DecodedFrame>;

// A frame handed to the window, with its picture made at the size asked for at the time.
struct ShownFrame {
    FramePointer frame;
    QImage picture;
};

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

class MovieEngine {
public:
    // Heard on the window thread, in order, as long as the engine exists.
    struct Events {
        std::function<void(const MovieFacts&)> opened;
        // A new picture to show; `seek` is the number of the newest seek it answers, or 0.
        std::function<void(const ShownFrame&, unsigned seek)> frame;
        // Where the movie stands and whether it moves; `atNs` is the steady clock's reading
        // when it stood at `seconds`.
        std::function<void(double seconds, bool playing, double rate, long long atNs)> clock;
        // Played to the end: it stands on its last frame.
        std::function<void()> ended;
        // The file gives no movie.
        std::function<void(const std::string& why)> failed;
    };

    MovieEngine(const QString& path, Events events);
    ~MovieEngine();
    MovieEngine(const MovieEngine&) = delete;
    MovieEngine& operator=(const MovieEngine&) = delete;

    // Another listener, as when the movie goes to another view.
    void SetEvents(Events events);
    void Play();
    void Pause();
    // Shows the frame whose time holds `seconds` (the last one past the end). `serial` comes back
    // with its frame.
    void Seek(double seconds, unsigned serial);
    void SetRate(double rate);
    void SetVolume(int volume);
    // The box pictures are made to fit, in device pixels; empty: make none, the view is not on
    // screen. A paused movie's frame is made again at a new size.
    void SetPictureBox(QSize box);

    // The steady clock, in the engine's units.
    static long long NowNs();

    struct Shared;

private:
    std::shared_ptr<Shared> shared_;
};

// Steps of a decode thread where a test can hold it, to show that nothing waits on it. A hold
// that throws stands for a fault of the thread at that step: the movie fails, the program goes on.
enum class DecodeStep { Open, CatchUp, Close };
using DecodeHold = void (*)(DecodeStep step);
// Called on every decode thread as it comes to each step; nullptr: none (as in the program).
void ReplaceDecodeHold(DecodeHold hold);

// The frame threads a movie's video decoder has.
int DecodeFrameThreads();

// The picture size a frame of `frame` takes inside `box`, keeping its aspect.
QSize FittedSize(QSize frame, QSize box);

}  // namespace platform
