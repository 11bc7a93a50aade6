#pragma once
// The program's sources of time, replaceable in tests.
#include <cstdint>
#include <functional>
#include <optional>

#include "platform/DateTime.h"

namespace platform {

class Clock {
public:
    static DateTime Now();
    // The present, or, while an ArrivalScope is open on this thread, the moment its message
    // arrived.
    static std::int64_t NowUtcNanoseconds();
    // 1/60 s since the program started.
    static double Ticks();
    // A steady clock, for moments taken on one thread and read on another (an arrival).
    static std::int64_t SteadyNanoseconds();

    // Tests replace the sources; an empty function restores the real one. A replaced present is
    // the test's own time and is not moved back by an ArrivalScope.
    static void SetNowSource(std::function<std::int64_t()> utcNanoseconds);
    static void SetTicksSource(std::function<double()> ticks);

    // While a message from outside is dispatched, what it causes reads its arrival as "now":
    // every event stamps itself with Now(), so a message read late is still stamped with the
    // moment its bytes came in. The one place that moves the clock; scopes nest.
    class ArrivalScope {
    public:
        // arrivalSteadyNs: SteadyNanoseconds() when the message arrived.
        explicit ArrivalScope(std::int64_t arrivalSteadyNs);
        ~ArrivalScope();
        ArrivalScope(const ArrivalScope&) = delete;
        ArrivalScope& operator=(const ArrivalScope&) = delete;

    private:
        std::optional<std::int64_t> previousUtcNs_;
    };
};

}  // namespace platform
