#pragma once
// The program's sources of time, replaceable in tests.
#include <cstdint>
#include <functional>

#include "platform/DateTime.h"

namespace platform {

class Clock {
public:
    static DateTime Now();
    static std::int64_t NowUtcNanoseconds();
    // 1/60 s since the program started.
    static double Ticks();

    // Tests replace the sources; an empty function restores the real one.
    static void SetNowSource(std::function<std::int64_t()> utcNanoseconds);
    static void SetTicksSource(std::function<double()> ticks);
};

}  // namespace platform
