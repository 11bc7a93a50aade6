#include "log/LogFileWriter.h"

#include <algorithm>
#include <charconv>
#include <filesystem>
#include <system_error>

#include "platform/DateTime.h"
#include "platform/Files.h"
#include "platform/Paths.h"
#include "show/LogEvent.h"
#include "show/LogFiles.h"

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

// The first line of a new hour file.
std::string FileCreatedLine() {
    const platform::DateTime now;
    platform::Json createdRecord = platform::Json::object();
    createdRecord["EventType"] = "FileCreated";
    createdRecord["TimeStamp"] = now.SecondsFrom1970();
    return LogFileWriter::FormatLine(now.SecondsFrom1970(), createdRecord);
}

// Appends the lines to the hour file, which starts with its "FileCreated" line when it is new.
void AppendToHourFile(const std::filesystem::path& path, const std::string& lines) {
    std::string why;
    if (!platform::AppendLines(path, lines, FileCreatedLine, &why)) throw LogFileError(why);
}

void EnsureFolder() {
    if (!platform::EnsurePreferencesFolder())
        throw LogFileError("cannot create the Preferences folder " +
                           platform::PreferencesFolder().string());
}

}  // namespace

void LogFileWriter::WriteLog(const LogEvent* event) {
    // One event is a batch of one: the same road to the file, and a failure is a LogFileError.
    WriteLogs(std::span<const LogEvent* const>(&event, 1));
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
