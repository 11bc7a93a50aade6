/*
 * Checks how OSCTimeTag converts between calendar fields, seconds and the eight wire bytes, and
 * how OSCMIDI maps to its four bytes. On the wire the first four bytes are whole seconds since
 * 1900 and the last four a binary fraction. TotalSeconds counts from 1904 instead, 126144000
 * seconds later. Results depend on the process's time zone and clock, so the time tag tests set
 * the zone first, and those that need the current moment pin it with FixedNow.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "osc/OSCMIDI.h"
#include "osc/OSCTimeTag.h"
#include "platform/Clock.h"
#include "tests/common/TestSupport.h"

using ObrelOSC::OSCMIDI;
using ObrelOSC::OSCTimeTag;
using testsupport::FromHex;
using testsupport::ScopedTimeZone;
using testsupport::ToHex;

namespace {

platform::ByteBlock Block(const char* hex) { return platform::ByteBlock::FromString(FromHex(hex)); }

// Pins the current moment so that "now" is recognisable.
class FixedNow {
public:
    explicit FixedNow(std::int64_t utcNanoseconds) {
        platform::Clock::SetNowSource([utcNanoseconds] { return utcNanoseconds; });
    }
    // Clears the source instead of putting back an earlier one, so two FixedNow objects must not
    // overlap.
    ~FixedNow() { platform::Clock::SetNowSource(nullptr); }
};

}  // namespace

TEST(OSCTimeTag, WritesSecondsSinceTheOSCEpochAndTheFraction) {
    // Must come before the table: its tags are built from local calendar fields while the array is
    // initialised.
    ScopedTimeZone zone("UTC");
    struct Case {
        const char* name;
        OSCTimeTag tag;
        const char* bytes;
    } cases[] = {
        {"1904 and a half second", OSCTimeTag(1904, 1, 1, 0, 0, 0.5), "07 84 ce 00 80 00 00 00"},
        {"1904", OSCTimeTag(1904, 1, 1), "07 84 ce 00 00 00 00 00"},
        {"1900", OSCTimeTag(1900, 1, 1), "00 00 00 00 00 00 00 00"},
        {"last second of the first era", OSCTimeTag(2036, 2, 7, 6, 28, 15),
         "ff ff ff ff 00 00 00 00"},
        {"the era wraps", OSCTimeTag(2036, 2, 7, 6, 28, 16), "00 00 00 00 00 00 00 00"},
        {"fixed offset counts from UTC", OSCTimeTag(1904, 1, 1, 5, 0, 0, 5.0),
         "07 84 ce 00 00 00 00 00"},
    };
    // Half a second is 0.5 * 2^32, hence 80 00 00 00. 06:28:15 on 7 February 2036 is second 2^32 -
    // 1, so one second later the count is back at zero and has the same bytes as 1900. 05:00 at
    // offset +5 is midnight UTC.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(ToHex(c.tag.BundleValue().Bytes()), c.bytes);
    }
    EXPECT_DOUBLE_EQ(OSCTimeTag(1904, 1, 1, 0, 0, 0.5).TotalOSCSeconds(), 126144000.5);
}

// NTP time is UTC: the local zone never moves the wire form.
TEST(OSCTimeTag, WireFormIsUtcInEveryZone) {
    struct Case {
        const char* zone;
        int month, day, hour;
        const char* bytes;
    } cases[] = {
        {"Europe/Berlin", 6, 1, 12, "ed c7 d6 a0 00 00 00 00"},
        {"Europe/Berlin", 1, 15, 12, "ed 13 47 30 00 00 00 00"},
        {"America/New_York", 6, 1, 6, "ed c7 d6 a0 00 00 00 00"},
        {"Asia/Kolkata", 1, 15, 16, "ed 13 40 28 00 00 00 00"},
    };
    // Noon in Berlin and 06:00 in New York on 1 June are both 10:00 UTC and share their bytes. In
    // January, noon in Berlin is 11:00 UTC and 16:00 in Kolkata 10:30, so those two lie 0x708 =
    // 1800 seconds apart.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.zone);
        ScopedTimeZone zone(c.zone);
        OSCTimeTag tag(2026, c.month, c.day, c.hour);
        EXPECT_EQ(ToHex(tag.BundleValue().Bytes()), c.bytes);
        OSCTimeTag read(Block(c.bytes));
        EXPECT_EQ(read, tag);
        EXPECT_EQ(read.Hour(), c.hour);
        EXPECT_DOUBLE_EQ(read.TotalOSCSeconds(), tag.TotalOSCSeconds());
    }
    ScopedTimeZone zone("Europe/Berlin");
    // Berlin is one hour ahead of UTC here, so 01:00 local is the 1904 epoch itself.
    OSCTimeTag epoch(1904, 1, 1, 1);
    EXPECT_DOUBLE_EQ(epoch.TotalOSCSeconds(), 126144000.0);
    epoch.SetTotalOSCSeconds(126144000.5);
    EXPECT_EQ(epoch.Hour(), 1);
    EXPECT_EQ(ToHex(epoch.BundleValue().Bytes()), "07 84 ce 00 80 00 00 00");
}

TEST(OSCTimeTag, ReadsTheWireFormWithoutSpecialValues) {
    ScopedTimeZone zone("UTC");
    OSCTimeTag tag(Block("07 84 ce 00 00 00 00 00"));
    EXPECT_EQ(tag.TotalSeconds(), 0.0);
    EXPECT_EQ(tag.Year(), 1904);

    // The "immediately" value is just the epoch plus 2^-32 s.
    OSCTimeTag immediate(Block("00 00 00 00 00 00 00 01"));
    // 2^-32 s is far below the tolerance; what this rules out is the value 1 being read as the
    // current moment.
    EXPECT_NEAR(immediate.TotalSeconds(), -126144000.0 + std::ldexp(1.0, -32), 1e-6);
    EXPECT_EQ(immediate.Year(), 1900);

    // Only the first eight bytes count.
    OSCTimeTag longer(Block("07 84 ce 00 80 00 00 00 ff ff ff ff"));
    EXPECT_DOUBLE_EQ(longer.TotalSeconds(), 0.5);
}

TEST(OSCTimeTag, ShortBlockLeavesTheCurrentMoment) {
    ScopedTimeZone zone("UTC");
    FixedNow now(1'700'000'000'123'000'000);
    OSCTimeTag tag(Block("07 84 ce 00 00 00 00"));
    EXPECT_EQ(tag.UtcNanoseconds(), 1'700'000'000'123'000'000);
    // The clock stands still, so this holds whether a short block keeps the old value or takes the
    // present moment anew.
    tag.SetBundleValue(Block("01 02"));
    EXPECT_EQ(tag.UtcNanoseconds(), 1'700'000'000'123'000'000);
}

TEST(OSCTimeTag, RoundTripsToTheNanosecond) {
    ScopedTimeZone zone("Europe/Berlin");
    // A fraction step is about 0.23 ns, finer than a nanosecond, so the value can come back exact
    // if the conversion rounds; cutting off both ways could lose one.
    FixedNow now(1'700'000'000'987'654'321);
    OSCTimeTag written;
    OSCTimeTag read(written.BundleValue());
    EXPECT_EQ(read.UtcNanoseconds(), written.UtcNanoseconds());
    // The pinned moment falls in November 2023, when Berlin is on winter time.
    EXPECT_EQ(read.OffsetSeconds(), 3600);
}

TEST(OSCTimeTag, TotalOSCSecondsCountFrom1900) {
    ScopedTimeZone zone("UTC");
    OSCTimeTag tag(2000, 1, 1);
    // Four years of 365 days, as 1900 was no leap year: 1460 * 86400.
    tag.SetTotalOSCSeconds(126144000);
    EXPECT_EQ(tag.Year(), 1904);
    EXPECT_EQ(tag.Month(), 1);
    EXPECT_EQ(tag.Day(), 1);
    EXPECT_EQ(tag.TotalOSCSeconds(), 126144000);
}

TEST(OSCMIDI, KeepsFourBytesInArgumentOrder) {
    EXPECT_EQ(ToHex(OSCMIDI(1, 144, 60, 127).RawData().Bytes()), "01 90 3c 7f");
    OSCMIDI read(Block("01 90 3c 7f 55"));
    EXPECT_EQ(read, OSCMIDI(1, 144, 60, 127));
    EXPECT_EQ(OSCMIDI(Block("01 90 3c")), OSCMIDI());
    // Starts from non-zero bytes, so the check shows that empty input resets the value and does
    // not leave it as it was.
    OSCMIDI cleared(1, 2, 3, 4);
    cleared.SetRawData(std::span<const std::uint8_t>());
    EXPECT_EQ(cleared, OSCMIDI());
}
