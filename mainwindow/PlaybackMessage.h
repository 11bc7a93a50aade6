#pragma once
// How a "/zevrin/playback" message reads: which pane it names, its command, and the command's
// value. No widget here, so the reading is tested on its own.
#include <optional>
#include <string>
#include <vector>

#include "osc/OSCParameter.h"

struct PlaybackMessage {
    enum class Sides { None, Left, Right };

    Sides Side = Sides::None;
    std::string Command;
    std::string ValueField;

    // The command, compared ignoring letter case.
    bool Is(const char* command) const;
    // The first argument's number when there is an argument (0 for one that is no number), else
    // the value field's leading number (0 without one). Nothing when the value cannot be used:
    // NaN or an infinity, or a field too large to hold.
    std::optional<double> Value(const std::vector<ObrelOSC::OSCParameter>& parameters) const;
};

// Field 4 is the side word when it is "Left" or "Right" in any case; the command and the value
// field follow it. Missing fields read as empty.
PlaybackMessage ReadPlaybackMessage(const std::string& address);

// A volume as the movie views take it: the value truncated toward zero, within 0 to 100.
std::optional<int> PlaybackVolume(double value);
