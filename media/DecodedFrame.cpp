#include "media/DecodedFrame.h"

extern "C" {
#include <libavutil/frame.h>
}

#include <algorithm>
#include <cmath>

#include "media/FrameScaler.h"

namespace platform {
namespace {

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

}  // namespace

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

}  // namespace platform
