/*
 * Runs a table of cases through ChapterNamesForActiveCue and compares the whole list of names it
 * returns, order included. A case holds a cue number, the label and scene known for it, and a
 * switch each for cue and scene chapters. The test turns a known entry into an EOSTargetCue and a
 * missing one into a null pointer.
 */
#include <gtest/gtest.h>

#include <optional>

#include "obs/ChapterNames.h"
#include "show/EOSTargetCue.h"

namespace {

struct Known {
    const char* label;
    const char* scene;
};

struct Case {
    const char* name;
    double cue;
    // Empty means a null cue is passed, which differs from a Known with empty texts: 12.5 gives
    // "Cue 12.5 (Fired)" for the first, but two blanks before the bracket for the second.
    std::optional<Known> found;
    bool forCues, forScenes;
    std::vector<std::string> chapters;
};

const std::vector<Case> kCases = {
    {"the defaults: the scene only", 12.5, Known{"Top", "Act 2"}, false, true, {"Scene: Act 2"}},
    {"both, the cue's first",
     12.5,
     Known{"Top", "Act 2"},
     true,
     true,
     {"Cue 12.5 Top (Fired)", "Scene: Act 2"}},
    {"a cue the table does not hold: no label, no scene",
     12.5,
     std::nullopt,
     true,
     true,
     {"Cue 12.5 (Fired)"}},
    {"an empty label keeps both blanks", 12.5, Known{"", ""}, true, true, {"Cue 12.5  (Fired)"}},
    {"a cue without a scene adds no scene chapter", 3, Known{"Go", ""}, false, true, {}},
    {"at most three decimals, none for a whole number",
     7.12345,
     Known{"x", ""},
     true,
     false,
     {"Cue 7.123 x (Fired)"}},
    {"labels and scenes unchanged",
     1,
     Known{"A || B", "Act || 1"},
     true,
     true,
     {"Cue 1 A || B (Fired)", "Scene: Act || 1"}},
    {"both off", 1, Known{"A", "S"}, false, false, {}},
};

}  // namespace

TEST(ChapterNames, FollowTheActiveCueAndTheTwoSettings) {
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        EOSTargetCue cue;
        if (c.found) {
            cue.Label = c.found->label;
            cue.Scene = c.found->scene;
        }
        EXPECT_EQ(ChapterNamesForActiveCue(c.cue, c.found ? &cue : nullptr, c.forCues, c.forScenes),
                  c.chapters);
    }
}
