/*
 * Checks FormatNumber against a table of values, patterns and expected texts, then once more under
 * a German locale. The first test walks the table and names a failing row through its trace; the
 * second switches both the Qt default locale and the C locale, since a formatter could take its
 * decimal separator from either. Rows share no state, so a new pattern needs just a new row.
 */
#include <gtest/gtest.h>

#include <QLocale>
#include <clocale>
#include <limits>

#include "platform/NumberFormat.h"

using platform::FormatNumber;

namespace {

struct Case {
    const char* name;
    double value;
    const char* pattern;
    const char* text;
};

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInfinity = std::numeric_limits<double>::infinity();

// A 0 slot prints its digit even when that is zero, a # slot drops it: 1.3 gives "1.30 s" with
// "0.00 s", while 3 gives "3 s" with "0.## s". Halves round away from zero as the decimal reads,
// so 2.675 gives 2.68 although its nearest double lies just below, and -0.25 gives -0.3. NaN and
// the infinities print as zero would.
constexpr Case kCases[] = {
    // Cue numbers.
    {"cue whole", 12, "0.###", "12"},
    {"cue half", 12.5, "0.###", "12.5"},
    {"cue thousandths", 0.125, "0.###", "0.125"},
    {"cue rounded", 2.71828, "0.###", "2.718"},
    {"cue half-thousandth rounds up", 1.0005, "0.###", "1.001"},
    {"cue carry into the whole part", 9.9996, "0.###", "10"},
    {"cue negative", -3.25, "0.###", "-3.25"},
    {"cue rounds to minus zero", -0.0001, "0.###", "0"},
    {"minus zero", -0.0, "0.###", "0"},
    {"not a number", kNaN, "0.###", "0"},
    {"infinity", kInfinity, "0.###", "0"},
    {"minus infinity", -kInfinity, "0.00 s", "0.00 s"},
    {"large", 1e20, "0.###", "100000000000000000000"},
    // Optional whole digit.
    {"hash whole", 5, "#.###", "5"},
    {"hash fraction only", 0.5, "#.###", ".5"},
    {"hash zero", 0, "#.###", ""},
    // Durations and elapsed seconds.
    {"duration", 2.5, "0.## s", "2.5 s"},
    {"duration hundredths", 12.34, "0.## s", "12.34 s"},
    {"duration whole drops the point", 3, "0.## s", "3 s"},
    {"duration half-hundredth", 2.675, "0.## s", "2.68 s"},
    {"elapsed", 1.3, "0.00 s", "1.30 s"},
    {"elapsed tenths", 0.05, "0.0 s", "0.1 s"},
    {"elapsed negative half", -0.25, "0.0 s", "-0.3 s"},
    {"previous cue one decimal", 4, "0.0#", "4.0"},
    {"previous cue two decimals", 4.25, "0.0#", "4.25"},
    // Progress.
    {"progress half", 0.5, "0%", "50%"},
    {"progress small", 0.07, "0%", "7%"},
    {"progress exact half", 0.125, "0%", "13%"},
    {"progress full", 1, "0%", "100%"},
    {"progress none", 0, "0%", "0%"},
    // Time-code fields.
    {"two digits", 5, "00", "05"},
    {"two digits full", 59, "00", "59"},
    {"more digits kept", 123, "00", "123"},
    {"two digits rounded", 7.5, "00", "08"},
    // Literals around the digits; a bare point.
    {"prefix", 7, "Q0.###", "Q7"},
    {"bare point dropped", 7, "0.", "7"},
    {"no digit slots", 7, "none", "none"},
};

}  // namespace

TEST(NumberFormat, WritesThePatternsTheViewsUse) {
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(FormatNumber(c.value, c.pattern), c.text);
    }
}

TEST(NumberFormat, WritesAPointWhateverTheLocale) {
    // A default-constructed QLocale copies the current default, so it has to be taken before
    // setDefault for the last line to restore it.
    const QLocale saved;
    QLocale::setDefault(QLocale("de_DE"));
    std::setlocale(LC_ALL, "de_DE.UTF-8");
    EXPECT_EQ(FormatNumber(1234.5, "0.###"), "1234.5");
    std::setlocale(LC_ALL, "C");
    QLocale::setDefault(saved);
}
