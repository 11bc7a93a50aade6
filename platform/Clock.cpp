/*
 * Reads the present from the system clock, or from a test's function when one is set. The event
 * moment has a further source between those two: a per-thread arrival that ArrivalScope sets and
 * clears, and that NestedLoopScope puts aside for its own life. Ticks, unless replaced, and steady
 * time come from the steady clock, so a change of the wall clock does not disturb them.
 */
#include "platform/Clock.h"

#include <algorithm>
#include <chrono>

#include "platform/Errors.h"

namespace platform {
namespace {

// Held inside a function so that it exists by its first use, even from another file's static
// initialiser.
std::function<std::int64_t()>& NowSource() {
    static std::function<std::int64_t()> source;
    return source;
}

std::function<double()>& TicksSource() {
    static std::function<double()> source;
    return source;
}

// The arrival of the message this thread dispatches, as a UTC moment: set while an
// ArrivalScope is open.
thread_local std::optional<std::int64_t> dispatchedArrivalUtcNs;

const std::chrono::steady_clock::time_point kStart = std::chrono::steady_clock::now();

std::int64_t SystemUtcNanoseconds() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
               std::chrono::system_clock::now().time_since_epoch())
        .count();
}

}  // namespace

DateTime Clock::Now() { return DateTime::FromUtcNanoseconds(NowUtcNanoseconds()); }

std::int64_t Clock::NowUtcNanoseconds() {
    if (NowSource()) return NowSource()();
    return SystemUtcNanoseconds();
}

DateTime Clock::EventMoment() { return DateTime::FromUtcNanoseconds(EventMomentUtcNanoseconds()); }

std::int64_t Clock::EventMomentUtcNanoseconds() {
    if (NowSource()) return NowSource()();
    if (dispatchedArrivalUtcNs) return *dispatchedArrivalUtcNs;
    return SystemUtcNanoseconds();
}

double Clock::Ticks() {
    if (TicksSource()) return TicksSource()();
    auto elapsed = std::chrono::steady_clock::now() - kStart;
    // Half a second gives 0.5 * 60 = 30 ticks; fractions are kept.
    return std::chrono::duration<double>(elapsed).count() * 60.0;
}

std::int64_t Clock::SteadyNanoseconds() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

void Clock::SetNowSource(std::function<std::int64_t()> utcNanoseconds) {
    NowSource() = std::move(utcNanoseconds);
}

void Clock::SetTicksSource(std::function<double()> ticks) { TicksSource() = std::move(ticks); }

Clock::ArrivalScope::ArrivalScope(std::int64_t arrivalSteadyNs) {
    // Throwing here leaves the outer scope's moment in place, since no destructor runs for an
    // object whose constructor threw.
    if (dispatchedArrivalUtcNs) throw Error("an arrival scope is already open on this thread");
    // The wall clock less the message's age: the steady clock cannot be turned into a date.
    const std::int64_t ageNs = std::max<std::int64_t>(0, SteadyNanoseconds() - arrivalSteadyNs);
    // A message 300 ns old at wall time 1,000 is dated 700; an arrival later than now counts as
    // age 0, not as a future moment.
    dispatchedArrivalUtcNs = SystemUtcNanoseconds() - ageNs;
}

Clock::ArrivalScope::~ArrivalScope() { dispatchedArrivalUtcNs.reset(); }

Clock::NestedLoopScope::NestedLoopScope() : closedArrivalUtcNs_(dispatchedArrivalUtcNs) {
    dispatchedArrivalUtcNs.reset();
}

// Puts back what was saved, even if that was empty, so a scope opened inside the loop must have
// ended by now.
Clock::NestedLoopScope::~NestedLoopScope() { dispatchedArrivalUtcNs = closedArrivalUtcNs_; }

}  // namespace platform
