#include "platform/Files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QFile>
#include <QSaveFile>
#include <cerrno>
#include <cstdio>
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

}  // namespace

bool IsFolder(const fs::path& path) {
    std::error_code error;
    return fs::is_directory(path, error);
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

FileRead ReadWholeFile(const fs::path& path, std::uint64_t maxBytes, std::string& bytes) {
    // Non-blocking, so that a pipe put where a file should be cannot hang the open.
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) return errno == ENOENT || errno == ENOTDIR ? FileRead::Missing : FileRead::Failed;
    struct Closer {
        int fd;
        ~Closer() { ::close(fd); }
    } closer{fd};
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
    // Written to a temporary file beside it and renamed over the old one.
    QSaveFile file(QFile::decodeName(path.c_str()));
    const auto fail = [&] {
        if (why) *why = file.errorString().toStdString();
        return false;
    };
    if (!file.open(QIODevice::WriteOnly)) return fail();
    if (file.write(bytes.data(), static_cast<qint64>(bytes.size())) !=
        static_cast<qint64>(bytes.size())) {
        const bool failed = fail();
        file.cancelWriting();
        return failed;
    }
    if (!file.commit()) return fail();
    return true;
}

}  // namespace platform
