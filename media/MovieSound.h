#pragma once
// A movie's sound on the default output, played from the output's own thread. The decode thread
// hands it samples stamped with their movie time and tells it where the movie stands and at what
// rate it moves; each period it plays what belongs to the moment the device says that period will
// be heard (its own times, asked afresh each period, so a sound server's buffer that grows after
// an underrun moves the sound with it), so the sound follows the movie's clock. Small drifts are
// taken up by playing a hair faster or slower; a large one by a jump. At a rate other than 1 the
// sound is played faster or slower with its pitch (read between samples at the rate's step), so
// a rate change is heard from the next period on. With no output device the movie plays silent.
// The output's thread takes no lock and never waits: the samples come through a ring and the
// clock as a whole (SoundRing, SoundClock), so a feeding thread held anywhere costs no period
// the sound it had already handed over.
#include <atomic>
#include <cstddef>
#include <limits>
#include <span>
#include <utility>

#include "media/SoundClock.h"
#include "media/SoundRing.h"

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
// Called on the feeding thread as each hand-over begins, with the movie time the sound handed
// over before it reaches (-infinity after a seek): a test holds the feeder there to show that the
// output plays on from what it has. nullptr: none (as in the program).
using SoundHandOverHold = void (*)(double handedOverUntilSeconds);
void ReplaceSoundHandOverHold(SoundHandOverHold hold);

class MovieSound {
public:
    static constexpr int kRate = 48000;
    static constexpr int kChannels = 2;

    // More sound than this never waits: what the feeder reads beyond it waits with the feeder.
    static constexpr double kMostWaitingSeconds = 5.0;

    MovieSound();
    ~MovieSound();
    MovieSound(const MovieSound&) = delete;
    MovieSound& operator=(const MovieSound&) = delete;

    // Opens and starts the default output; false when there is none.
    bool Open();
    bool IsOpen() const { return stream_ != nullptr; }

    // The feeding side, all on one thread. Interleaved samples at kRate and kChannels, the first
    // at `start` seconds of the movie: takes as many whole frames as there is room for and
    // returns that number.
    std::size_t Push(double start, std::span<const float> samples);
    // What was handed over before is not played: a seek's new generation.
    void Clear();
    // The movie stood at `seconds` at the steady clock's `atNs` and moves on at `rate` movie
    // seconds a second; 0 when it stands.
    void SetClock(double seconds, long long atNs, double rate);
    // 0 to 100.
    void SetVolume(int volume) { gain_ = static_cast<float>(volume) / 100.0f; }
    // Seconds from a period's asking to its being heard, as the device last said: the sound
    // handed over must reach that far past the clock.
    double Latency() const { return latency_; }

    // The output's side. The output's thread asks at the steady clock's `askedNs` for the next
    // `frames`, which the device will have heard `heardAfterSeconds` later. Returns what Render
    // does.
    std::pair<double, double> Fill(float* out, unsigned long frames, long long askedNs,
                                   double heardAfterSeconds);
    // The next `frames`, the first of them heard at the steady clock's `heardNs`: what Fill
    // plays, without a device. Returns the movie seconds played, [first, end); NaN when silent.
    std::pair<double, double> Render(float* out, unsigned long frames, long long heardNs);

private:
    // Lets go of the sound of earlier seeks and, while the movie moves, of what ends by `now`;
    // the chunks of `generation` that follow, up to the first of a later one, are counted.
    std::size_t ChunksDue(const SoundClock& clock, double now);
    // Plays `frames` from position_ at `step` movie seconds a frame out of the first `due`
    // chunks; false when none of it sounded.
    bool PlayDue(float* out, unsigned long frames, double step, std::size_t due, float gain);

    void* stream_ = nullptr;
    // What the device's callback is handed: this sound and the stream's latency at opening.
    void* opened_ = nullptr;
    std::atomic<double> latency_{0};
    std::atomic<float> gain_{0};
    SoundRing ring_;
    SoundClockSlots clock_;
    // The feeding side's: the clock as last told, with the generation it hands sound over for,
    // and where that generation's sound handed over ends.
    SoundClock told_;
    double handedOverUntil_ = -std::numeric_limits<double>::infinity();
    // The output's side's: the generation it last played, and the movie time of the next frame
    // to play, once placed (not after a seek).
    unsigned playedGeneration_ = 0;
    double position_ = 0;
    bool placed_ = false;
};

}  // namespace platform
