#pragma once
// The program's sources of time, replaceable in tests.
#include <cstdint>
#include <functional>
#include <optional>

#include "platform/DateTime.h"

namespace platform {

class Clock {
public:
    // The present, always: what a crash report, a rate limit or a file name is dated with.
    static DateTime Now();
    static std::int64_t NowUtcNanoseconds();
    // The moment of the event being handled: while an ArrivalScope is open on this thread, the
    // moment its message arrived; otherwise the present. Log events and OBS's record marks are
    // stamped with it, so a message read late still carries the moment its bytes came in.
    static DateTime EventMoment();
    static std::int64_t EventMomentUtcNanoseconds();
    // 1/60 s since the program started.
    static double Ticks();
    // A steady clock, for moments taken on one thread and read on another (an arrival).
    static std::int64_t SteadyNanoseconds();

    // Tests replace the sources; an empty function restores the real one. A replaced present is
    // the test's whole time: the event moment reads it too, inside an ArrivalScope or not.
    static void SetNowSource(std::function<std::int64_t()> utcNanoseconds);
    static void SetTicksSource(std::function<double()> ticks);

    // Opened while a message from outside is dispatched: the one place the event moment differs
    // from the present. One at a time on a thread: a scope opened while another is open throws
    // (a message handled inside another's handling would have two moments).
    class ArrivalScope {
    public:
        // arrivalSteadyNs: SteadyNanoseconds() when the message arrived.
        explicit ArrivalScope(std::int64_t arrivalSteadyNs);
        ~ArrivalScope();
        ArrivalScope(const ArrivalScope&) = delete;
        ArrivalScope& operator=(const ArrivalScope&) = delete;
    };

    // Around a nested event loop (a modal dialog's): the ArrivalScope open on this thread, if
    // any, is closed for this one's life and opened again after. What the loop handles is not
    // the message being dispatched: it reads the present, or opens a scope of its own.
    class NestedLoopScope {
    public:
        NestedLoopScope();
        ~NestedLoopScope();
        NestedLoopScope(const NestedLoopScope&) = delete;
        NestedLoopScope& operator=(const NestedLoopScope&) = delete;

    private:
        std::optional<std::int64_t> closedArrivalUtcNs_;
    };
};

}  // namespace platform
