#pragma once
// Turns a decoded video frame into the picture shown, straight at the size shown, in the
// recording's own colours: the frame's colour matrix (BT.601, BT.709, BT.2020) and its range
// (video or full). Qt's own conversion reads every frame as BT.601 video range, which tints an
// HD recording's reds and cyans.
#include <QImage>
#include <QSize>
#include <QVideoFrameFormat>
#include <optional>

class QVideoFrame;

namespace platform {

// What the movie file itself says of its colours. Qt 6.4's GStreamer backend reports a
// full-range recording as video range, so the file's word comes first where it has one.
struct FrameColours {
    std::optional<QVideoFrameFormat::ColorSpace> matrix;
    std::optional<QVideoFrameFormat::ColorRange> range;
};

// The frame scaled to `size` (any aspect); a null image for an invalid frame or an empty size.
QImage MovieFrameImage(const QVideoFrame& frame, QSize size, const FrameColours& fromFile = {});

}  // namespace platform
