#include "platform/Files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <system_error>

#include "platform/FileTimes.h"

namespace fs = std::filesystem;

namespace platform {
namespace {

// The kernel's own limit on links followed in one lookup.
constexpr int kMaxLinkHops = 40;

// A link's target, followed through further links; relative targets are taken from the
// link's own folder, so a link beside its target resolves to the same path as the target.
std::optional<fs::path> ResolveLink(fs::path path) {
    for (int hop = 0; hop < kMaxLinkHops; ++hop) {
        std::error_code error;
        const fs::file_status status = fs::symlink_status(path, error);
        if (error || !fs::exists(status)) return std::nullopt;
        if (!fs::is_symlink(status)) return path;
        const fs::path target = fs::read_symlink(path, error);
        if (error) return std::nullopt;
        path = (target.is_absolute() ? target : path.parent_path() / target).lexically_normal();
    }
    return std::nullopt;
}

// Closes the descriptor on every way out.
class Descriptor {
public:
    explicit Descriptor(int fd) : fd_(fd) {}
    ~Descriptor() {
        if (fd_ >= 0) ::close(fd_);
    }
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;

private:
    int fd_;
};

std::string Describe(const char* what, const fs::path& path, int error) {
    return std::string(what) + " " + path.string() + ": " + std::strerror(error);
}

// The whole text in one write; a short write (a full disk, a signal) goes on where it stopped,
// so the text is never interleaved with another writer's. written counts the bytes that reached
// the file; false with errno set when the rest could not.
bool WriteAll(int fd, std::string_view text, std::size_t& written) {
    while (!text.empty()) {
        const ssize_t count = ::write(fd, text.data(), text.size());
        if (count < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        text.remove_prefix(static_cast<std::size_t>(count));
        written += static_cast<std::size_t>(count);
    }
    return true;
}

// True when a file that already has content does not end with a line feed: a line torn by a
// crash or a power cut.
bool EndsMidLine(int fd, off_t size) {
    if (size <= 0) return false;
    char last = '\n';
    if (::pread(fd, &last, 1, size - 1) != 1) return false;
    return last != '\n';
}

// Takes a failed append back, so that lines written again later are not there twice and no torn
// line stays behind. Only when the file still has the size we left it at: another writer may
// have appended since, and its lines must stay.
void TakeBackAppend(int fd, const fs::path& path, bool created, off_t sizeBefore,
                    std::size_t written) {
    struct stat info {};
    if (::fstat(fd, &info) != 0 || info.st_size != sizeBefore + static_cast<off_t>(written)) return;
    if (created) {
        // The next attempt starts the file again with its first lines.
        ::unlink(path.c_str());
    } else if (written > 0) {
        [[maybe_unused]] const int result = ::ftruncate(fd, sizeBefore);
    }
}

std::atomic<SyncFunction>& CurrentSync() {
    static std::atomic<SyncFunction> sync{nullptr};
    return sync;
}

}  // namespace

void ReplaceSync(SyncFunction sync) { CurrentSync().store(sync); }

int SyncToDisk(int fd, bool dataOnly) {
    if (const SyncFunction sync = CurrentSync().load()) return sync(fd, dataOnly);
    return dataOnly ? ::fdatasync(fd) : ::fsync(fd);
}

bool IsFolder(const fs::path& path) {
    std::error_code error;
    return fs::is_directory(path, error);
}

bool IsPlainFile(const fs::path& path) {
    struct stat info {};
    return ::stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

std::optional<fs::path> ParentFolder(const fs::path& path) {
    fs::path trimmed = path;
    if (!trimmed.has_filename() && trimmed.has_relative_path()) trimmed = trimmed.parent_path();
    const fs::path parent = trimmed.parent_path();
    if (parent.empty() || parent == trimmed) return std::nullopt;
    return parent;
}

std::optional<std::vector<fs::path>> FolderEntries(const fs::path& folder) {
    std::error_code error;
    fs::directory_iterator it(folder, error);
    if (error) return std::nullopt;
    std::vector<fs::path> entries;
    for (; it != fs::directory_iterator(); it.increment(error)) {
        if (error) return std::nullopt;
        if (!it->is_symlink(error)) {
            entries.push_back(it->path());
            continue;
        }
        if (auto resolved = ResolveLink(it->path())) entries.push_back(std::move(*resolved));
    }
    if (error) return std::nullopt;
    return entries;
}

std::uint64_t FileLength(const fs::path& path) {
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) return 0;
    return static_cast<std::uint64_t>(info.st_size);
}

std::optional<DateTime> CreationDate(const fs::path& path) {
    if (auto created = FileCreationTime(path)) return created;
    return FileModificationTime(path);
}

std::string FileName(const fs::path& path) { return path.filename().string(); }

std::string NameWithoutExtension(const fs::path& path) {
    const std::string name = FileName(path);
    const auto dot = name.rfind('.');
    return dot == std::string::npos ? name : name.substr(0, dot);
}

std::string NameExtension(const fs::path& path) {
    const std::string name = FileName(path);
    const auto dot = name.rfind('.');
    return dot == std::string::npos ? std::string() : name.substr(dot + 1);
}

std::optional<fs::path> RenameInPlace(const fs::path& file, const std::string& newName) {
    // A separator would move the file elsewhere; a NUL would cut the name short.
    if (newName.empty() || newName == "." || newName == ".." ||
        newName.find_first_of(std::string("/\0", 2)) != std::string::npos)
        return std::nullopt;
    const fs::path target = file.parent_path() / newName;
    struct stat info {};
    if (::lstat(file.c_str(), &info) != 0) return std::nullopt;
    if (target == file) return file;
    if (::renameat2(AT_FDCWD, file.c_str(), AT_FDCWD, target.c_str(), RENAME_NOREPLACE) == 0)
        return target;
    if (errno != EINVAL && errno != ENOSYS) return std::nullopt;
    // A file system without the no-replace rename: a new link refuses a taken name as well.
    if (::link(file.c_str(), target.c_str()) != 0) return std::nullopt;
    if (::unlink(file.c_str()) != 0) {
        ::unlink(target.c_str());
        return std::nullopt;
    }
    return target;
}

std::optional<fs::path> PathAfterRename(const fs::path& file, const fs::path& old,
                                        const fs::path& renamed) {
    if (file.empty() || old.empty()) return std::nullopt;
    if (file == old) return renamed;
    if (file.filename() != old.filename()) return std::nullopt;
    // The old name is gone: the folders tell whether the two paths were one file.
    std::error_code error;
    if (!fs::equivalent(file.parent_path(), old.parent_path(), error)) return std::nullopt;
    return file.parent_path() / renamed.filename();
}

FileRead ReadWholeFile(const fs::path& path, std::uint64_t maxBytes, std::string& bytes) {
    // Non-blocking, so that a pipe put where a file should be cannot hang the open.
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) return errno == ENOENT || errno == ENOTDIR ? FileRead::Missing : FileRead::Failed;
    const Descriptor closer(fd);
    struct stat info {};
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) return FileRead::Failed;
    bytes.clear();
    char chunk[16 * 1024];
    for (;;) {
        const ssize_t count = ::read(fd, chunk, sizeof chunk);
        if (count < 0) {
            if (errno == EINTR) continue;
            return FileRead::Failed;
        }
        if (count == 0) return FileRead::Read;
        if (bytes.size() + static_cast<std::uint64_t>(count) > maxBytes) return FileRead::TooLarge;
        bytes.append(chunk, static_cast<std::size_t>(count));
    }
}

std::optional<std::string> ReadWholeFile(const fs::path& path, std::uint64_t maxBytes) {
    std::string bytes;
    if (ReadWholeFile(path, maxBytes, bytes) != FileRead::Read) return std::nullopt;
    return bytes;
}

bool WriteWholeFile(const fs::path& path, std::string_view bytes, std::string* why) {
    const auto fail = [&](std::string reason) {
        if (why) *why = std::move(reason);
        return false;
    };
    // A link keeps pointing where it did: its target is the file replaced, even one not there
    // yet (and then, when its folder is missing, nothing is written).
    fs::path target = path;
    for (int hop = 0; hop < kMaxLinkHops; ++hop) {
        std::error_code error;
        if (!fs::is_symlink(fs::symlink_status(target, error))) break;
        const fs::path next = fs::read_symlink(target, error);
        if (error) break;
        target = (next.is_absolute() ? next : target.parent_path() / next).lexically_normal();
    }
    const fs::path folder = target.parent_path().empty() ? fs::path(".") : target.parent_path();
    // A temporary file beside it, on the same file system, renamed over the old one only once
    // every byte is on the disk: a full disk shows at the write or the sync, never after.
    static std::atomic<unsigned> made{0};
    fs::path temporary;
    int fd = -1;
    for (int attempt = 0; attempt < 100 && fd < 0; ++attempt) {
        temporary = folder / ("." + target.filename().string() + ".saving-" +
                              std::to_string(::getpid()) + "-" + std::to_string(made++));
        fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd < 0 && errno != EEXIST) break;
    }
    if (fd < 0) return fail(Describe("cannot create", temporary, errno));
    const auto giveUp = [&](const char* what) {
        const int error = errno;
        ::close(fd);
        ::unlink(temporary.c_str());
        return fail(Describe(what, target, error));
    };
    struct stat old {};
    if (::stat(target.c_str(), &old) == 0 && S_ISREG(old.st_mode))
        ::fchmod(fd, old.st_mode & 07777);
    std::size_t written = 0;
    if (!WriteAll(fd, bytes, written)) return giveUp("cannot write");
    if (SyncToDisk(fd, false) != 0) return giveUp("cannot sync");
    if (::close(fd) != 0) {
        const int error = errno;
        ::unlink(temporary.c_str());
        return fail(Describe("cannot close", target, error));
    }
    if (::rename(temporary.c_str(), target.c_str()) != 0) {
        const int error = errno;
        ::unlink(temporary.c_str());
        return fail(Describe("cannot replace", target, error));
    }
    // The rename itself reaches the disk with the folder.
    if (const int dir = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC); dir >= 0) {
        SyncToDisk(dir, false);
        ::close(dir);
    }
    return true;
}

// An hour file opened to append to, made when it is not there yet.
struct AppendTarget {
    int fd = -1;
    bool created = false;
    off_t sizeBefore = 0;
    std::string why;  // when fd < 0
};

// The file is there on every append but the first of an hour: that open comes first. Read
// access too, to look at the last byte; non-blocking, so that a pipe put where the file should
// be cannot hang the open.
AppendTarget OpenToAppend(const fs::path& path, bool makeFolder) {
    AppendTarget target;
    const auto openExisting = [&] {
        return ::open(path.c_str(), O_RDWR | O_APPEND | O_CLOEXEC | O_NONBLOCK);
    };
    target.fd = openExisting();
    if (target.fd < 0 && errno == ENOENT) {
        if (makeFolder) {
            std::error_code ignored;
            fs::create_directories(path.parent_path(), ignored);
        }
        target.created = true;
        target.fd = ::open(path.c_str(), O_RDWR | O_APPEND | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
        if (target.fd < 0 && errno == EEXIST) {  // another writer made it in between
            target.created = false;
            target.fd = openExisting();
        }
    }
    if (target.fd < 0) {
        target.why = Describe("cannot open", path, errno);
        return target;
    }
    struct stat info {};
    if (::fstat(target.fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        ::close(target.fd);
        target.fd = -1;
        target.why = "not a file: " + path.string();
        return target;
    }
    target.sizeBefore = info.st_size;
    return target;
}

bool AppendLines(const fs::path& path, std::string_view lines,
                 const std::function<std::string()>& newFileLines, std::string* why) {
    const auto fail = [&](std::string reason) {
        if (why) *why = std::move(reason);
        return false;
    };
    const AppendTarget target = OpenToAppend(path, false);
    if (target.fd < 0) return fail(target.why);
    const int fd = target.fd;
    const Descriptor file(fd);
    const bool created = target.created;
    const off_t sizeBefore = target.sizeBefore;

    std::string prefix;
    if (created && newFileLines) {
        try {
            prefix = newFileLines();
        } catch (...) {
            ::unlink(path.c_str());
            throw;
        }
    } else if (!created && EndsMidLine(fd, sizeBefore)) {
        prefix = "\n";
    }
    std::size_t written = 0;
    const bool whole =
        prefix.empty() ? WriteAll(fd, lines, written) : WriteAll(fd, prefix.append(lines), written);
    // On the disk before we go on: a power cut must not take lines that were written.
    const char* failed = !whole                      ? "cannot write"
                         : SyncToDisk(fd, true) != 0 ? "cannot flush"
                                                     : nullptr;
    if (failed) {
        const int error = errno;
        TakeBackAppend(fd, path, created, sizeBefore, written);
        return fail(Describe(failed, path, error));
    }
    if (created) {
        // The new file's name must reach the disk as well.
        const int folder = ::open(path.parent_path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (folder >= 0) {
            SyncToDisk(folder, false);
            ::close(folder);
        }
    }
    return true;
}

AppendOutcome AppendLinesAsFit(const fs::path& path, std::string_view lines,
                               std::string_view newFileLines) {
    AppendOutcome outcome;
    const auto fail = [&](std::string reason) {
        outcome.why = std::move(reason);
        return outcome;
    };
    const AppendTarget target = OpenToAppend(path, true);
    if (target.fd < 0) return fail(target.why);
    const int fd = target.fd;
    const Descriptor file(fd);
    const bool created = target.created;
    const off_t sizeBefore = target.sizeBefore;

    std::string bytes;
    if (created)
        bytes = newFileLines;
    else if (EndsMidLine(fd, sizeBefore))
        bytes = "\n";
    const std::size_t prefix = bytes.size();
    bytes.append(lines);
    std::size_t written = 0;
    const bool whole = WriteAll(fd, bytes, written);
    const int writeError = errno;
    // Only whole lines count: what a full disk took of the next line is cut off again.
    std::size_t kept = whole ? lines.size() : 0;
    if (!whole && written > prefix) {
        const std::size_t end = lines.substr(0, written - prefix).rfind('\n');
        kept = end == std::string_view::npos ? 0 : end + 1;
    }
    const auto takeBack = [&] { TakeBackAppend(fd, path, created, sizeBefore, written); };
    if (kept == 0 && !lines.empty()) {
        takeBack();
        return fail(Describe("cannot write", path, writeError));
    }
    if (prefix + kept < written) {
        struct stat now {};
        if (::fstat(fd, &now) != 0 || now.st_size != sizeBefore + static_cast<off_t>(written) ||
            ::ftruncate(fd, sizeBefore + static_cast<off_t>(prefix + kept)) != 0) {
            takeBack();
            return fail(Describe("cannot write", path, writeError));
        }
    }
    if (SyncToDisk(fd, true) != 0) {
        const int error = errno;
        written = prefix + kept;
        takeBack();
        return fail(Describe("cannot flush", path, error));
    }
    if (created) {
        const int folder = ::open(path.parent_path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (folder >= 0) {
            SyncToDisk(folder, false);
            ::close(folder);
        }
    }
    outcome.offset = static_cast<std::uint64_t>(sizeBefore) + prefix;
    for (std::size_t i = 0; i < kept; ++i)
        if (lines[i] == '\n') ++outcome.linesOnDisk;
    if (kept < lines.size()) outcome.why = Describe("cannot write", path, writeError);
    return outcome;
}

}  // namespace platform
