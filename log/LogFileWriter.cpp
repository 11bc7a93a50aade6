#include "log/LogFileWriter.h"

#include <algorithm>
#include <charconv>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <system_error>

#include "platform/Clock.h"
#include "platform/DateTime.h"
#include "platform/Files.h"
#include "platform/Paths.h"
#include "show/HourLineCodec.h"
#include "show/LogEvent.h"
#include "show/LogFiles.h"

namespace {

// Appends the lines to the hour file, which starts with its "FileCreated" line when it is new,
// and has them on the disk: the road the writer thread takes, in one call. How many bytes of the
// lines were written, whole lines only; a failure's reason in why.
std::size_t AppendToHourFile(const std::filesystem::path& path, const std::string& lines,
                             std::uint64_t& offset, std::string& why) {
    const std::shared_ptr<platform::LineFile> file = platform::LineFile::Open(path, why);
    if (!file) return 0;
    const platform::LineFile::Appended appended =
        file->Append(lines, HourLineCodec::FileCreatedLine());
    offset = appended.offset + appended.prefix.size();
    why = appended.why;
    // A failed sync takes nothing back: the lines stay written, unconfirmed, as the writer
    // thread leaves them.
    std::string syncWhy;
    if (appended.lineBytes > 0 && !file->Sync(syncWhy) && why.empty()) why = syncWhy;
    return appended.lineBytes;
}

// The hour file of a moment. A turn's lines nearly always fall in the hour of the turn before, so
// the path is made again only when the local hour changes or what names the Preferences folder
// does.
std::filesystem::path HourFilePath(const platform::DateTime& moment) {
    std::string folder;
    for (const char* name : {"XDG_CONFIG_HOME", "HOME"}) {
        if (const char* value = std::getenv(name)) folder += value;
        folder += '\n';
    }
    constexpr std::int64_t kNanosecondsPerHour = 3'600'000'000'000;
    const std::int64_t local =
        moment.UtcNanoseconds() + std::int64_t{moment.OffsetSeconds()} * 1'000'000'000;
    const std::int64_t hour =
        local / kNanosecondsPerHour - (local % kNanosecondsPerHour < 0 ? 1 : 0);
    struct Last {
        std::int64_t hour = 0;
        std::string folder;
        std::filesystem::path path;
    };
    thread_local std::optional<Last> last;
    if (!last || last->hour != hour || last->folder != folder)
        last = Last{hour, std::move(folder), LogFilePath(moment)};
    return last->path;
}

// The "FileCreated" line a batch carries for a file its lines may make, made once a second: a
// busy console hands a batch over every few milliseconds, and nearly every one goes to a file
// that is there already.
const std::string& FileCreatedLineNow() {
    struct Made {
        std::int64_t second = 0;
        std::string line;
    };
    thread_local std::optional<Made> made;
    const std::int64_t second = platform::Clock::NowUtcNanoseconds() / 1'000'000'000;
    if (!made || made->second != second) made = Made{second, HourLineCodec::FileCreatedLine()};
    return made->line;
}

void EnsureFolder() {
    if (!platform::EnsurePreferencesFolder())
        throw LogFileError("cannot create the Preferences folder " +
                           platform::PreferencesFolder().string());
}

}  // namespace

platform::FileWriter::Batch LogFileWriter::EncodeLines(std::span<const LogEvent* const> events,
                                                       std::uint64_t firstId) {
    platform::FileWriter::Batch batch;
    batch.lines.reserve(events.size());
    for (std::size_t i = 0; i < events.size(); ++i) {
        const LogEvent* event = events[i];
        if (!event || !event->EventTime) continue;
        const std::optional<platform::Json> record = event->Dict();
        if (!record) continue;
        std::filesystem::path path = HourFilePath(*event->EventTime);
        auto file = std::find(batch.files.begin(), batch.files.end(), path);
        if (file == batch.files.end()) {
            batch.files.push_back(std::move(path));
            batch.newFileLines.push_back(FileCreatedLineNow());
            file = batch.files.end() - 1;
        }
        batch.lines.push_back(
            {firstId + i, static_cast<std::uint32_t>(file - batch.files.begin()),
             HourLineCodec::FormatLine(event->EventTime->SecondsFrom1970(), *record)});
    }
    return batch;
}

void LogFileWriter::WriteLog(const LogEvent* event) {
    // One event is a batch of one: the same road to the file, and a failure is a LogFileError.
    WriteLogs(std::span<const LogEvent* const>(&event, 1));
}

void LogFileWriter::WriteLogs(std::span<const LogEvent* const> events) {
    WriteLogs(events, nullptr);
}

void LogFileWriter::WriteLogs(std::span<const LogEvent* const> events, BatchPlaces* places) {
    struct HourFile {
        std::filesystem::path path;
        std::string lines;
        std::vector<std::size_t> positions;
        // Where each event's line begins in `lines`.
        std::vector<std::size_t> starts;
    };
    if (places) {
        places->Files.clear();
        places->Lines.assign(events.size(), std::nullopt);
    }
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
            file = files.insert(files.end(), HourFile{std::move(path), {}, {}, {}});
        file->starts.push_back(file->lines.size());
        file->lines += HourLineCodec::FormatLine(event->EventTime->SecondsFrom1970(), *record);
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
        std::size_t lineBytes = 0;
        std::uint64_t offset = 0;
        if (folderReady) {
            std::string why;
            lineBytes = AppendToHourFile(file.path, file.lines, offset, why);
            if (!why.empty() && reason.empty()) reason = why;
        }
        const std::size_t placesFrom = places ? places->Files.size() : 0;
        if (places && lineBytes > 0) places->Files.push_back(file.path);
        for (std::size_t i = 0; i < file.positions.size(); ++i) {
            const std::size_t end =
                i + 1 < file.starts.size() ? file.starts[i + 1] : file.lines.size();
            if (end > lineBytes) {
                unwritten.push_back(file.positions[i]);
                continue;
            }
            if (!places) continue;
            const std::string_view line(file.lines.data() + file.starts[i],
                                        end - file.starts[i] - 1);
            places->Lines[file.positions[i]] = LogFileWriter::LinePlace{
                placesFrom, offset + file.starts[i], HourLineCodec::LineHash(line)};
        }
    }
    if (unwritten.empty() && reason.empty()) return;
    std::sort(unwritten.begin(), unwritten.end());
    throw LogBatchError(reason, std::move(unwritten));
}
