#pragma once
// Turns a decoded video frame into the picture shown, straight at the size shown, in the
// recording's own colours: the frame's colour matrix (BT.601, BT.709, BT.2020) and its range
// (video or full). Qt's own conversion reads every frame as BT.601 video range, which tints an
// HD recording's reds and cyans.
#include <QImage>
#include <QSize>

class QVideoFrame;

namespace platform {

// The frame scaled to `size` (any aspect); a null image for an invalid frame or an empty size.
QImage MovieFrameImage(const QVideoFrame& frame, QSize size);

}  // namespace platform
