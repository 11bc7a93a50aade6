/*
 * Reads log files back into LogLine values that own all their text. Each line is split at its
 * first colon, its record scanned in place, and the scanned texts copied out before the line moves
 * into the result. The folder reader runs this over each matching file in name order and joins the
 * results.
 */
#include "tests/common/LogLines.h"

#include <algorithm>
#include <charconv>
#include <fstream>
#include <string_view>
#include <system_error>

namespace testsupport {
namespace {

constexpr std::string_view kHourFilePrefix = "com.obrelworks.zevrin.log.";

// The scanner's texts are views into the line; a line moves with the vector that holds it, so
// each text is copied into its value's own string.
void OwnTexts(LogRecordFields& fields) {
    for (LogRecordValue* value : {&fields.EventType, &fields.List, &fields.Number, &fields.Progress,
                                  &fields.TimeStamp, &fields.Command, &fields.UserID, &fields.State,
                                  &fields.Path, &fields.Link, &fields.Value, &fields.Message}) {
        if (value->kind != LogRecordValue::Kind::Text) continue;
        // The temporary string is complete before the assignment, so this holds even where text
        // views unescaped itself.
        value->unescaped = std::string(value->text);
        value->text = {};
    }
}

}  // namespace

const std::string& LogLine::Text(const LogRecordValue& value) {
    // Static, so the reference returned for a value that is not text stays valid.
    static const std::string kNone;
    return value.kind == LogRecordValue::Kind::Text ? value.unescaped : kNone;
}

platform::Json LogLine::Record() const { return platform::Json::parse(text, nullptr, false); }

std::vector<LogLine> LogLines(const std::filesystem::path& file) {
    std::vector<LogLine> lines;
    std::ifstream in(file, std::ios::binary);
    for (std::string raw; std::getline(in, raw);) {
        // The record has colons too, so only the first one splits: `12.5:{"a":1}` gives stamp 12.5
        // and text `{"a":1}`.
        const auto colon = raw.find(':');
        if (colon == std::string::npos) continue;
        LogLine line;
        std::string_view head(raw.data(), colon);
        // from_chars skips no leading blanks, so they must go first. A head without a number
        // leaves stamp at 0.
        while (!head.empty() && (head.front() == ' ' || head.front() == '\0'))
            head.remove_prefix(1);
        std::from_chars(head.data(), head.data() + head.size(), line.stamp);
        line.text = raw.substr(colon + 1);
        // Scans line.text, not raw: the views must point into the string the line keeps.
        if (!ScanLogRecord(line.text, line.fields) || !line.fields.isObject) continue;
        OwnTexts(line.fields);
        lines.push_back(std::move(line));
    }
    return lines;
}

std::vector<LogLine> LogLinesInFolder(const std::filesystem::path& folder) {
    std::vector<std::filesystem::path> files;
    std::error_code error;
    // With the error code, a missing folder gives an empty result instead of an exception.
    for (const auto& entry : std::filesystem::directory_iterator(folder, error)) {
        if (entry.path().filename().string().starts_with(kHourFilePrefix))
            files.push_back(entry.path());
    }
    // The names hold the hour as "yyyy-MM-dd-HH", so the name order is the hour order.
    std::sort(files.begin(), files.end());
    std::vector<LogLine> lines;
    for (const auto& file : files) {
        auto more = LogLines(file);
        lines.insert(lines.end(), std::make_move_iterator(more.begin()),
                     std::make_move_iterator(more.end()));
    }
    return lines;
}

}  // namespace testsupport
