#pragma once
// A movie's sound on the default output, played from the output's own thread. The decode thread
// hands it samples stamped with their movie time and tells it where the movie stands and at what
// rate it moves; each period it plays what belongs to that moment, so the sound follows the
// movie's clock whatever the device's. At a rate other than 1 the sound is played faster or
// slower with its pitch (read between samples at the rate's step), so a rate change is heard
// from the next period on. With no output device the movie plays silent.
#include <atomic>
#include <deque>
#include <mutex>
#include <vector>

namespace platform {

class MovieSound {
public:
    static constexpr int kRate = 48000;
    static constexpr int kChannels = 2;

    MovieSound() = default;
    ~MovieSound();
    MovieSound(const MovieSound&) = delete;
    MovieSound& operator=(const MovieSound&) = delete;

    // Opens and starts the default output; false when there is none.
    bool Open();
    bool IsOpen() const { return stream_ != nullptr; }
    // Interleaved samples at kRate and kChannels, the first at `start` seconds of the movie.
    void Push(double start, std::vector<float> samples);
    void Clear();
    // The movie stood at `seconds` at the steady clock's `atNs` and moves on at `rate` movie
    // seconds a second; 0 when it stands.
    void SetClock(double seconds, long long atNs, double rate);
    // 0 to 100.
    void SetVolume(int volume) { gain_ = static_cast<float>(volume) / 100.0f; }
    // The output's thread asks for the next `frames`.
    void Fill(float* out, unsigned long frames);
    // The next `frames` as heard at the steady clock's `nowNs`: what Fill plays, without a
    // device.
    void Render(float* out, unsigned long frames, long long nowNs);

private:
    struct Chunk {
        double start;
        std::vector<float> samples;
    };

    void* stream_ = nullptr;
    // Set before the stream starts, read by its thread only after.
    double latency_ = 0;
    std::atomic<float> gain_{0};
    std::mutex lock_;
    std::deque<Chunk> chunks_;
    // The movie time of the next frame to play, once placed (not after a clear).
    double position_ = 0;
    bool placed_ = false;
    double clockSeconds_ = 0;
    long long clockAtNs_ = 0;
    double rate_ = 0;
};

}  // namespace platform
