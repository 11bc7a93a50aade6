#pragma once
// Helpers for the WebSocket tests.
#include <cstdint>
#include <string>
#include <vector>

#include "tests/common/TestSupport.h"
#include "websocket/WebSocket.h"

namespace websockettest {

// Makes the platform's random source give the bytes of pattern over and over, for the life of
// the object.
class FixedRandom {
public:
    explicit FixedRandom(std::string pattern);
    ~FixedRandom();
};

// A server frame (unmasked) with the given first byte and payload.
std::string ServerFrame(std::uint8_t firstByte, const std::string& payload);

// Records what a WebSocket raises: "Connected", "Data", "Pong:<payload>", "Error:<message>",
// "Disconnected"; the data of each message in Data.
class Spy {
public:
    explicit Spy(ModWebSocket::WebSocket& socket);
    std::vector<std::string> Events;
    std::vector<ModWebSocket::Payload> Data;
    int Count(const std::string& event) const;
};

using testsupport::WaitFor;

}  // namespace websockettest
