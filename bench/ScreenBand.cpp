/*
 * Draws each frame's number into a movie as a row of black and white cells, and reads it back from
 * the X screen. MakeBandedMovie encodes the picture with the graph from FrameBandFilter;
 * BandReader then polls one pixel row on its own thread, and Decode turns it into a number or -1.
 * The caller's thread and the reading thread share only atomics once the thread runs, and the
 * order in which the flags are stored matters.
 */
#include "ScreenBand.h"

#include <time.h>

#include <QProcess>
#include <QStringList>
#include <algorithm>
#include <cstdlib>

namespace benchharness {

QString FrameBandFilter(QSize size, int fps, int seconds) {
    // The strip starts one pixel wide per bit: column X is white when bit X of frame N is set, so
    // frame 5 lights columns 0 and 2. Nearest-neighbour scaling then widens the columns to cells
    // with hard edges, which Decode needs. The height follows the picture: 120 rows at 1080, 80 at
    // 720.
    return QStringLiteral(
               "color=c=black:s=%1x2:r=%2:d=%3,format=gray,"
               "geq=lum='if(mod(floor(N/pow(2\\,X))\\,2)\\,255\\,0)',"
               "scale=%4:%5:flags=neighbor,format=yuv420p[band];"
               "[0:v][band]overlay=0:0:shortest=1[v]")
        .arg(kBandBits)
        .arg(fps)
        .arg(seconds)
        .arg(size.width())
        .arg(size.height() * kBandRowsOf1080 / 1080);
}

bool MakeBandedMovie(const QString& path, QSize size, int fps, int seconds, int gop) {
    QProcess ffmpeg;
    ffmpeg.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    ffmpeg.start("ffmpeg", {"-y",
                            "-loglevel",
                            "error",
                            "-f",
                            "lavfi",
                            "-i",
                            QStringLiteral("testsrc2=size=%1x%2:rate=%3:duration=%4")
                                .arg(size.width())
                                .arg(size.height())
                                .arg(fps)
                                .arg(seconds),
                            "-f",
                            "lavfi",
                            "-i",
                            QStringLiteral("sine=frequency=440:duration=%1").arg(seconds),
                            "-filter_complex",
                            FrameBandFilter(size, fps, seconds),
                            "-map",
                            "[v]",
                            "-map",
                            "1:a",
                            "-c:v",
                            "libx264",
                            "-preset",
                            "veryfast",
                            "-g",
                            QString::number(gop),
                            "-keyint_min",
                            QString::number(gop),
                            "-sc_threshold",
                            "0",
                            "-pix_fmt",
                            "yuv420p",
                            "-colorspace",
                            "bt709",
                            "-color_primaries",
                            "bt709",
                            "-color_trc",
                            "bt709",
                            "-c:a",
                            "aac",
                            "-shortest",
                            path});
    // The encode may take up to half an hour; an ffmpeg that cannot be started also ends here as
    // false.
    return ffmpeg.waitForFinished(1800000) && ffmpeg.exitCode() == 0;
}

BandReader::BandReader(QPoint topLeft, QSize size)
    : left_(topLeft.x()), top_(topLeft.y()), width_(size.width()), height_(size.height()) {
    int screenNumber = 0;
    display_ = xcb_connect(nullptr, &screenNumber);
    // xcb_connect returns an object even on failure, so the destructor can disconnect it either
    // way; the thread is then never started and works_ stays false.
    if (xcb_connection_has_error(display_)) return;
    auto screens = xcb_setup_roots_iterator(xcb_get_setup(display_));
    for (int i = 0; i < screenNumber; ++i) xcb_screen_next(&screens);
    root_ = screens.data->root;
    works_ = true;
    // Started last, since Run reads display_ and root_ without a lock.
    thread_ = std::thread([this] { Run(); });
}

BandReader::~BandReader() {
    stop_ = true;
    // The thread uses display_ until it ends, so the join must come before the disconnect.
    if (thread_.joinable()) thread_.join();
    xcb_disconnect(display_);
}

void BandReader::Await(int low, int high) {
    hit_ = false;
    low_ = low;
    high_ = high;
    // Set after the bounds, so that a reading thread that sees this store also sees the new range.
    armed_ = true;
}

std::optional<BandReader::Clock::time_point> BandReader::Hit() const {
    // Run stores hitAt_ before hit_, so a true hit_ means the time is in place.
    if (!hit_) return std::nullopt;
    return Clock::time_point(Clock::duration(hitAt_.load()));
}

void BandReader::Note() {
    // Cleared before noting starts, or frames of an earlier run would be counted.
    for (auto& frame : noted_) frame = false;
    noting_ = true;
}

int BandReader::NotedCount(int first, int last) const {
    int count = 0;
    // The range is clamped to the numbers the band can hold: asking for -3 to 2 counts frames 0 to
    // 2.
    for (int frame = std::max(0, first); frame <= last && frame < (1 << kBandBits); ++frame)
        count += noted_[frame] ? 1 : 0;
    return count;
}

void BandReader::Run() {
    // The middle row of the band, away from its edges: 60 rows below the top for a picture 1080
    // high, 40 for one of 720.
    const int row = top_ + height_ * kBandRowsOf1080 / 1080 / 2;
    while (!stop_) {
        const auto cookie =
            xcb_get_image(display_, XCB_IMAGE_FORMAT_Z_PIXMAP, root_, static_cast<int16_t>(left_),
                          static_cast<int16_t>(row), static_cast<uint16_t>(width_), 1, ~0u);
        xcb_get_image_reply_t* image = xcb_get_image_reply(display_, cookie, nullptr);
        // Taken once the reply is in, so a hit's time includes the round trip to the X server and
        // any wait since the previous poll.
        const auto at = Clock::now();
        if (image) {
            // Decode reads four bytes a pixel across the whole width, so a shorter reply counts as
            // no number. When no image comes at all, latest_ keeps its old value.
            const int frame = xcb_get_image_data_length(image) >= width_ * 4
                                  ? Decode(xcb_get_image_data(image))
                                  : -1;
            std::free(image);
            latest_ = frame;
            if (noting_ && frame >= 0) noted_[frame] = true;
            if (armed_ && frame >= low_ && frame <= high_) {
                hitAt_ = at.time_since_epoch().count();
                // Disarming keeps the first hit: later frames in the range leave its time alone.
                armed_ = false;
                hit_ = true;
            }
        }
        timespec cpu{};
        // This clock covers only the calling thread, so it has to be read here and handed over
        // through cpuSeconds_.
        clock_gettime(CLOCK_THREAD_CPUTIME_ID, &cpu);
        cpuSeconds_ = cpu.tv_sec + cpu.tv_nsec / 1e9;
        std::this_thread::sleep_for(std::chrono::microseconds(2000));
    }
}

// 32 bits a pixel, blue first, as a 24-bit screen gives them.
int BandReader::Decode(const uint8_t* pixels) const {
    int frame = 0;
    for (int bit = 0; bit < kBandBits; ++bit) {
        // The cell's middle, and a quarter cell either side: all three must agree.
        const double cell = static_cast<double>(width_) / kBandBits;
        int ones = 0;
        for (double at : {0.25, 0.5, 0.75}) {
            // At a width of 1920 a cell is 160 pixels: bit 0 is sampled at 40, 80 and 120, bit 11
            // at 1800, 1840 and 1880, so the samples stay inside the row.
            const uint8_t* pixel = pixels + 4 * static_cast<int>((bit + at) * cell);
            const int luma = (pixel[0] + pixel[1] + pixel[2]) / 3;
            if (luma > 160) {
                ++ones;
            } else if (luma > 90) {
                return -1;  // between frames, or not the band at all
            }
        }
        // Three bright samples set the bit and none leaves it 0; one or two mean the cell is not
        // uniform, and the whole reading is dropped rather than giving a wrong number.
        if (ones == 3) {
            frame |= 1 << bit;
        } else if (ones != 0) {
            return -1;
        }
    }
    return frame;
}

}  // namespace benchharness
