/*
 * Builds the cue's name before the scene's and returns an empty list when neither applies.
 */
#include "obs/ChapterNames.h"

#include "platform/NumberFormat.h"
#include "show/EOSTargetCue.h"

std::vector<std::string> ChapterNamesForActiveCue(double cue, const EOSTargetCue* found,
                                                  bool forCues, bool forScenes) {
    std::vector<std::string> names;
    if (forCues) {
        // A cue missing from the table is still named, by number alone: "Cue 12.5 (Fired)".
        std::string name = "Cue " + platform::FormatNumber(cue, "0.###");
        if (found) name += " " + found->Label;
        names.push_back(name + " (Fired)");
    }
    if (forScenes && found && !found->Scene.empty()) names.push_back("Scene: " + found->Scene);
    return names;
}
