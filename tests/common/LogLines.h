#pragma once
// The lines of the hour files, read back as the program's own reader takes them: the stamp in
// front of the first colon, and the record after it checked and scanned by the log record
// scanner. Tests read the log files through these instead of parsing lines themselves.
#include <filesystem>
#include <string>
#include <vector>

#include "platform/Json.h"
#include "show/LogRecordScanner.h"

namespace testsupport {

struct LogLine {
    double stamp = 0;
    std::string text;  // the record's JSON text
    LogRecordFields fields;
    // The text of a field the scanner keeps, owned by the line; "" when the record has no such
    // text.
    static const std::string& Text(const LogRecordValue& value);
    const std::string& EventType() const { return Text(fields.EventType); }
    // The whole record, for entries the scanner passes over.
    platform::Json Record() const;
};

// The lines of one hour file whose record is one JSON object, in file order; torn lines and
// lines of other programs are passed over, as the reader passes them over. None for a missing
// file.
std::vector<LogLine> LogLines(const std::filesystem::path& file);
// The same for every hour file in the folder, the oldest hour first.
std::vector<LogLine> LogLinesInFolder(const std::filesystem::path& folder);

}  // namespace testsupport
