#include "show/LogRecordScanner.h"

#include <bit>
#include <charconv>
#include <cstring>

#include "platform/Text.h"

namespace {

using Kind = LogRecordValue::Kind;

// The top-level entries the reader uses; a new one is one row.
struct KeyEntry {
    std::string_view name;
    LogRecordValue LogRecordFields::*member;
};
constexpr KeyEntry kKeys[] = {
    {"EventType", &LogRecordFields::EventType}, {"List", &LogRecordFields::List},
    {"Number", &LogRecordFields::Number},       {"Progress", &LogRecordFields::Progress},
    {"TimeStamp", &LogRecordFields::TimeStamp}, {"Command", &LogRecordFields::Command},
    {"UserID", &LogRecordFields::UserID},       {"State", &LogRecordFields::State},
    {"Path", &LogRecordFields::Path},           {"Link", &LogRecordFields::Link},
};

// Clears a value but keeps its text buffer.
void Reset(LogRecordValue& value, Kind kind) {
    value.kind = kind;
    value.number = 0;
    value.isInteger = false;
    value.integer = 0;
    value.text.clear();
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

class Scanner {
public:
    Scanner(std::string_view text, LogRecordFields& fields)
        : p_(text.data()), end_(text.data() + text.size()), fields_(fields) {}

    bool Document() {
        // A byte-order mark in front is passed over, as the JSON library does.
        if (end_ - p_ >= 3 && p_[0] == '\xEF' && p_[1] == '\xBB' && p_[2] == '\xBF') p_ += 3;
        SkipBlanks();
        if (p_ < end_ && *p_ == '{') fields_.isObject = true;
        if (!Value(nullptr, 0)) return false;
        SkipBlanks();
        return p_ == end_;
    }

private:
    void SkipBlanks() {
        while (p_ < end_ && (*p_ == ' ' || *p_ == '\t' || *p_ == '\n' || *p_ == '\r')) ++p_;
    }

    // slot: where a top-level entry of interest goes, else null.
    bool Value(LogRecordValue* slot, int depth) {
        if (p_ == end_) return false;
        switch (*p_) {
            case '{':
                if (slot) Reset(*slot, Kind::Other);
                return Object(depth + 1);
            case '[':
                if (slot) Reset(*slot, Kind::Other);
                return Array(depth + 1);
            case '"':
                if (slot) {
                    Reset(*slot, Kind::Text);
                    return String(&slot->text);
                }
                return String(nullptr);
            case 't':
                return Literal("true", slot);
            case 'f':
                return Literal("false", slot);
            case 'n':
                return Literal("null", slot);
            default:
                return NumberValue(slot);
        }
    }

    bool Literal(std::string_view word, LogRecordValue* slot) {
        if (static_cast<std::size_t>(end_ - p_) < word.size() ||
            std::string_view(p_, word.size()) != word)
            return false;
        p_ += word.size();
        if (slot) Reset(*slot, Kind::Other);
        return true;
    }

    bool Object(int depth) {
        if (depth > kMaxLogRecordDepth) return false;
        ++p_;  // '{'
        SkipBlanks();
        if (p_ < end_ && *p_ == '}') {
            ++p_;
            return true;
        }
        for (;;) {
            SkipBlanks();
            if (p_ == end_ || *p_ != '"') return false;
            LogRecordValue* slot = nullptr;
            if (depth == 1) {
                std::string_view key;
                if (!Key(key)) return false;
                slot = Slot(key);
            } else if (!String(nullptr)) {
                return false;
            }
            SkipBlanks();
            if (p_ == end_ || *p_ != ':') return false;
            ++p_;
            SkipBlanks();
            if (!Value(slot, depth)) return false;
            SkipBlanks();
            if (p_ == end_) return false;
            if (*p_ == '}') {
                ++p_;
                return true;
            }
            if (*p_ != ',') return false;
            ++p_;
        }
    }

    bool Array(int depth) {
        if (depth > kMaxLogRecordDepth) return false;
        ++p_;  // '['
        SkipBlanks();
        if (p_ < end_ && *p_ == ']') {
            ++p_;
            return true;
        }
        for (;;) {
            SkipBlanks();
            if (!Value(nullptr, depth)) return false;
            SkipBlanks();
            if (p_ == end_) return false;
            if (*p_ == ']') {
                ++p_;
                return true;
            }
            if (*p_ != ',') return false;
            ++p_;
        }
    }

    // A key at p_: read in place, unescaped only when it holds an escape.
    bool Key(std::string_view& key) {
        const char* open = p_;
        escaped_ = false;
        if (!String(nullptr)) return false;
        if (!escaped_) {
            key = std::string_view(open + 1, static_cast<std::size_t>(p_ - open - 2));
            return true;
        }
        p_ = open;
        keyText_.clear();
        if (!String(&keyText_)) return false;
        key = keyText_;
        return true;
    }

    LogRecordValue* Slot(std::string_view key) {
        for (const auto& entry : kKeys)
            if (key.size() == entry.name.size() && key.front() == entry.name.front() &&
                key == entry.name)
                return &(fields_.*entry.member);
        return nullptr;
    }

    bool Hex4(unsigned& value) {
        if (end_ - p_ < 4) return false;
        value = 0;
        for (int i = 0; i < 4; ++i) {
            const int digit = platform::HexDigitValue(p_[i]);
            if (digit < 0) return false;
            value = value * 16 + static_cast<unsigned>(digit);
        }
        p_ += 4;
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

    // The length of the well-formed UTF-8 sequence at p_ (2 to 4), or 0.
    int MultiByte() const {
        const auto byte = [this](std::ptrdiff_t i) {
            return i < end_ - p_ ? static_cast<unsigned char>(p_[i]) : 0u;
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

    // Moves p_ over plain printable ASCII, eight bytes at a time where it can.
    void SkipPlainRun() {
        const char* p = p_;
        if constexpr (std::endian::native == std::endian::little) {
            while (end_ - p >= 8) {
                std::uint64_t word;
                std::memcpy(&word, p, sizeof word);
                const std::uint64_t stops = StringStops(word);
                if (stops != 0) {
                    p_ = p + std::countr_zero(stops) / 8;
                    return;
                }
                p += 8;
            }
        }
        while (p < end_) {
            const auto c = static_cast<unsigned char>(*p);
            if (c < 0x20 || c >= 0x80 || c == '"' || c == '\\') break;
            ++p;
        }
        p_ = p;
    }

    // A string at p_ (on its opening quote); its text goes to out when out is not null.
    bool String(std::string* out) {
        ++p_;  // '"'
        for (;;) {
            const char* run = p_;
            SkipPlainRun();
            if (out) out->append(run, p_);
            if (p_ == end_) return false;
            const auto c = static_cast<unsigned char>(*p_);
            if (c == '"') {
                ++p_;
                return true;
            }
            if (c < 0x20) return false;
            if (c >= 0x80) {
                const int length = MultiByte();
                if (length == 0) return false;
                if (out) out->append(p_, static_cast<std::size_t>(length));
                p_ += length;
                continue;
            }
            // A backslash.
            escaped_ = true;
            ++p_;
            if (p_ == end_) return false;
            const char escape = *p_++;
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
                    if (!Hex4(code)) return false;
                    if (code >= 0xDC00 && code <= 0xDFFF) return false;  // a lone low half
                    if (code >= 0xD800 && code <= 0xDBFF) {
                        unsigned low = 0;
                        if (end_ - p_ < 2 || p_[0] != '\\' || p_[1] != 'u') return false;
                        p_ += 2;
                        if (!Hex4(low) || low < 0xDC00 || low > 0xDFFF) return false;
                        code = 0x10000 + ((code - 0xD800) << 10) + (low - 0xDC00);
                    }
                    if (out) AppendUtf8(*out, code);
                    continue;
                }
                default:
                    return false;
            }
            if (out) *out += plain;
        }
    }

    bool NumberValue(LogRecordValue* slot) {
        const char* start = p_;
        const bool negative = p_ < end_ && *p_ == '-';
        if (negative) ++p_;
        if (p_ == end_) return false;
        // The digits, as long as 19 of them fit in 64 bits; past that the slow path reads them.
        std::uint64_t mantissa = 0;
        int digits = 0;
        const auto take = [&](char c) {
            if (++digits <= 19) mantissa = mantissa * 10 + static_cast<unsigned>(c - '0');
        };
        bool integer = true;
        int fractionDigits = 0;
        if (*p_ == '0') {
            take(*p_++);
        } else if (*p_ >= '1' && *p_ <= '9') {
            while (p_ < end_ && IsDigit(*p_)) take(*p_++);
        } else {
            return false;
        }
        if (p_ < end_ && *p_ == '.') {
            integer = false;
            ++p_;
            if (p_ == end_ || !IsDigit(*p_)) return false;
            while (p_ < end_ && IsDigit(*p_)) {
                take(*p_++);
                ++fractionDigits;
            }
        }
        int exponent = 0;
        if (p_ < end_ && (*p_ == 'e' || *p_ == 'E')) {
            integer = false;
            ++p_;
            const bool negativeExponent = p_ < end_ && *p_ == '-';
            if (p_ < end_ && (*p_ == '+' || *p_ == '-')) ++p_;
            if (p_ == end_ || !IsDigit(*p_)) return false;
            for (; p_ < end_ && IsDigit(*p_); ++p_)
                if (exponent < 100000) exponent = exponent * 10 + (*p_ - '0');
            if (negativeExponent) exponent = -exponent;
        }

        // The JSON library refuses a number too large for a double; only an exponent or a
        // very long number can be one.
        const bool mayOverflow = !integer || p_ - start > 300;
        if (!slot && !mayOverflow) return true;

        LogRecordValue value;
        value.kind = Kind::Number;
        const int scale = exponent - fractionDigits;
        if (integer && digits <= 18) {
            value.isInteger = true;
            value.integer = negative ? -static_cast<std::int64_t>(mantissa)
                                     : static_cast<std::int64_t>(mantissa);
            value.number = static_cast<double>(mantissa);
            if (negative) value.number = -value.number;
        } else if (!integer && digits <= 19 && mantissa <= kMaxExactMantissa && scale >= -22 &&
                   scale <= 22) {
            value.number = static_cast<double>(mantissa);
            value.number = scale < 0 ? value.number / kExactPowersOfTen[-scale]
                                     : value.number * kExactPowersOfTen[scale];
            if (negative) value.number = -value.number;
        } else if (!SlowNumber(start, integer, value)) {
            return false;
        }
        if (!slot) return true;
        slot->kind = Kind::Number;
        slot->number = value.number;
        slot->isInteger = value.isInteger;
        slot->integer = value.integer;
        slot->text.clear();
        return true;
    }

    // A number that the fast path cannot read exactly (many digits, a large scale); false when
    // it is too large for a double.
    bool SlowNumber(const char* start, bool integer, LogRecordValue& value) const {
        if (integer) {
            auto [end, error] = std::from_chars(start, p_, value.integer);
            (void)end;
            value.isInteger = error == std::errc();
        }
        auto [end, error] = std::from_chars(start, p_, value.number);
        (void)end;
        if (error == std::errc::result_out_of_range) {
            const char* mantissaEnd = start;
            while (mantissaEnd < p_ && *mantissaEnd != 'e' && *mantissaEnd != 'E') ++mantissaEnd;
            const bool tiny = mantissaEnd < p_ && mantissaEnd[1] == '-';
            if (!tiny) return false;
            value.number = *start == '-' ? -0.0 : 0.0;
        }
        return true;
    }

    const char* p_;
    const char* end_;
    LogRecordFields& fields_;
    bool escaped_ = false;  // the last string read held an escape
    std::string keyText_;   // an escaped key, unescaped
};

}  // namespace

bool ScanLogRecord(std::string_view text, LogRecordFields& fields) {
    fields.isObject = false;
    for (const auto& entry : kKeys) Reset(fields.*entry.member, Kind::Absent);
    return Scanner(text, fields).Document();
}
