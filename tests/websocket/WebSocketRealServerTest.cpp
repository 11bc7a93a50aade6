// The client against Python's websockets server, a strict peer: it fails the connection on any
// unmasked client frame.
#include <gtest/gtest.h>

#include <QProcess>
#include <QStandardPaths>
#include <QTimer>

#include "tests/websocket/WebSocketTestSupport.h"
#include "websocket/WebSocket.h"

using ModWebSocket::Payload;
using ModWebSocket::WebSocket;
using websockettest::WaitFor;
using States = WebSocket::States;

namespace {

// Each test starts its own server (it starts in a fraction of a second), so nothing one run
// of a test saw can leak into the next, also under --gtest_repeat.
class RealServer : public testing::Test {
protected:
    void SetUp() override {
        port_ = testsupport::StartPortPeer(server_, "tests/websocket/ws_test_server.py", output_);
        ASSERT_GT(port_, 0) << "the Python server did not start: " << output_;
    }

    void TearDown() override {
        server_.kill();
        server_.waitForFinished(5000);
    }

    std::string Url(const std::string& path) const {
        return "ws://127.0.0.1:" + std::to_string(port_) + path;
    }

    bool ServerSaid(const std::string& line) const {
        return output_.find(line + "\n") != std::string::npos;
    }

    QProcess server_;
    std::string output_;
    int port_ = 0;
};

// Text of exactly n bytes, with three-byte characters that fragments cut through.
std::string TextOf(std::size_t n) {
    std::string text;
    while (text.size() + 3 <= n) text += "\xe2\x82\xac";
    text.append(n - text.size(), 'a');
    return text;
}

std::string BinaryOf(std::size_t n) {
    std::string bytes(n, '\0');
    for (std::size_t i = 0; i < n; ++i) bytes[i] = static_cast<char>((i * 31 + 7) & 0xFF);
    return bytes;
}

}  // namespace

TEST_F(RealServer, EchoesTextAndBinaryMessagesOfEverySize) {
    WebSocket client;
    websockettest::Spy spy(client);
    client.Connect(Url("/echo"));
    ASSERT_TRUE(WaitFor([&] { return spy.Count("Connected") == 1; }));

    std::vector<Payload> sent;
    for (std::size_t n : {0u, 125u, 126u, 65535u, 65536u, 1000000u}) {
        sent.push_back(Payload::Text(TextOf(n)));
        sent.push_back(Payload::Binary(BinaryOf(n)));
    }
    for (const Payload& p : sent) ASSERT_TRUE(client.Write(p));
    ASSERT_TRUE(WaitFor([&] { return spy.Data.size() == sent.size(); }))
        << spy.Data.size() << " messages; last event " << spy.Events.back() << output_;
    for (std::size_t i = 0; i < sent.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(spy.Data[i].IsText, sent[i].IsText);
        EXPECT_EQ(spy.Data[i].Bytes.size(), sent[i].Bytes.size());
        EXPECT_TRUE(spy.Data[i].Bytes == sent[i].Bytes);
    }

    // Empty pings are masked too, so the strict server keeps the connection.
    client.Ping("");
    client.Ping("hello");
    ASSERT_TRUE(WaitFor([&] { return spy.Count("Pong:hello") == 1; }));
    EXPECT_EQ(spy.Count("Pong:"), 1);
    client.Write(Payload::Text("still here"));
    ASSERT_TRUE(WaitFor([&] { return spy.Data.size() == sent.size() + 1; }));
    EXPECT_EQ(spy.Data.back(), Payload::Text("still here"));
    EXPECT_EQ(spy.Count("Disconnected"), 0);

    // The closing handshake: an empty Close (1005 to the server), masked, then the hang-up.
    client.Disconnect();
    ASSERT_TRUE(WaitFor([&] { return spy.Count("Disconnected") == 1; }));
    EXPECT_TRUE(WaitFor([this] { return ServerSaid("CLOSED /echo 1005"); }));
    for (const std::string& e : spy.Events) EXPECT_EQ(e.rfind("Error", 0), std::string::npos) << e;
}

TEST_F(RealServer, ManyRequestsToASlowReaderAllArriveInOrderWithinTheSocketBound) {
    WebSocket client;
    websockettest::Spy spy(client);
    client.Connect(Url("/slowecho"));
    ASSERT_TRUE(WaitFor([&] { return spy.Count("Connected") == 1; }));
    // Some 3 MB queued at once, under the queue's cap: the socket fills long before the end.
    constexpr int kRequests = 500;
    for (int i = 0; i < kRequests; ++i) {
        std::string request = std::to_string(i) + ":";
        request.resize(6000, 'r');
        ASSERT_TRUE(client.Write(Payload::Text(request)));
    }
    std::size_t mostUnsent = 0;
    QTimer sampler;
    QObject::connect(&sampler, &QTimer::timeout,
                     [&] { mostUnsent = std::max(mostUnsent, client.UnsentBytes()); });
    sampler.start(0);
    ASSERT_TRUE(WaitFor([&] { return spy.Data.size() == kRequests; }, 60000))
        << spy.Data.size() << " answers" << output_;
    for (int i = 0; i < kRequests; ++i) {
        const std::string& answer = spy.Data[i].Bytes;
        ASSERT_EQ(answer.substr(0, answer.find(':')), std::to_string(i));
    }
    EXPECT_LT(mostUnsent, WebSocket::kSocketWriteLimit + 6000 + 14);
    client.Close();
}

TEST_F(RealServer, AnswersServerPingsWithMaskedPongs) {
    WebSocket client;
    websockettest::Spy spy(client);
    client.Connect(Url("/ping"));
    ASSERT_TRUE(WaitFor([&] { return spy.Data.size() == 1; }));
    EXPECT_EQ(spy.Data[0], Payload::Text("pongs arrived"));
    client.Write(Payload::Binary("after the pings"));
    ASSERT_TRUE(WaitFor([&] { return spy.Data.size() == 2; }));
    EXPECT_EQ(spy.Data[1], Payload::Binary("after the pings"));
    EXPECT_EQ(client.State(), States::Connected);
    client.Close();
}

TEST_F(RealServer, AnswersTheServersClose) {
    WebSocket client;
    websockettest::Spy spy(client);
    client.Connect(Url("/close"));
    ASSERT_TRUE(WaitFor([&] { return spy.Count("Disconnected") == 1; }));
    EXPECT_EQ(spy.Events, (std::vector<std::string>{"Connected", "Data", "Disconnected"}));
    EXPECT_EQ(spy.Data[0], Payload::Text("closing"));
    // The server got the client's answering Close in time, so it closed cleanly.
    EXPECT_TRUE(WaitFor([this] { return ServerSaid("CLOSED /close 1005"); }));
}
