#pragma once
// The times the file system keeps for a file. A recording's creation time is its time origin;
// Linux cannot set a file's birth time, so tests replace where it comes from.
#include <filesystem>
#include <functional>
#include <optional>

#include "platform/DateTime.h"

namespace platform {

// The file's birth time; none when the file is missing or its file system keeps none.
std::optional<DateTime> FileCreationTime(const std::filesystem::path& file);
// An empty function restores the file system's answer.
void SetFileCreationTimeSource(
    std::function<std::optional<DateTime>(const std::filesystem::path& file)> source);

// The time of the file's last write; none when it is missing.
std::optional<DateTime> FileModificationTime(const std::filesystem::path& file);

// When a recording of that length began, for a file without a birth time: a recording's last
// write is its end. None when the file is missing.
std::optional<DateTime> StartFromLastWrite(const std::filesystem::path& file,
                                           double durationSeconds);

}  // namespace platform
