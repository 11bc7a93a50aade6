#include "platform/Clock.h"

#include <chrono>

namespace platform {
namespace {

std::function<std::int64_t()>& NowSource() {
    static std::function<std::int64_t()> source;
    return source;
}

std::function<double()>& TicksSource() {
    static std::function<double()> source;
    return source;
}

const std::chrono::steady_clock::time_point kStart = std::chrono::steady_clock::now();

}  // namespace

DateTime Clock::Now() { return DateTime::FromUtcNanoseconds(NowUtcNanoseconds()); }

std::int64_t Clock::NowUtcNanoseconds() {
    if (NowSource()) return NowSource()();
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
               std::chrono::system_clock::now().time_since_epoch())
        .count();
}

double Clock::Ticks() {
    if (TicksSource()) return TicksSource()();
    auto elapsed = std::chrono::steady_clock::now() - kStart;
    return std::chrono::duration<double>(elapsed).count() * 60.0;
}

void Clock::SetNowSource(std::function<std::int64_t()> utcNanoseconds) {
    NowSource() = std::move(utcNanoseconds);
}

void Clock::SetTicksSource(std::function<double()> ticks) { TicksSource() = std::move(ticks); }

}  // namespace platform
