#pragma once
// Appends log events to the hourly log files in the Preferences folder: one file per local
// clock hour, one line per event, framed as show/HourLineCodec frames it.
// The show's log encodes every event it stores here and hands the lines to the writer thread
// (platform::FileWriter); the direct writes are for tools and tests.
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/Errors.h"
#include "platform/FileWriter.h"
#include "platform/Json.h"

class LogEvent;

// The log file could not be opened, created or written.
class LogFileError : public platform::RuntimeException {
public:
    using platform::RuntimeException::RuntimeException;
};

// Some hour files of a batch could not be written; the others were.
class LogBatchError : public LogFileError {
public:
    LogBatchError(const std::string& what, std::vector<std::size_t> unwritten)
        : LogFileError(what), Unwritten(std::move(unwritten)) {}
    // Positions in the batch of the events that were not written, in batch order.
    std::vector<std::size_t> Unwritten;
};

class LogFileWriter {
public:
    // Writes nothing for a null event, one without an EventTime, or one without a record. A new
    // file starts with its "FileCreated" line. Each line goes to the file in one write and is
    // flushed to the disk before the call returns. Throws LogFileError when the file cannot be
    // written.
    static void WriteLog(const LogEvent* event);
    // Writes the events in their order with one open, one write and one flush per hour file.
    // Events without a record are passed over. When an hour file cannot be written (or takes
    // only its first lines), the other files are still written, and LogBatchError names the
    // events that were not, with the reason of the first failure; a failed flush throws it too,
    // naming none of its lines, which stay written. Every record is made before any file is
    // touched.
    static void WriteLogs(std::span<const LogEvent* const> events);

    // Where the lines of a batch landed, so that they can be read back.
    struct LinePlace {
        std::size_t file = 0;  // in Files
        std::uint64_t offset = 0;
        // LineHash of the line as written, to know it again when it is read back.
        std::uint32_t hash = 0;
    };
    struct BatchPlaces {
        std::vector<std::filesystem::path> Files;
        // One for each event of the batch; none for an event that was not written.
        std::vector<std::optional<LinePlace>> Lines;
    };
    // The same, telling where each written line begins, also when it throws.
    static void WriteLogs(std::span<const LogEvent* const> events, BatchPlaces* places);

    // The events' lines for the writer thread, in their order: the line of events[i] has the id
    // firstId + i; events without a record have none. Each hour file comes with its
    // "FileCreated" line, for when this batch makes the file.
    static platform::FileWriter::Batch EncodeLines(std::span<const LogEvent* const> events,
                                                   std::uint64_t firstId);
};
