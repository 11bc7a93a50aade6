// The file's number and path forms, and which texts parse as a preferences object.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "prefs/PreferencesFormat.h"

using prefs::FormatFraction;

// Values are written without an exponent, rounded to 15 decimals and stripped of trailing zeros
// down to one digit after the point. 0.1 + 0.2 is slightly above 0.3 as a double and rounds to
// "0.3"; 1e-16 rounds away to "0.0". Zero never carries a minus sign, even when a tiny negative
// value was rounded to it.
TEST(PreferencesFormat, FractionsHaveAPointAndAtMostFifteenDecimals) {
    struct Case {
        double value;
        const char* text;
    } cases[] = {
        {0.5, "0.5"},
        {0.4, "0.4"},
        {1.0, "1.0"},
        {2.0, "2.0"},
        {10.0, "10.0"},
        {-0.25, "-0.25"},
        {2.0 / 3.0, "0.666666666666667"},
        {0.1 + 0.2, "0.3"},
        {1e-16, "0.0"},
        {-1e-20, "0.0"},
        {-0.0, "0.0"},
        {1e20, "100000000000000000000.0"},
        {1.0000000000000002, "1.0"},
        {123.0000000000001, "123.000000000000099"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(FormatFraction(c.value), std::optional<std::string>(c.text));
    }
}

TEST(PreferencesFormat, NonFiniteFractionsHaveNoForm) {
    EXPECT_FALSE(FormatFraction(std::nan("")));
    EXPECT_FALSE(FormatFraction(std::numeric_limits<double>::infinity()));
    EXPECT_FALSE(FormatFraction(-std::numeric_limits<double>::infinity()));
}

// A backslash goes before each special character, tabs and line breaks included. Letters outside
// ASCII stay as they are. Each pair is checked in both directions, since a path that did not read
// back exactly would point to another file.
TEST(PreferencesFormat, ShellPathsEscapeWhatAShellWouldReadAndReadBackExactly) {
    struct Case {
        const char* path;
        const char* shell;
    } cases[] = {
        {"/Users/ana/Movies/show.mov", "/Users/ana/Movies/show.mov"},
        {"/Users/ana/My Movies/show 1.mov", "/Users/ana/My\\ Movies/show\\ 1.mov"},
        {"/m/it's \"x\"", "/m/it\\'s\\ \\\"x\\\""},
        {"/m/$HOME&(a)[b]{c};|<>?!#~*`",
         "/m/\\$HOME\\&\\(a\\)\\[b\\]\\{c\\}\\;\\|\\<\\>\\?\\!\\#\\~\\*\\`"},
        {"/m/back\\slash", "/m/back\\\\slash"},
        {"/m/tab\there\nline", "/m/tab\\\there\\\nline"},
        {"/m/ünïcødé-ok_1.2,3=4", "/m/ünïcødé-ok_1.2,3=4"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        EXPECT_EQ(prefs::ShellPath(c.path), c.shell);
        EXPECT_EQ(prefs::PathFromShellPath(c.shell), std::filesystem::path(c.path));
    }
}

TEST(PreferencesFormat, TextsThatAreNoAbsolutePathGiveNoPath) {
    using namespace std::string_view_literals;
    // The sv suffix keeps the full length of the text with the zero byte; as a plain C string it
    // would end at "/m/zero". The tilde is not expanded, and the Windows path fails because it
    // does not start with a slash.
    for (std::string_view text : {""sv, "movies/show.mov"sv, "~/show.mov"sv, "/m/ends\\"sv,
                                  "/m/zero\0byte"sv, "C:\\Movies\\show.mov"sv}) {
        SCOPED_TRACE(std::string(text));
        EXPECT_FALSE(prefs::PathFromShellPath(text));
    }
}

TEST(PreferencesFormat, OnlyAnObjectOrABlankTextIsAPreferencesText) {
    for (const char* text : {"", " \t\r\n", "{}", "\xEF\xBB\xBF{}", "{\"EOSIP\": \"1.2.3.4\"}"}) {
        SCOPED_TRACE(text);
        auto root = prefs::ParsePreferencesText(text);
        ASSERT_TRUE(root);
        // Blank text must come back as an object too, so callers can look up keys without a
        // special case.
        EXPECT_TRUE(root->is_object());
    }
    // Near misses of JSON are refused as well: a comma after the last entry, a second value, a
    // comment, and a byte that is not valid UTF-8.
    for (const char* text : {"{", "[]", "[{}]", "42", "\"text\"", "true", "null", "{} {}",
                             "{\"EOSIP\": \"1.2.3.4\",}", "{\"a\": \"\xFF\"}", "// x\n{}"}) {
        SCOPED_TRACE(text);
        EXPECT_FALSE(prefs::ParsePreferencesText(text));
    }
}

// Numbers too large for a double and the words NaN and Infinity become null, so one such entry
// does not cost the whole file. The same words inside a text stay untouched, even after an escaped
// quote. 1e-400 is merely too small and reads as 0.0.
TEST(PreferencesFormat, NumbersNoDoubleCanHoldReadAsNull) {
    auto root = prefs::ParsePreferencesText(
        R"({"a": 1e400, "b": -1E+999, "c": NaN, "d": -Infinity, "e": [Infinity, 2],
            "f": "1e400 NaN \" Infinity", "g": 1e-400, "h": -0.5e1})");
    ASSERT_TRUE(root);
    EXPECT_EQ(*root, platform::Json::parse(R"({"a": null, "b": null, "c": null, "d": null,
        "e": [null, 2], "f": "1e400 NaN \" Infinity", "g": 0.0, "h": -5.0})"));
    // The replacement covers whole tokens only: with a letter stuck to its end, the number or word
    // is a syntax error, not null.
    EXPECT_FALSE(prefs::ParsePreferencesText(R"({"a": 1e400e})"));
    EXPECT_FALSE(prefs::ParsePreferencesText(R"({"a": NaNa})"));
}
