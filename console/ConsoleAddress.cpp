/*
 * Splits a console address at its slashes and converts numbers between text and numeric types. The
 * constructor records where each field lies in the kept text, and Field cuts views from it on
 * request. LeadingNumber and IsPlainDecimal share one scan for the leading number, the first
 * converting that run and the second requiring it to fill the text.
 */
#include "console/ConsoleAddress.h"

#include <charconv>
#include <cmath>
#include <limits>

#include "platform/NumberFormat.h"
#include "platform/Text.h"

// "/eos/out" gives (0, 0), (1, 3) and (5, 3), so the leading slash makes field 1 empty and "eos"
// is field 2. Empty text gives one empty field.
ConsoleAddress::ConsoleAddress(std::string address) : text_(std::move(address)) {
    std::size_t start = 0;
    for (std::size_t i = 0; i <= text_.size(); ++i) {
        // The end counts as a separator, which closes the last field; it is tested first so that
        // text_ isn't read past its end.
        if (i == text_.size() || text_[i] == '/') {
            fields_.emplace_back(start, i - start);
            start = i + 1;
        }
    }
}

// Numbers count from 1. An absent field looks the same as an empty one, and the view points into
// text_, so it must not outlive this object.
std::string_view ConsoleAddress::Field(std::size_t number) const {
    if (number < 1 || number > fields_.size()) return {};
    const auto& [offset, length] = fields_[number - 1];
    return std::string_view(text_).substr(offset, length);
}

bool ConsoleAddress::FieldIs(std::size_t number, std::string_view word) const {
    return platform::EqualsIgnoringAsciiCase(Field(number), word);
}

namespace {

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// Length of the leading "-?digits(.digits*)?" run; 0 when there is none.
std::size_t LeadingNumberLength(std::string_view text) {
    std::size_t i = 0;
    if (i < text.size() && text[i] == '-') ++i;
    std::size_t digitsStart = i;
    while (i < text.size() && IsDigit(text[i])) ++i;
    // A digit must come before any point, so "-" and ".5" have no number.
    if (i == digitsStart) return 0;
    if (i < text.size() && text[i] == '.') {
        ++i;
        while (i < text.size() && IsDigit(text[i])) ++i;
    }
    return i;
}

}  // namespace

std::optional<double> LeadingNumber(std::string_view text) {
    std::size_t length = LeadingNumberLength(text);
    // Text without a number reads as 0, while nullopt is kept for a number a double can't hold.
    if (length == 0) return 0.0;
    // from_chars wants no trailing "." without digits; the run may end in one ("5.").
    if (text[length - 1] == '.') --length;
    double value = 0;
    auto [end, error] =
        std::from_chars(text.data(), text.data() + length, value, std::chars_format::fixed);
    if (error != std::errc() || !std::isfinite(value)) return std::nullopt;
    (void)end;
    return value;
}

std::optional<std::int32_t> TruncatedInt32(double value) {
    if (!std::isfinite(value)) return std::nullopt;
    double whole = std::trunc(value);
    // Checked after truncation, so 2147483647.9 still gives 2147483647; casting a value outside
    // the range would be undefined.
    if (whole < static_cast<double>(std::numeric_limits<std::int32_t>::min()) ||
        whole > static_cast<double>(std::numeric_limits<std::int32_t>::max())) {
        return std::nullopt;
    }
    return static_cast<std::int32_t>(whole);
}

std::optional<std::int64_t> WholeNumber(std::string_view text) {
    // Nine digits at most, leading zeros included, so the result never exceeds 999999999.
    if (text.empty() || text.size() > 9) return std::nullopt;
    std::int64_t value = 0;
    for (char c : text) {
        if (!IsDigit(c)) return std::nullopt;
        value = value * 10 + (c - '0');
    }
    return value;
}

bool IsPlainDecimal(std::string_view text) {
    if (text.empty() || text[0] == '-') return false;
    std::size_t length = LeadingNumberLength(text);
    // "1.5x" fails because the run covers 3 of 4 characters, "5." because of its last one.
    return length == text.size() && text.back() != '.';
}

std::string PlainNumberText(double value) {
    // Enough optional decimals for every digit of the shortest text that reads back the same.
    static const std::string kAllDigits = "0." + std::string(400, '#');
    return platform::FormatNumber(value, kAllDigits);
}

std::optional<std::string> CueNumberText(double value) {
    // Beyond 1e15 a Double no longer holds thousandths; no console numbers cues that high.
    if (!std::isfinite(value) || std::fabs(value) >= 1e15) return std::nullopt;
    // Always an integer digit: the console reads "0.5", not ".5".
    return platform::FormatNumber(value, "0.###");
}
