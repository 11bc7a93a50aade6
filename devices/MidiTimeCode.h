#pragma once
// Reads one MIDI time-code full-frame message that a gateway sends as a text datagram:
// "MIDI f0 7f <device> 01 01 <hours> <minutes> <seconds> <frames> f7", tokens split by single
// spaces. A codec: bytes in, a frame or nothing out.
#include <optional>
#include <string_view>

struct MidiTimeCodeFrame {
    int Hours = 0;     // rate bits removed, 0 to 31
    int Minutes = 0;   // as sent
    int Seconds = 0;   // as sent
    int Frames = 0;    // as sent
    int RateBits = 0;  // 0 to 3: 24, 25, 29.97 drop, 30 frames/s
};

// Nothing unless every checked token is right and every number is 1 or 2 hex digits, so a
// malformed datagram never changes what the caller holds.
std::optional<MidiTimeCodeFrame> ParseMidiTimeCode(std::string_view datagram);
