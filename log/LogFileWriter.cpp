#include "log/LogFileWriter.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstring>
#include <filesystem>
#include <string_view>
#include <system_error>

#include "platform/DateTime.h"
#include "platform/Paths.h"
#include "show/LogEvent.h"
#include "show/LogFiles.h"

namespace {

std::string Describe(const std::string& what, const std::filesystem::path& path, int error) {
    return what + " " + path.string() + ": " + std::strerror(error);
}

// Closes the descriptor on every way out.
class FileHandle {
public:
    explicit FileHandle(int fd) : fd_(fd) {}
    ~FileHandle() {
        if (fd_ >= 0) ::close(fd_);
    }
    FileHandle(const FileHandle&) = delete;
    FileHandle& operator=(const FileHandle&) = delete;
    int Get() const { return fd_; }

private:
    int fd_;
};

// The whole text in one write; a short write (a full disk, a signal) goes on where it stopped,
// so the line is never interleaved with another. done counts the bytes that reached the file.
void WriteAll(int fd, std::string_view text, const std::filesystem::path& path, std::size_t& done) {
    while (!text.empty()) {
        const ssize_t written = ::write(fd, text.data(), text.size());
        if (written < 0) {
            if (errno == EINTR) continue;
            throw LogFileError(Describe("cannot write", path, errno));
        }
        text.remove_prefix(static_cast<std::size_t>(written));
        done += static_cast<std::size_t>(written);
    }
}

// Takes a failed append back, so that the events kept for the next attempt are not written
// twice and no torn line stays behind. Only when the file still has the size we left it at:
// another instance may have appended since, and its lines must stay.
void TakeBackAppend(int fd, const std::filesystem::path& path, bool created, off_t sizeBefore,
                    std::size_t written) {
    struct stat info {};
    if (::fstat(fd, &info) != 0 || info.st_size != sizeBefore + static_cast<off_t>(written)) return;
    if (created) {
        // The next attempt starts the file again with its FileCreated line.
        ::unlink(path.c_str());
    } else if (written > 0) {
        [[maybe_unused]] const int result = ::ftruncate(fd, sizeBefore);
    }
}

// True when a file that already has content does not end with a line feed: a line torn by a
// crash or a power cut. The next line must not be glued to it.
bool EndsMidLine(int fd) {
    struct stat info {};
    if (::fstat(fd, &info) != 0 || info.st_size <= 0) return false;
    char last = '\n';
    if (::pread(fd, &last, 1, info.st_size - 1) != 1) return false;
    return last != '\n';
}

}  // namespace

std::string LogFileWriter::FormatStamp(double secondsFrom1970) {
    char buffer[64];
    auto [end, error] =
        std::to_chars(buffer, buffer + sizeof buffer, secondsFrom1970, std::chars_format::fixed, 4);
    if (error != std::errc()) return "0.0000";
    return std::string(buffer, end);
}

std::string LogFileWriter::FormatLine(double secondsFrom1970, const platform::Json& record) {
    std::string line = FormatStamp(secondsFrom1970);
    line += ": ";
    line += platform::DumpCompact(record);
    line += '\n';
    return line;
}

namespace {

// Appends the lines to the hour file, which starts with its "FileCreated" line when it is new.
void AppendToHourFile(const std::filesystem::path& path, const std::string& lines) {
    bool created = true;
    int fd = ::open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (fd < 0 && errno == EEXIST) {
        created = false;
        // Read access too, to look at the last byte.
        fd = ::open(path.c_str(), O_RDWR | O_APPEND | O_CLOEXEC | O_NONBLOCK);
    }
    if (fd < 0) throw LogFileError(Describe("cannot open", path, errno));
    FileHandle file(fd);

    struct stat info {};
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode))
        throw LogFileError("not a file: " + path.string());

    const off_t sizeBefore = info.st_size;
    std::size_t written = 0;
    try {
        if (created) {
            const platform::DateTime now;
            platform::Json createdRecord = platform::Json::object();
            createdRecord["EventType"] = "FileCreated";
            createdRecord["TimeStamp"] = now.SecondsFrom1970();
            WriteAll(fd, LogFileWriter::FormatLine(now.SecondsFrom1970(), createdRecord) + lines,
                     path, written);
        } else if (EndsMidLine(fd)) {
            WriteAll(fd, "\n" + lines, path, written);
        } else {
            WriteAll(fd, lines, path, written);
        }
        // On the disk before we go on: a power cut must not take lines that were written.
        if (::fdatasync(fd) != 0) throw LogFileError(Describe("cannot flush", path, errno));
    } catch (const LogFileError&) {
        TakeBackAppend(fd, path, created, sizeBefore, written);
        throw;
    }
    if (created) {
        // The new file's name must reach the disk as well.
        const int folder = ::open(path.parent_path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (folder >= 0) {
            ::fsync(folder);
            ::close(folder);
        }
    }
}

void EnsureFolder() {
    if (!platform::EnsurePreferencesFolder())
        throw LogFileError("cannot create the Preferences folder " +
                           platform::PreferencesFolder().string());
}

}  // namespace

void LogFileWriter::WriteLog(const LogEvent* event) {
    if (!event || !event->EventTime) return;
    const std::optional<platform::Json> record = event->Dict();
    if (!record) return;
    // The text is made before the file is touched: a record that cannot be written leaves the
    // file as it was.
    const std::string eventLine = FormatLine(event->EventTime->SecondsFrom1970(), *record);
    EnsureFolder();
    AppendToHourFile(LogFilePath(*event->EventTime), eventLine);
}

void LogFileWriter::WriteLogs(std::span<const LogEvent* const> events) {
    struct HourFile {
        std::filesystem::path path;
        std::string lines;
        std::vector<std::size_t> positions;
    };
    // Files in the order their first event comes; a batch spans one or two hours at most, so
    // a plain search is enough.
    std::vector<HourFile> files;
    for (std::size_t i = 0; i < events.size(); ++i) {
        const LogEvent* event = events[i];
        if (!event || !event->EventTime) continue;
        const std::optional<platform::Json> record = event->Dict();
        if (!record) continue;
        std::filesystem::path path = LogFilePath(*event->EventTime);
        auto file = std::find_if(files.begin(), files.end(),
                                 [&](const HourFile& f) { return f.path == path; });
        if (file == files.end())
            file = files.insert(files.end(), HourFile{std::move(path), {}, {}});
        file->lines += FormatLine(event->EventTime->SecondsFrom1970(), *record);
        file->positions.push_back(i);
    }
    if (files.empty()) return;

    std::string reason;
    std::vector<std::size_t> unwritten;
    bool folderReady = true;
    try {
        EnsureFolder();
    } catch (const LogFileError& error) {
        reason = error.what();
        folderReady = false;
    }
    for (const HourFile& file : files) {
        try {
            if (folderReady) {
                AppendToHourFile(file.path, file.lines);
                continue;
            }
        } catch (const LogFileError& error) {
            if (reason.empty()) reason = error.what();
        }
        unwritten.insert(unwritten.end(), file.positions.begin(), file.positions.end());
    }
    if (unwritten.empty()) return;
    std::sort(unwritten.begin(), unwritten.end());
    throw LogBatchError(reason, std::move(unwritten));
}
