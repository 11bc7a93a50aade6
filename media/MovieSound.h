#pragma once
// A movie's sound on the default output, played from the output's own thread. The decode thread
// hands it samples stamped with their movie time and tells it where the movie stands and at what
// rate it moves; each period it plays what belongs to the moment the device says that period will
// be heard (its own times, asked afresh each period, so a sound server's buffer that grows after
// an underrun moves the sound with it), so the sound follows the movie's clock. Small drifts are
// taken up by playing a hair faster or slower; a large one by a jump. At a rate other than 1 the
// sound is played faster or slower with its pitch (read between samples at the rate's step), so
// a rate change is heard from the next period on. With no output device the movie plays silent.
#include <atomic>
#include <deque>
#include <mutex>
#include <utility>
#include <vector>

namespace platform {

// One period the device took, as a test sees it: when it was asked for (the steady clock), how
// far ahead of that the device said it would be heard (NaN where it did not say), and the
// movie's seconds it played (NaN when it was silent).
struct SoundPeriod {
    long long askedNs;
    double deviceAheadSeconds;
    unsigned long frames;
    double firstSeconds;
    double endSeconds;
};
using SoundTap = void (*)(const SoundPeriod& period);
// Called on the device's thread for every period played; nullptr: none (as in the program).
void ReplaceSoundTap(SoundTap tap);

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
    // Seconds from a period's asking to its being heard, as the device last said: the sound
    // handed over must reach that far past the clock.
    double Latency() const { return latency_; }
    // The output's thread asks at the steady clock's `askedNs` for the next `frames`, which the
    // device will have heard `heardAfterSeconds` later. Returns what Render does.
    std::pair<double, double> Fill(float* out, unsigned long frames, long long askedNs,
                                   double heardAfterSeconds);
    // The next `frames`, the first of them heard at the steady clock's `heardNs`: what Fill
    // plays, without a device. Returns the movie seconds played, [first, end); NaN when silent.
    std::pair<double, double> Render(float* out, unsigned long frames, long long heardNs);

private:
    struct Chunk {
        double start;
        std::vector<float> samples;
    };
    void PopFront();

    void* stream_ = nullptr;
    // What the device's callback is handed: this sound and the stream's latency at opening.
    void* opened_ = nullptr;
    std::atomic<double> latency_{0};
    std::atomic<float> gain_{0};
    std::mutex lock_;
    std::deque<Chunk> chunks_;
    double waitingSeconds_ = 0;
    // The movie time of the next frame to play, once placed (not after a clear).
    double position_ = 0;
    bool placed_ = false;
    double clockSeconds_ = 0;
    long long clockAtNs_ = 0;
    double rate_ = 0;
};

}  // namespace platform
