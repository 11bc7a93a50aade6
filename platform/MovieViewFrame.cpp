#include "platform/MovieViewFrame.h"

#include <QVideoFrame>
#include <QVideoFrameFormat>
#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <optional>
#include <vector>

namespace platform {
namespace {

// Where one component of a YUV layout sits: its plane, the bytes from one pixel (or chroma
// sample) to the next, its offset inside that step, and how far its grid is subsampled.
struct Component {
    int plane = 0;
    int step = 1;
    int offset = 0;
    int xShift = 0;
    int yShift = 0;
};

struct Layout {
    Component y, u, v;
};

std::optional<Layout> LayoutOf(QVideoFrameFormat::PixelFormat format) {
    using F = QVideoFrameFormat;
    switch (format) {
        case F::Format_YUV420P:
            return Layout{{0, 1, 0, 0, 0}, {1, 1, 0, 1, 1}, {2, 1, 0, 1, 1}};
        case F::Format_YV12:
            return Layout{{0, 1, 0, 0, 0}, {2, 1, 0, 1, 1}, {1, 1, 0, 1, 1}};
        case F::Format_YUV422P:
            return Layout{{0, 1, 0, 0, 0}, {1, 1, 0, 1, 0}, {2, 1, 0, 1, 0}};
        case F::Format_NV12:
            return Layout{{0, 1, 0, 0, 0}, {1, 2, 0, 1, 1}, {1, 2, 1, 1, 1}};
        case F::Format_NV21:
            return Layout{{0, 1, 0, 0, 0}, {1, 2, 1, 1, 1}, {1, 2, 0, 1, 1}};
        case F::Format_UYVY:
            return Layout{{0, 2, 1, 0, 0}, {0, 4, 0, 1, 0}, {0, 4, 2, 1, 0}};
        case F::Format_YUYV:
            return Layout{{0, 2, 0, 0, 0}, {0, 4, 1, 1, 0}, {0, 4, 3, 1, 0}};
        default:
            return std::nullopt;
    }
}

// Lookup tables from 8-bit Y, Cb, Cr to RGB contributions, in 16.16 fixed point.
struct Tables {
    std::array<std::int32_t, 256> y{}, rFromV{}, gFromU{}, gFromV{}, bFromU{};
};

Tables MakeTables(QVideoFrameFormat::ColorSpace space, QVideoFrameFormat::ColorRange range) {
    // Luma weights of red and blue. An untagged movie is read as BT.601, as ffmpeg reads it.
    double kr = 0.299, kb = 0.114;
    if (space == QVideoFrameFormat::ColorSpace_BT709 ||
        space == QVideoFrameFormat::ColorSpace_AdobeRgb) {
        kr = 0.2126;
        kb = 0.0722;
    } else if (space == QVideoFrameFormat::ColorSpace_BT2020) {
        kr = 0.2627;
        kb = 0.0593;
    }
    const double kg = 1 - kr - kb;
    const bool full = range == QVideoFrameFormat::ColorRange_Full;
    const double yBlack = full ? 0 : 16, yScale = full ? 255 : 219, cScale = full ? 255 : 224;
    constexpr double kOne = 65536 * 255;
    Tables t;
    for (int i = 0; i < 256; ++i) {
        const double luma = (i - yBlack) / yScale;
        const double chroma = (i - 128) / cScale;
        // The half for rounding rides on the luma term, which every component adds.
        t.y[i] = static_cast<std::int32_t>(std::lround(luma * kOne)) + 32768;
        t.rFromV[i] = static_cast<std::int32_t>(std::lround(2 * (1 - kr) * chroma * kOne));
        t.bFromU[i] = static_cast<std::int32_t>(std::lround(2 * (1 - kb) * chroma * kOne));
        t.gFromU[i] =
            static_cast<std::int32_t>(std::lround(-2 * kb * (1 - kb) / kg * chroma * kOne));
        t.gFromV[i] =
            static_cast<std::int32_t>(std::lround(-2 * kr * (1 - kr) / kg * chroma * kOne));
    }
    return t;
}

inline std::uint32_t Clamp8(std::int32_t value) {
    return static_cast<std::uint32_t>(std::clamp(value >> 16, 0, 255));
}

// For each output column, the source column at its centre.
std::vector<int> SourceIndexes(int outputCount, int sourceCount) {
    std::vector<int> indexes(outputCount);
    for (int i = 0; i < outputCount; ++i) {
        const auto centre = (2LL * i + 1) * sourceCount / (2LL * outputCount);
        indexes[i] = static_cast<int>(std::min<long long>(centre, sourceCount - 1));
    }
    return indexes;
}

QImage ConvertYuv(QVideoFrame& mapped, const Layout& layout, QSize size,
                  const FrameColours& fromFile) {
    const int sourceWidth = mapped.width(), sourceHeight = mapped.height();
    const auto format = mapped.surfaceFormat();
    const Tables tables = MakeTables(fromFile.matrix.value_or(format.colorSpace()),
                                     fromFile.range.value_or(format.colorRange()));
    const std::vector<int> columns = SourceIndexes(size.width(), sourceWidth);
    const std::vector<int> rows = SourceIndexes(size.height(), sourceHeight);
    // Byte offsets inside a row, worked out once per column.
    const auto offsets = [&](const Component& c) {
        std::vector<int> result(columns.size());
        for (std::size_t i = 0; i < columns.size(); ++i)
            result[i] = (columns[i] >> c.xShift) * c.step + c.offset;
        return result;
    };
    const std::vector<int> yOffsets = offsets(layout.y), uOffsets = offsets(layout.u),
                           vOffsets = offsets(layout.v);
    const auto rowOf = [&](const Component& c, int sourceRow) {
        return mapped.bits(c.plane) +
               static_cast<qsizetype>(sourceRow >> c.yShift) * mapped.bytesPerLine(c.plane);
    };
    QImage image(size, QImage::Format_RGB32);
    for (int y = 0; y < size.height(); ++y) {
        const uchar* yRow = rowOf(layout.y, rows[y]);
        const uchar* uRow = rowOf(layout.u, rows[y]);
        const uchar* vRow = rowOf(layout.v, rows[y]);
        auto* out = reinterpret_cast<std::uint32_t*>(image.scanLine(y));
        for (int x = 0; x < size.width(); ++x) {
            const std::int32_t luma = tables.y[yRow[yOffsets[x]]];
            const uchar u = uRow[uOffsets[x]], v = vRow[vOffsets[x]];
            out[x] = 0xff000000u | Clamp8(luma + tables.rFromV[v]) << 16 |
                     Clamp8(luma + tables.gFromU[u] + tables.gFromV[v]) << 8 |
                     Clamp8(luma + tables.bFromU[u]);
        }
    }
    return image;
}

}  // namespace

QImage MovieFrameImage(const QVideoFrame& frame, QSize size, const FrameColours& fromFile) {
    if (!frame.isValid() || size.isEmpty() || frame.width() <= 0 || frame.height() <= 0) return {};
    const auto layout = LayoutOf(frame.pixelFormat());
    if (!layout) {
        // RGB frames need no matrix; other layouts take Qt's way.
        return frame.toImage().scaled(size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    }
    QVideoFrame mapped(frame);
    if (!mapped.map(QVideoFrame::ReadOnly)) return {};
    // A decoder that maps fewer planes than its layout names gives nothing to read.
    for (const Component& c : {layout->y, layout->u, layout->v}) {
        if (c.plane >= mapped.planeCount() || !mapped.bits(c.plane)) {
            mapped.unmap();
            return {};
        }
    }
    QImage image = ConvertYuv(mapped, *layout, size, fromFile);
    mapped.unmap();
    return image;
}

}  // namespace platform
