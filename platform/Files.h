#pragma once
// The file system by path: the questions the recordings list asks of one entry, whole-file
// reads and writes for small files the program keeps, and appends that reach the disk. Nothing
// is cached here: each call asks afresh.
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/DateTime.h"

namespace platform {

bool IsFolder(const std::filesystem::path& path);
// A plain file (no folder, pipe or device), a symbolic link followed.
bool IsPlainFile(const std::filesystem::path& path);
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
// Where `file` is after `old` was renamed to `renamed` in its folder: `renamed` itself, or, for
// the same file reached through another path to that folder (a link, a mount), its new name in
// file's own folder. None when file is another file.
std::optional<std::filesystem::path> PathAfterRename(const std::filesystem::path& file,
                                                     const std::filesystem::path& old,
                                                     const std::filesystem::path& renamed);

enum class FileRead { Read, Missing, Failed, TooLarge };
// Reads a whole plain file of at most maxBytes into bytes. Anything else at the path (a folder,
// a pipe) is Failed, never waited on; a file that grows past the cap while it is read is
// TooLarge.
FileRead ReadWholeFile(const std::filesystem::path& path, std::uint64_t maxBytes,
                       std::string& bytes);
// The same, with nothing for every outcome but Read.
std::optional<std::string> ReadWholeFile(const std::filesystem::path& path, std::uint64_t maxBytes);
// Replaces the file whole or not at all: a crash or a full disk never leaves it truncated.
// False, with the reason in why when asked, when it could not.
bool WriteWholeFile(const std::filesystem::path& path, std::string_view bytes,
                    std::string* why = nullptr);
// Appends whole lines to a file in one write and has them on the disk before it answers. A new
// file starts with the lines newFileLines gives, and its name reaches the disk too. A file whose
// last line was torn (no line feed at its end) gets one first, so the new lines never join it.
// An append that fails is taken back: the file is cut to its old length, or removed again when
// this call made it, unless another writer has appended since, whose lines stay. Anything but a
// plain file at the path is refused, never waited on. False, with the reason in why when asked,
// when the lines are not all on the disk.
bool AppendLines(const std::filesystem::path& path, std::string_view lines,
                 const std::function<std::string()>& newFileLines, std::string* why = nullptr);

// How many of an append's lines reached the disk: always its first ones.
struct AppendOutcome {
    std::size_t linesOnDisk = 0;
    // Where the first of the lines begins in the file.
    std::uint64_t offset = 0;
    // Why the others did not; empty when every line is on the disk.
    std::string why;
};
// The same append, but a disk too full for all the lines takes as many whole lines as fit,
// first ones first: the rest are cut off again, and the kept ones synced. A new file starts with
// newFileLines; one that takes none of the lines is removed again. A missing folder is made.
AppendOutcome AppendLinesAsFit(const std::filesystem::path& path, std::string_view lines,
                               std::string_view newFileLines);

// Pushes a file's bytes to the disk: its data (fdatasync) when dataOnly, else with its metadata
// (fsync). Every sync of this layer goes through here; tests put a slowed or a no-op one in its
// place (null restores the system's). 0, or -1 with errno set.
using SyncFunction = int (*)(int fd, bool dataOnly);
void ReplaceSync(SyncFunction sync);
int SyncToDisk(int fd, bool dataOnly);

}  // namespace platform
