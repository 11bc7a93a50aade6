#pragma once
// Small pieces that several of the main window's handler files share.
#include <string>

// The console's progress as the "0%" text the OBS variables hold. The float is read as the
// decimal the console meant (0.005f is 0.005, not 0.00499999...), so a half rounds as a half,
// whichever message brought it.
std::string CueProgressText(float progress);
