#pragma once
// The few questions the recordings list asks of the file system about one entry, by path.
// Nothing is cached here: each call asks afresh.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "platform/DateTime.h"

namespace platform {

bool IsFolder(const std::filesystem::path& path);
// None for a path without one (a root, or a bare name).
std::optional<std::filesystem::path> ParentFolder(const std::filesystem::path& path);
// The folder's entries one level deep, in the order the file system gives them, each symbolic
// link replaced by the path it resolves to; a dangling link is no entry. None when the folder
// cannot be listed.
std::optional<std::vector<std::filesystem::path>> FolderEntries(
    const std::filesystem::path& folder);
// Bytes of a plain file; 0 for a folder or a missing file.
std::uint64_t FileLength(const std::filesystem::path& path);
// The creation time, or the last write when the file system keeps none.
std::optional<DateTime> CreationDate(const std::filesystem::path& path);
std::string FileName(const std::filesystem::path& path);
// The name less its last extension: "clip.mov" gives "clip", ".mov" gives "".
std::string NameWithoutExtension(const std::filesystem::path& path);

}  // namespace platform
