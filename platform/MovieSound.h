#pragma once
// A movie's sound on the default output, played from the output's own thread. The decode thread
// hands it samples stamped with their movie time and tells it where the movie stands; each
// period it plays what belongs to that moment, so the sound follows the movie's clock whatever
// the device's. With no output device the movie plays silent.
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
    // The movie stood at `seconds` at the steady clock's `atNs`, and moves on when `moving`.
    void SetClock(double seconds, long long atNs, bool moving);
    void SetVolume(int volume) { gain_ = static_cast<float>(volume) / 100.0f; }
    // The output's thread asks for the next `frames`.
    void Fill(float* out, unsigned long frames);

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
    // The next frame to play in the first chunk.
    long long offset_ = 0;
    double clockSeconds_ = 0;
    long long clockAtNs_ = 0;
    bool moving_ = false;
};

}  // namespace platform
