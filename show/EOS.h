#pragma once
// The console's vocabulary: target kinds, display states and the row colour of each kind.
#include <string>
#include <string_view>

#include "platform/Colour.h"

namespace EOS {

enum class ConsoleTarget : int {
    None = 0,
    Cue = 1,
    IntensityPalette = 2,
    FocusPalette = 3,
    ColorPalette = 4,
    BeamPalette = 5,
    Preset = 6,
    Group = 7,
    Macro = 8,
    Event = 9,
    Effect = 10,
    Snapshot = 11,
    MagicSheet = 12,
    Curve = 13,
    Fader = 14,
    Sub = 15,
    Unknown = 16,
};

// Log events hold only Unknown, Live and Blind; the rest appear on the status strips.
enum class ConsoleState : int {
    Unknown = 0,
    Live = 1,
    Blind = 2,
    Connected = 3,
    Disconnected = 4,
    Recording = 5,
};

// Any value is accepted, also one outside the enumeration.
platform::Colour ColorForTarget(ConsoleTarget target);

// A target's label as shown: the console writes a blank in a label as "||".
std::string ShownLabel(std::string_view label);

}  // namespace EOS
