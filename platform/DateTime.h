#pragma once
// A moment in time as the program sees it: a UTC instant with the UTC offset in force at that
// instant in the zone the value was made in (the local zone unless a fixed offset was given).
// TotalSeconds counts seconds since 1904-01-01 00:00:00 on the value's own clock.
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace platform {

class DateTime {
public:
    // The current moment, from Clock::Now(), in the local zone.
    DateTime();

    // Local calendar fields; with an offset (hours east of UTC) the value keeps that fixed zone.
    DateTime(int year, int month, int day, int hour = 0, int minute = 0, double second = 0,
             std::optional<double> offsetHours = std::nullopt);

    static DateTime FromUtcNanoseconds(std::int64_t utcNanoseconds);
    static DateTime FromUtcNanoseconds(std::int64_t utcNanoseconds, int fixedOffsetSeconds);
    static DateTime FromSecondsSince1970(double seconds);
    static DateTime FromTotalSeconds(double totalSeconds);

    // Seconds since 1904-01-01 00:00:00 on this value's clock.
    double TotalSeconds() const;
    // Non-finite values are ignored: a moment must stay a moment.
    void SetTotalSeconds(double totalSeconds);

    double SecondsFrom1970() const;
    void SetSecondsFrom1970(double seconds);

    std::int64_t UtcNanoseconds() const { return utcNanoseconds_; }
    int OffsetSeconds() const { return offsetSeconds_; }
    bool IsLocalZone() const { return local_; }

    // Calendar fields on this value's clock.
    int Year() const;
    int Month() const;
    int Day() const;
    int Hour() const;
    int Minute() const;
    int Second() const;
    int Nanosecond() const;

    // Steps by real elapsed time; the offset is recomputed for the new instant, so stepping by
    // hours is right across daylight-saving changes.
    DateTime AddSeconds(double seconds) const;
    DateTime AddHours(int hours) const { return AddSeconds(hours * 3600.0); }

    // Weekday names (Sunday first) and the AM/PM markers of a locale, as plain text.
    struct Names {
        std::array<std::string, 7> shortWeekdays;
        std::array<std::string, 7> longWeekdays;
        std::string am;
        std::string pm;
    };

    // Patterns: yyyy yy MM M dd d HH H hh h mm m ss s SSS aa/a; text in single quotes is literal.
    // This form is the same in every locale (file names rely on it): "AM"/"PM", no weekdays.
    std::string Format(std::string_view pattern) const;
    // As above, with E/e for the weekday (one to three letters abbreviated, four or more the
    // full name) and the locale's AM/PM markers.
    std::string Format(std::string_view pattern, const Names& names) const;

    friend bool operator==(const DateTime& a, const DateTime& b) {
        return a.utcNanoseconds_ == b.utcNanoseconds_;
    }
    friend auto operator<=>(const DateTime& a, const DateTime& b) {
        return a.utcNanoseconds_ <=> b.utcNanoseconds_;
    }

    // The local zone's UTC offset at a UTC instant (seconds east of UTC).
    static int LocalOffsetAt(std::int64_t utcSeconds);

    // LocalOffsetAt for many moments of the same few hours, asking the C library twice an hour
    // rather than once a moment: an hour whose two ends share one offset has it throughout (zones
    // change at most once within an hour). For one pass over data: a change of TZ is not seen.
    class LocalOffsets {
    public:
        int At(std::int64_t utcSeconds);

    private:
        std::int64_t hour_ = 0;
        bool known_ = false;
        bool steady_ = false;  // one offset for the whole hour
        int offset_ = 0;
    };
    // As FromSecondsSince1970(seconds), the offset taken from offsets.
    static DateTime FromSecondsSince1970(double seconds, LocalOffsets& offsets);

private:
    struct Uninitialised {};
    explicit DateTime(Uninitialised) {}
    struct Fields {
        int year, month, day, hour, minute, second, nanosecond, dayOfWeek;
    };
    Fields Calendar() const;
    std::string FormatWith(std::string_view pattern, const Names* names) const;
    void SetUtc(std::int64_t utcNanoseconds);

    std::int64_t utcNanoseconds_ = 0;
    int offsetSeconds_ = 0;
    bool local_ = true;
};

// Seconds between 1904-01-01 and 1970-01-01.
inline constexpr std::int64_t kSeconds1904To1970 = 2082844800;

}  // namespace platform
