#include "platform/NumberFormat.h"

#include <charconv>
#include <cmath>

namespace platform {

namespace {

bool IsDigitSlot(char c) { return c == '0' || c == '#'; }

// The magnitude as decimal digits around the point, exactly as the shortest round-trip text
// gives them, so 2.675 rounds as the 2.675 a reader sees.
void DecimalDigits(double magnitude, std::string& whole, std::string& fraction) {
    char buffer[1100];
    auto result =
        std::to_chars(buffer, buffer + sizeof buffer, magnitude, std::chars_format::fixed);
    std::string_view text(buffer, result.ptr - buffer);
    auto point = text.find('.');
    whole = std::string(text.substr(0, point));
    fraction =
        point == std::string_view::npos ? std::string() : std::string(text.substr(point + 1));
}

// Adds one to the last digit of `digits`; returns true when the carry runs out of the front.
bool Increment(std::string& digits) {
    for (auto i = digits.size(); i-- > 0;) {
        if (digits[i] != '9') {
            ++digits[i];
            return false;
        }
        digits[i] = '0';
    }
    return true;
}

}  // namespace

std::string FormatNumber(double value, std::string_view pattern) {
    if (!std::isfinite(value)) value = 0;

    // The number's slots run from the first digit slot (or a point just before it) to the last.
    auto first = pattern.find_first_of("0#");
    if (first == std::string_view::npos) return std::string(pattern);
    if (first > 0 && pattern[first - 1] == '.') --first;
    auto last = pattern.find_last_of("0#");
    std::string_view prefix = pattern.substr(0, first);
    std::string_view slots = pattern.substr(first, last - first + 1);
    std::string_view suffix = pattern.substr(last + 1);
    if (!suffix.empty() && suffix.front() == '.') suffix.remove_prefix(1);  // a bare point

    auto point = slots.find('.');
    std::string_view wholeSlots = slots.substr(0, point);
    std::string_view fractionSlots =
        point == std::string_view::npos ? std::string_view() : slots.substr(point + 1);
    std::size_t minWhole = 0, minFraction = 0, maxFraction = 0;
    for (char c : wholeSlots) minWhole += c == '0';
    for (char c : fractionSlots) {
        if (!IsDigitSlot(c)) continue;
        ++maxFraction;
        if (c == '0') minFraction = maxFraction;
    }

    bool negative = std::signbit(value);
    std::string whole, fraction;
    DecimalDigits(std::fabs(value), whole, fraction);
    if (pattern.find('%') != std::string_view::npos) {
        fraction.resize(std::max<std::size_t>(fraction.size(), 2), '0');
        whole += fraction.substr(0, 2);
        fraction.erase(0, 2);
    }

    // Exact halves round away from zero: the digit after the last kept one decides alone.
    if (fraction.size() > maxFraction) {
        bool up = fraction[maxFraction] >= '5';
        fraction.resize(maxFraction);
        if (up && Increment(fraction)) {
            if (Increment(whole)) whole.insert(whole.begin(), '1');
        }
    }
    while (fraction.size() > minFraction && fraction.back() == '0') fraction.pop_back();
    fraction.resize(std::max(fraction.size(), minFraction), '0');

    auto firstNonZero = whole.find_first_not_of('0');
    whole.erase(0, firstNonZero == std::string::npos ? whole.size() : firstNonZero);
    if (whole.size() < minWhole) whole.insert(0, minWhole - whole.size(), '0');

    bool zero = whole.find_first_not_of('0') == std::string::npos &&
                fraction.find_first_not_of('0') == std::string::npos;

    std::string text(prefix);
    if (negative && !zero) text += '-';
    text += whole;
    if (!fraction.empty()) text += '.' + fraction;
    // Literal characters inside the slots (none in our patterns but the point) are dropped.
    text += suffix;
    return text;
}

}  // namespace platform
