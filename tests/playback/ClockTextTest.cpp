/*
 * Checks the hours, minutes and seconds text made from a number of seconds against one table,
 * first in the default locale and then in a German one.
 */
#include <gtest/gtest.h>

#include <clocale>
#include <cstdlib>
#include <limits>

#include "playback/ClockText.h"

namespace {

struct Case {
    double seconds;
    const char* text;
};

constexpr double kInf = std::numeric_limits<double>::infinity();
// Rounding comes before splitting: 59.7 becomes 60 and then 00:01:00, never 00:00:60. Negative
// values and NaN show zero, and huge ones stop at 1000000 hours.
const Case kCases[] = {
    {0, "00:00:00"},
    {59, "00:00:59"},
    {59.7, "00:01:00"},
    {60, "00:01:00"},
    {61, "00:01:01"},
    {75.25, "00:01:15"},
    {3599, "00:59:59"},
    {3599.6, "01:00:00"},
    {3600, "01:00:00"},
    {3601, "01:00:01"},
    {3660, "01:01:00"},
    {3725.2, "01:02:05"},
    {360000, "100:00:00"},
    {-5, "00:00:00"},
    {std::numeric_limits<double>::quiet_NaN(), "00:00:00"},
    {-kInf, "00:00:00"},
    {kInf, "1000000:00:00"},
    {1e300, "1000000:00:00"},
};

void ExpectTable() {
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.seconds);
        EXPECT_EQ(ClockText(c.seconds), c.text);
    }
}

}  // namespace

TEST(ClockText, RoundsTheWholeAmountThenSplits) { ExpectTable(); }

TEST(ClockText, IsTheSameInAGermanLocale) {
    const char* previous = std::setlocale(LC_ALL, nullptr);
    // Copied, because the next setlocale call may overwrite the string it returned.
    const std::string saved = previous ? previous : "C";
    ASSERT_NE(std::setlocale(LC_ALL, "de_DE.UTF-8"), nullptr);
    ExpectTable();
    std::setlocale(LC_ALL, saved.c_str());
}
