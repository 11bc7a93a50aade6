#pragma once
// What the sound device's thread reads of the movie's clock each period, written by the thread
// that feeds it: where the movie stood at a reading of the steady clock, how fast it moves, and
// the seek generation the sound must be of. Written and read whole without a lock: the writer
// fills a slot of three the reader is not in and swaps it in, the reader swaps in the newest
// before it reads, so neither ever waits and the reader never sees half of a write.
#include <array>
#include <atomic>

namespace platform {

struct SoundClock {
    double seconds = 0;
    long long atNs = 0;
    // Movie seconds a second; 0 while the movie stands.
    double rate = 0;
    unsigned generation = 0;
};

class SoundClockSlots {
public:
    // The writer's.
    void Write(const SoundClock& clock) {
        slots_[back_] = clock;
        back_ = middle_.exchange(back_ | kFresh, std::memory_order_acq_rel) & kIndex;
    }
    // The reader's: the newest written (a standing clock before any).
    const SoundClock& Read() {
        if (middle_.load(std::memory_order_relaxed) & kFresh)
            front_ = middle_.exchange(front_, std::memory_order_acq_rel) & kIndex;
        return slots_[front_];
    }

private:
    static constexpr unsigned kIndex = 3;
    static constexpr unsigned kFresh = 4;
    std::array<SoundClock, 3> slots_{};
    // The slot between the two sides, and whether it holds a write the reader has not taken.
    std::atomic<unsigned> middle_{1};
    unsigned back_ = 0;
    unsigned front_ = 2;
};

}  // namespace platform
