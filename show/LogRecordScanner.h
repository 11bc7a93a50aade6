#pragma once
// Reads one log record (a line's JSON text) for the log-file reader: checks that the whole text
// is valid JSON, as strictly as the JSON library's own parser, and keeps only the top-level
// entries that rebuilt events need. Much faster than building the document, and a log of a
// show has tens of thousands of lines.
#include <array>
#include <bit>
#include <cstdint>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>

struct LogRecordValue {
    enum class Kind { Absent, Number, Text, Other };
    Kind kind = Kind::Absent;
    double number = 0;       // a Number
    bool isInteger = false;  // a Number written without fraction or exponent that fits 64 bits
    std::int64_t integer = 0;
    // A Text, unescaped: a view into the scanned text, or into `unescaped` when it held an
    // escape. An Other that is an object: its JSON text as written, a view into the scanned
    // text. Valid while the scanned text lives and until these fields are scanned into again
    // (or copied: a copy's view may still point into the original).
    std::string_view text;
    std::string unescaped;
    std::optional<bool> boolean;  // an Other that is true or false
};

// A top-level key as the last record wrote it, from its opening quote to its colon. A writer puts
// the same keys in the same order in every record of a kind, so a key is mostly known by its
// bytes alone.
struct LogRecordRememberedKey {
    std::uint64_t low = 0, high = 0;  // the bytes, little-endian, zero past the length
    std::uint8_t length = 0;          // 0: none
    std::int8_t entry = -1;           // the entry it fills, -1 for none of interest
};

struct LogRecordFields {
    bool isObject = false;  // the text is one JSON object
    // Top-level entries; a later duplicate wins. A new entry is a member here and a row in the
    // scanner's key table.
    LogRecordValue EventType, List, Number, Progress, TimeStamp, Command, UserID;
    // A cue record's own data of the cue; as an object, its JSON text as written is kept.
    LogRecordValue CueData;
    // A record-state record's, and a grid's.
    LogRecordValue State, Path, Link, FrameZero, FrameSeconds;
    // A macro record's and a connection record's.
    LogRecordValue Value, Message, Error, Success;

    // Kept by the scanner from record to record.
    std::array<LogRecordRememberedKey, 12> lastKeys{};
};

// A cue record's "CueData" object: the entries a rebuilt cue takes.
struct CueDataFields {
    bool isObject = false;
    LogRecordValue Label, Note, Scene, SceneEnd, Number, CueList, Part;
    LogRecordValue DelayUp, TimeUp, DelayDown, TimeDown, DelayFocus, TimeFocus, DelayColor,
        TimeColor, DelayBeam, TimeBeam;
    std::array<LogRecordRememberedKey, 18> lastKeys{};
};

// False when the text is not one valid JSON value (bad syntax, invalid UTF-8, control characters
// in strings, lone surrogates, numbers beyond a double, nesting deeper than
// kMaxLogRecordDepth). The fields are reset first; texts are views into `text` unless they held
// an escape, and the buffers for those are kept, so a reader that passes the same fields for
// every line allocates nothing for them.
bool ScanLogRecord(std::string_view text, LogRecordFields& fields);

// The same for a "CueData" object's text, as ScanLogRecord kept it.
bool ScanCueData(std::string_view text, CueDataFields& fields);

inline constexpr int kMaxLogRecordDepth = 256;

// The number that the eight ASCII digits at p (eight readable bytes) spell; false when any of
// them is not a digit. Long digit runs of log lines (stamps, times) are read a word at a time.
inline bool ReadEightDigits(const char* p, std::uint64_t& value) {
    if constexpr (std::endian::native != std::endian::little) {
        return false;
    } else {
        constexpr std::uint64_t kHighNibbles = 0xF0F0F0F0F0F0F0F0ULL;
        std::uint64_t word;
        std::memcpy(&word, p, sizeof word);
        // Each byte '0' to '9': high nibble 3, and still 3 after adding 6.
        if (((word & kHighNibbles) | (((word + 0x0606060606060606ULL) & kHighNibbles) >> 4)) !=
            0x3333333333333333ULL)
            return false;
        word -= 0x3030303030303030ULL;
        word = word * 10 + (word >> 8);  // pairs of digits
        value = (((word & 0x000000FF000000FFULL) * (100 + (1000000ULL << 32))) +
                 (((word >> 16) & 0x000000FF000000FFULL) * (1 + (10000ULL << 32)))) >>
                32;
        return true;
    }
}
