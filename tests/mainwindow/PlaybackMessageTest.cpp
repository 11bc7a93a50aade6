// Reading a playback message's side, command and value, without a window.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

#include "mainwindow/PlaybackMessage.h"
#include "tests/common/LinkTestSupport.h"

using ObrelOSC::OSCParameter;
using ObrelOSC::OSCParameterType;
using Sides = PlaybackMessage::Sides;

// The part after "/zevrin/playback" is a side only when it is the whole word Left or Right, in
// upper or lower case; "Lefty" is therefore a command. The next part is the value field and later
// parts are dropped, so "Scrub/10/20" gives "10". An empty part still holds its place: "//Play"
// has an empty command, and "Play" becomes the field.
TEST(PlaybackMessage, ReadsSideCommandAndValueField) {
    struct Case {
        const char* address;
        Sides side;
        const char* command;
        const char* field;
    };
    const Case cases[] = {
        {"/zevrin/playback/Play", Sides::None, "Play", ""},
        {"/zevrin/playback/Left/Play", Sides::Left, "Play", ""},
        {"/zevrin/playback/RiGhT/Play", Sides::Right, "Play", ""},
        {"/zevrin/playback/LEFT/Scrub/-10", Sides::Left, "Scrub", "-10"},
        {"/zevrin/playback/Scrub/-10", Sides::None, "Scrub", "-10"},
        {"/zevrin/playback/Scrub/10/20", Sides::None, "Scrub", "10"},
        {"/zevrin/playback", Sides::None, "", ""},
        {"/zevrin/playback/Left", Sides::Left, "", ""},
        {"/zevrin/playback//Play", Sides::None, "", "Play"},
        {"/zevrin/playback/Lefty/Play", Sides::None, "Lefty", "Play"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.address);
        const PlaybackMessage message = ReadPlaybackMessage(c.address);
        EXPECT_EQ(message.Side, c.side);
        EXPECT_EQ(message.Command, c.command);
        EXPECT_EQ(message.ValueField, c.field);
    }
    // Is ignores case but compares the whole command, so a longer word that merely begins with it
    // does not match.
    EXPECT_TRUE(ReadPlaybackMessage("/zevrin/playback/PLAYPAUSE").Is("PlayPause"));
    EXPECT_FALSE(ReadPlaybackMessage("/zevrin/playback/PlayPaused").Is("PlayPause"));
}

namespace {

using linktest::Bool;
using linktest::Dbl;
using linktest::Flt;
using linktest::Int;
using linktest::Str;

}  // namespace

// An argument wins over the field just by being there: text, a Boolean or Nil gives 0 and does not
// fall back to the 10 in the address. With no argument the field is read, and 0 stands for a
// missing or unreadable number.
TEST(PlaybackMessage, ValueComesFromTheFirstArgumentElseTheField) {
    constexpr double kInf = std::numeric_limits<double>::infinity();
    // 400 nines are far above the largest double, about 1.8e308, so this field has no finite
    // value.
    const std::string huge = "/zevrin/playback/Scrub/" + std::string(400, '9');
    struct Case {
        const char* name;
        std::string address;
        std::vector<OSCParameter> parameters;
        // Empty means that the number is not finite, which is a different result from 0.
        std::optional<double> value;
    };
    const Case cases[] = {
        {"field", "/zevrin/playback/Scrub/2.5", {}, 2.5},
        {"field with a side", "/zevrin/playback/Left/Scrub/-10", {}, -10},
        {"no number", "/zevrin/playback/Scrub/abc", {}, 0},
        {"empty field", "/zevrin/playback/Scrub/", {}, 0},
        {"no field", "/zevrin/playback/Scrub", {}, 0},
        {"argument before field", "/zevrin/playback/Volume/10", {Int(80)}, 80},
        {"first argument only", "/zevrin/playback/Volume", {Int(30), Int(80)}, 30},
        {"text argument", "/zevrin/playback/Volume/10", {Str("55")}, 0},
        {"Boolean argument", "/zevrin/playback/Volume/10", {Bool(true)}, 0},
        {"Nil argument", "/zevrin/playback/Volume/10", {OSCParameter()}, 0},
        {"double", "/zevrin/playback/Scrub", {Dbl(-2.5)}, -2.5},
        {"float", "/zevrin/playback/Scrub", {Flt(2.5f)}, 2.5},
        {"NaN", "/zevrin/playback/Scrub", {Dbl(std::nan(""))}, std::nullopt},
        {"NaN float", "/zevrin/playback/Scrub", {Flt(std::nanf(""))}, std::nullopt},
        {"infinity", "/zevrin/playback/Scrub", {Dbl(kInf)}, std::nullopt},
        {"minus infinity", "/zevrin/playback/Scrub", {Dbl(-kInf)}, std::nullopt},
        {"400 digits", huge, {}, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(ReadPlaybackMessage(c.address).Value(c.parameters), c.value);
    }
}

// The fraction is cut towards zero, so 100.7 still counts as 100 and -0.5 as 0. From 101 up and
// from -1 down there is no volume at all, rather than the nearest end of the scale. The 1e300
// cases do not fit an int, and converting such a double is undefined in C++, so the range has to
// be checked before the conversion.
TEST(PlaybackMessage, VolumeIsTruncatedAndHeldWithinItsScale) {
    struct Case {
        double value;
        std::optional<int> volume;
    };
    const Case cases[] = {{50, 50},
                          {50.9, 50},
                          {100.7, 100},
                          {-0.5, 0},
                          {0, 0},
                          {101, std::nullopt},
                          {-1, std::nullopt},
                          {1e300, std::nullopt},
                          {-1e300, std::nullopt}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value);
        EXPECT_EQ(PlaybackVolume(c.value), c.volume);
    }
}
