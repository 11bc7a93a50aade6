#pragma once
// A movie's clock on its decode thread: where the movie stood at a reading of the steady clock,
// and whether and how fast it moves from there.
#include <chrono>

namespace platform {

struct MovieClock {
    double seconds = 0;
    long long atNs = 0;
    bool moving = false;
    double rate = 1;

    // The steady clock, in the clock's units.
    static long long NowNs() {
        return std::chrono::duration_cast<std::chrono::nanoseconds>(
                   std::chrono::steady_clock::now().time_since_epoch())
            .count();
    }
    // Where the movie stands now.
    double Now() const {
        if (!moving) return seconds;
        return seconds + (NowNs() - atNs) / 1e9 * rate;
    }
};

}  // namespace platform
