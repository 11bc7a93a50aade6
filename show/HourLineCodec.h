#pragma once
// One line of an hour file, event ⇄ line. A line is the writer's stamp, a colon and the event's
// record, one JSON object. The encoding is the event's own record (LogEvent::Dict), made on the
// window thread because a cue's record reads the live cue table, and framed by the writer; the
// decoding of every kind is here, on the record scanner (no document is built: a show's log has
// tens of thousands of lines). Lines come from disk: whatever they hold, a decode answers a kind or
// Damaged.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "platform/DateTime.h"
#include "platform/Json.h"
#include "show/LogRecordScanner.h"
#include "show/MovieTime.h"

class LogEvent;

// A line split at its stamp's colon.
struct HourLineParts {
    double stamp = 0;         // seconds since 1970; 0 when the line begins with none
    bool hasRecord = false;   // false: no colon
    std::string_view record;  // after the colon, trimmed
};

// The kinds of record the log holds, by their "EventType".
enum class HourRecordKind { Cue, CommandLine, Macro, Connection, RecordState, TimeCode, Other };

// One decoded record. Its texts are views into the line or into the codec: valid until the
// codec decodes again.
struct HourRecord {
    HourRecordKind kind = HourRecordKind::Other;
    // Every entry the kind needs is there with its type; an incomplete record is of no use.
    bool complete = false;
    double seconds = 0;  // "TimeStamp"
    // Cue
    std::int64_t list = 0;
    double number = 0;  // Cue, Macro
    float progress = 0;
    std::string_view cueData;  // the cue's own data as its JSON text; empty for none
    // CommandLine
    std::string_view command;
    std::int64_t user = 0;
    // Macro
    std::string_view value;
    // Connection
    std::string_view message;
    bool error = false;
    bool success = false;
    // RecordState
    RecordMark mark;
};

class HourLineCodec {
public:
    // The record the writer puts after an event's stamp; nothing for a kind that is never
    // written. Window thread only: it reads the live cue table.
    static std::optional<platform::Json> Encode(const LogEvent& event);

    // The framing of a line: "<seconds since 1970, four decimals>: <compact JSON record>".
    // "1781512800.2500", with a point whatever the locale.
    static std::string FormatStamp(double secondsFrom1970);
    // One line with its line feed.
    static std::string FormatLine(double secondsFrom1970, const platform::Json& record);
    // The first line of a new hour file, stamped with the present.
    static std::string FileCreatedLine();
    // A 32-bit hash (FNV-1a) of a whole line, stamp included, without its line feed.
    static std::uint32_t LineHash(std::string_view line);

    // The stamp and the record text of a line; zero bytes that a power cut left in front of a
    // line are passed over.
    static HourLineParts Split(std::string_view line);

    // The record, or null when it is no JSON object with a text "EventType". Valid until the
    // next decode: the record is kept from line to line, so a line costs no allocation of its
    // own.
    const HourRecord* Decode(std::string_view record);
    // Only a record-state record, found without a scan of any other: null for every other line
    // and for an incomplete record-state record.
    const RecordMark* DecodeRecordMark(std::string_view record);

private:
    void TakeCue();
    void TakeCommandLine();
    void TakeMacro();
    void TakeConnection();
    void TakeRecordState();

    LogRecordFields fields_;
    HourRecord record_;
};
