/*
 * Makes WebSocket tests repeatable and observable: random bytes follow a fixed pattern, server
 * frames come from Frame's own encoder, and socket callbacks append to lists a test can inspect.
 */
#include "tests/websocket/WebSocketTestSupport.h"

#include <algorithm>

#include "platform/Random.h"
#include "websocket/Frame.h"

namespace websockettest {

// Each fill starts again at pattern[0], so "abc" gives "abca" for four bytes every time. The
// pattern must not be empty, as its size is the divisor.
FixedRandom::FixedRandom(std::string pattern) {
    platform::Random::SetSource([pattern = std::move(pattern)](std::span<std::uint8_t> out) {
        for (std::size_t i = 0; i < out.size(); ++i)
            out[i] = static_cast<std::uint8_t>(pattern[i % pattern.size()]);
    });
}

FixedRandom::~FixedRandom() { platform::Random::SetSource(nullptr); }

std::string ServerFrame(std::uint8_t firstByte, const std::string& payload) {
    ModWebSocket::Frame frame;
    frame.IsFinal = (firstByte & 0x80) != 0;
    frame.Type = static_cast<ModWebSocket::Message::Types>(firstByte & 0x0F);
    frame.Content = payload;
    return frame.ToString();
}

// The callbacks capture this, so the Spy has to stay alive and at the same address while the
// socket can still raise events.
Spy::Spy(ModWebSocket::WebSocket& socket) {
    socket.Connected.Set([this] { Events.push_back("Connected"); });
    socket.DataAvailable.Set([this](const ModWebSocket::Payload& data) {
        Events.push_back("Data");
        Data.push_back(data);
    });
    socket.PongReceived.Set(
        [this](const ModWebSocket::Payload& data) { Events.push_back("Pong:" + data.Bytes); });
    socket.Error.Set([this](const std::string& message) { Events.push_back("Error:" + message); });
    socket.Disconnected.Set([this] { Events.push_back("Disconnected"); });
}

int Spy::Count(const std::string& event) const {
    return static_cast<int>(std::count(Events.begin(), Events.end(), event));
}

}  // namespace websockettest
