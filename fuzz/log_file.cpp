// Hour log files from the disk are outside input: any bytes must read back without a crash or
// a hang, the record scanner must accept and read exactly what the JSON library does, and the
// hour-line codec must decode any line.
#include <unistd.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>
#include <system_error>

#include "platform/DateTime.h"
#include "platform/Json.h"
#include "show/HourFileReader.h"
#include "show/HourLineCodec.h"
#include "show/LogEventList.h"
#include "show/LogFiles.h"
#include "show/LogRecordScanner.h"
#include "show/ShowData.h"

namespace {

struct Setup {
    ShowData show;
    platform::DateTime start{2026, 6, 15, 8, 0, 0, 0.0};  // the corpus hour, in UTC
    std::filesystem::path folder;
    std::filesystem::path file;

    Setup() {
        folder = std::filesystem::temp_directory_path() /
                 ("zevrin-fuzz-log-" + std::to_string(::getpid()));
        std::filesystem::create_directories(folder);
        setenv("XDG_CONFIG_HOME", folder.c_str(), 1);
        RegisteredShow.Set(&show);
        auto cue = show.GetCueByUUID("c");
        cue->CueList = 1, cue->ID = 5, cue->TimeUp = 1000;
        file = LogFilePath(start);
    }
    ~Setup() {
        RegisteredShow.Clear();
        std::error_code error;
        std::filesystem::remove_all(folder, error);
    }
};

void CheckAgainstLibrary(std::string_view text) {
    // The library takes a zero byte for the end of the text; the scanner refuses it.
    if (text.find('\0') != std::string_view::npos) return;
    // Kept from input to input, as the reader keeps them from line to line.
    static LogRecordFields fields;
    const bool accepted = ScanLogRecord(text, fields);
    bool libraryAccepts = true;
    nlohmann::json document;
    try {
        document = nlohmann::json::parse(text);
    } catch (const nlohmann::json::exception&) {
        libraryAccepts = false;
    }
    if (accepted != libraryAccepts) std::abort();
    if (!accepted || document.is_object() != fields.isObject || !fields.isObject) return;
    const auto same = [&](const char* key, const LogRecordValue& value) {
        auto found = document.find(key);
        if (found == document.end()) return value.kind == LogRecordValue::Kind::Absent;
        if (found->is_string())
            return value.kind == LogRecordValue::Kind::Text &&
                   value.text == found->get_ref<const std::string&>();
        if (found->is_number())
            return value.kind == LogRecordValue::Kind::Number &&
                   value.number == found->get<double>();
        return value.kind == LogRecordValue::Kind::Other;
    };
    if (!same("EventType", fields.EventType) || !same("List", fields.List) ||
        !same("Number", fields.Number) || !same("Progress", fields.Progress) ||
        !same("TimeStamp", fields.TimeStamp) || !same("Command", fields.Command) ||
        !same("UserID", fields.UserID) || !same("Value", fields.Value) ||
        !same("Message", fields.Message) || !same("Error", fields.Error) ||
        !same("Success", fields.Success))
        std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static Setup setup;
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    CheckAgainstLibrary(bytes);

    // Every kind the codec decodes, as the log's read back does for one line.
    static HourLineCodec codec;
    for (std::string_view rest = bytes; !rest.empty();) {
        const std::size_t newline = rest.find('\n');
        const HourLineParts parts = HourLineCodec::Split(rest.substr(0, newline));
        if (parts.hasRecord) {
            if (const auto record = codec.Decode(parts.record); record && record->complete) {
                if (!std::isfinite(record->seconds)) std::abort();
            }
            (void)codec.DecodeRecordMark(parts.record);
        }
        if (newline == std::string_view::npos) break;
        rest.remove_prefix(newline + 1);
    }

    std::ofstream(setup.file, std::ios::binary | std::ios::trunc).write(bytes.data(), bytes.size());
    auto list = GetLogEvents(setup.show, setup.start, 3599);
    for (const auto& event : list->LogEvents)
        if (!event->EventTime) std::abort();
    return 0;
}
