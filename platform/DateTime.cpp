/*
 * Holds a moment as UTC nanoseconds plus a UTC offset and turns it into wall-clock readings,
 * calendar fields and text. Input given as a local reading first goes through
 * LocalWallToUtcSeconds, because the offset depends on the very instant being sought. SetUtc then
 * stores the instant and refreshes the offset for local values, while fixed-offset values keep
 * theirs. Reading goes the other way: Calendar adds the offset and splits the sum into fields, and
 * FormatWith takes one such set for a whole pattern.
 */
#include "platform/DateTime.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <ctime>
#include <limits>

#include "platform/Clock.h"

namespace platform {
namespace {

constexpr std::int64_t kNanosecondsPerSecond = 1'000'000'000;

// Rounds towards negative infinity where C++ division rounds towards zero. One second before 1970
// must fall in day -1, not day 0: -1 / 86400 is 0, but this returns -1, which keeps the remainder
// (86399) non-negative.
std::int64_t FloorDiv(std::int64_t a, std::int64_t b) {
    std::int64_t q = a / b;
    if ((a % b != 0) && ((a < 0) != (b < 0))) --q;
    return q;
}

// Seconds (possibly fractional, possibly negative) to whole nanoseconds, saturating. The whole
// and fractional parts are scaled apart: a double cannot hold 1e18-sized products exactly.
std::int64_t SecondsToNanoseconds(double seconds) {
    // A 64-bit count ends near 9.22e18, so 9.2e9 seconds is a round limit whose nanoseconds still
    // fit.
    constexpr double kLimitSeconds = 9.2e9;
    if (seconds >= kLimitSeconds) return static_cast<std::int64_t>(kLimitSeconds * 1e9);
    if (seconds <= -kLimitSeconds) return -static_cast<std::int64_t>(kLimitSeconds * 1e9);
    // floor keeps the fraction at or above zero for negative input too: -1.25 becomes -2 whole and
    // 0.75, giving -2000000000 + 750000000 = -1250000000.
    const double whole = std::floor(seconds);
    return static_cast<std::int64_t>(whole) * kNanosecondsPerSecond +
           std::llround((seconds - whole) * 1e9);
}

// Splits before converting, since present-day nanosecond counts exceed the 53 bits a double holds
// exactly. The whole seconds survive unrounded.
double NanosecondsToSeconds(std::int64_t ns) {
    std::int64_t whole = FloorDiv(ns, kNanosecondsPerSecond);
    std::int64_t fraction = ns - whole * kNanosecondsPerSecond;
    return static_cast<double>(whole) + static_cast<double>(fraction) / 1e9;
}

// UTC instant whose local wall-clock reading is the given one. In a repeated hour the earlier
// instant wins; in a skipped hour the reading is taken with the offset before the change.
std::int64_t LocalWallToUtcSeconds(std::int64_t wallSeconds) {
    // The reading is used as if it were UTC to probe a day to either side, which brackets a nearby
    // change. Say the offset goes from 3600 to 7200 at 01:00 UTC and the reading is 02:30. Then
    // before is 01:30 UTC, which reads 03:30, and after is 00:30 UTC, which reads 01:30. Neither
    // fits, so before is returned.
    const std::int64_t before = wallSeconds - DateTime::LocalOffsetAt(wallSeconds - 86400);
    const std::int64_t after = wallSeconds - DateTime::LocalOffsetAt(wallSeconds + 86400);
    const bool beforeFits = before + DateTime::LocalOffsetAt(before) == wallSeconds;
    const bool afterFits = after + DateTime::LocalOffsetAt(after) == wallSeconds;
    if (beforeFits && afterFits) return std::min(before, after);
    if (afterFits) return after;
    return before;
}

// Days since 1970-01-01. Years are counted from March so that the leap day comes last, and
// 400-year eras have a constant 146097 days. For 1970-01-01, y becomes 1969, era 4, yoe 369, doy
// 306 and doe 135080; 584388 + 135080 - 719468 = 0. The day is simply added, so January 32 comes
// out as February 1.
std::int64_t DaysFromCivil(std::int64_t y, unsigned m, unsigned d) {
    y -= m <= 2;
    const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
    const unsigned yoe = static_cast<unsigned>(y - era * 400);
    const unsigned doy = (153 * (m > 2 ? m - 3 : m + 9) + 2) / 5 + d - 1;
    const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + static_cast<std::int64_t>(doe) - 719468;
}

// The inverse of DaysFromCivil; both must keep the same March-based year and the same shift.
void CivilFromDays(std::int64_t z, int& year, int& month, int& day) {
    z += 719468;
    const std::int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    const unsigned doe = static_cast<unsigned>(z - era * 146097);
    // Takes out the leap days before dividing by 365. On an era's last day, 146096, this is
    // (146096 - 100 + 4 - 1) / 365 = 399; without the last term it would reach 400.
    const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const std::int64_t y = static_cast<std::int64_t>(yoe) + era * 400;
    const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const unsigned mp = (5 * doy + 2) / 153;
    day = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
    month = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
    // January and February close the March-based year, so they belong to the next calendar year.
    year = static_cast<int>(y + (month <= 2));
}

// The width is a minimum: Pad(7, 3) is "007", but Pad(2024, 1) is still "2024".
std::string Pad(int value, int width) {
    char buffer[16];
    std::snprintf(buffer, sizeof buffer, "%0*d", width, value);
    return buffer;
}

}  // namespace

int DateTime::LocalOffsetAt(std::int64_t utcSeconds) {
    std::time_t t = static_cast<std::time_t>(utcSeconds);
    std::tm local{};
    // An instant the C library cannot convert is treated as having offset 0.
    if (!localtime_r(&t, &local)) return 0;
    return static_cast<int>(local.tm_gmtoff);
}

DateTime::DateTime() { *this = Clock::Now(); }

DateTime::DateTime(int year, int month, int day, int hour, int minute, double second,
                   std::optional<double> offsetHours) {
    std::int64_t days =
        DaysFromCivil(year, static_cast<unsigned>(month), static_cast<unsigned>(day));
    // Hours and minutes are summed without a range check, so hour 24 is midnight of the next day.
    std::int64_t wholeWall = days * 86400 + hour * 3600 + minute * 60;
    double wallSeconds = static_cast<double>(wholeWall) + second;
    // A non-finite offset counts as none given, and the fields are then read in the local zone.
    if (offsetHours && std::isfinite(*offsetHours)) {
        local_ = false;
        offsetSeconds_ = static_cast<int>(std::lround(*offsetHours * 3600.0));
        utcNanoseconds_ = SecondsToNanoseconds(wallSeconds - offsetSeconds_);
    } else {
        local_ = true;
        // The zone lookup works in whole seconds; the fraction is set aside here and added back to
        // the UTC result.
        std::int64_t wallFloor = static_cast<std::int64_t>(std::floor(wallSeconds));
        std::int64_t utc = LocalWallToUtcSeconds(wallFloor);
        SetUtc(SecondsToNanoseconds(static_cast<double>(utc) + (wallSeconds - wallFloor)));
    }
}

DateTime DateTime::FromUtcNanoseconds(std::int64_t utcNanoseconds) {
    // The tag avoids the default constructor, which would read the clock.
    DateTime value{Uninitialised{}};
    value.local_ = true;
    value.SetUtc(utcNanoseconds);
    return value;
}

DateTime DateTime::FromUtcNanoseconds(std::int64_t utcNanoseconds, int fixedOffsetSeconds) {
    DateTime value{Uninitialised{}};
    value.local_ = false;
    value.offsetSeconds_ = fixedOffsetSeconds;
    value.utcNanoseconds_ = utcNanoseconds;
    return value;
}

DateTime DateTime::FromSecondsSince1970(double seconds) {
    if (!std::isfinite(seconds)) seconds = 0;
    return FromUtcNanoseconds(SecondsToNanoseconds(seconds));
}

int DateTime::LocalOffsets::At(std::int64_t utcSeconds) {
    const std::int64_t hour = FloorDiv(utcSeconds, 3600);
    // Seconds 3600 to 7199 share one lookup; 7200 starts the next. If the hour's two ends differ,
    // each call in it asks the library.
    if (!known_ || hour != hour_) {
        known_ = true;
        hour_ = hour;
        offset_ = LocalOffsetAt(hour * 3600);
        steady_ = offset_ == LocalOffsetAt(hour * 3600 + 3599);
    }
    return steady_ ? offset_ : LocalOffsetAt(utcSeconds);
}

DateTime DateTime::FromSecondsSince1970(double seconds, LocalOffsets& offsets) {
    if (!std::isfinite(seconds)) seconds = 0;
    DateTime value{Uninitialised{}};
    value.local_ = true;
    value.utcNanoseconds_ = SecondsToNanoseconds(seconds);
    // Sets the offset directly, since SetUtc would ask the C library for each moment.
    value.offsetSeconds_ = offsets.At(FloorDiv(value.utcNanoseconds_, kNanosecondsPerSecond));
    return value;
}

DateTime DateTime::FromTotalSeconds(double totalSeconds) {
    // Zero is only a starting point that makes the value local; it remains if totalSeconds is not
    // finite.
    DateTime value = FromUtcNanoseconds(0);
    value.SetTotalSeconds(totalSeconds);
    return value;
}

void DateTime::SetUtc(std::int64_t utcNanoseconds) {
    utcNanoseconds_ = utcNanoseconds;
    if (local_) offsetSeconds_ = LocalOffsetAt(FloorDiv(utcNanoseconds, kNanosecondsPerSecond));
}

// Includes the offset, so two values that compare equal can differ here if their offsets differ.
double DateTime::TotalSeconds() const {
    return NanosecondsToSeconds(utcNanoseconds_) + offsetSeconds_ +
           static_cast<double>(kSeconds1904To1970);
}

void DateTime::SetTotalSeconds(double totalSeconds) {
    if (!std::isfinite(totalSeconds)) return;
    double wall = totalSeconds - static_cast<double>(kSeconds1904To1970);
    if (!local_) {
        utcNanoseconds_ = SecondsToNanoseconds(wall - offsetSeconds_);
        return;
    }
    // The stored offset belongs to the old instant, so the local zone is looked up afresh for the
    // new reading.
    double wallFloor = std::floor(wall);
    std::int64_t utc = LocalWallToUtcSeconds(static_cast<std::int64_t>(wallFloor));
    SetUtc(SecondsToNanoseconds(static_cast<double>(utc) + (wall - wallFloor)));
}

double DateTime::SecondsFrom1970() const { return NanosecondsToSeconds(utcNanoseconds_); }

void DateTime::SetSecondsFrom1970(double seconds) {
    if (!std::isfinite(seconds)) return;
    SetUtc(SecondsToNanoseconds(seconds));
}

DateTime::Fields DateTime::Calendar() const {
    // Once shifted by the offset, the count can be split as if it were UTC. One nanosecond before
    // 1970 at offset 0 gives second -1 and nanosecond 999999999, then day -1 and second of day
    // 86399: 1969-12-31 23:59:59.
    std::int64_t wallNs =
        utcNanoseconds_ + static_cast<std::int64_t>(offsetSeconds_) * kNanosecondsPerSecond;
    std::int64_t wallSeconds = FloorDiv(wallNs, kNanosecondsPerSecond);
    Fields f{};
    f.nanosecond = static_cast<int>(wallNs - wallSeconds * kNanosecondsPerSecond);
    std::int64_t days = FloorDiv(wallSeconds, 86400);
    std::int64_t secondOfDay = wallSeconds - days * 86400;
    CivilFromDays(days, f.year, f.month, f.day);
    f.hour = static_cast<int>(secondOfDay / 3600);
    f.minute = static_cast<int>(secondOfDay / 60 % 60);
    f.second = static_cast<int>(secondOfDay % 60);
    // 1970-01-01 was a Thursday (5).
    f.dayOfWeek = static_cast<int>(((days % 7) + 7 + 4) % 7) + 1;
    return f;
}

int DateTime::Year() const { return Calendar().year; }
int DateTime::Month() const { return Calendar().month; }
int DateTime::Day() const { return Calendar().day; }
int DateTime::Hour() const { return Calendar().hour; }
int DateTime::Minute() const { return Calendar().minute; }
int DateTime::Second() const { return Calendar().second; }
int DateTime::Nanosecond() const { return Calendar().nanosecond; }

DateTime DateTime::AddSeconds(double seconds) const {
    DateTime value = *this;
    if (!std::isfinite(seconds)) return value;
    value.SetUtc(utcNanoseconds_ + SecondsToNanoseconds(seconds));
    return value;
}

std::string DateTime::Format(std::string_view pattern) const {
    return FormatWith(pattern, nullptr);
}

std::string DateTime::Format(std::string_view pattern, const Names& names) const {
    return FormatWith(pattern, &names);
}

std::string DateTime::FormatWith(std::string_view pattern, const Names* names) const {
    const Fields f = Calendar();
    std::string out;
    std::size_t i = 0;
    while (i < pattern.size()) {
        char c = pattern[i];
        if (c == '\'') {
            std::size_t end = pattern.find('\'', i + 1);
            // An unclosed quote makes the rest of the pattern literal.
            if (end == std::string_view::npos) end = pattern.size();
            out.append(pattern.substr(i + 1, end - i - 1));
            i = end + 1;
            continue;
        }
        std::size_t run = 1;
        while (i + run < pattern.size() && pattern[i + run] == c) ++run;
        // Hours 0 and 12 both show as 12, and 13 shows as 1.
        int hour12 = f.hour % 12 == 0 ? 12 : f.hour % 12;
        switch (c) {
            case 'y':
                // Only a run of exactly two shortens the year; y and yyy both print 2024 in full.
                out += run == 2 ? Pad(f.year % 100, 2) : Pad(f.year, static_cast<int>(run));
                break;
            case 'M':
                out += Pad(f.month, static_cast<int>(run));
                break;
            case 'd':
                out += Pad(f.day, static_cast<int>(run));
                break;
            case 'H':
                out += Pad(f.hour, static_cast<int>(run));
                break;
            case 'h':
                out += Pad(hour12, static_cast<int>(run));
                break;
            case 'm':
                out += Pad(f.minute, static_cast<int>(run));
                break;
            case 's':
                out += Pad(f.second, static_cast<int>(run));
                break;
            case 'S': {
                // Padded to nine digits first so that leading zeros survive, then cut, not
                // rounded: 5000000 ns is "005000000", and SSS gives "005".
                std::string digits = Pad(f.nanosecond, 9);
                out += digits.substr(0, std::min<std::size_t>(run, 9));
                break;
            }
            case 'a':
                if (names) {
                    out += f.hour < 12 ? names->am : names->pm;
                } else {
                    out += f.hour < 12 ? "AM" : "PM";
                }
                break;
            case 'E':
            case 'e':
                if (!names) {
                    out.append(run, c);
                } else if (run >= 4) {
                    // dayOfWeek runs from 1 for Sunday, the name arrays from 0.
                    out += names->longWeekdays[f.dayOfWeek - 1];
                } else {
                    out += names->shortWeekdays[f.dayOfWeek - 1];
                }
                break;
            default:
                // Other characters pass through unchanged, including each byte of a multi-byte
                // one.
                out.append(run, c);
                break;
        }
        i += run;
    }
    return out;
}

}  // namespace platform
