/*
 * Checks how a console command-line text is split into a state, a context, a target word, a number
 * and a target kind. A table of fixed texts goes through the constructor first and pins down each
 * field. Random contexts then go through the same constructor and are compared with a regular
 * expression that serves as the reference. Last, the word lookup is called directly, without an
 * event around it. The tests share no state, so they can run in any order.
 */
#include <gtest/gtest.h>

#include <random>
#include <regex>

#include "show/CommandLineEvent.h"

using EOS::ConsoleState;
using EOS::ConsoleTarget;

// The context is what stands between the first two colons. With fewer than two colons it is empty
// and the target is None, while two colons with only blanks between them give Unknown. The colon
// of a time counts too: "Chan 1 Sneak Time 0:05" ends its context at "Time 0".
TEST(CommandLineEvent, ParsesStateAndTarget) {
    struct Case {
        const char* text;
        // The state comes from the start of the text, in either case. "PATCH" counts as Blind even
        // without a colon, but "Live Cue 5 :" gives Unknown although its context is still parsed.
        ConsoleState state;
        const char* context;
        // The first run of letters and blanks, trimmed. A context without such a run, such as "12"
        // or "#12#", is taken whole as the word, and the number stays 0.
        const char* word;
        // Only a number straight after the word counts: "5 Cue" gives 0, "Cue 2/5" gives 2,
        // "1.2.3" gives 1.2 and ".5" gives 0.5.
        double id;
        ConsoleTarget target;
    } cases[] = {
        {"LIVE: Cue 5 : Chan 1 At Full #", ConsoleState::Live, "Cue 5", "Cue", 5,
         ConsoleTarget::Cue},
        {"BLIND: Intensity Palette 3.5 : Chan 1 #", ConsoleState::Blind, "Intensity Palette 3.5",
         "Intensity Palette", 3.5, ConsoleTarget::IntensityPalette},
        {"live: cue 5 : Chan 1 #", ConsoleState::Live, "cue 5", "cue", 5, ConsoleTarget::Cue},
        {"PATCH: Chan 1 : Address 5 #", ConsoleState::Blind, "Chan 1", "Chan", 1,
         ConsoleTarget::Unknown},
        {"PATCHED Chan 1", ConsoleState::Blind, "", "", 0, ConsoleTarget::None},
        {"LIVE: Chan 1 At Full #", ConsoleState::Live, "", "", 0, ConsoleTarget::None},
        {"LIVE: Cue 1 : Chan 1 Time 0:05 #", ConsoleState::Live, "Cue 1", "Cue", 1,
         ConsoleTarget::Cue},
        {"LIVE: Chan 1 Sneak Time 0:05 #", ConsoleState::Live, "Chan 1 Sneak Time 0", "Chan", 1,
         ConsoleTarget::Unknown},
        {"LIVE: Cue 2/5 : Chan 1 #", ConsoleState::Live, "Cue 2/5", "Cue", 2, ConsoleTarget::Cue},
        {"LIVE: 5 Cue : Chan 1 #", ConsoleState::Live, "5 Cue", "Cue", 0, ConsoleTarget::Cue},
        {"LIVE: Group 4 : Chan 1 #", ConsoleState::Live, "Group 4", "Group", 4,
         ConsoleTarget::Unknown},
        {"LIVE: : Chan 1 #", ConsoleState::Live, "", "", 0, ConsoleTarget::Unknown},
        {"LIVE: 12 : Chan 1 #", ConsoleState::Live, "12", "12", 0, ConsoleTarget::Unknown},
        {"Live Cue 5 : x : y", ConsoleState::Unknown, "x", "x", 0, ConsoleTarget::Unknown},
        {"LIVE: Cue 5 : Chan 1 At Full", ConsoleState::Live, "Cue 5", "Cue", 5, ConsoleTarget::Cue},
        {"BLIND: Focus Palette 1.2.3 : x", ConsoleState::Blind, "Focus Palette 1.2.3",
         "Focus Palette", 1.2, ConsoleTarget::FocusPalette},
        {"LIVE: Preset .5 : x", ConsoleState::Live, "Preset .5", "Preset", 0.5,
         ConsoleTarget::Preset},
        {"LIVE: Magic Sheet 7 : x", ConsoleState::Live, "Magic Sheet 7", "Magic Sheet", 7,
         ConsoleTarget::MagicSheet},
        {"LIVE: Color Palette 2 : x", ConsoleState::Live, "Color Palette 2", "Color Palette", 2,
         ConsoleTarget::ColorPalette},
        {"LIVE: Beam Palette 2 : x", ConsoleState::Live, "Beam Palette 2", "Beam Palette", 2,
         ConsoleTarget::BeamPalette},
        {"LIVE: Effect 9 : x", ConsoleState::Live, "Effect 9", "Effect", 9, ConsoleTarget::Effect},
        {"LIVE: SUB 3 : x", ConsoleState::Live, "SUB 3", "SUB", 3, ConsoleTarget::Sub},
        {"LIVE: Fader 1 : x", ConsoleState::Live, "Fader 1", "Fader", 1, ConsoleTarget::Fader},
        {"LIVE: Event 1 : x", ConsoleState::Live, "Event 1", "Event", 1, ConsoleTarget::Event},
        {"LIVE: Macro 801 : x", ConsoleState::Live, "Macro 801", "Macro", 801,
         ConsoleTarget::Macro},
        {"LIVE: Snapshot 2 : x", ConsoleState::Live, "Snapshot 2", "Snapshot", 2,
         ConsoleTarget::Snapshot},
        {"LIVE: Curve 4 : x", ConsoleState::Live, "Curve 4", "Curve", 4, ConsoleTarget::Curve},
        {"LIVE: #12# : x", ConsoleState::Live, "#12#", "#12#", 0, ConsoleTarget::Unknown},
        {"LIVE:Cue\t5\t:x", ConsoleState::Live, "Cue\t5", "Cue", 5, ConsoleTarget::Cue},
        {"", ConsoleState::Unknown, "", "", 0, ConsoleTarget::None},
    };
    for (const auto& c : cases) {
        CommandLineEvent event(c.text, 3);
        // The checks below do not stop the loop, so the trace is what tells which text a failure
        // belongs to.
        SCOPED_TRACE(c.text);
        EXPECT_EQ(std::string_view(event.Command), c.text);
        EXPECT_EQ(event.UserID, 3);
        EXPECT_EQ(event.State, c.state);
        EXPECT_EQ(std::string_view(event.Context), c.context);
        EXPECT_EQ(std::string_view(event.TargetTypeString), c.word);
        EXPECT_DOUBLE_EQ(event.TargetID, c.id);
        EXPECT_EQ(event.TargetType, c.target);
        // Parsing leaves both overrides at their neutral values, even when State and TargetType
        // were found.
        EXPECT_EQ(event.StateOverride, ConsoleState::Unknown);
        EXPECT_EQ(event.TargetOverride, ConsoleTarget::None);
    }
}

// The context parse is a hand-written scan for speed; it must find what the pattern finds.
TEST(CommandLineEvent, ContextScanAgreesWithThePattern) {
    // Only groups 1 and 2 are read below. Groups 3 and 4 may match nothing, so they never decide
    // whether there is a match.
    const std::regex pattern(R"(([a-zA-Z\s]+)([\d\.]*)([a-zA-Z\s]*)([\d\.]*))");
    // Holds no colon, since one would end the context early. The two bytes of a UTF-8 letter are
    // drawn separately, so broken sequences come up as well.
    const std::string alphabet = "aZ \t.019/#-\xc3\xa9_";
    // The fixed seed gives the same contexts on each run, so a failure can be repeated.
    std::mt19937 random(20261217);
    for (int round = 0; round < 20000; ++round) {
        std::string context;
        const int length = static_cast<int>(random() % 12);
        for (int i = 0; i < length; ++i) context += alphabet[random() % alphabet.size()];
        // Trimmed, as the parser trims the context before the search.
        while (!context.empty() && std::isspace(static_cast<unsigned char>(context.front())))
            context.erase(0, 1);
        // The cast is needed because bytes such as \xc3 are negative where char is signed, and
        // std::isspace is undefined for negative values other than EOF.
        while (!context.empty() && std::isspace(static_cast<unsigned char>(context.back())))
            context.pop_back();

        CommandLineEvent event("LIVE: " + context + " : x", 1);
        std::smatch match;
        // These values stand when the pattern finds nothing: "01/9" has no letter or blank, so the
        // whole context is the word and the number is 0.
        std::string word = context;
        double id = 0;
        if (std::regex_search(context, match, pattern)) {
            word = match[1].str();
            // A blank alone satisfies group 1. For "1 9" the match starts at the blank, the word
            // becomes empty after trimming and the number is 9, unlike the case without a match.
            while (!word.empty() && std::isspace(static_cast<unsigned char>(word.front())))
                word.erase(0, 1);
            while (!word.empty() && std::isspace(static_cast<unsigned char>(word.back())))
                word.pop_back();
            const std::string digits = match[2].str();
            // The group may hold several dots. strtod stops at the first character that no longer
            // fits, so "1.9.0" gives 1.9 and "." gives 0.
            id = digits.empty() ? 0 : std::strtod(digits.c_str(), nullptr);
        }
        ASSERT_EQ(std::string_view(event.TargetTypeString), word) << "context [" << context << "]";
        ASSERT_DOUBLE_EQ(event.TargetID, id) << "context [" << context << "]";
    }
}

// Case and outer blanks are ignored, but a doubled blank inside the words is not reduced to one.
// An empty word gives Unknown, not None.
TEST(CommandLineEvent, WordsMatchIgnoringCaseAndBlanks) {
    EXPECT_EQ(CommandLineEvent::TargetForWord("  intensity PALETTE "),
              ConsoleTarget::IntensityPalette);
    EXPECT_EQ(CommandLineEvent::TargetForWord("Group"), ConsoleTarget::Unknown);
    EXPECT_EQ(CommandLineEvent::TargetForWord(""), ConsoleTarget::Unknown);
    EXPECT_EQ(CommandLineEvent::TargetForWord("Intensity  Palette"), ConsoleTarget::Unknown);
}
