#pragma once
// An OSC time tag: a date-time read against the OSC epoch, 1900-01-01 00:00:00 UTC, with the
// 8-byte NTP wire form. NTP time is UTC, so the wire form and TotalOSCSeconds never depend on
// the zone; a tag read from the wire keeps the zone of the value it is read into.
#include <cstdint>
#include <optional>
#include <span>

#include "platform/ByteBlock.h"
#include "platform/DateTime.h"

namespace ObrelOSC {

// Seconds from 1900-01-01 to 1904-01-01: 1460 days, 1900 not being a leap year.
inline constexpr std::int64_t kOSCEpochOffsetSeconds = 126144000;

class OSCTimeTag : public platform::DateTime {
public:
    // The current moment.
    OSCTimeTag() = default;
    OSCTimeTag(const platform::DateTime& other) : platform::DateTime(other) {}
    OSCTimeTag(int year, int month, int day, int hour = 0, int minute = 0, double second = 0,
               std::optional<double> offsetHours = std::nullopt)
        : platform::DateTime(year, month, day, hour, minute, second, offsetHours) {}
    // The current moment, then the bytes as BundleValue: fewer than 8 bytes leave the moment.
    explicit OSCTimeTag(std::span<const std::uint8_t> block);
    explicit OSCTimeTag(const platform::ByteBlock& block) : OSCTimeTag(block.Bytes()) {}

    // Whole seconds since the OSC epoch modulo 2^32, then the fraction in units of 2^-32 s.
    platform::ByteBlock BundleValue() const;
    void WriteBundleValue(std::uint8_t* out) const;  // 8 bytes
    // Eight or more bytes set the moment from the first eight; fewer change nothing.
    void SetBundleValue(std::span<const std::uint8_t> block);
    void SetBundleValue(const platform::ByteBlock& block) { SetBundleValue(block.Bytes()); }

    // Seconds since 1900-01-01 00:00:00 UTC.
    double TotalOSCSeconds() const;
    void SetTotalOSCSeconds(double value);
};

}  // namespace ObrelOSC
