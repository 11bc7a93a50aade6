#include "show/LogRecordScanner.h"

#include <bit>
#include <charconv>
#include <cstring>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "platform/Text.h"

namespace {

using Kind = LogRecordValue::Kind;

// The top-level entries a scan keeps, in order of length; a new one is one row.
template <typename Fields>
struct KeyEntry {
    std::string_view name;
    LogRecordValue Fields::*member;
};
template <typename Fields>
struct KeyTable;
template <>
struct KeyTable<LogRecordFields> {
    using F = LogRecordFields;
    static constexpr KeyEntry<F> keys[] = {
        {"List", &F::List},
        {"Path", &F::Path},
        {"Link", &F::Link},
        {"State", &F::State},
        {"Value", &F::Value},
        {"Error", &F::Error},
        {"Number", &F::Number},
        {"UserID", &F::UserID},
        {"Command", &F::Command},
        {"CueData", &F::CueData},
        {"Message", &F::Message},
        {"Success", &F::Success},
        {"Progress", &F::Progress},
        {"EventType", &F::EventType},
        {"TimeStamp", &F::TimeStamp},
        {"FrameZero", &F::FrameZero},
        {"FrameSeconds", &F::FrameSeconds},
    };
};
template <>
struct KeyTable<CueDataFields> {
    using F = CueDataFields;
    static constexpr KeyEntry<F> keys[] = {
        {"Note", &F::Note},
        {"Part", &F::Part},
        {"Label", &F::Label},
        {"Scene", &F::Scene},
        {"Number", &F::Number},
        {"TimeUp", &F::TimeUp},
        {"CueList", &F::CueList},
        {"DelayUp", &F::DelayUp},
        {"SceneEnd", &F::SceneEnd},
        {"TimeDown", &F::TimeDown},
        {"TimeBeam", &F::TimeBeam},
        {"DelayDown", &F::DelayDown},
        {"TimeFocus", &F::TimeFocus},
        {"TimeColor", &F::TimeColor},
        {"DelayBeam", &F::DelayBeam},
        {"DelayFocus", &F::DelayFocus},
        {"DelayColor", &F::DelayColor},
    };
};
constexpr std::size_t kLongestKey = 15;

template <typename Fields>
constexpr bool KeysInOrderOfLength() {
    const auto& keys = KeyTable<Fields>::keys;
    for (std::size_t i = 0; i < std::size(keys); ++i) {
        if (keys[i].name.empty() || keys[i].name.size() > kLongestKey) return false;
        if (i > 0 && keys[i].name.size() < keys[i - 1].name.size()) return false;
    }
    return true;
}
static_assert(KeysInOrderOfLength<LogRecordFields>());
static_assert(KeysInOrderOfLength<CueDataFields>());
// An entry's index fits a RememberedKey.
static_assert(std::size(KeyTable<LogRecordFields>::keys) < 128);
static_assert(std::size(KeyTable<CueDataFields>::keys) < 128);

// Where the keys of each length begin in the table, and each key's bytes as two little-endian
// words padded with zeros: a key read is compared with those of its length a word at a time.
template <std::size_t kCount>
struct KeyIndex {
    std::uint8_t first[kLongestKey + 2] = {};
    std::uint64_t low[kCount] = {};
    std::uint64_t high[kCount] = {};
};
template <typename Fields>
constexpr auto IndexKeys() {
    const auto& keys = KeyTable<Fields>::keys;
    KeyIndex<std::size(KeyTable<Fields>::keys)> index;
    for (std::size_t length = 0; length <= kLongestKey + 1; ++length) {
        std::size_t i = 0;
        while (i < std::size(keys) && keys[i].name.size() < length) ++i;
        index.first[length] = static_cast<std::uint8_t>(i);
    }
    for (std::size_t i = 0; i < std::size(keys); ++i) {
        const std::string_view name = keys[i].name;
        for (std::size_t at = 0; at < name.size(); ++at) {
            const std::uint64_t byte = static_cast<unsigned char>(name[at]);
            if (at < 8)
                index.low[i] |= byte << (8 * at);
            else
                index.high[i] |= byte << (8 * (at - 8));
        }
    }
    return index;
}
template <typename Fields>
constexpr auto kKeyIndex = IndexKeys<Fields>();
template <typename Fields>
constexpr const auto& kKeys = KeyTable<Fields>::keys;

// Clears a value but keeps its text buffer.
void Reset(LogRecordValue& value, Kind kind) {
    value.kind = kind;
    value.number = 0;
    value.isInteger = false;
    value.integer = 0;
    value.text = {};
    value.unescaped.clear();
    value.boolean.reset();
}

// Powers of ten that a double holds exactly: a number of at most 2^53 scaled once by one of
// them is rounded once, so it is the correctly rounded value of its text.
constexpr double kExactPowersOfTen[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                        1e8,  1e9,  1e10, 1e11, 1e12, 1e13, 1e14, 1e15,
                                        1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};
constexpr std::uint64_t kMaxExactMantissa = std::uint64_t{1} << 53;

// Eight bytes of a string at a time. Marks the bytes that end a plain run: a quote, a
// backslash, a control character, or part of a multi-byte sequence. Only the lowest mark is
// exact (a borrow may mark bytes above it), and only the lowest is used.
constexpr std::uint64_t kEveryByte = 0x0101010101010101ULL;
constexpr std::uint64_t kHighBits = 0x8080808080808080ULL;
constexpr std::uint64_t ZeroBytes(std::uint64_t word) {
    return (word - kEveryByte) & ~word & kHighBits;
}
constexpr std::uint64_t StringStops(std::uint64_t word) {
    return ZeroBytes(word ^ (kEveryByte * '"')) | ZeroBytes(word ^ (kEveryByte * '\\')) |
           ((word - kEveryByte * 0x20) & ~word & kHighBits) | (word & kHighBits);
}

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// Whether the bytes at text begin with word. Words here are a few bytes long: a loop the
// compiler keeps inline beats a call to memcmp.
bool BeginsWith(const char* text, std::string_view word) {
    for (std::size_t i = 0; i < word.size(); ++i)
        if (text[i] != word[i]) return false;
    return true;
}

// The end of the run of plain printable ASCII at p, sixteen or eight bytes at a time where it
// can: the place of the next quote, backslash, control character or multi-byte sequence.
inline const char* PlainRunEnd(const char* p, const char* end) {
#if defined(__SSE2__)
    // As signed bytes, the control characters and every byte of a multi-byte sequence are below
    // a space: one comparison finds both.
    const __m128i quote = _mm_set1_epi8('"');
    const __m128i backslash = _mm_set1_epi8('\\');
    const __m128i space = _mm_set1_epi8(0x20);
    while (end - p >= 16) {
        const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
        const __m128i stops = _mm_or_si128(
            _mm_or_si128(_mm_cmpeq_epi8(bytes, quote), _mm_cmpeq_epi8(bytes, backslash)),
            _mm_cmplt_epi8(bytes, space));
        const auto mask = static_cast<unsigned>(_mm_movemask_epi8(stops));
        if (mask != 0) return p + std::countr_zero(mask);
        p += 16;
    }
#endif
    if constexpr (std::endian::native == std::endian::little) {
        while (end - p >= 8) {
            std::uint64_t word;
            std::memcpy(&word, p, sizeof word);
            const std::uint64_t stops = StringStops(word);
            if (stops != 0) return p + std::countr_zero(stops) / 8;
            p += 8;
        }
    }
    while (p < end) {
        const auto c = static_cast<unsigned char>(*p);
        if (c < 0x20 || c >= 0x80 || c == '"' || c == '\\') break;
        ++p;
    }
    return p;
}

// A number as the scanner reads it, before it goes to its slot.
struct NumberRead {
    double number = 0;
    bool isInteger = false;  // written without fraction or exponent, and fits 64 bits
    std::int64_t integer = 0;
};

// Every step takes the place to read from and answers the place after what it read, or null
// when the text is not valid JSON there: the place stays in a register all the way.
template <typename Fields>
class Scanner {
public:
    Scanner(const char* end, Fields& fields) : end_(end), fields_(fields) {}

    bool Document(const char* p) {
        // A byte-order mark in front is passed over, as the JSON library does.
        if (end_ - p >= 3 && p[0] == '\xEF' && p[1] == '\xBB' && p[2] == '\xBF') p += 3;
        p = SkipBlanks(p);
        if (p < end_ && *p == '{') fields_.isObject = true;
        p = Value(p, nullptr, 0);
        return p && SkipBlanks(p) == end_;
    }

private:
    // Compact records hold no blanks: one look at the byte settles the usual case.
    const char* SkipBlanks(const char* p) const {
        while (p < end_ && static_cast<unsigned char>(*p) <= ' ' &&
               (*p == ' ' || *p == '\t' || *p == '\n' || *p == '\r'))
            ++p;
        return p;
    }

    // slot: where a top-level entry of interest goes, else null.
    const char* Value(const char* p, LogRecordValue* slot, int depth) {
        if (p == end_) return nullptr;
        switch (*p) {
            case '{': {
                if (!slot) return Object(p, depth + 1);
                Reset(*slot, Kind::Other);
                const char* after = Object(p, depth + 1);
                if (after) slot->text = std::string_view(p, static_cast<std::size_t>(after - p));
                return after;
            }
            case '[':
                if (slot) Reset(*slot, Kind::Other);
                return Array(p, depth + 1);
            case '"':
                if (slot) return TextValue(p, *slot);
                return String(p, nullptr);
            case 't':
                return Literal(p, "true", slot);
            case 'f':
                return Literal(p, "false", slot);
            case 'n':
                return Literal(p, "null", slot);
            default:
                return NumberValue(p, slot);
        }
    }

    const char* Literal(const char* p, std::string_view word, LogRecordValue* slot) {
        if (static_cast<std::size_t>(end_ - p) < word.size() || !BeginsWith(p, word))
            return nullptr;
        if (slot) {
            Reset(*slot, Kind::Other);
            if (word != "null") slot->boolean = word == "true";
        }
        return p + word.size();
    }

    const char* Object(const char* p, int depth) {
        if (depth > kMaxLogRecordDepth) return nullptr;
        p = SkipBlanks(p + 1);  // past '{'
        if (p < end_ && *p == '}') return p + 1;
        for (std::size_t position = 0;; ++position) {
            p = SkipBlanks(p);
            if (p == end_ || *p != '"') return nullptr;
            LogRecordValue* slot = nullptr;
            if (depth == 1) {
                p = TopLevelKey(p, position, slot);
                if (!p) return nullptr;
            } else {
                p = String(p, nullptr);
                if (!p) return nullptr;
                p = SkipBlanks(p);
                if (p == end_ || *p != ':') return nullptr;
                ++p;
            }
            p = SkipBlanks(p);
            // Records hold mostly strings and numbers: those are read without the dispatch.
            if (p < end_ && *p == '"')
                p = slot ? TextValue(p, *slot) : String(p, nullptr);
            else if (p < end_ && (IsDigit(*p) || *p == '-'))
                p = NumberValue(p, slot);
            else
                p = Value(p, slot, depth);
            if (!p) return nullptr;
            p = SkipBlanks(p);
            if (p == end_) return nullptr;
            if (*p == '}') return p + 1;
            if (*p != ',') return nullptr;
            ++p;
        }
    }

    // The low bytes of two little-endian words holding `length` bytes, the rest zeroed.
    static void KeepBytes(std::size_t length, std::uint64_t& low, std::uint64_t& high) {
        if (length < 8) low &= (std::uint64_t{1} << (8 * length)) - 1;
        if (length <= 8)
            high = 0;
        else if (length < 16)
            high &= (std::uint64_t{1} << (8 * (length - 8))) - 1;
    }

    // A top-level key and its colon at p, the key at that place in the record; answers the place
    // after the colon. Bytes the same as the last record's key there are that key, valid as
    // before: they are taken without reading them again.
    const char* TopLevelKey(const char* p, std::size_t position, LogRecordValue*& slot) {
        using Remembered = LogRecordRememberedKey;
        Remembered* remembered =
            position < fields_.lastKeys.size() ? &fields_.lastKeys[position] : nullptr;
        constexpr bool kWords = std::endian::native == std::endian::little;
        const bool sixteenBytes = end_ - p >= 16;
        std::uint64_t low = 0;
        std::uint64_t high = 0;
        if (kWords && sixteenBytes) {
            std::memcpy(&low, p, sizeof low);
            std::memcpy(&high, p + 8, sizeof high);
        }
        if (kWords && sixteenBytes && remembered && remembered->length != 0) {
            std::uint64_t keptLow = low;
            std::uint64_t keptHigh = high;
            KeepBytes(remembered->length, keptLow, keptHigh);
            if (keptLow == remembered->low && keptHigh == remembered->high) {
                slot = remembered->entry >= 0 ? &(fields_.*kKeys<Fields>[remembered->entry].member)
                                              : nullptr;
                return p + remembered->length;
            }
        }
        int entry = -1;
        const char* after = Key(p, entry);
        if (!after) return nullptr;
        const char* colon = SkipBlanks(after);
        if (colon == end_ || *colon != ':') return nullptr;
        slot = entry >= 0 ? &(fields_.*kKeys<Fields>[entry].member) : nullptr;
        const auto length = static_cast<std::size_t>(colon + 1 - p);
        if (kWords && sixteenBytes && remembered) {
            if (length <= 16) {
                KeepBytes(length, low, high);
                *remembered = Remembered{low, high, static_cast<std::uint8_t>(length),
                                         static_cast<std::int8_t>(entry)};
            } else {
                *remembered = Remembered{};
            }
        }
        return colon + 1;
    }

    const char* Array(const char* p, int depth) {
        if (depth > kMaxLogRecordDepth) return nullptr;
        p = SkipBlanks(p + 1);  // past '['
        if (p < end_ && *p == ']') return p + 1;
        for (;;) {
            p = Value(SkipBlanks(p), nullptr, depth);
            if (!p) return nullptr;
            p = SkipBlanks(p);
            if (p == end_) return nullptr;
            if (*p == ']') return p + 1;
            if (*p != ',') return nullptr;
            ++p;
        }
    }

    // A top-level key at p, and the index in kKeys of its entry (-1 for one not of interest).
    // Read in place, unescaped only when it holds an escape.
    const char* Key(const char* p, int& entry) {
        escaped_ = false;
        const char* after = String(p, nullptr);
        if (!after) return nullptr;
        std::string_view key(p + 1, static_cast<std::size_t>(after - p - 2));
        const bool inText = !escaped_;
        if (escaped_) {
            keyText_.clear();
            String(p, &keyText_);
            key = keyText_;
        }
        entry = EntryOf(key, inText);
        return after;
    }

    // inText: the key lies in the scanned text, not in keyText_.
    int EntryOf(std::string_view key, bool inText) const {
        if (key.size() > kLongestKey) return -1;
        const std::size_t first = kKeyIndex<Fields>.first[key.size()];
        const std::size_t last = kKeyIndex<Fields>.first[key.size() + 1];
        if constexpr (std::endian::native == std::endian::little) {
            // Sixteen bytes from the key's start lie inside the text, bar at its very end.
            if (inText && end_ - key.data() >= 16) {
                std::uint64_t low;
                std::uint64_t high;
                std::memcpy(&low, key.data(), sizeof low);
                std::memcpy(&high, key.data() + 8, sizeof high);
                KeepBytes(key.size(), low, high);
                for (std::size_t i = first; i < last; ++i)
                    if (low == kKeyIndex<Fields>.low[i] && high == kKeyIndex<Fields>.high[i])
                        return static_cast<int>(i);
                return -1;
            }
        }
        for (std::size_t i = first; i < last; ++i)
            if (BeginsWith(key.data(), kKeys<Fields>[i].name)) return static_cast<int>(i);
        return -1;
    }

    // A string kept in a slot: read once, then copied whole unless it holds an escape.
    const char* TextValue(const char* p, LogRecordValue& slot) {
        Reset(slot, Kind::Text);
        escaped_ = false;
        const char* after = String(p, nullptr);
        if (!after) return nullptr;
        if (escaped_) {
            if (!String(p, &slot.unescaped)) return nullptr;
            slot.text = slot.unescaped;
        } else {
            slot.text = std::string_view(p + 1, static_cast<std::size_t>(after - p - 2));
        }
        return after;
    }

    static bool Hex4(const char*& p, const char* end, unsigned& value) {
        if (end - p < 4) return false;
        value = 0;
        for (int i = 0; i < 4; ++i) {
            const int digit = platform::HexDigitValue(p[i]);
            if (digit < 0) return false;
            value = value * 16 + static_cast<unsigned>(digit);
        }
        p += 4;
        return true;
    }

    static void AppendUtf8(std::string& out, unsigned code) {
        if (code < 0x80) {
            out += static_cast<char>(code);
        } else if (code < 0x800) {
            out += static_cast<char>(0xC0 | (code >> 6));
            out += static_cast<char>(0x80 | (code & 0x3F));
        } else if (code < 0x10000) {
            out += static_cast<char>(0xE0 | (code >> 12));
            out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (code & 0x3F));
        } else {
            out += static_cast<char>(0xF0 | (code >> 18));
            out += static_cast<char>(0x80 | ((code >> 12) & 0x3F));
            out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (code & 0x3F));
        }
    }

    // The length of the well-formed UTF-8 sequence at p (2 to 4), or 0.
    int MultiByte(const char* p) const {
        const auto byte = [this, p](std::ptrdiff_t i) {
            return i < end_ - p ? static_cast<unsigned char>(p[i]) : 0u;
        };
        const auto in = [](unsigned c, unsigned low, unsigned high) {
            return c >= low && c <= high;
        };
        const unsigned lead = byte(0);
        if (in(lead, 0xC2, 0xDF)) return in(byte(1), 0x80, 0xBF) ? 2 : 0;
        if (lead == 0xE0) return in(byte(1), 0xA0, 0xBF) && in(byte(2), 0x80, 0xBF) ? 3 : 0;
        if (in(lead, 0xE1, 0xEC) || lead == 0xEE || lead == 0xEF)
            return in(byte(1), 0x80, 0xBF) && in(byte(2), 0x80, 0xBF) ? 3 : 0;
        if (lead == 0xED) return in(byte(1), 0x80, 0x9F) && in(byte(2), 0x80, 0xBF) ? 3 : 0;
        if (lead == 0xF0)
            return in(byte(1), 0x90, 0xBF) && in(byte(2), 0x80, 0xBF) && in(byte(3), 0x80, 0xBF)
                       ? 4
                       : 0;
        if (in(lead, 0xF1, 0xF3))
            return in(byte(1), 0x80, 0xBF) && in(byte(2), 0x80, 0xBF) && in(byte(3), 0x80, 0xBF)
                       ? 4
                       : 0;
        if (lead == 0xF4)
            return in(byte(1), 0x80, 0x8F) && in(byte(2), 0x80, 0xBF) && in(byte(3), 0x80, 0xBF)
                       ? 4
                       : 0;
        return 0;
    }

    // A string at p (on its opening quote); its text goes to out when out is not null.
    const char* String(const char* p, std::string* out) {
        ++p;  // '"'
        for (;;) {
            const char* run = p;
            p = PlainRunEnd(p, end_);
            if (out) out->append(run, p);
            if (p == end_) return nullptr;
            if (*p == '"') return p + 1;
            p = Special(p, out);
            if (!p) return nullptr;
        }
    }

    // What ends a plain run inside a string, other than its closing quote: a multi-byte
    // sequence or an escape, else the string is not valid.
    const char* Special(const char* p, std::string* out) {
        const auto c = static_cast<unsigned char>(*p);
        if (c < 0x20) return nullptr;
        if (c >= 0x80) {
            const int length = MultiByte(p);
            if (length == 0) return nullptr;
            if (out) out->append(p, static_cast<std::size_t>(length));
            return p + length;
        }
        // A backslash.
        escaped_ = true;
        ++p;
        if (p == end_) return nullptr;
        const char escape = *p++;
        char plain = 0;
        switch (escape) {
            case '"':
                plain = '"';
                break;
            case '\\':
                plain = '\\';
                break;
            case '/':
                plain = '/';
                break;
            case 'b':
                plain = '\b';
                break;
            case 'f':
                plain = '\f';
                break;
            case 'n':
                plain = '\n';
                break;
            case 'r':
                plain = '\r';
                break;
            case 't':
                plain = '\t';
                break;
            case 'u': {
                unsigned code = 0;
                if (!Hex4(p, end_, code)) return nullptr;
                if (code >= 0xDC00 && code <= 0xDFFF) return nullptr;  // a lone low half
                if (code >= 0xD800 && code <= 0xDBFF) {
                    unsigned low = 0;
                    if (end_ - p < 2 || p[0] != '\\' || p[1] != 'u') return nullptr;
                    p += 2;
                    if (!Hex4(p, end_, low) || low < 0xDC00 || low > 0xDFFF) return nullptr;
                    code = 0x10000 + ((code - 0xD800) << 10) + (low - 0xDC00);
                }
                if (out) AppendUtf8(*out, code);
                return p;
            }
            default:
                return nullptr;
        }
        if (out) *out += plain;
        return p;
    }

    // Adds the run of digits at p to mantissa and digits, as long as 19 of them fit in 64 bits
    // (the rest are counted only); eight at a time where it can. Answers the run's end.
    const char* TakeDigits(const char* p, int& digits, std::uint64_t& mantissa) const {
        std::uint64_t eight = 0;
        while (digits <= 11 && end_ - p >= 8 && ReadEightDigits(p, eight)) {
            mantissa = mantissa * 100000000 + eight;
            digits += 8;
            p += 8;
        }
        for (; p < end_ && IsDigit(*p); ++p)
            if (++digits <= 19) mantissa = mantissa * 10 + static_cast<unsigned>(*p - '0');
        return p;
    }

    const char* NumberValue(const char* p, LogRecordValue* slot) const {
        const char* start = p;
        const bool negative = p < end_ && *p == '-';
        if (negative) ++p;
        if (p == end_) return nullptr;
        // The digits, as long as 19 of them fit in 64 bits; past that the slow path reads them.
        std::uint64_t mantissa = 0;
        int digits = 0;
        const auto take = [&](char c) {
            if (++digits <= 19) mantissa = mantissa * 10 + static_cast<unsigned>(c - '0');
        };
        bool integer = true;
        int fractionDigits = 0;
        if (*p == '0') {
            take(*p++);
        } else if (*p >= '1' && *p <= '9') {
            p = TakeDigits(p, digits, mantissa);
        } else {
            return nullptr;
        }
        if (p < end_ && *p == '.') {
            integer = false;
            ++p;
            if (p == end_ || !IsDigit(*p)) return nullptr;
            const int before = digits;
            p = TakeDigits(p, digits, mantissa);
            fractionDigits = digits - before;
        }
        int exponent = 0;
        if (p < end_ && (*p == 'e' || *p == 'E')) {
            integer = false;
            ++p;
            const bool negativeExponent = p < end_ && *p == '-';
            if (p < end_ && (*p == '+' || *p == '-')) ++p;
            if (p == end_ || !IsDigit(*p)) return nullptr;
            for (; p < end_ && IsDigit(*p); ++p)
                if (exponent < 100000) exponent = exponent * 10 + (*p - '0');
            if (negativeExponent) exponent = -exponent;
        }

        // The JSON library refuses a number too large for a double; only an exponent or a
        // very long number can be one.
        const bool mayOverflow = !integer || p - start > 300;
        if (!slot && !mayOverflow) return p;

        NumberRead value;
        const int scale = exponent - fractionDigits;
        if (integer && digits <= 18) {
            value.isInteger = true;
            value.integer = negative ? -static_cast<std::int64_t>(mantissa)
                                     : static_cast<std::int64_t>(mantissa);
            value.number = static_cast<double>(mantissa);
            if (negative) value.number = -value.number;
        } else if (!integer && digits <= 19 && mantissa <= kMaxExactMantissa && scale >= -22 &&
                   scale <= 22) {
            if (!slot) return p;  // within a double's range: nothing to check
            value.number = static_cast<double>(mantissa);
            value.number = scale < 0 ? value.number / kExactPowersOfTen[-scale]
                                     : value.number * kExactPowersOfTen[scale];
            if (negative) value.number = -value.number;
        } else if (!SlowNumber(start, p, integer, value)) {
            return nullptr;
        }
        if (!slot) return p;
        slot->kind = Kind::Number;
        slot->number = value.number;
        slot->isInteger = value.isInteger;
        slot->integer = value.integer;
        slot->text = {};
        slot->unescaped.clear();
        return p;
    }

    // A number that the fast path cannot read exactly (many digits, a large scale); false when
    // it is too large for a double.
    static bool SlowNumber(const char* start, const char* end, bool integer, NumberRead& value) {
        if (integer) {
            auto [last, error] = std::from_chars(start, end, value.integer);
            (void)last;
            value.isInteger = error == std::errc();
        }
        auto [last, error] = std::from_chars(start, end, value.number);
        (void)last;
        if (error == std::errc::result_out_of_range) {
            const char* mantissaEnd = start;
            while (mantissaEnd < end && *mantissaEnd != 'e' && *mantissaEnd != 'E') ++mantissaEnd;
            const bool tiny = mantissaEnd < end && mantissaEnd[1] == '-';
            if (!tiny) return false;
            value.number = *start == '-' ? -0.0 : 0.0;
        }
        return true;
    }

    const char* end_;
    Fields& fields_;
    bool escaped_ = false;  // a string read since it was last cleared held an escape
    std::string keyText_;   // an escaped key, unescaped
};

template <typename Fields>
bool Scan(std::string_view text, Fields& fields) {
    fields.isObject = false;
    for (const auto& entry : kKeys<Fields>) Reset(fields.*entry.member, Kind::Absent);
    return Scanner<Fields>(text.data() + text.size(), fields).Document(text.data());
}

}  // namespace

bool ScanLogRecord(std::string_view text, LogRecordFields& fields) { return Scan(text, fields); }

bool ScanCueData(std::string_view text, CueDataFields& fields) { return Scan(text, fields); }
