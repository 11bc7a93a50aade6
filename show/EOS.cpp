#include "show/EOS.h"

#include <array>
#include <cstdint>

namespace EOS {

std::string ShownLabel(std::string_view label) {
    std::string out;
    out.reserve(label.size());
    for (std::size_t i = 0; i < label.size(); ++i) {
        if (label.substr(i, 2) == "||") {
            out += ' ';
            ++i;
        } else {
            out += label[i];
        }
    }
    return out;
}

platform::Colour ColorForTarget(ConsoleTarget target) {
    static constexpr std::array<std::uint32_t, 12> kColours = {
        0xFF000000,  // None: no colour, the rows hide their target bar
        0x354858,    // Cue
        0x702B12,    // IntensityPalette
        0x003824,    // FocusPalette
        0x31323E,    // ColorPalette
        0x0C1C4B,    // BeamPalette
        0x063743,    // Preset
        0x354858,    // Group
        0x413837,    // Macro
        0x354858,    // Event
        0x36184B,    // Effect
        0x63130F,    // Snapshot
    };
    const int value = static_cast<int>(target);
    if (value < 0 || value >= static_cast<int>(kColours.size())) return platform::Colour(0x354858);
    return platform::Colour(kColours[static_cast<std::size_t>(value)]);
}

}  // namespace EOS
