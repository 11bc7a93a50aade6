#include "show/LogRecordScanner.h"

#include <charconv>

#include "platform/Text.h"

namespace {

LogRecordValue Of(LogRecordValue::Kind kind) {
    LogRecordValue value;
    value.kind = kind;
    return value;
}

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
                if (slot) *slot = Of(LogRecordValue::Kind::Other);
                return Object(depth + 1);
            case '[':
                if (slot) *slot = Of(LogRecordValue::Kind::Other);
                return Array(depth + 1);
            case '"':
                if (slot) {
                    *slot = Of(LogRecordValue::Kind::Text);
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
        if (slot) *slot = Of(LogRecordValue::Kind::Other);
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
        std::string key;
        for (;;) {
            SkipBlanks();
            if (p_ == end_ || *p_ != '"') return false;
            LogRecordValue* slot = nullptr;
            if (depth == 1) {
                key.clear();
                if (!String(&key)) return false;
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

    LogRecordValue* Slot(const std::string& key) {
        switch (key.size()) {
            case 4:
                if (key == "List") return &fields_.List;
                if (key == "Link") return &fields_.Link;
                if (key == "Path") return &fields_.Path;
                break;
            case 5:
                if (key == "State") return &fields_.State;
                break;
            case 6:
                if (key == "Number") return &fields_.Number;
                if (key == "UserID") return &fields_.UserID;
                break;
            case 7:
                if (key == "Command") return &fields_.Command;
                break;
            case 8:
                if (key == "Progress") return &fields_.Progress;
                break;
            case 9:
                if (key == "EventType") return &fields_.EventType;
                if (key == "TimeStamp") return &fields_.TimeStamp;
                break;
        }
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

    // A string at p_ (on its opening quote); its text goes to out when out is not null.
    bool String(std::string* out) {
        ++p_;  // '"'
        for (;;) {
            // Plain printable ASCII in one run.
            const char* run = p_;
            while (p_ < end_) {
                const auto c = static_cast<unsigned char>(*p_);
                if (c < 0x20 || c >= 0x80 || c == '"' || c == '\\') break;
                ++p_;
            }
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
        bool integer = true;
        if (p_ < end_ && *p_ == '-') ++p_;
        if (p_ == end_) return false;
        if (*p_ == '0') {
            ++p_;
        } else if (*p_ >= '1' && *p_ <= '9') {
            while (p_ < end_ && *p_ >= '0' && *p_ <= '9') ++p_;
        } else {
            return false;
        }
        if (p_ < end_ && *p_ == '.') {
            integer = false;
            ++p_;
            if (p_ == end_ || *p_ < '0' || *p_ > '9') return false;
            while (p_ < end_ && *p_ >= '0' && *p_ <= '9') ++p_;
        }
        if (p_ < end_ && (*p_ == 'e' || *p_ == 'E')) {
            integer = false;
            ++p_;
            if (p_ < end_ && (*p_ == '+' || *p_ == '-')) ++p_;
            if (p_ == end_ || *p_ < '0' || *p_ > '9') return false;
            while (p_ < end_ && *p_ >= '0' && *p_ <= '9') ++p_;
        }
        // The JSON library refuses a number too large for a double; only an exponent or a
        // very long number can be one.
        const bool mayOverflow = !integer || p_ - start > 300;
        if (!slot && !mayOverflow) return true;

        LogRecordValue value = Of(LogRecordValue::Kind::Number);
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
        if (!slot) return true;
        *slot = std::move(value);
        return true;
    }

    const char* p_;
    const char* end_;
    LogRecordFields& fields_;
};

}  // namespace

bool ScanLogRecord(std::string_view text, LogRecordFields& fields) {
    fields = LogRecordFields{};
    return Scanner(text, fields).Document();
}
