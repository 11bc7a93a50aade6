/*
 * Converts decoded frames to 32-bit pictures with libswscale, scaling them and then turning them.
 * Picture works out the frame's format, matrix and range, and rebuilds the scaler only when one of
 * these or a size differs from the last successful setup. Output memory comes from a pool that is
 * replaced when the stored size changes. Scaler, shape and pool are changed without a lock, so an
 * object serves one thread at a time, but a finished image holds its own buffer reference and may
 * outlive the object.
 */
#include "media/FrameScaler.h"

extern "C" {
#include <libavutil/buffer.h>
#include <libavutil/frame.h>
#include <libavutil/imgutils.h>
#include <libavutil/opt.h>
#include <libavutil/pixdesc.h>
#include <libswscale/swscale.h>
}

#include <sched.h>

#include <QTransform>
#include <algorithm>
#include <thread>

#include "media/DecodedFrame.h"
#include "media/ThreadNames.h"

namespace platform {
namespace {

// The rows of a picture begin on this many bytes, as libav's own buffers do.
constexpr int kRowAlign = 64;

// Codes not listed, AVCOL_SPC_BT470BG among them, take the default as well.
int SwsMatrix(int matrix) {
    switch (matrix) {
        case AVCOL_SPC_BT709:
            return SWS_CS_ITU709;
        case AVCOL_SPC_BT2020_NCL:
        case AVCOL_SPC_BT2020_CL:
            return SWS_CS_BT2020;
        case AVCOL_SPC_FCC:
            return SWS_CS_FCC;
        case AVCOL_SPC_SMPTE240M:
            return SWS_CS_SMPTE240M;
        default:
            // Untagged reads as BT.601, as ffmpeg reads it.
            return SWS_CS_ITU601;
    }
}

bool FullRangeFormat(AVPixelFormat format) {
    return format == AV_PIX_FMT_YUVJ420P || format == AV_PIX_FMT_YUVJ422P ||
           format == AV_PIX_FMT_YUVJ444P || format == AV_PIX_FMT_YUVJ440P;
}

// The plain format of a full-range one: the range is set apart.
AVPixelFormat PlainFormat(AVPixelFormat format) {
    switch (format) {
        case AV_PIX_FMT_YUVJ420P:
            return AV_PIX_FMT_YUV420P;
        case AV_PIX_FMT_YUVJ422P:
            return AV_PIX_FMT_YUV422P;
        case AV_PIX_FMT_YUVJ444P:
            return AV_PIX_FMT_YUV444P;
        case AV_PIX_FMT_YUVJ440P:
            return AV_PIX_FMT_YUV440P;
        default:
            return format;
    }
}

void FreeFrame(void* frame) {
    // av_frame_free nulls the pointer it is given, hence the local copy. Freeing the frame drops
    // its buffer reference, which returns the memory to the pool.
    auto* f = static_cast<AVFrame*>(frame);
    av_frame_free(&f);
}

}  // namespace

unsigned UsableCores() {
    cpu_set_t cores;
    CPU_ZERO(&cores);
    // A process pinned to 2 cores of 16 gets 2. The fallback serves when the call fails, and its
    // floor of 1 is needed because hardware_concurrency may return 0.
    if (sched_getaffinity(0, sizeof cores, &cores) == 0) return std::max(1, CPU_COUNT(&cores));
    return std::max(1u, std::thread::hardware_concurrency());
}

FrameScaler::FrameScaler(int threads) : threads_(std::max(1, threads)) {}

FrameScaler::~FrameScaler() {
    sws_freeContext(scaler_);
    // Freed once the last picture from it has gone.
    av_buffer_pool_uninit(&pool_);
}

QImage FrameScaler::Picture(const DecodedFrame& decoded, QSize size) {
    const AVFrame& frame = decoded.Frame();
    if (size.isEmpty() || frame.width <= 0 || frame.height <= 0) return {};
    // Made as stored, then turned.
    const int turn = decoded.TurnDegrees();
    // With a quarter turn, a picture wanted at 1080 by 1920 is scaled to 1920 by 1080 and gets its
    // final shape in the last step.
    const QSize stored = turn % 180 != 0 ? size.transposed() : size;
    const auto format = static_cast<AVPixelFormat>(frame.format);
    const FileColours& colours = decoded.Colours();
    Shape shape{frame.width, frame.height, PlainFormat(format), 0, FullRangeFormat(format), stored};
    // For the matrix the frame's own tag comes first and the file's declaration second; for the
    // range below it is the other way round, with the pixel format as the last resort.
    shape.matrix = frame.colorspace != AVCOL_SPC_UNSPECIFIED
                       ? frame.colorspace
                       : colours.matrix.value_or(AVCOL_SPC_UNSPECIFIED);
    if (colours.fullRange) {
        shape.fullRange = *colours.fullRange;
    } else if (frame.color_range != AVCOL_RANGE_UNSPECIFIED) {
        shape.fullRange = frame.color_range == AVCOL_RANGE_JPEG;
    }
    if (!scaler_ || !(shape == shape_)) {
        sws_freeContext(scaler_);
        // A failure below leaves scaler_ null and shape_ empty, so the next call builds afresh.
        shape_ = {};
        scaler_ = sws_alloc_context();
        if (!scaler_) return {};
        av_opt_set_int(scaler_, "srcw", shape.width, 0);
        av_opt_set_int(scaler_, "srch", shape.height, 0);
        av_opt_set_int(scaler_, "src_format", shape.format, 0);
        av_opt_set_int(scaler_, "dstw", stored.width(), 0);
        av_opt_set_int(scaler_, "dsth", stored.height(), 0);
        av_opt_set_int(scaler_, "dst_format", AV_PIX_FMT_BGRA, 0);
        av_opt_set_int(scaler_, "sws_flags", SWS_BILINEAR, 0);
        av_opt_set_int(scaler_, "threads", threads_, 0);
        // Stands before sws_init_context because that call starts the library's slice threads.
        const NamesThreadsStarted named("movie scale");
        if (sws_init_context(scaler_, nullptr, nullptr) < 0) {
            sws_freeContext(scaler_);
            scaler_ = nullptr;
            return {};
        }
        // The output is full range. Brightness 0 and contrast and saturation of 1 << 16, which is
        // 1.0 in 16.16 fixed point, leave the picture's levels alone.
        sws_setColorspaceDetails(scaler_, sws_getCoefficients(SwsMatrix(shape.matrix)),
                                 shape.fullRange ? 1 : 0, sws_getCoefficients(SWS_CS_DEFAULT), 1, 0,
                                 1 << 16, 1 << 16);
        shape_ = shape;
    }
    // The source as the scaler takes it: the frame's planes, its range told apart above.
    AVFrame* source = av_frame_alloc();
    AVFrame* picture = av_frame_alloc();
    // A second reference to the same planes, not a copy: the decoded frame is shared and const,
    // while the format is rewritten on this one.
    if (!source || !picture || av_frame_ref(source, &frame) < 0) {
        av_frame_free(&source);
        av_frame_free(&picture);
        return {};
    }
    source->format = shape.format;
    if (!pool_ || poolSize_ != stored) {
        // Buffers still held by earlier images stay valid; the old pool is freed when the last of
        // them returns.
        av_buffer_pool_uninit(&pool_);
        const int bytes =
            av_image_get_buffer_size(AV_PIX_FMT_BGRA, stored.width(), stored.height(), kRowAlign);
        // Rows are padded: 100 pixels take 400 bytes, rounded up to 448. Without a usable size the
        // pool stays null and the call ends in a null image below.
        pool_ = bytes > 0 ? av_buffer_pool_init(static_cast<size_t>(bytes), nullptr) : nullptr;
        poolSize_ = stored;
    }
    // On a little-endian machine these bytes are what QImage::Format_RGB32 reads, so no further
    // conversion is needed.
    picture->format = AV_PIX_FMT_BGRA;
    picture->width = stored.width();
    picture->height = stored.height();
    // With buf[0] set, sws_scale_frame writes into this buffer instead of allocating one.
    picture->buf[0] = pool_ ? av_buffer_pool_get(pool_) : nullptr;
    if (!picture->buf[0] ||
        av_image_fill_arrays(picture->data, picture->linesize, picture->buf[0]->data,
                             AV_PIX_FMT_BGRA, stored.width(), stored.height(), kRowAlign) < 0) {
        av_frame_free(&source);
        av_frame_free(&picture);
        return {};
    }
    const int made = sws_scale_frame(scaler_, picture, source);
    av_frame_free(&source);
    if (made < 0 || !picture->data[0]) {
        av_frame_free(&picture);
        return {};
    }
    // The image reads the scaler's own buffer, and frees it with the last copy of the image.
    QImage image(picture->data[0], stored.width(), stored.height(), picture->linesize[0],
                 QImage::Format_RGB32, &FreeFrame, picture);
    if (turn == 0) return image;
    // The turn makes a new image with its own memory, and the pooled buffer goes back when the
    // unturned one is destroyed on return.
    return image.transformed(QTransform().rotate(turn));
}

}  // namespace platform
