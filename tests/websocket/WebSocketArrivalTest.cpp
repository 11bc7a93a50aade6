// Frames that arrive while the window thread is busy are handled with their arrival as the event
// moment, not the moment the stalled thread gets round to them.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "platform/Clock.h"
#include "tests/common/StallingPeer.h"
#include "tests/websocket/WebSocketTestSupport.h"
#include "websocket/Handshake.h"
#include "websocket/WebSocket.h"

using testsupport::StallingPeer;
using websockettest::ServerFrame;
using websockettest::WaitFor;
using namespace std::chrono_literals;

namespace {

constexpr std::int64_t kMs = 1'000'000;

std::string AnswerFor(const std::string& request) {
    const std::string field = "Sec-WebSocket-Key: ";
    const std::size_t at = request.find(field) + field.size();
    const std::string key = request.substr(at, request.find("\r\n", at) - at);
    return "HTTP/1.1 101 Switching Protocols\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n"
           "Sec-WebSocket-Accept: " +
           ModWebSocket::AcceptValueFor(key) + "\r\n\r\n";
}

TEST(WebSocketArrival, StampsMessagesWithTheirLastFramesArrivalWhileTheWindowThreadStalls) {
    StallingPeer peer;
    ModWebSocket::WebSocket socket;
    std::vector<std::string> texts;
    std::vector<std::int64_t> stamps;
    socket.DataAvailable.Set([&](const ModWebSocket::Payload& data) {
        texts.push_back(data.Bytes);
        stamps.push_back(platform::Clock::EventMomentUtcNanoseconds());
    });
    socket.Connect("ws://127.0.0.1:" + std::to_string(peer.Port()));
    ASSERT_TRUE(peer.Accept());
    std::string request;
    ASSERT_TRUE(WaitFor([&] { return !(request = peer.ReadThrough("\r\n\r\n", 0)).empty(); }));
    ASSERT_TRUE(peer.Send(AnswerFor(request)));
    ASSERT_TRUE(
        WaitFor([&] { return socket.State() == ModWebSocket::WebSocket::States::Connected; }));

    // "two" comes in two fragments: it arrived with its last one.
    const std::vector<std::string> frames = {ServerFrame(0x81, "one"), ServerFrame(0x01, "tw"),
                                             ServerFrame(0x80, "o"), ServerFrame(0x81, "three")};
    const std::vector<std::string> expectedTexts = {"one", "two", "three"};
    const std::vector<std::size_t> lastFrameOf = {0, 2, 3};
    // The event loop does not run while the server sends and the stall lasts.
    const auto stall = peer.SendWhileStalled(frames, 20ms, 500ms);
    ASSERT_TRUE(WaitFor([&] { return stamps.size() == expectedTexts.size(); }));

    EXPECT_EQ(texts, expectedTexts);
    for (std::size_t n = 0; n < stamps.size(); ++n) {
        SCOPED_TRACE(expectedTexts[n]);
        // Not before its last frame was sent (a millisecond for turning the steady clock into a
        // date).
        EXPECT_GE(stamps[n], stall.sentUtcNs[lastFrameOf[n]] - kMs);
        EXPECT_LE(stamps[n], stall.endUtcNs - 400 * kMs);
        if (n > 0) {
            EXPECT_GE(stamps[n], stamps[n - 1]);
        }
    }
}

}  // namespace
