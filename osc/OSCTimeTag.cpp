#include "osc/OSCTimeTag.h"

#include <cmath>

namespace ObrelOSC {
namespace {

constexpr std::int64_t kNanosecondsPerSecond = 1'000'000'000;
constexpr __int128 kTwoTo32 = __int128{1} << 32;

// Nanoseconds since 1904-01-01 00:00:00 UTC; 128 bits so that no moment the date-time can hold
// overflows.
__int128 UtcNanosecondsSince1904(const platform::DateTime& value) {
    return __int128{value.UtcNanoseconds()} +
           __int128{platform::kSeconds1904To1970} * kNanosecondsPerSecond;
}

// The moment at a UTC instant, kept in the zone the value was made in.
platform::DateTime AtUtc(const platform::DateTime& zone, std::int64_t utcNanoseconds) {
    if (zone.IsLocalZone()) return platform::DateTime::FromUtcNanoseconds(utcNanoseconds);
    return platform::DateTime::FromUtcNanoseconds(utcNanoseconds, zone.OffsetSeconds());
}

__int128 FloorDiv(__int128 a, __int128 b) {
    __int128 q = a / b;
    if (a % b != 0 && ((a < 0) != (b < 0))) --q;
    return q;
}

}  // namespace

OSCTimeTag::OSCTimeTag(std::span<const std::uint8_t> block) { SetBundleValue(block); }

void OSCTimeTag::WriteBundleValue(std::uint8_t* out) const {
    const __int128 ns = UtcNanosecondsSince1904(*this);
    const __int128 whole = FloorDiv(ns, kNanosecondsPerSecond);
    const auto fractionNs = static_cast<std::uint64_t>(ns - whole * kNanosecondsPerSecond);
    // The seconds word wraps at 2^32, as NTP's first era ends in 2036.
    const auto seconds = static_cast<std::uint32_t>(
        static_cast<std::uint64_t>(static_cast<std::int64_t>(whole + kOSCEpochOffsetSeconds)));
    // Truncated, so a fraction never carries into the next second.
    const auto fraction = static_cast<std::uint32_t>((fractionNs << 32) / kNanosecondsPerSecond);
    for (int i = 0; i < 4; ++i) {
        out[i] = static_cast<std::uint8_t>(seconds >> (24 - 8 * i));
        out[4 + i] = static_cast<std::uint8_t>(fraction >> (24 - 8 * i));
    }
}

platform::ByteBlock OSCTimeTag::BundleValue() const {
    platform::ByteBlock block(8);
    WriteBundleValue(block.Data());
    return block;
}

void OSCTimeTag::SetBundleValue(std::span<const std::uint8_t> block) {
    if (block.size() < 8) return;
    std::uint32_t seconds = 0;
    std::uint32_t fraction = 0;
    for (int i = 0; i < 4; ++i) {
        seconds = (seconds << 8) | block[i];
        fraction = (fraction << 8) | block[4 + i];
    }
    // 64-bit subtraction: a tag before 1904 gives a negative count and nothing wraps.
    const std::int64_t whole = std::int64_t{seconds} - kOSCEpochOffsetSeconds;
    // Rounded to the nearest nanosecond, so a written tag reads back as the same moment.
    const auto fractionNs = static_cast<std::int64_t>(
        (__int128{fraction} * kNanosecondsPerSecond + kTwoTo32 / 2) / kTwoTo32);
    const std::int64_t utcSeconds1970 = whole - platform::kSeconds1904To1970;
    static_cast<platform::DateTime&>(*this) =
        AtUtc(*this, utcSeconds1970 * kNanosecondsPerSecond + fractionNs);
}

double OSCTimeTag::TotalOSCSeconds() const {
    return SecondsFrom1970() + static_cast<double>(kOSCEpochOffsetSeconds) +
           static_cast<double>(platform::kSeconds1904To1970);
}

void OSCTimeTag::SetTotalOSCSeconds(double value) {
    const double seconds1970 = value - static_cast<double>(kOSCEpochOffsetSeconds) -
                               static_cast<double>(platform::kSeconds1904To1970);
    SetSecondsFrom1970(seconds1970);
}

}  // namespace ObrelOSC
