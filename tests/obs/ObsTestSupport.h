#pragma once
// Helpers for the WebSocket tests.
#include <cstdint>
#include <string>

namespace obstest {

// Makes the platform's random source give the bytes of pattern over and over, for the life of
// the object.
class FixedRandom {
public:
    explicit FixedRandom(std::string pattern);
    ~FixedRandom();
};

// A server frame (unmasked) with the given first byte and payload.
std::string ServerFrame(std::uint8_t firstByte, const std::string& payload);

}  // namespace obstest

