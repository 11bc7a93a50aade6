#pragma once
// A colour as the program stores it: &hTTRRGGBB, the top byte the transparency (0 opaque,
// 255 fully clear). Converted to Qt's alpha only when drawing.
#include <cstdint>

namespace platform {

class Colour {
public:
    constexpr Colour() = default;
    constexpr explicit Colour(std::uint32_t value) : value_(value) {}
    static constexpr Colour FromRGB(std::uint8_t red, std::uint8_t green, std::uint8_t blue,
                                    std::uint8_t transparency = 0) {
        return Colour((std::uint32_t{transparency} << 24) | (std::uint32_t{red} << 16) |
                      (std::uint32_t{green} << 8) | blue);
    }

    constexpr std::uint32_t Value() const { return value_; }
    constexpr std::uint8_t Red() const { return (value_ >> 16) & 0xFF; }
    constexpr std::uint8_t Green() const { return (value_ >> 8) & 0xFF; }
    constexpr std::uint8_t Blue() const { return value_ & 0xFF; }
    constexpr std::uint8_t Transparency() const { return (value_ >> 24) & 0xFF; }
    // Qt's alpha: 255 opaque.
    constexpr std::uint8_t Alpha() const { return 255 - Transparency(); }

    friend constexpr bool operator==(Colour, Colour) = default;

private:
    std::uint32_t value_ = 0;
};

// The no-colour value.
inline constexpr Colour kNoColour{0xFF000000u};

}  // namespace platform
