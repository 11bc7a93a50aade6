#pragma once
// The recording chapters a change of the console's active cue adds, in the order they are
// asked for: the cue's own ("Cue 12.5 Top (Fired)") while cue chapters are on, then its
// scene's ("Scene: Act 2") while scene chapters are on and the cue has a scene. `found` is the
// cue in the application's table, null when the table does not hold it. Labels and scenes are
// used unchanged.
#include <string>
#include <vector>

class EOSTargetCue;

std::vector<std::string> ChapterNamesForActiveCue(double cue, const EOSTargetCue* found,
                                                  bool forCues, bool forScenes);
