/*
 * Covers the client's side of the opening handshake in the order a connection uses it: draw a key,
 * build the request, find the end of the server's header block, then judge the answer. The same
 * key runs through all the steps, because the accept value the server must send is derived from
 * it. The tests work on plain strings and need no socket, and they compare whole requests and
 * error texts exactly.
 */
#include <gtest/gtest.h>

#include <regex>

#include "tests/websocket/WebSocketTestSupport.h"
#include "websocket/Handshake.h"

using namespace ModWebSocket;

namespace {

// The key is the Base64 form of the 16 characters "the sample nonce"; kAccept is the answer that
// belongs to it. Changing one means changing the other.
const std::string kKey = "dGhlIHNhbXBsZSBub25jZQ==";
const std::string kAccept = "s3pPLMBiTxaQ9kYGzzhZRbK+xOo=";

}  // namespace

TEST(Handshake, AcceptValueMatchesTheRfcExample) { EXPECT_EQ(AcceptValueFor(kKey), kAccept); }

TEST(Handshake, KeyIsSixteenRandomBytesInBase64) {
    {
        // The inner block ends the fixed random source, so that the two keys drawn after it can
        // differ.
        websockettest::FixedRandom random("the sample nonce");
        EXPECT_EQ(NewConnectKey(), kKey);
    }
    std::string a = NewConnectKey(), b = NewConnectKey();
    // Sixteen bytes are five groups of three and one byte over: 6 * 4 = 24 characters, the last
    // two of them padding.
    EXPECT_EQ(a.size(), 24u);
    EXPECT_EQ(a.substr(22), "==");
    EXPECT_NE(a, b);
}

TEST(Handshake, RequestBytesFollowTheTemplate) {
    // These lines come first in each request, in this order; Origin, the protocols and the
    // caller's own headers follow.
    const std::string fixed =
        "Connection: Upgrade\r\n"
        "Host: 127.0.0.1\r\n"
        "Sec-WebSocket-Key: " +
        kKey +
        "\r\n"
        "Upgrade: websocket\r\n"
        "Sec-WebSocket-Version: 13\r\n";
    struct Case {
        std::string name;
        std::string url;
        std::string origin;
        std::vector<std::string> protocols;
        HeaderList headers;
        std::string expected;
    };
    // An origin of blanks writes no header, but a list with one blank protocol still writes an
    // empty one. Protocol names are trimmed and joined with a comma and a blank. Carriage returns
    // and line feeds are dropped from values, so "v\nX-Evil: 2" stays one value, "vX-Evil: 2".
    const Case cases[] = {
        {"plain", "ws://127.0.0.1:4455", "", {}, {}, "GET / HTTP/1.1\r\n" + fixed + "\r\n"},
        {"IPv6 host in brackets",
         "ws://[::1]:4455",
         "",
         {},
         {},
         "GET / HTTP/1.1\r\n" + std::regex_replace(fixed, std::regex("127\\.0\\.0\\.1"), "[::1]") +
             "\r\n"},
        {"resource and query",
         "ws://127.0.0.1:4455/a/b?x=1",
         "",
         {},
         {},
         "GET /a/b?x=1 HTTP/1.1\r\n" + fixed + "\r\n"},
        {"blank origin", "ws://127.0.0.1", "   ", {}, {}, "GET / HTTP/1.1\r\n" + fixed + "\r\n"},
        {"origin",
         "ws://127.0.0.1",
         "http://desk",
         {},
         {},
         "GET / HTTP/1.1\r\n" + fixed + "Origin: http://desk\r\n\r\n"},
        {"protocols",
         "ws://127.0.0.1",
         "",
         {" chat ", "superchat"},
         {},
         "GET / HTTP/1.1\r\n" + fixed + "Sec-WebSocket-Protocol: chat, superchat\r\n\r\n"},
        {"one blank protocol",
         "ws://127.0.0.1",
         "",
         {" "},
         {},
         "GET / HTTP/1.1\r\n" + fixed + "Sec-WebSocket-Protocol: \r\n\r\n"},
        {"headers in order, names repeated",
         "ws://127.0.0.1",
         "",
         {},
         {{"X-A", "1"}, {"X-A", "2"}},
         "GET / HTTP/1.1\r\n" + fixed + "X-A: 1\r\nX-A: 2\r\n\r\n"},
        {"line breaks cannot add headers",
         "ws://127.0.0.1",
         "o\r\nX-Evil: 1",
         {},
         {{"X-B", "v\nX-Evil: 2"}},
         "GET / HTTP/1.1\r\n" + fixed + "Origin: oX-Evil: 1\r\nX-B: vX-Evil: 2\r\n\r\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        URLComponents url(c.url);
        // The builder trims the names in the list it is given, so each case passes a copy of its
        // constant list.
        std::vector<std::string> protocols = c.protocols;
        EXPECT_EQ(BuildHandshakeRequest(url, kKey, c.origin, protocols, c.headers), c.expected);
    }
    // The trimmed names are what the caller keeps, ready to be compared with the protocol the
    // server names.
    std::vector<std::string> protocols{" chat ", "superchat"};
    URLComponents url("ws://127.0.0.1");
    BuildHandshakeRequest(url, kKey, "", protocols, {});
    EXPECT_EQ(protocols, (std::vector<std::string>{"chat", "superchat"}));
}

TEST(Handshake, FindsTheEndOfTheHeaderBlockWhateverTheLineEnds) {
    // The result is the offset just past the blank line, where frame data may begin: 15 + 2 + 4 +
    // 4 = 25 with CRLF, and 15 + 1 + 4 + 2 = 22 with single line ends.
    EXPECT_EQ(FindHandshakeEnd("HTTP/1.1 101 OK\r\nA: b\r\n\r\n\x81\x00"), 25u);
    EXPECT_EQ(FindHandshakeEnd("HTTP/1.1 101 OK\nA: b\n\nrest"), 22u);
    EXPECT_EQ(FindHandshakeEnd("HTTP/1.1 101 OK\rA: b\r\rrest"), 22u);
    EXPECT_EQ(FindHandshakeEnd("HTTP/1.1 101 OK\r\nA: b\r\n"), std::string::npos);
    // A lone carriage return after a CRLF may be the first half of the next CRLF, so the block
    // does not count as ended yet.
    EXPECT_EQ(FindHandshakeEnd("HTTP/1.1 101 OK\r\nA: b\r\n\r"), std::string::npos);
    EXPECT_EQ(FindHandshakeEnd("HTTP/1.1 101 OK\r\nA: b\r"), std::string::npos);
    EXPECT_EQ(FindHandshakeEnd(""), std::string::npos);
}

TEST(Handshake, JudgesTheServersAnswer) {
    // Ends after the accept line without the blank line, so that a case can add a further header
    // or close the block.
    const std::string good =
        "HTTP/1.1 101 Switching Protocols\r\n"
        "Upgrade: websocket\r\n"
        "Connection: Upgrade\r\n"
        "Sec-WebSocket-Accept: " +
        kAccept + "\r\n";
    const std::string refused = "Could not negotiate connection: ";
    const std::string nonsense = refused + "The data returned by the server did not make sense";
    const std::string missing = refused + "Missing header keys Upgrade and/or Connection";
    struct Case {
        std::string name;
        std::string response;
        std::vector<std::string> protocols;
        std::string error;  // empty: accepted
        std::string accepted;
    };
    // The checks run in a fixed order and the first failure is reported: status line, response
    // code, Upgrade and Connection, accept value, protocol. So the 200 case names the code
    // although its headers are missing too. Header names and the word websocket match in any case,
    // and Connection may be a list. Blanks around the accept value are ignored, but one after
    // websocket is not.
    const Case cases[] = {
        {"good", good + "\r\n", {}, "", ""},
        {"line feeds only",
         "HTTP/1.1 101 x\nupgrade: websocket\nCONNECTION: Upgrade\n"
         "Sec-WebSocket-Accept: " +
             kAccept + "\n\n",
         {},
         "",
         ""},
        {"carriage returns only",
         "HTTP/1.1 101 x\rUpgrade: WebSocket\rConnection: upgrade\r"
         "Sec-WebSocket-Accept: " +
             kAccept + "\r\r",
         {},
         "",
         ""},
        {"connection token list",
         "HTTP/1.1 101 x\r\nUpgrade: websocket\r\n"
         "Connection: keep-alive, Upgrade\r\nSec-WebSocket-Accept: " +
             kAccept + "\r\n\r\n",
         {},
         "",
         ""},
        {"accept with blanks",
         "HTTP/1.1 101 x\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n"
         "Sec-WebSocket-Accept:   " +
             kAccept + "  \r\n\r\n",
         {},
         "",
         ""},
        {"blank line first", "\r\n" + good + "\r\n", {}, nonsense, ""},
        {"HTTP/2", "HTTP/2 101 x\r\n\r\n", {}, nonsense, ""},
        {"two blanks", "HTTP/1.1  101 x\r\n\r\n", {}, nonsense, ""},
        {"not HTTP", "hello\r\n\r\n", {}, nonsense, ""},
        {"200",
         "HTTP/1.1 200 OK\r\n\r\n",
         {},
         refused + "Could not handle the response code 200 returned by the server",
         ""},
        {"no upgrade", "HTTP/1.1 101 x\r\nConnection: Upgrade\r\n\r\n", {}, missing, ""},
        {"upgrade with a trailing blank",
         "HTTP/1.1 101 x\r\nUpgrade: websocket \r\nConnection: Upgrade\r\n\r\n",
         {},
         missing,
         ""},
        {"connection without upgrade",
         "HTTP/1.1 101 x\r\nUpgrade: websocket\r\nConnection: keep-alive\r\n\r\n",
         {},
         missing,
         ""},
        {"no accept",
         "HTTP/1.1 101 x\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n\r\n",
         {},
         refused + "Missing Sec-WebSocket-Accept",
         ""},
        {"wrong accept",
         "HTTP/1.1 101 x\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n"
         "Sec-WebSocket-Accept: AAAAAAAAAAAAAAAAAAAAAAAAAAA=\r\n\r\n",
         {},
         refused + "The Sec-WebSocket-Accept header contained an incorrect value",
         ""},
        {"protocol offered",
         good + "Sec-WebSocket-Protocol: chat\r\n\r\n",
         {"superchat", "chat"},
         "",
         "chat"},
        {"protocol not offered",
         good + "Sec-WebSocket-Protocol: obs\r\n\r\n",
         {},
         refused + "The server accepted protocol obs but that was not requested",
         "obs"},
        {"no protocol named", good + "\r\n", {"chat"}, "", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string accepted, why;
        bool ok = JudgeHandshakeResponse(c.response, kKey, c.protocols, accepted, why);
        EXPECT_EQ(ok, c.error.empty());
        EXPECT_EQ(why, c.error);
        // The protocol is handed back even when it causes the refusal, as "obs" shows. A server
        // that names none is accepted with an empty string.
        EXPECT_EQ(accepted, c.accepted);
    }
}
