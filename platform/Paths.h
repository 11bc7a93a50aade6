#pragma once
// Where the program keeps its files.
#include <filesystem>

namespace platform {

// The user's Preferences folder: the XDG config folder. Not created here.
std::filesystem::path PreferencesFolder();
// Creates the Preferences folder when it is missing; false when it cannot be made.
bool EnsurePreferencesFolder();

}  // namespace platform
