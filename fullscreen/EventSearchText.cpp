/*
 * Reads a cue number by scanning the longest plain decimal prefix before converting it, and
 * composes a hit row from cue, clock time and elapsed time; the two directions share no state, and
 * unreadable text becomes 0 rather than an error.
 */
#include "fullscreen/EventSearchText.h"

#include <cctype>
#include <charconv>
#include <cmath>
#include <system_error>

#include "platform/DateTime.h"
#include "platform/NumberFormat.h"

namespace {

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// A whole number as plain digits, however large.
std::string WholeText(double value) { return platform::FormatNumber(std::floor(value), "0"); }

// Cue numbers as the console keeps them: up to three decimals, no leading zero.
std::string CueText(double number) {
    if (number == std::floor(number)) return WholeText(number);
    return platform::FormatNumber(number, "#.###");
}

std::string ElapsedText(double seconds) {
    // Exactly 60 stays "60s"; 125.9 gives 2 minutes and a remainder of 5.9, floored to "2m 5s".
    if (seconds > 60) {
        const double minutes = std::floor(seconds / 60);
        return WholeText(minutes) + "m " + WholeText(seconds - 60 * minutes) + "s";
    }
    return WholeText(seconds) + "s";
}

}  // namespace

double ReadCueNumber(std::string_view text) {
    std::size_t end = 0;
    bool sawPoint = false;
    bool sawDigit = false;
    for (; end < text.size(); ++end) {
        const char c = text[end];
        if (IsDigit(c)) {
            sawDigit = true;
        } else if (c == '.' && !sawPoint) {
            sawPoint = true;
        } else {
            break;
        }
    }
    if (!sawDigit) return 0;
    // An exponent makes the text no number at all, where other trailing text is ignored.
    if (end < text.size() && (text[end] == 'e' || text[end] == 'E')) {
        // Only a complete exponent rejects the text: "1e5" and "1e+5" give 0, while "1e" and "1e+"
        // fall through and read as 1.
        std::size_t next = end + 1;
        if (next < text.size() && (text[next] == '+' || text[next] == '-')) ++next;
        if (next < text.size() && IsDigit(text[next])) return 0;
    }
    double value = 0;
    // from_chars ignores the locale, so the period stays the decimal point; success must consume
    // the whole scanned prefix.
    const auto [ptr, error] =
        std::from_chars(text.data(), text.data() + end, value, std::chars_format::fixed);
    if (error != std::errc() || ptr != text.data() + end || !std::isfinite(value)) return 0;
    return value;
}

std::string HitText(double cueNumber, const platform::DateTime& eventTime,
                    double secondsFromStart) {
    std::string clock = eventTime.Format("h:mmaa");
    // The cast keeps tolower defined where plain char is negative.
    for (char& c : clock) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return "Q" + CueText(cueNumber) + "  " + clock + "  (" + ElapsedText(secondsFromStart) + ")";
}
