#pragma once
// The text of the preferences file: writing it from the settings and applying a parsed file to
// them. No file access here.
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "platform/Json.h"

class Preferences;

namespace prefs {

// The whole file: one indented JSON object, without a line end after it.
std::string FormatPreferences(const Preferences& preferences);

// A fraction as the file holds it: a decimal point with one to fifteen digits after it (0.5,
// 2.0, 0.666666666666667). Nothing for a non-finite value, which JSON cannot hold.
std::optional<std::string> FormatFraction(double value);

// A path in shell form: characters special to a shell get a backslash in front.
std::string ShellPath(const std::filesystem::path& path);
// Undoes ShellPath. Nothing for a text that is no absolute path (empty, relative, a lone
// backslash at the end, a zero byte).
std::optional<std::filesystem::path> PathFromShellPath(std::string_view text);

// An empty or blank text gives an empty object; nothing when the text is no JSON object.
std::optional<platform::Json> ParsePreferencesText(std::string_view text);

// Applies a parsed file. A member of the wrong type, or a number that is not finite, counts as
// absent and takes its fallback; the members after it are still read.
void ApplyPreferences(const platform::Json& root, Preferences& preferences);

}  // namespace prefs
