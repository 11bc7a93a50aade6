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

std::atomic<WriteGate>& CurrentWriteGate() {
    static std::atomic<WriteGate> gate{nullptr};
    return gate;
}

// The whole text in one write at the offset; a short write (a full disk, a signal) goes on where
// it stopped. written counts the bytes that reached the file; false with errno set when the rest
// could not, or when `stop` was set before the write.
bool WriteAll(int fd, std::string_view text, std::uint64_t offset, std::size_t& written,
              const std::atomic<bool>* stop = nullptr) {
    if (const WriteGate gate = CurrentWriteGate().load()) {
        if (const int error = gate(fd); error != 0) {
            errno = error;
            return false;
        }
    }
    while (!text.empty()) {
        if (stop && stop->load()) {
            errno = ECANCELED;
            return false;
        }
        const ssize_t count =
            ::pwrite(fd, text.data(), text.size(), static_cast<off_t>(offset + written));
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

std::atomic<SyncFunction>& CurrentSync() {
    static std::atomic<SyncFunction> sync{nullptr};
    return sync;
}

}  // namespace

void ReplaceSync(SyncFunction sync) { CurrentSync().store(sync); }

void ReplaceWriteGate(WriteGate gate) { CurrentWriteGate().store(gate); }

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
        // A link's path is not its target's: a command on the entry would reach the link, or
        // through it a file of another folder.
        if (it->is_symlink(error)) continue;
        entries.push_back(it->path());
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
    if (!WriteAll(fd, bytes, 0, written)) return giveUp("cannot write");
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

std::shared_ptr<LineFile> LineFile::Open(const fs::path& path, std::string& why) {
    // Read access too, to look at the last byte; non-blocking, so that a pipe put where the
    // file should be cannot hang the open. No O_APPEND: a rewrite must land where it was.
    const auto openExisting = [&] { return ::open(path.c_str(), O_RDWR | O_CLOEXEC | O_NONBLOCK); };
    bool made = false;
    int fd = openExisting();
    if (fd < 0 && errno == ENOENT) {
        std::error_code ignored;
        fs::create_directories(path.parent_path(), ignored);
        made = true;
        fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
        if (fd < 0 && errno == EEXIST) {  // another program made it in between
            made = false;
            fd = openExisting();
        }
    }
    if (fd < 0) {
        why = Describe("cannot open", path, errno);
        return nullptr;
    }
    struct stat info {};
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        ::close(fd);
        why = "not a file: " + path.string();
        return nullptr;
    }
    return std::shared_ptr<LineFile>(
        new LineFile(path, fd, made, static_cast<std::uint64_t>(info.st_size)));
}

LineFile::LineFile(fs::path path, int fd, bool made, std::uint64_t end)
    : path_(std::move(path)), fd_(fd), made_(made), end_(end) {}

LineFile::~LineFile() { ::close(fd_); }

LineFile::Appended LineFile::Append(std::string_view lines, std::string_view firstLines,
                                    const std::atomic<bool>* stop) {
    Appended appended;
    struct stat info {};
    if (::fstat(fd_, &info) != 0) {
        appended.why = Describe("cannot write", path_, errno);
        return appended;
    }
    // Another program may have added to the file (or cut it) since: the lines go after what is
    // there now.
    end_ = static_cast<std::uint64_t>(info.st_size);
    std::string bytes;
    if (made_ && end_ == 0)
        bytes = firstLines;
    else if (end_ != wholeLinesEnd_ && EndsMidLine(fd_, static_cast<off_t>(end_)))
        bytes = "\n";
    const std::size_t prefix = bytes.size();
    bytes.append(lines);
    std::size_t written = 0;
    const bool whole = WriteAll(fd_, bytes, end_, written, stop);
    const int writeError = errno;
    // Only whole lines count: what a full disk took of the next line is cut off again.
    std::size_t kept = whole ? lines.size() : 0;
    if (!whole && written > prefix) {
        const std::size_t last = lines.substr(0, written - prefix).rfind('\n');
        kept = last == std::string_view::npos ? 0 : last + 1;
    }
    if (!whole) appended.why = Describe("cannot write", path_, writeError);
    // A made file that took no line goes again, so that the next attempt starts it with its
    // first lines; a torn prefix goes too.
    if (kept == 0 && made_ && end_ == 0) {
        ::unlink(path_.c_str());
        gone_ = true;
        return appended;
    }
    const std::size_t keep = kept == 0 ? (written >= prefix ? prefix : 0) : prefix + kept;
    bool endsWhole = keep > 0 && bytes[keep - 1] == '\n';
    if (keep < written && ::ftruncate(fd_, static_cast<off_t>(end_ + keep)) != 0) {
        // What the disk took of the next line stays torn: the next append ends it first.
        endsWhole = false;
    }
    appended.offset = end_;
    if (keep >= prefix) appended.prefix = bytes.substr(0, prefix);
    appended.lineBytes = kept;
    end_ += keep;
    // The next append need not read the last byte back while the file still ends here.
    if (endsWhole) wholeLinesEnd_ = end_;
    return appended;
}

bool LineFile::Rewrite(std::uint64_t offset, std::string_view bytes, std::string& why) {
    struct stat info {};
    if (::fstat(fd_, &info) != 0) {
        why = Describe("cannot write", path_, errno);
        return false;
    }
    // Only what is still there: bytes past the end would lengthen the file.
    const auto size = static_cast<std::uint64_t>(info.st_size);
    if (offset >= size) return true;
    bytes = bytes.substr(0, static_cast<std::size_t>(size - offset));
    std::size_t written = 0;
    if (!WriteAll(fd_, bytes, offset, written)) {
        why = Describe("cannot write", path_, errno);
        return false;
    }
    return true;
}

bool LineFile::Sync(std::string& why) {
    if (SyncToDisk(fd_, true) != 0) {
        why = Describe("cannot flush", path_, errno);
        return false;
    }
    if (!made_ || folderSynced_) return true;
    // The new file's name must reach the disk as well, before its first lines count as there.
    const fs::path folder = path_.parent_path().empty() ? fs::path(".") : path_.parent_path();
    const int dir = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir < 0) {
        why = Describe("cannot open", folder, errno);
        return false;
    }
    const int result = SyncToDisk(dir, false);
    const int error = errno;
    ::close(dir);
    if (result != 0) {
        why = Describe("cannot flush", folder, error);
        return false;
    }
    folderSynced_ = true;
    return true;
}

bool LineFile::StillAtPath() const {
    if (gone_) return false;
    struct stat here {
    }, there{};
    return ::fstat(fd_, &here) == 0 && ::stat(path_.c_str(), &there) == 0 &&
           here.st_dev == there.st_dev && here.st_ino == there.st_ino;
}

}  // namespace platform
