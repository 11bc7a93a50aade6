#pragma once
// A movie's frame numbers, drawn into its frames by ffmpeg and read back off the X screen: the
// benches that time what a user sees (a jump's picture, the frames a player shows) read them the
// same way for every player.
#include <xcb/xcb.h>

#include <QPoint>
#include <QSize>
#include <QString>
#include <array>
#include <atomic>
#include <chrono>
#include <optional>
#include <thread>

namespace benchharness {

// The frame number's cells across the top of the picture, lowest bit first: 12 bits hold 4096
// frames.
inline constexpr int kBandBits = 12;
// The band's height, in rows of a 1080-row picture.
inline constexpr int kBandRowsOf1080 = 120;

// An ffmpeg filter graph that lays the band over input 0's video at `size`, as `[v]`.
QString FrameBandFilter(QSize size, int fps, int seconds);

// Makes, with ffmpeg, a movie as a recording is: a busy picture (the encoder's work and the
// decoder's alike) at `size` and `fps` for `seconds` with the band over its top and a tone,
// H.264 (x264 veryfast, a keyframe every `gop` frames and no others, BT.709) with AAC. False when
// ffmpeg fails.
bool MakeBandedMovie(const QString& path, QSize size, int fps, int seconds, int gop);

// Reads the frame number off the screen: one row through the band of a picture shown at
// `topLeft` with `size`, from a display connection of its own, on a thread of its own, every
// 2 ms.
class BandReader {
public:
    using Clock = std::chrono::steady_clock;

    BandReader(QPoint topLeft, QSize size);
    ~BandReader();
    BandReader(const BandReader&) = delete;
    BandReader& operator=(const BandReader&) = delete;
    bool Works() const { return works_; }

    // The frame last read; -1 while the band reads as no number.
    int Latest() const { return latest_; }
    // From now, the first moment the band reads a frame in [low, high].
    void Await(int low, int high);
    std::optional<Clock::time_point> Hit() const;
    void Disarm() { armed_ = false; }
    // From now, each frame number read is noted, until Stop.
    void Note();
    void StopNoting() { noting_ = false; }
    // How many of the frames [first, last] were read while noting.
    int NotedCount(int first, int last) const;
    bool Noted(int frame) const {
        return frame >= 0 && frame < (1 << kBandBits) && noted_[frame].load();
    }
    // The reader's own CPU so far, to leave out of a process's.
    double CpuSeconds() const { return cpuSeconds_; }

private:
    void Run();
    int Decode(const uint8_t* pixels) const;

    xcb_connection_t* display_ = nullptr;
    xcb_window_t root_ = 0;
    bool works_ = false;
    int left_, top_, width_, height_;
    std::thread thread_;
    std::atomic<bool> stop_{false};
    std::atomic<int> latest_{-1};
    std::atomic<bool> armed_{false}, hit_{false};
    std::atomic<int> low_{0}, high_{0};
    std::atomic<Clock::rep> hitAt_{0};
    std::atomic<bool> noting_{false};
    std::array<std::atomic<bool>, 1 << kBandBits> noted_{};
    std::atomic<double> cpuSeconds_{0};
};

}  // namespace benchharness
