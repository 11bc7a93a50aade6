#pragma once
// A movie's decoded picture as the decode thread hands it to the window: the frame libav made,
// its time, its colours as the file declares them and its shape as shown. It is not changed once
// made, so the thread and the window share it.
#include <QImage>
#include <QSize>
#include <memory>
#include <optional>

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

class DecodedFrame {
public:
    // Takes `frame`.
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

// The picture size a frame of `frame` takes inside `box`, keeping its aspect.
QSize FittedSize(QSize frame, QSize box);

}  // namespace platform
