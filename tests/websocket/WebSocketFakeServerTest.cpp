// The client against a raw TCP server in this process that says exactly what each test needs,
// hostile answers included.
#include <gtest/gtest.h>

#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>
#include <algorithm>

#include "tests/common/TestSupport.h"
#include "tests/websocket/WebSocketTestSupport.h"
#include "websocket/WebSocket.h"

using ModWebSocket::Frame;
using ModWebSocket::Payload;
using ModWebSocket::ProtocolFault;
using ModWebSocket::WebSocket;
using ModWebSocket::WebSocketException;
using Types = ModWebSocket::Message::Types;
using testsupport::FromHex;
using testsupport::ToHex;
using websockettest::ServerFrame;
using websockettest::WaitFor;
using States = WebSocket::States;

namespace {

// Bytes already at a socket's end of the loopback are read within two turns of the event loop:
// at least one of them polls the socket.
void TwoEventLoopTurns() {
    // The second timer is armed inside the first one's callback, so it cannot fire before the
    // first has run, and a count of 2 stands for two turns rather than one.
    int turns = 0;
    QTimer::singleShot(0, [&] {
        ++turns;
        QTimer::singleShot(0, [&] { ++turns; });
    });
    EXPECT_TRUE(WaitFor([&] { return turns == 2; }));
}

// A one-connection server living on the test's own thread. Its slots run from the event loop, so a
// test sees new bytes or a hang-up after a WaitFor, not straight after a send. It answers nothing
// by itself: each test decides when and what to send.
class FakeServer {
public:
    FakeServer() {
        // Port 0 lets the system pick a free port, so Port() has a usable value from here on.
        server_.listen(QHostAddress::LocalHost, 0);
        QObject::connect(&server_, &QTcpServer::newConnection, [this] {
            // One newConnection signal can stand for several pending sockets, so the queue is
            // drained. The newest socket becomes the peer and the state starts afresh, which lets
            // one client reconnect to the same server.
            while (QTcpSocket* peer = server_.nextPendingConnection()) {
                // Qt makes the socket a child of server_, which deletes it; peer_ is a plain
                // pointer that owns nothing.
                peer_ = peer;
                received_.clear();
                closed_ = false;
                QObject::connect(peer, &QTcpSocket::readyRead,
                                 [this, peer] { received_ += peer->readAll().toStdString(); });
                QObject::connect(peer, &QTcpSocket::disconnected, [this] { closed_ = true; });
            }
        });
    }

    int Port() const { return server_.serverPort(); }
    std::string Address() const { return "ws://127.0.0.1:" + std::to_string(Port()); }

    // The client's upgrade request, once it is whole.
    std::string WaitForRequest() {
        EXPECT_TRUE(WaitFor([this] { return received_.find("\r\n\r\n") != std::string::npos; }));
        std::size_t end = received_.find("\r\n\r\n");
        // After a time-out the test has already failed; an empty request is returned and received_
        // stays as it was.
        if (end == std::string::npos) return {};
        std::string request = received_.substr(0, end + 4);
        // The request is cut off the buffer so that received_ begins with the first frame, which
        // is where ReceivedFrames starts decoding.
        received_.erase(0, end + 4);
        return request;
    }

    static std::string KeyOf(const std::string& request) {
        std::size_t at = request.find("Sec-WebSocket-Key: ");
        if (at == std::string::npos) return {};
        // 19 is the length of "Sec-WebSocket-Key: ", its space included, so the value runs from
        // there to the end of the line.
        at += 19;
        return request.substr(at, request.find("\r\n", at) - at);
    }

    static std::string AnswerFor(const std::string& request) {
        // The accept value is computed from the key in this very request. A fixed answer would not
        // do, as the client sends a new key with each connection.
        return "HTTP/1.1 101 Switching Protocols\r\nUpgrade: websocket\r\n"
               "Connection: Upgrade\r\nSec-WebSocket-Accept: " +
               ModWebSocket::AcceptValueFor(KeyOf(request)) + "\r\n\r\n";
    }

    void Send(const std::string& bytes) {
        // ASSERT leaves just this function when no client has connected; the calling test carries
        // on with a recorded failure.
        ASSERT_TRUE(peer_);
        peer_->write(bytes.data(), static_cast<qint64>(bytes.size()));
        peer_->flush();
    }

    // Sends in pieces, each handed to the loopback before the next is written; the client
    // reads each in its own notification.
    void SendInPieces(const std::string& bytes, std::vector<std::size_t> cuts) {
        // The cuts are ascending offsets into the bytes, not lengths: {1, 3, 200} sends byte 0,
        // then bytes 1 to 2, then 3 to 199, then the rest.
        std::size_t from = 0;
        cuts.push_back(bytes.size());
        for (std::size_t cut : cuts) {
            Send(bytes.substr(from, cut - from));
            LetTheClientRead();
            from = cut;
        }
    }

    // Once the bytes are written, they wait at the client's end of the loopback; two turns of
    // the event loop poll its socket at least once.
    void LetTheClientRead() {
        EXPECT_TRUE(WaitFor([this] { return peer_->bytesToWrite() == 0; }));
        TwoEventLoopTurns();
    }

    // Accepts the client's handshake.
    void Accept() {
        std::string request = WaitForRequest();
        Send(AnswerFor(request));
    }

    // The frames the client has sent since the handshake, unmasked; all must have been masked.
    std::vector<Frame> ReceivedFrames() {
        // Decoding starts at the front of received_ and removes nothing, so each call returns the
        // frames since the handshake again and counts are cumulative. The consumed length is not
        // used.
        std::size_t consumed = 0;
        ProtocolFault why;
        auto frames = Frame::Decode(received_, consumed, why);
        // Bytes that do not decode give an empty list, the same result as when nothing has
        // arrived.
        if (!frames) return {};
        for (const Frame& frame : *frames) EXPECT_TRUE(frame.IsMasked);
        return *frames;
    }

    bool WaitForFrames(std::size_t count) {
        // This is a lower bound. A test that must rule out extra frames checks the exact count
        // afterwards.
        return WaitFor([&] { return ReceivedFrames().size() >= count; });
    }

    bool WaitForBytes() {
        // Any byte will do here, which suits a client that speaks TLS and so never sends a
        // readable request ending in a blank line.
        return WaitFor([this] { return !received_.empty(); });
    }

    bool Closed() const { return closed_; }
    void Drop() {
        // peer_ is null until the first client connects.
        if (peer_) peer_->close();
    }

private:
    QTcpServer server_;
    QTcpSocket* peer_ = nullptr;
    std::string received_;
    // Tells of the current peer; it goes back to false when a new connection is taken.
    bool closed_ = false;
};

// A frame as only a client may send it.
std::string MaskedFrame(Types type, const std::string& content) {
    Frame frame;
    frame.Type = type;
    frame.IsMasked = true;
    frame.Content = content;
    return frame.ToString();
}

// A client connected to a fake server that accepted its handshake.
struct Connection {
    // Declaration order matters: members are destroyed in reverse, so the spy goes before the
    // client it refers to, and the server goes last.
    FakeServer server;
    WebSocket client;
    websockettest::Spy spy{client};

    void Open() {
        // Connect merely starts the attempt. The request arrives while Accept runs the event loop,
        // and the client turns Connected once it has read the answer, hence the wait.
        client.Connect(server.Address());
        server.Accept();
        ASSERT_TRUE(WaitFor([&] { return spy.Count("Connected") == 1; }));
        ASSERT_EQ(client.State(), States::Connected);
    }
};

}  // namespace

TEST(WebSocketHandshake, RequestCarriesTheHostAloneAndANewKeyEachTime) {
    FakeServer server;
    WebSocket client;
    websockettest::Spy spy(client);
    client.Connect(server.Address());
    EXPECT_EQ(client.State(), States::Connecting);
    std::string request = server.WaitForRequest();
    // The address has no path, so the request asks for "/"; this first line is 16 characters with
    // its CR and LF.
    EXPECT_EQ(request.substr(0, 16), "GET / HTTP/1.1\r\n");
    // The server listens on a port of the system's choosing, yet the Host header is expected
    // without it.
    EXPECT_NE(request.find("\r\nHost: 127.0.0.1\r\n"), std::string::npos);
    std::string firstKey = FakeServer::KeyOf(request);
    // A 16-byte nonce in Base64 takes 24 characters, padding included.
    EXPECT_EQ(firstKey.size(), 24u);
    server.Send(FakeServer::AnswerFor(request));
    ASSERT_TRUE(WaitFor([&] { return spy.Count("Connected") == 1; }));
    // Connecting while connected is refused with an exception and must leave the open connection
    // untouched.
    EXPECT_THROW(client.Connect(server.Address()), WebSocketException);
    EXPECT_EQ(client.State(), States::Connected);

    client.Close();
    // No wait stands between Close and this check: Disconnected is reported before Close returns.
    EXPECT_EQ(spy.Events.back(), "Disconnected");
    client.Connect(server.Address());
    std::string second = server.WaitForRequest();
    EXPECT_NE(FakeServer::KeyOf(second), firstKey);
    server.Send(FakeServer::AnswerFor(second));
    ASSERT_TRUE(WaitFor([&] { return spy.Count("Connected") == 2; }));
}

TEST(WebSocketHandshake, AnswerGatheredAcrossReadsAndFramesBehindItDelivered) {
    FakeServer server;
    WebSocket client;
    websockettest::Spy spy(client);
    client.Connect(server.Address());
    std::string answer = FakeServer::AnswerFor(server.WaitForRequest());
    // The frames follow the answer with no gap, so whatever the client reads past the blank line
    // must be kept and decoded. The cuts fall after "HTTP/", after "Upgrad" (the status line takes
    // 34 bytes) and before the last LF, so the final piece holds that LF and both frames. The
    // explicit length of 2 is needed because the binary content starts with a zero byte.
    std::string glued =
        answer + ServerFrame(0x81, "hi") + ServerFrame(0x82, std::string("\0\1", 2));
    // Cut inside the status line, inside a header, between CR and LF of the blank line.
    server.SendInPieces(glued, {5, 40, answer.size() - 1});
    ASSERT_TRUE(WaitFor([&] { return spy.Data.size() == 2; }));
    // The exact list also shows that Connected comes before the data that arrived in the same
    // read.
    EXPECT_EQ(spy.Events, (std::vector<std::string>{"Connected", "Data", "Data"}));
    EXPECT_EQ(spy.Data[0], Payload::Text("hi"));
    EXPECT_EQ(spy.Data[1], Payload::Binary(std::string("\0\1", 2)));
}

TEST(WebSocketHandshake, RefusedAnswersReportErrorAndDisconnected) {
    struct Case {
        std::string name;
        std::string answer;  // "" : the right answer with a wrong accept value
        std::string error;
    };
    const std::string refused = "Error:Could not negotiate connection: ";
    // The accept value in the first case belongs to the fixed key of
    // RequestBytesWithAnInjectedKey, so it cannot match a random one. The last case never sends
    // the blank line that ends a header, so its length alone has to stop the client.
    const Case cases[] = {
        {"wrong accept key",
         "HTTP/1.1 101 x\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n"
         "Sec-WebSocket-Accept: s3pPLMBiTxaQ9kYGzzhZRbK+xOo=\r\n\r\n",
         refused + "The Sec-WebSocket-Accept header contained an incorrect value"},
        {"not found", "HTTP/1.1 404 Not Found\r\nContent-Length: 0\r\n\r\n",
         refused + "Could not handle the response code 404 returned by the server"},
        {"endless header", "HTTP/1.1 101 x\r\nX: " + std::string(20000, 'a'),
         refused + "The answer of the server was too long"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FakeServer server;
        WebSocket client;
        websockettest::Spy spy(client);
        client.Connect(server.Address());
        // The request is not looked at, but the wait is needed: Send has no peer until the
        // connection has been accepted.
        server.WaitForRequest();
        server.Send(c.answer);
        ASSERT_TRUE(WaitFor([&] { return spy.Count("Disconnected") == 1; }));
        // Comparing the whole list rules out a Connected event and fixes the order, with the error
        // before Disconnected.
        EXPECT_EQ(spy.Events, (std::vector<std::string>{c.error, "Disconnected"}));
        EXPECT_EQ(client.State(), States::Disconnected);
        EXPECT_TRUE(WaitFor([&] { return server.Closed(); }));
    }
}

TEST(WebSocketHandshake, SilentServerTimesOut) {
    // The one real-time check here: the point is the time-out itself.
    FakeServer server;
    WebSocket client;
    websockettest::Spy spy(client);
    client.HandshakeTimeoutMs = 200;
    client.Connect(server.Address());
    // The TCP connection stands and the request has arrived, so the time-out comes from the
    // missing answer and not from a failed connect.
    server.WaitForRequest();
    ASSERT_TRUE(WaitFor([&] { return spy.Count("Disconnected") == 1; }));
    EXPECT_EQ(spy.Events.front(),
              "Error:Could not negotiate connection: The server did not answer in time");
}

TEST(WebSocketConnect, FailedConnectionsReportErrorAndDisconnected) {
    int closedPort;
    {
        // The probe takes a free port and gives it up at the end of this block, which leaves a
        // port number on which nothing listens.
        QTcpServer probe;
        probe.listen(QHostAddress::LocalHost, 0);
        closedPort = probe.serverPort();
    }
    WebSocket client;
    websockettest::Spy spy(client);
    client.Connect("ws://127.0.0.1:" + std::to_string(closedPort));
    // A refused connection does not throw from Connect; it is reported later, from the event loop.
    EXPECT_EQ(client.State(), States::Connecting);
    ASSERT_TRUE(WaitFor([&] { return spy.Count("Disconnected") == 1; }));
    ASSERT_EQ(spy.Events.size(), 2u);
    // rfind with position 0 tests for a prefix. What follows it is left open, since the reason may
    // differ between systems.
    EXPECT_EQ(spy.Events[0].rfind("Error:Could not connect to the server", 0), 0u);

    // TLS asked of a server that speaks none.
    FakeServer plain;
    WebSocket secure;
    websockettest::Spy secureSpy(secure);
    secure.Connect("wss://127.0.0.1:" + std::to_string(plain.Port()) + "/");
    EXPECT_TRUE(secure.UseTLS());
    // The client opens with a TLS hello, not an HTTP request, so WaitForRequest would wait in vain
    // for a blank line.
    ASSERT_TRUE(plain.WaitForBytes());
    // Plain text in place of a TLS reply makes the TLS handshake fail, which has to end as an
    // error without a Connected event.
    plain.Send("HTTP/1.1 400 Bad Request\r\n\r\n");
    ASSERT_TRUE(WaitFor([&] { return secureSpy.Count("Disconnected") == 1; }));
    EXPECT_EQ(secureSpy.Events[0].rfind("Error:", 0), 0u);
    EXPECT_EQ(secureSpy.Count("Connected"), 0);
}

TEST(WebSocketConnect, RefusesAddressesItCannotUse) {
    // Ports must lie within 1 to 65535, a host is required, and a space, a foreign scheme, an
    // empty address and a bare "?" at the end are refused as well.
    const char* bad[] = {"ws://h:0",   "ws://h:70000", "ws://:80", "ws:///p",
                         "ws://h/a b", "ftp://h",      "",         "ws://h/p?"};
    for (const char* url : bad) {
        SCOPED_TRACE(url);
        WebSocket client;
        websockettest::Spy spy(client);
        EXPECT_THROW(client.Connect(url), WebSocketException);
        // The exception is the whole report: a refused address changes no state and raises no
        // event.
        EXPECT_EQ(client.State(), States::Disconnected);
        EXPECT_TRUE(spy.Events.empty());
    }
}

TEST(WebSocketConnect, PicksPortAndTlsFromTheAddress) {
    WebSocket client;
    // No server is needed. The values are checked right after Connect, before the event loop runs,
    // so they come from reading the address alone.
    client.Connect("wss://127.0.0.1/obs");
    EXPECT_TRUE(client.UseTLS());
    EXPECT_EQ(client.Port(), 443);
    client.Close();
    // The scheme is matched regardless of case.
    client.Connect("WSS://127.0.0.1");
    EXPECT_TRUE(client.UseTLS());
    client.Close();
    client.Connect("https://127.0.0.1:8443");
    EXPECT_TRUE(client.UseTLS());
    EXPECT_EQ(client.Port(), 8443);
    client.Close();
    // An address without a port keeps the port of the last connection.
    client.Connect(" ws://127.0.0.1 ");
    // The spaces around the address are dropped. The port stays 8443 from the previous connection
    // even though the scheme has changed to ws.
    EXPECT_FALSE(client.UseTLS());
    EXPECT_EQ(client.Port(), 8443);
    EXPECT_EQ(client.Address(), "127.0.0.1");
    client.Close();

    // A client with no earlier connection has no port to keep, so 80 applies; an address without a
    // scheme means no TLS.
    WebSocket fresh;
    fresh.Connect("127.0.0.1");
    EXPECT_FALSE(fresh.UseTLS());
    EXPECT_EQ(fresh.Port(), 80);
    fresh.Close();
}

TEST(WebSocketConnect, NewConnectStartsClean) {
    // The first server leaves a half answer and a half frame behind.
    FakeServer first;
    WebSocket client;
    websockettest::Spy spy(client);
    client.Connect(first.Address());
    std::string request = first.WaitForRequest();
    first.Send("HTTP/1.1 101 Switching");
    // The half answer has to be in the client before it connects elsewhere, or there would be no
    // leftover to test.
    first.LetTheClientRead();
    EXPECT_TRUE(client.Write(Payload::Text("queued for the first")));

    FakeServer second;
    // Connect is allowed while an attempt is still under way, unlike when connected: it drops the
    // first server and starts anew.
    client.Connect(second.Address());
    EXPECT_EQ(client.State(), States::Connecting);
    EXPECT_TRUE(WaitFor([&] { return first.Closed(); }));
    second.Accept();
    ASSERT_TRUE(WaitFor([&] { return spy.Count("Connected") == 1; }));
    EXPECT_TRUE(client.Write(Payload::Text("second")));
    ASSERT_TRUE(second.WaitForFrames(1));
    auto frames = second.ReceivedFrames();
    // Exactly one frame shows that the text queued for the first server was discarded and not
    // carried over.
    ASSERT_EQ(frames.size(), 1u);
    EXPECT_EQ(frames[0].Content, "second");
    EXPECT_EQ(spy.Count("Error"), 0);
}

TEST(WebSocketSend, QueuesWhileConnectingAndRefusesWhenDown) {
    FakeServer server;
    WebSocket client;
    websockettest::Spy spy(client);
    // With no connection and no attempt running there is nothing to queue for, so Write returns
    // false.
    EXPECT_FALSE(client.Write(Payload::Text("nowhere")));
    client.Connect(server.Address());
    // While connecting, true means queued. The messages leave after the handshake, in the order
    // they were written.
    EXPECT_TRUE(client.Write(Payload::Text("early")));
    EXPECT_TRUE(client.Write(Payload::Binary("later")));
    server.Accept();
    ASSERT_TRUE(server.WaitForFrames(2));
    auto frames = server.ReceivedFrames();
    EXPECT_EQ(frames[0].Type, Types::Text);
    EXPECT_EQ(frames[0].Content, "early");
    EXPECT_EQ(frames[1].Type, Types::Binary);
    EXPECT_EQ(frames[1].Content, "later");
}

TEST(WebSocketSend, CutsLongMessagesAtTheContentLimit) {
    Connection c;
    c.Open();
    c.client.Write(Payload::Text(""));
    c.client.Write(Payload::Text(std::string(32767, 'a')));
    // One byte over the limit makes two frames, 32767 bytes and then 1. With the empty message and
    // the one that just fits, that gives the four frames awaited below.
    c.client.Write(Payload::Text(std::string(32768, 'b')));
    ASSERT_TRUE(c.server.WaitForFrames(4));
    auto frames = c.server.ReceivedFrames();
    ASSERT_EQ(frames.size(), 4u);
    // An empty message is one empty final frame.
    EXPECT_EQ(frames[0].Content, "");
    EXPECT_TRUE(frames[0].IsFinal);
    // The empty message is checked, so it is removed; index 0 below is the message that just fits.
    frames.erase(frames.begin());
    EXPECT_EQ(frames[0].Content.size(), 32767u);
    EXPECT_TRUE(frames[0].IsFinal);
    EXPECT_EQ(frames[1].Type, Types::Text);
    EXPECT_FALSE(frames[1].IsFinal);
    EXPECT_EQ(frames[1].Content.size(), 32767u);
    // Just the first fragment names the message type. Later ones are continuations, and the last
    // one is final.
    EXPECT_EQ(frames[2].Type, Types::Continuation);
    EXPECT_TRUE(frames[2].IsFinal);
    EXPECT_EQ(frames[2].Content, "b");
}

TEST(WebSocketReceive, ControlFramesInsideAFragmentedMessage) {
    Connection c;
    c.Open();
    // The three bytes of the euro sign are split over the last two fragments, so UTF-8 can be
    // judged only on the joined message. The Ping and the Pong between the fragments must not
    // disturb the joining.
    c.server.Send(ServerFrame(0x01, "Hel") + ServerFrame(0x89, "p1") + ServerFrame(0x00, "lo") +
                  ServerFrame(0x8A, "x") + ServerFrame(0x00, " \xe2\x82") +
                  ServerFrame(0x80, "\xac"));
    ASSERT_TRUE(WaitFor([&] { return c.spy.Data.size() == 1; }));
    // The Pong is reported when it arrives, ahead of the message that began before it. The Ping
    // raises no event; it is answered with its own content.
    EXPECT_EQ(c.spy.Events, (std::vector<std::string>{"Connected", "Pong:x", "Data"}));
    EXPECT_EQ(c.spy.Data[0], Payload::Text("Hello \xe2\x82\xac"));
    ASSERT_TRUE(c.server.WaitForFrames(1));
    auto frames = c.server.ReceivedFrames();
    EXPECT_EQ(frames[0].Type, Types::Pong);
    EXPECT_EQ(frames[0].Content, "p1");
}

TEST(WebSocketReceive, AFrameSplitAcrossReadsArrivesOnce) {
    Connection c;
    c.Open();
    // 300 bytes need the two-byte length form, so the header is 82 7e 01 2c. The cuts fall after
    // the first byte, between the two length bytes, and 196 bytes into the content.
    std::string frame = ServerFrame(0x82, std::string(300, 'z'));
    c.server.SendInPieces(frame + ServerFrame(0x81, "next"), {1, 3, 200});
    ASSERT_TRUE(WaitFor([&] { return c.spy.Data.size() == 2; }));
    EXPECT_EQ(c.spy.Data[0], Payload::Binary(std::string(300, 'z')));
    EXPECT_EQ(c.spy.Data[1], Payload::Text("next"));
}

TEST(WebSocketReceive, HostileFramesFailTheConnectionWithTheirCloseCode) {
    struct Case {
        std::string name;
        std::string bytes;
        std::string error;
        int closeCode;
    };
    // The first length is 0x01000001, or 16 MiB plus one byte, and is refused from the header
    // alone, as no such content follows. The second has the top bit of its eight-byte length set.
    // The two fragments of 9 and 8 MiB are each within the limit, but their sum of 17 MiB is not.
    // The close codes are the protocol's own: 1002 for a protocol error, 1007 for invalid data,
    // 1009 for a message that is too big.
    const Case cases[] = {
        {"length above 16 MiB", FromHex("82 7f 00 00 00 00 01 00 00 01"),
         "The message is too large", 1009},
        {"negative length", FromHex("82 7f 80 00 00 00 00 00 00 05"), "The frame length is invalid",
         1002},
        {"reserved opcode", FromHex("83 00"), "Packet type is invalid", 1002},
        {"RSV bit", FromHex("c1 00"), "Packet type is invalid", 1002},
        {"invalid UTF-8", ServerFrame(0x81, "ok\xff"), "The data was not valid UTF-8", 1007},
        {"invalid UTF-8 across fragments", ServerFrame(0x01, "\xe2\x82") + ServerFrame(0x80, "!"),
         "The data was not valid UTF-8", 1007},
        {"continuation with no message open", ServerFrame(0x80, "stray"),
         "A frame arrived out of order", 1002},
        {"new message while one is open", ServerFrame(0x01, "a") + ServerFrame(0x81, "b"),
         "A frame arrived out of order", 1002},
        {"masked data frame", MaskedFrame(Types::Text, "hidden"), "The server masked a frame",
         1002},
        {"masked ping", MaskedFrame(Types::Ping, "p"), "The server masked a frame", 1002},
        {"fragments above 16 MiB",
         ServerFrame(0x02, std::string(9 << 20, 'a')) +
             ServerFrame(0x80, std::string(8 << 20, 'b')),
         "The message is too large", 1009},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        Connection c;
        c.Open();
        // The bad bytes sit between two good messages in one send, so "after" is probably already
        // in the client's hands when the fault is found. It must still not be delivered.
        c.server.Send(ServerFrame(0x81, "before") + k.bytes + ServerFrame(0x81, "after"));
        ASSERT_TRUE(WaitFor([&] { return c.spy.Count("Disconnected") == 1; }));
        EXPECT_EQ(c.spy.Count("Error:" + k.error), 1);
        EXPECT_EQ(c.spy.Events.back(), "Disconnected");
        for (const auto& data : c.spy.Data) EXPECT_NE(data.Bytes, "after");
        EXPECT_EQ(c.client.State(), States::Disconnected);
        // Once the connection is seen to have ended, the client's Close frame has been received
        // and no more frames can follow.
        ASSERT_TRUE(WaitFor([&] { return c.server.Closed(); }));
        auto frames = c.server.ReceivedFrames();
        ASSERT_EQ(frames.size(), 1u);
        EXPECT_EQ(frames[0].Type, Types::Close);
        ASSERT_EQ(frames[0].Content.size(), 2u);
        // The code is sent high byte first: 03 f1 gives 3 * 256 + 241 = 1009. Without the casts, a
        // signed char would turn f1 into a negative number and spoil the result.
        EXPECT_EQ((static_cast<std::uint8_t>(frames[0].Content[0]) << 8) |
                      static_cast<std::uint8_t>(frames[0].Content[1]),
                  k.closeCode);
    }
}

TEST(WebSocketClose, ClientCloseSendsAMaskedEmptyCloseAndEndsWithDisconnected) {
    Connection c;
    c.Open();
    // 40000 bytes leave as fragments of 32767 and 7233, which together with the Close make the
    // three frames awaited below.
    c.client.Write(Payload::Text(std::string(40000, 'q')));
    c.client.Disconnect();
    // Disconnect starts the closing handshake and returns. From then on Write refuses, and
    // Disconnected follows when the server has answered.
    EXPECT_EQ(c.client.State(), States::Closing);
    EXPECT_FALSE(c.client.Write(Payload::Text("too late")));
    ASSERT_TRUE(c.server.WaitForFrames(3));
    auto frames = c.server.ReceivedFrames();
    // Both fragments went to the socket at once; nothing follows the Close.
    ASSERT_EQ(frames.size(), 3u);
    EXPECT_EQ(frames[1].Type, Types::Continuation);
    EXPECT_EQ(frames[2].Type, Types::Close);
    EXPECT_EQ(frames[2].Content, "");
    // Data after this side's Close is ignored; the server's Close ends it.
    c.server.Send(ServerFrame(0x81, "ignored") + ServerFrame(0x88, FromHex("03 e8")));
    ASSERT_TRUE(WaitFor([&] { return c.spy.Count("Disconnected") == 1; }));
    // The absence of a Data event shows that "ignored" was dropped.
    EXPECT_EQ(c.spy.Events, (std::vector<std::string>{"Connected", "Disconnected"}));
    EXPECT_TRUE(WaitFor([&] { return c.server.Closed(); }));
}

TEST(WebSocketClose, ServerCloseIsAnsweredAndTheServersHangUpReported) {
    Connection c;
    c.Open();
    c.server.Send(ServerFrame(0x88, FromHex("03 e9")) + ServerFrame(0x89, "late ping"));
    ASSERT_TRUE(c.server.WaitForFrames(1));
    // Having answered the server's Close, the client stays in Closing until the server ends the
    // connection.
    EXPECT_EQ(c.client.State(), States::Closing);
    // A pong for the late ping would have reached the server by now.
    TwoEventLoopTurns();
    // A pong would have to travel both ways: the client reads the ping first, then the server
    // reads the reply. Hence the second round.
    TwoEventLoopTurns();
    auto frames = c.server.ReceivedFrames();
    ASSERT_EQ(frames.size(), 1u);
    EXPECT_EQ(frames[0].Type, Types::Close);
    c.server.Drop();
    ASSERT_TRUE(WaitFor([&] { return c.spy.Count("Disconnected") == 1; }));
    // A hang-up after the closing handshake is a normal end and raises no error.
    EXPECT_EQ(c.spy.Events, (std::vector<std::string>{"Connected", "Disconnected"}));
}

TEST(WebSocketClose, ClosingAttemptOrSocketReportsDisconnected) {
    FakeServer server;
    WebSocket client;
    websockettest::Spy spy(client);
    client.Connect(server.Address());
    // There is no handshake to close yet, so the attempt is dropped and Disconnected is reported
    // before Disconnect returns.
    client.Disconnect();
    EXPECT_EQ(spy.Events, (std::vector<std::string>{"Disconnected"}));
    // Both calls do nothing on a client that is already down; a second Disconnected event would be
    // wrong.
    client.Disconnect();
    client.Close();
    EXPECT_EQ(spy.Count("Disconnected"), 1);

    Connection c;
    c.Open();
    c.client.Close();
    EXPECT_EQ(c.spy.Events, (std::vector<std::string>{"Connected", "Disconnected"}));
    EXPECT_TRUE(WaitFor([&] { return c.server.Closed(); }));
    // Close differs from Disconnect on an open connection: it hangs up without sending a Close
    // frame.
    EXPECT_TRUE(c.server.ReceivedFrames().empty());
}

TEST(WebSocketClose, ServerThatNeverAnswersTheCloseIsLeftAfterTheTimeOut) {
    Connection c;
    // Shortened before the connection opens, so the test waits 200 ms for the Close that never
    // comes.
    c.client.CloseTimeoutMs = 200;
    c.Open();
    c.client.Disconnect();
    ASSERT_TRUE(WaitFor([&] { return c.spy.Count("Disconnected") == 1; }));
    EXPECT_EQ(c.spy.Events, (std::vector<std::string>{"Connected", "Disconnected"}));
}

TEST(WebSocketEvents, HandlerMayReconnectInsideAFrameLoop) {
    Connection c;
    c.Open();
    FakeServer other;
    // Set replaces the spy's own handler, so this one has to record "Data" itself.
    c.client.DataAvailable.Set([&](const Payload&) {
        c.spy.Events.push_back("Data");
        c.client.Close();
        c.client.Connect(other.Address());
    });
    // Both frames go out in one send. The first one's handler closes the connection they came on,
    // so the rest of that read must be dropped and "two" not handed over.
    c.server.Send(ServerFrame(0x81, "one") + ServerFrame(0x81, "two"));
    std::string request = other.WaitForRequest();
    EXPECT_FALSE(request.empty());
    EXPECT_EQ(c.spy.Count("Data"), 1);
    // The frame loop that is still unwinding must not overwrite the state of the new attempt.
    EXPECT_EQ(c.client.State(), States::Connecting);
}

TEST(WebSocketHandshake, RequestBytesWithAnInjectedKey) {
    // With the key fixed, the request can be compared byte for byte and the accept value can be a
    // constant.
    websockettest::FixedRandom random("the sample nonce");
    FakeServer server;
    WebSocket client;
    websockettest::Spy spy(client);
    client.Origin = "http://desk";
    client.RequestProtocols = {" obswebsocket.json ", "chat"};
    client.SetRequestHeader(" X-Show ", " Hamlet ");
    // A value that is blank after trimming is refused, and the header does not appear in the
    // request below.
    EXPECT_THROW(client.SetRequestHeader("X-Empty", "  "), WebSocketException);
    client.Connect(server.Address() + "/a/b?x=1");
    std::string request = server.WaitForRequest();
    EXPECT_EQ(request,
              "GET /a/b?x=1 HTTP/1.1\r\n"
              "Connection: Upgrade\r\n"
              "Host: 127.0.0.1\r\n"
              "Sec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==\r\n"
              "Upgrade: websocket\r\n"
              "Sec-WebSocket-Version: 13\r\n"
              "Origin: http://desk\r\n"
              "Sec-WebSocket-Protocol: obswebsocket.json, chat\r\n"
              "X-Show: Hamlet\r\n"
              "\r\n");
    // Connect also stores the trimmed names back in the property.
    EXPECT_EQ(client.RequestProtocols, (std::vector<std::string>{"obswebsocket.json", "chat"}));
    server.Send(
        "HTTP/1.1 101 Switching Protocols\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n"
        "Sec-WebSocket-Accept: s3pPLMBiTxaQ9kYGzzhZRbK+xOo=\r\n"
        "Sec-WebSocket-Protocol: obswebsocket.json\r\n\r\n");
    ASSERT_TRUE(WaitFor([&] { return spy.Count("Connected") == 1; }));
    EXPECT_EQ(client.AcceptedProtocol, "obswebsocket.json");

    // The masking key comes from the same source.
    client.Write(Payload::Text("abc"));
    ASSERT_TRUE(server.WaitForBytes());
    // The first bytes may be part of a frame, so this waits until a whole one decodes.
    ASSERT_TRUE(WaitFor([&] { return server.ReceivedFrames().size() == 1; }));

    client.Close();
    // Headers, protocols and origin outlive Close and would be sent again, so each is cleared. A
    // blank Origin counts as none.
    client.ClearRequestHeaders();
    client.RequestProtocols.clear();
    client.Origin = " ";
    client.Connect(server.Address());
    request = server.WaitForRequest();
    EXPECT_EQ(request.find("X-Show"), std::string::npos);
    EXPECT_EQ(request.find("Origin"), std::string::npos);
    EXPECT_EQ(request.find("Sec-WebSocket-Protocol"), std::string::npos);
}

TEST(WebSocketSend, PingDuringALongMessageIsAnsweredAndTheMessageArrivesWhole) {
    Connection c;
    c.Open();
    c.client.Write(Payload::Binary(std::string(1000000, 'm')));
    ASSERT_TRUE(c.server.WaitForFrames(1));
    c.server.Send(ServerFrame(0x89, "between"));
    // The Pong and the final data fragment may come in either order, so both are awaited before
    // anything is counted.
    ASSERT_TRUE(WaitFor([&] {
        auto frames = c.server.ReceivedFrames();
        return std::any_of(frames.begin(), frames.end(),
                           [](const Frame& f) { return f.Type == Types::Pong; }) &&
               std::any_of(frames.begin(), frames.end(),
                           [](const Frame& f) { return f.IsFinal && f.Type != Types::Pong; });
    }));
    auto frames = c.server.ReceivedFrames();
    std::size_t payload = 0;
    for (const Frame& frame : frames) {
        if (frame.Type == Types::Pong) {
            EXPECT_EQ(frame.Content, "between");
        } else {
            payload += frame.Content.size();
        }
    }
    // 30 full fragments hold 983010 bytes and the 31st the other 16990. The Pong may stand between
    // them, but it must not cost or add a byte.
    EXPECT_EQ(payload, 1000000u);
    EXPECT_EQ(frames.size(), 32u);  // 31 fragments of at most 32767 bytes, and the Pong
}

TEST(WebSocketReceive, ABurstOfPingsInOneReadIsAnsweredByOnePongForTheNewest) {
    Connection c;
    c.Open();
    std::string burst;
    // The contents run from "p0" to "p49", so the content of the Pong tells which Ping was
    // answered.
    for (int i = 0; i < 50; ++i) burst += ServerFrame(0x89, "p" + std::to_string(i));
    // The Pong goes once the whole read is decoded: after the message behind the Pings.
    std::size_t controlFramesAtTheMessage = 99;
    // The spy's handler is replaced here too, so the message is stored by hand for the wait below.
    c.client.DataAvailable.Set([&](const Payload& data) {
        c.spy.Data.push_back(data);
        // The starting value of 99 cannot pass for the expected 0, which therefore has to come
        // from this call.
        controlFramesAtTheMessage = c.client.UnsentControlFrames();
    });
    c.server.Send(burst + ServerFrame(0x81, "after"));
    ASSERT_TRUE(WaitFor([&] { return c.spy.Data.size() == 1; }));
    // The sentinel is written after the burst has been handled. Further Pongs would show up before
    // it, so its arrival makes the count of two conclusive.
    c.client.Write(Payload::Text("sentinel"));
    ASSERT_TRUE(WaitFor([&] {
        auto frames = c.server.ReceivedFrames();
        return !frames.empty() && frames.back().Content == "sentinel";
    }));
    auto frames = c.server.ReceivedFrames();
    ASSERT_EQ(frames.size(), 2u);
    EXPECT_EQ(frames[0].Type, Types::Pong);
    EXPECT_EQ(frames[0].Content, "p49");
    EXPECT_EQ(controlFramesAtTheMessage, 0u);
}
