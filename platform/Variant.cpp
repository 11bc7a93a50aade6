/*
 * Converts the held value to each basic type by switching on its kind. Text is read by its leading
 * number, and doubles on their way to an integer pass through DoubleToInt64. ToInt32, and ToColour
 * for kinds that have a number, keep the low 32 bits of ToInt64, so a change there shows in both.
 * Nothing and objects convert to zero, empty text, false or the default colour.
 */
#include "platform/Variant.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>

#include "platform/Text.h"

namespace platform {
namespace {

using platform::EqualsIgnoringAsciiCase;

// The leading number of a text, in the C locale; 0 when there is none.
double ParseLeadingNumber(const std::string& text) {
    const char* begin = text.data();
    const char* end = begin + text.size();
    while (begin < end && (*begin == ' ' || *begin == '\t')) ++begin;
    // from_chars takes a minus but no plus; without this step "+2.5" would read as 0.
    if (begin < end && *begin == '+') ++begin;
    double value = 0;
    auto result = std::from_chars(begin, end, value);
    // Covers a number too large for a double as well: "1e999" gives 0, not infinity.
    if (result.ec != std::errc()) return 0;
    return value;
}

}  // namespace

// Casting NaN or an out-of-range double is undefined in C++, so those cases are settled before the
// cast. The cast drops the fraction: -2.7 gives -2.
std::int64_t Variant::DoubleToInt64(double value) {
    if (std::isnan(value)) return 0;
    constexpr double kMax = 9223372036854775807.0;  // rounds to 2^63
    // kMax itself is one past the largest int64, so equality must saturate too.
    if (value >= kMax) return std::numeric_limits<std::int64_t>::max();
    if (value <= -kMax) return std::numeric_limits<std::int64_t>::min();
    return static_cast<std::int64_t>(value);
}

std::int64_t Variant::ToInt64() const {
    switch (GetKind()) {
        case Kind::Integer:
            return std::get<std::int64_t>(value_);
        case Kind::Double:
            return DoubleToInt64(std::get<double>(value_));
        case Kind::Text: {
            const std::string& text = std::get<std::string>(value_);
            std::int64_t whole = 0;
            const char* begin = text.data();
            const char* end = begin + text.size();
            while (begin < end && (*begin == ' ' || *begin == '\t')) ++begin;
            // Tried as an integer first because a double holds only 53 bits: "9007199254740993"
            // read as a double would end in 2.
            auto result = std::from_chars(begin, end, whole);
            // The whole number stands unless a fraction or exponent follows it. "12 px" gives 12,
            // while "1e3" is read again as a double and gives 1000.
            if (result.ec == std::errc() &&
                (result.ptr == end ||
                 (*result.ptr != '.' && *result.ptr != 'e' && *result.ptr != 'E')))
                return whole;
            // Also reached by a leading plus, which the integer read refuses, and by digits beyond
            // 64 bits, which saturate.
            return DoubleToInt64(ParseLeadingNumber(text));
        }
        case Kind::Boolean:
            return std::get<bool>(value_) ? 1 : 0;
        case Kind::Colour:
            return std::get<platform::Colour>(value_).Value();
        default:
            return 0;
    }
}

std::int32_t Variant::ToInt32() const {
    // Wraps where ToInt64 would saturate: 4294967295 gives -1.
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(ToInt64() & 0xFFFFFFFF));
}

double Variant::ToDouble() const {
    switch (GetKind()) {
        case Kind::Integer:
            return static_cast<double>(std::get<std::int64_t>(value_));
        case Kind::Double:
            return std::get<double>(value_);
        case Kind::Text:
            return ParseLeadingNumber(std::get<std::string>(value_));
        case Kind::Boolean:
            return std::get<bool>(value_) ? 1 : 0;
        case Kind::Colour:
            return std::get<platform::Colour>(value_).Value();
        default:
            return 0;
    }
}

std::string Variant::ToString() const {
    switch (GetKind()) {
        case Kind::Integer:
            return std::to_string(std::get<std::int64_t>(value_));
        case Kind::Double: {
            char buffer[64];
            // Writes the shortest text that reads back as the same double, so 0.1 gives "0.1" and
            // 3.0 gives "3". It adds no terminator, hence the end taken from result.ptr.
            auto result = std::to_chars(buffer, buffer + sizeof buffer, std::get<double>(value_));
            return std::string(buffer, result.ptr);
        }
        case Kind::Text:
            return std::get<std::string>(value_);
        case Kind::Boolean:
            // ToBoolean reads both words back, as it ignores case.
            return std::get<bool>(value_) ? "True" : "False";
        case Kind::Colour: {
            char buffer[16];
            std::snprintf(buffer, sizeof buffer, "&h%08X",
                          std::get<platform::Colour>(value_).Value());
            return buffer;
        }
        default:
            return "";
    }
}

bool Variant::ToBoolean() const {
    switch (GetKind()) {
        case Kind::Integer:
            return std::get<std::int64_t>(value_) != 0;
        case Kind::Double:
            // NaN is unequal to 0 and so counts as true, although ToInt64 gives 0 for it.
            return std::get<double>(value_) != 0;
        case Kind::Text: {
            const std::string& text = std::get<std::string>(value_);
            if (EqualsIgnoringAsciiCase(text, "true")) return true;
            if (EqualsIgnoringAsciiCase(text, "false")) return false;
            // Other words hold no number and read as 0, so "yes" is false while "2" is true.
            return ParseLeadingNumber(text) != 0;
        }
        case Kind::Boolean:
            return std::get<bool>(value_);
        case Kind::Colour:
            return std::get<platform::Colour>(value_).Value() != 0;
        default:
            return false;
    }
}

platform::Colour Variant::ToColour() const {
    switch (GetKind()) {
        case Kind::Colour:
            return std::get<platform::Colour>(value_);
        case Kind::Nothing:
        case Kind::Object:
            return platform::Colour();
        default:
            // Negative numbers keep their bit pattern: -1 gives 0xFFFFFFFF.
            return platform::Colour(static_cast<std::uint32_t>(ToInt64() & 0xFFFFFFFF));
    }
}

}  // namespace platform
