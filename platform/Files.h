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
// The name's last extension without its dot: "clip.mov" gives "mov"; "" when there is none.
std::string NameExtension(const std::filesystem::path& path);
// Gives a file a new name in its own folder and answers its new path. Never replaces another
// file and never copies; a name that is empty, "." or "..", or holds "/" or a NUL, is refused.
// The file's own name succeeds without touching it, as long as the file is there.
std::optional<std::filesystem::path> RenameInPlace(const std::filesystem::path& file,
                                                   const std::string& newName);

}  // namespace platform
