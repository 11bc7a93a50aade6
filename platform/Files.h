#pragma once
// The file system by path: the questions the recordings list asks of one entry, whole-file
// reads and writes for small files the program keeps, and the hour files' appends. Nothing is
// cached here: each call asks afresh.
#include <atomic>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <limits>
#include <memory>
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
// The folder's entries one level deep, in the order the file system gives them; a symbolic link
// is no entry (the folder itself may be one). None when the folder cannot be listed.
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
// An hour file held open by the one who appends whole lines to it: only that holder changes the
// file's length, and its syncs go to the descriptor that wrote (the system tells a failed
// write-back to the descriptors open on the file, not to one opened later by its path). Appends
// and rewrites come from one thread; Sync may run on another meanwhile.
class LineFile {
public:
    // Opens the plain file at the path, making it (and its folder) when it is missing. Anything
    // but a plain file is refused, never waited on. Null, with the reason in why, when it cannot.
    static std::shared_ptr<LineFile> Open(const std::filesystem::path& path, std::string& why);
    ~LineFile();
    LineFile(const LineFile&) = delete;
    LineFile& operator=(const LineFile&) = delete;

    const std::filesystem::path& Path() const { return path_; }
    // Where the next append begins.
    std::uint64_t End() const { return end_; }

    struct Appended {
        // What was written in front of the lines: the new file's first lines, or a line feed
        // that ends a torn last line.
        std::string prefix;
        // Of the lines, whole ones, first ones first.
        std::size_t lineBytes = 0;
        // Where the prefix begins; the lines follow it.
        std::uint64_t offset = 0;
        // Why the rest were not written; empty when all were.
        std::string why;
    };
    // Appends whole lines in one write, after the file's end as last seen or as it stands now
    // (another program may have added to it). A file this open made starts with firstLines; a
    // torn last line gets its line feed first, so the new lines never join it. A disk too full
    // for all the lines takes as many whole lines as fit, and what it took of the next one is cut
    // off again. A file this open made that takes none of them is removed again, and Gone says
    // so. While `stop` is set, nothing more is written.
    Appended Append(std::string_view lines, std::string_view firstLines,
                    const std::atomic<bool>* stop = nullptr);
    // Writes bytes again where they were written before (a sync failed, and the system may have
    // let go of them): the same bytes at the same offset, never past the file's end, so the
    // file's length stays. False, with the reason, when it could not.
    bool Rewrite(std::uint64_t offset, std::string_view bytes, std::string& why);
    // Has what was written reach the disk (fdatasync on this descriptor) and, for a file this open
    // made, its name in the folder too, on the first sync that succeeds. False, with the reason.
    bool Sync(std::string& why);
    // Whether the path still names this file: it was not removed or replaced meanwhile.
    bool StillAtPath() const;
    // A made file that took nothing and was removed again; open it anew for the next lines.
    bool Gone() const { return gone_; }

private:
    LineFile(std::filesystem::path path, int fd, bool made, std::uint64_t end);

    const std::filesystem::path path_;
    const int fd_;
    const bool made_;
    std::uint64_t end_ = 0;
    // Where the file ended with a whole line of ours, as our last append left it; none yet.
    std::uint64_t wholeLinesEnd_ = std::numeric_limits<std::uint64_t>::max();
    bool gone_ = false;
    // The folder's entry of a made file reached the disk; the syncing thread's own.
    bool folderSynced_ = false;
};

// Pushes a file's bytes to the disk: its data (fdatasync) when dataOnly, else with its metadata
// (fsync). Every sync of this layer goes through here; tests put a held, slowed, failing or no-op
// one in its place (null restores the system's). 0, or -1 with errno set.
using SyncFunction = int (*)(int fd, bool dataOnly);
void ReplaceSync(SyncFunction sync);
int SyncToDisk(int fd, bool dataOnly);

// Passed before every write of this layer (the lines' and the whole files'): 0 lets the write
// go on, an errno fails it. Tests hold or fail writes there; null, the default, passes all.
using WriteGate = int (*)(int fd);
void ReplaceWriteGate(WriteGate gate);

}  // namespace platform
