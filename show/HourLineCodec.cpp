#include "show/HourLineCodec.h"

#include <charconv>
#include <cmath>
#include <cstddef>
#include <limits>
#include <system_error>

#include "platform/DateTime.h"
#include "platform/Text.h"
#include "show/LogEvent.h"

namespace {

using platform::EqualsIgnoringAsciiCase;
using Value = LogRecordValue;

// Powers of ten that a double holds exactly (see PlainStampAt).
constexpr double kExactPowersOfTen[] = {1e0, 1e1, 1e2, 1e3, 1e4, 1e5, 1e6, 1e7, 1e8};

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// Adds the run of digits at p to mantissa, eight at a time where it can; answers the run's end.
const char* TakeDigits(const char* p, const char* end, std::uint64_t& mantissa) {
    std::uint64_t eight = 0;
    while (end - p >= 8 && ReadEightDigits(p, eight)) {
        mantissa = mantissa * 100000000 + eight;
        p += 8;
    }
    while (p < end && IsDigit(*p)) mantissa = mantissa * 10 + static_cast<unsigned>(*p++ - '0');
    return p;
}

// The writer's own stamp at p, digits with at most eight decimals, read without the general
// conversion: at most 2^53 scaled once by an exact power of ten is the correctly rounded value.
// Answers where the stamp ends, or null when the text there is not such a stamp.
const char* PlainStampAt(const char* p, const char* end, double& value) {
    std::uint64_t mantissa = 0;
    const char* digits = p;
    p = TakeDigits(p, end, mantissa);
    const std::ptrdiff_t whole = p - digits;
    std::ptrdiff_t decimals = 0;
    if (p < end && *p == '.') {
        const char* fraction = ++p;
        while (p < end && IsDigit(*p)) mantissa = mantissa * 10 + static_cast<unsigned>(*p++ - '0');
        decimals = p - fraction;
        if (decimals == 0) return nullptr;
    }
    // Past fifteen digits the mantissa may have lost its exactness (or wrapped).
    if (whole + decimals == 0 || whole + decimals > 15 || decimals > 8) return nullptr;
    value = static_cast<double>(mantissa) / kExactPowersOfTen[decimals];
    return p;
}

std::optional<double> PlainStamp(std::string_view head) {
    double value = 0;
    const char* end = head.data() + head.size();
    if (PlainStampAt(head.data(), end, value) != end) return std::nullopt;
    return value;
}

// The number the stamp in front of the first colon begins with; 0 when there is none. Zero bytes
// that a power cut left in front of a line are passed over with the blanks.
double StampOf(std::string_view head) {
    while (!head.empty() && (head.front() == ' ' || head.front() == '\t' || head.front() == '\0'))
        head.remove_prefix(1);
    if (const auto plain = PlainStamp(head)) return *plain;
    double value = 0;
    auto [end, error] = std::from_chars(head.data(), head.data() + head.size(), value);
    (void)end;
    return error == std::errc() ? value : 0.0;
}

std::optional<double> AsDouble(const Value& value) {
    if (value.kind != Value::Kind::Number || !std::isfinite(value.number)) return std::nullopt;
    return value.number;
}

std::optional<std::int64_t> AsInteger(const Value& value) {
    if (value.kind != Value::Kind::Number) return std::nullopt;
    if (value.isInteger) return value.integer;
    // A whole number written with a fraction part; converting one out of range is undefined.
    constexpr double kLimit = 9.2e18;
    if (!std::isfinite(value.number) || std::fabs(value.number) >= kLimit) return std::nullopt;
    return static_cast<std::int64_t>(std::trunc(value.number));
}

std::optional<float> AsSingle(const Value& value) {
    std::optional<double> number = AsDouble(value);
    if (!number || std::fabs(*number) > std::numeric_limits<float>::max()) return std::nullopt;
    return static_cast<float>(*number);
}

// Whether the text holds "RecordState" in any letter case: a cheap look that spares the parse of
// every other record while only the record states are wanted.
bool MentionsRecordState(std::string_view text) {
    constexpr std::string_view kWord = "recordstate";
    for (std::size_t at = 0; at + kWord.size() <= text.size(); ++at) {
        // The word is all letters: setting bit 5 lowers exactly the capitals among them.
        if ((text[at] | 0x20) != kWord[0]) continue;
        std::size_t i = 1;
        while (i < kWord.size() && (text[at + i] | 0x20) == kWord[i]) ++i;
        if (i == kWord.size()) return true;
    }
    return false;
}

HourRecordKind KindNamed(std::string_view name) {
    // The writer's own spelling first: a comparison of whole words, no case folding.
    if (name == "CommandLine") return HourRecordKind::CommandLine;
    if (name == "Cue") return HourRecordKind::Cue;
    constexpr std::pair<std::string_view, HourRecordKind> kKinds[] = {
        {"Cue", HourRecordKind::Cue},
        {"CommandLine", HourRecordKind::CommandLine},
        {"Macro", HourRecordKind::Macro},
        {"Connection", HourRecordKind::Connection},
        {"RecordState", HourRecordKind::RecordState},
        {"TimeCode", HourRecordKind::TimeCode},
    };
    for (const auto& [word, kind] : kKinds)
        if (EqualsIgnoringAsciiCase(name, word)) return kind;
    return HourRecordKind::Other;
}

}  // namespace

std::optional<platform::Json> HourLineCodec::Encode(const LogEvent& event) { return event.Dict(); }

std::string HourLineCodec::FormatStamp(double secondsFrom1970) {
    char buffer[64];
    auto [end, error] =
        std::to_chars(buffer, buffer + sizeof buffer, secondsFrom1970, std::chars_format::fixed, 4);
    if (error != std::errc()) return "0.0000";
    return std::string(buffer, end);
}

std::string HourLineCodec::FormatLine(double secondsFrom1970, const platform::Json& record) {
    std::string line = FormatStamp(secondsFrom1970);
    line += ": ";
    line += platform::DumpCompact(record);
    line += '\n';
    return line;
}

std::string HourLineCodec::FileCreatedLine() {
    const platform::DateTime now;
    platform::Json createdRecord = platform::Json::object();
    createdRecord["EventType"] = "FileCreated";
    createdRecord["TimeStamp"] = now.SecondsFrom1970();
    return FormatLine(now.SecondsFrom1970(), createdRecord);
}

std::uint32_t HourLineCodec::LineHash(std::string_view line) {
    std::uint32_t hash = 2166136261u;
    for (const char c : line) {
        hash ^= static_cast<unsigned char>(c);
        hash *= 16777619u;
    }
    return hash;
}

HourLineParts HourLineCodec::Split(std::string_view line) {
    HourLineParts parts;
    // The writer's lines begin with a plain stamp and its colon: no search for the colon.
    const char* end = line.data() + line.size();
    const char* stampEnd = PlainStampAt(line.data(), end, parts.stamp);
    std::size_t colon = 0;
    if (stampEnd && stampEnd != end && *stampEnd == ':') {
        colon = static_cast<std::size_t>(stampEnd - line.data());
    } else {
        colon = line.find(':');
        parts.stamp = StampOf(line.substr(0, colon));
    }
    if (colon == std::string_view::npos) return parts;
    parts.hasRecord = true;
    parts.record = platform::TrimBlanks(line.substr(colon + 1));
    return parts;
}

const HourRecord* HourLineCodec::Decode(std::string_view text) {
    if (!ScanLogRecord(text, fields_) || !fields_.isObject ||
        fields_.EventType.kind != Value::Kind::Text)
        return nullptr;
    record_.kind = KindNamed(fields_.EventType.text);
    record_.complete = false;
    switch (record_.kind) {
        case HourRecordKind::Cue:
            TakeCue();
            break;
        case HourRecordKind::CommandLine:
            TakeCommandLine();
            break;
        case HourRecordKind::Macro:
            TakeMacro();
            break;
        case HourRecordKind::Connection:
            TakeConnection();
            break;
        case HourRecordKind::RecordState:
            TakeRecordState();
            break;
        case HourRecordKind::TimeCode:
        case HourRecordKind::Other:
            // Never read back: only the kind is told.
            break;
    }
    return &record_;
}

const RecordMark* HourLineCodec::DecodeRecordMark(std::string_view text) {
    if (!MentionsRecordState(text) || !ScanLogRecord(text, fields_) || !fields_.isObject ||
        fields_.EventType.kind != Value::Kind::Text ||
        !EqualsIgnoringAsciiCase(fields_.EventType.text, "RecordState"))
        return nullptr;
    record_.kind = HourRecordKind::RecordState;
    record_.complete = false;
    TakeRecordState();
    return record_.complete ? &record_.mark : nullptr;
}

void HourLineCodec::TakeCue() {
    const auto list = AsInteger(fields_.List);
    const auto number = AsDouble(fields_.Number);
    const auto progress = AsSingle(fields_.Progress);
    const auto seconds = AsDouble(fields_.TimeStamp);
    if (!list || !number || !progress || !seconds) return;
    record_.list = *list;
    record_.number = *number;
    record_.progress = *progress;
    record_.seconds = *seconds;
    // An object's JSON text as written; any other value is no cue data.
    record_.cueData =
        fields_.CueData.kind == Value::Kind::Other ? fields_.CueData.text : std::string_view();
    record_.complete = true;
}

void HourLineCodec::TakeCommandLine() {
    const auto user = AsInteger(fields_.UserID);
    const auto seconds = AsDouble(fields_.TimeStamp);
    if (fields_.Command.kind != Value::Kind::Text || !user || !seconds) return;
    record_.command = fields_.Command.text;
    record_.user = *user;
    record_.seconds = *seconds;
    record_.complete = true;
}

void HourLineCodec::TakeMacro() {
    const auto number = AsDouble(fields_.Number);
    const auto seconds = AsDouble(fields_.TimeStamp);
    if (!number || fields_.Value.kind != Value::Kind::Text || !seconds) return;
    record_.number = *number;
    record_.value = fields_.Value.text;
    record_.seconds = *seconds;
    record_.complete = true;
}

void HourLineCodec::TakeConnection() {
    const auto seconds = AsDouble(fields_.TimeStamp);
    if (fields_.Message.kind != Value::Kind::Text || !fields_.Error.boolean ||
        !fields_.Success.boolean || !seconds)
        return;
    record_.message = fields_.Message.text;
    record_.error = *fields_.Error.boolean;
    record_.success = *fields_.Success.boolean;
    record_.seconds = *seconds;
    record_.complete = true;
}

// A record-state record that lacks a value is incomplete: it only helps to date a movie.
void HourLineCodec::TakeRecordState() {
    const auto seconds = AsDouble(fields_.TimeStamp);
    const auto link = AsInteger(fields_.Link);
    if (!seconds || !link || fields_.State.kind != Value::Kind::Text) return;
    const auto step = RecordStepNamed(fields_.State.text);
    if (!step) return;
    record_.mark.grid.reset();
    if (*step == RecordStep::Grid) {
        const auto frameZero = AsDouble(fields_.FrameZero);
        const auto frameSeconds = AsDouble(fields_.FrameSeconds);
        if (!frameZero || !frameSeconds) return;
        const FrameGrid grid{*frameZero, *frameSeconds};
        if (!IsPlausibleGrid(grid)) return;
        record_.mark.grid = grid;
    }
    record_.seconds = *seconds;
    record_.mark.seconds = *seconds;
    record_.mark.step = *step;
    record_.mark.link = *link;
    if (fields_.Path.kind == Value::Kind::Text)
        record_.mark.path.assign(fields_.Path.text);
    else
        record_.mark.path.clear();
    record_.complete = true;
}
