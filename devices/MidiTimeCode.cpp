#include "devices/MidiTimeCode.h"

#include <array>
#include <cstddef>

#include "platform/Text.h"

namespace {

using platform::EqualsIgnoringAsciiCase;

constexpr std::size_t kTokensNeeded = 11;

// One MIDI data byte written as one or two hex digits; -1 for anything else.
int ReadHexByte(std::string_view token) {
    if (token.empty() || token.size() > 2) return -1;
    int value = 0;
    for (char c : token) {
        int digit = platform::HexDigitValue(c);
        if (digit < 0) return -1;
        value = value * 16 + digit;
    }
    return value;
}

}  // namespace

std::optional<MidiTimeCodeFrame> ParseMidiTimeCode(std::string_view data) {
    // The gateway may end its text with a line feed, a carriage return or both.
    if (!data.empty() && data.back() == '\n') data.remove_suffix(1);
    if (!data.empty() && data.back() == '\r') data.remove_suffix(1);

    // Only the first eleven tokens matter; anything after them is ignored.
    std::array<std::string_view, kTokensNeeded> tokens;
    std::size_t count = 0;
    std::size_t start = 0;
    while (count < kTokensNeeded) {
        std::size_t space = data.find(' ', start);
        if (space == std::string_view::npos) {
            tokens[count++] = data.substr(start);
            break;
        }
        tokens[count++] = data.substr(start, space - start);
        start = space + 1;
    }
    if (count < kTokensNeeded) return std::nullopt;

    if (!EqualsIgnoringAsciiCase(tokens[0], "MIDI") || !EqualsIgnoringAsciiCase(tokens[1], "f0") ||
        !EqualsIgnoringAsciiCase(tokens[2], "7f") || !EqualsIgnoringAsciiCase(tokens[10], "f7"))
        return std::nullopt;
    // The gateway sends all its MIDI here, show control included: only sub-IDs 01 01 (full-frame
    // time code) are a time. The device ID is not examined.
    if (ReadHexByte(tokens[4]) != 0x01 || ReadHexByte(tokens[5]) != 0x01) return std::nullopt;

    int hoursByte = ReadHexByte(tokens[6]);
    int minutes = ReadHexByte(tokens[7]);
    int seconds = ReadHexByte(tokens[8]);
    int frames = ReadHexByte(tokens[9]);
    if (hoursByte < 0 || minutes < 0 || seconds < 0 || frames < 0) return std::nullopt;

    MidiTimeCodeFrame frame;
    frame.RateBits = (hoursByte & 0x60) >> 5;
    frame.Hours = hoursByte & 0x1F;
    frame.Minutes = minutes;
    frame.Seconds = seconds;
    frame.Frames = frames;
    return frame;
}
