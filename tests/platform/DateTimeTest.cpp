/*
 * Pins down how a DateTime relates three things: its calendar reading, the seconds its own local
 * clock counts from 1904, and the UTC instant counted from 1970. It then checks how patterns turn
 * a value into text, with and without locale names, and where the present comes from. Tests that
 * build local times set the zone first, because the same reading means another instant in another
 * zone. The clock source is shared by the whole process, so the test that replaces it has to put
 * it back.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "platform/Clock.h"
#include "platform/DateTime.h"
#include "platform/DateTimeNames.h"
#include "tests/common/Scoped.h"
#include "tests/common/TestSupport.h"

using platform::DateTime;
using testsupport::ScopedTimeZone;

TEST(DateTime, TotalSecondsCountFrom1904OnItsOwnClock) {
    ScopedTimeZone zone("Europe/Berlin");
    DateTime winter(1904, 1, 1, 0, 0, 0.5);
    EXPECT_DOUBLE_EQ(winter.TotalSeconds(), 0.5);
    // The instant is one hour earlier in UTC.
    EXPECT_DOUBLE_EQ(winter.SecondsFrom1970(), -2082844800.0 + 0.5 - 3600.0);

    // The seventh argument, zero here, makes this reading UTC although Berlin's zone is in force.
    // From 1904 to 1970 there are 24107 days of 86400 seconds, which gives 2082844800.
    DateTime utc(1970, 1, 1, 0, 0, 0, 0.0);
    EXPECT_DOUBLE_EQ(utc.TotalSeconds(), 2082844800.0);
    EXPECT_DOUBLE_EQ(utc.SecondsFrom1970(), 0.0);
}

TEST(DateTime, SettingTotalSecondsKeepsTheCalendarReading) {
    ScopedTimeZone zone("UTC");
    DateTime value = DateTime::FromTotalSeconds(126144000.0 - 126144000.0);
    EXPECT_EQ(value.Year(), 1904);
    EXPECT_EQ(value.Month(), 1);
    EXPECT_EQ(value.Day(), 1);
    value.SetTotalSeconds(NAN);  // ignored
    EXPECT_EQ(value.Year(), 1904);
    // Counts back from midnight to 23:59:58.75 on the last day of 1903: the fraction stays
    // positive and counts forward from second 58.
    value.SetTotalSeconds(-1.25);
    EXPECT_EQ(value.Year(), 1903);
    EXPECT_EQ(value.Second(), 58);
    EXPECT_EQ(value.Nanosecond(), 750000000);
}

TEST(DateTime, StepsByRealHoursAcrossDaylightSaving) {
    ScopedTimeZone zone("Europe/Berlin");
    // 2026-03-29 02:00 local does not exist; 01:00 + 1 h is 03:00.
    DateTime one(2026, 3, 29, 1, 0, 0);
    EXPECT_EQ(one.AddHours(1).Hour(), 3);
    EXPECT_EQ(one.AddHours(1).OffsetSeconds(), 7200);
    // 2026-10-25 02:00 local happens twice.
    DateTime early(2026, 10, 25, 1, 30, 0);
    // 01:30 at +02:00 is 23:30 UTC. One hour on is 02:30 still at +02:00, two hours on is 02:30
    // again at +01:00, so only the offset tells the two apart.
    DateTime first = early.AddHours(1);
    DateTime second = early.AddHours(2);
    EXPECT_EQ(first.Hour(), 2);
    EXPECT_EQ(second.Hour(), 2);
    EXPECT_EQ(first.OffsetSeconds(), 7200);
    EXPECT_EQ(second.OffsetSeconds(), 3600);
    EXPECT_EQ(early.AddHours(3).Hour(), 3);
}

TEST(DateTime, FormatsThePatternsTheProgramUses) {
    ScopedTimeZone zone("UTC");
    DateTime value(2026, 7, 4, 21, 5, 9.25);
    struct Case {
        const char* pattern;
        const char* text;
    } cases[] = {
        {"yyyy-MM-dd-HH", "2026-07-04-21"},
        {"h:mmaa", "9:05PM"},
        {"HH:mm:ss.SSS", "21:05:09.250"},
        {"'at' H", "at 21"},
        {"yy/M/d", "26/7/4"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.pattern);
        EXPECT_EQ(value.Format(c.pattern), c.text);
    }
    // The twelve-hour clock has no hour zero: midnight's hour reads as 12.
    EXPECT_EQ(DateTime(2026, 7, 4, 0, 5, 0).Format("h:mmaa"), "12:05AM");
}

TEST(DateTime, FormatsWeekdaysAndMarkersFromTheLocaleNames) {
    ScopedTimeZone zone("UTC");
    const DateTime::Names english = platform::DateTimeNames(QLocale("en_US"));
    struct Case {
        const char* name;
        DateTime value;
        const char* pattern;
        const char* text;
    } cases[] = {
        {"short weekday", DateTime(2024, 3, 5, 9, 5, 0), "eee M/d h:mma", "Tue 3/5 9:05AM"},
        {"one letter is short", DateTime(2024, 3, 5, 9, 5, 0), "E", "Tue"},
        {"full weekday", DateTime(2024, 3, 5, 9, 5, 0), "EEEE", "Tuesday"},
        {"Sunday", DateTime(2024, 3, 3, 9, 5, 0), "eee", "Sun"},
        {"Saturday", DateTime(2024, 3, 9, 9, 5, 0), "eeee", "Saturday"},
        {"after midnight", DateTime(2024, 3, 5, 0, 15, 0), "h:mma", "12:15AM"},
        {"after noon", DateTime(2024, 3, 5, 12, 15, 0), "h:mma", "12:15PM"},
        {"tenths truncated", DateTime(2024, 3, 5, 21, 5, 9.96), "eee M/d HH:mm:ss.S",
         "Tue 3/5 21:05:09.9"},
        {"quoted letters stay", DateTime(2024, 3, 5, 9, 5, 0), "'eee' eee", "eee Tue"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.value.Format(c.pattern, english), c.text);
    }

    const DateTime::Names german = platform::DateTimeNames(QLocale("de_DE"));
    const DateTime tuesday(2024, 3, 5, 9, 5, 0);
    EXPECT_EQ(tuesday.Format("EEEE", german), "Dienstag");
    // Qt numbers weekdays from Monday as 1, so 2 is Tuesday. Taking the expected text from Qt
    // leaves open how the locale data abbreviates it.
    EXPECT_EQ(QString::fromStdString(tuesday.Format("eee", german)),
              QLocale("de_DE").dayName(2, QLocale::ShortFormat));

    // Without names the pattern reads as before, the same in every locale.
    EXPECT_EQ(tuesday.Format("eee h:mma"), "eee 9:05AM");
}

TEST(DateTime, NowComesFromTheReplaceableClock) {
    platform::Clock::SetNowSource([] { return std::int64_t{1'500'000'000'000'000'000}; });
    // Restores the real clock however the test ends; otherwise later tests in the process would
    // read the fixed instant.
    const testsupport::Undo restoreNow([] { platform::Clock::SetNowSource(nullptr); });
    EXPECT_DOUBLE_EQ(DateTime().SecondsFrom1970(), 1.5e9);
    platform::Clock::SetNowSource(nullptr);
    // 1.7e9 seconds falls in November 2023, so the real present passes while the replaced 1.5e9
    // would fail.
    EXPECT_GT(DateTime().SecondsFrom1970(), 1.7e9);
}
