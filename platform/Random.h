#pragma once
// Cryptographic random bytes from the system, replaceable in tests.
#include <cstdint>
#include <functional>
#include <span>

namespace platform {

class Random {
public:
    using Source = std::function<void(std::span<std::uint8_t> out)>;

    // Fills out with random bytes.
    static void Bytes(std::span<std::uint8_t> out);
    // Tests replace the source; an empty function restores the system's.
    static void SetSource(Source source);
};

}  // namespace platform
