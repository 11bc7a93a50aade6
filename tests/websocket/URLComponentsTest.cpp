/*
 * Fixes how an address is split into protocol, host, port, resource and parameters, and how it is
 * put together again. Parsing does not fail on odd input: it places what the pattern matches and
 * gives defaults for the rest, and PlacedLength tells how far it got.
 */
#include <gtest/gtest.h>

#include "websocket/URLComponents.h"

using ModWebSocket::URLComponents;

namespace {

// The expected parts of one address. A port of -1 means that none was given, and the resource
// comes without its leading slash.
struct ParseCase {
    std::string url;
    std::string protocol;
    std::string host;
    std::int64_t port;
    std::string resource;
    URLComponents::ParameterMap parameters;
};

}  // namespace

TEST(URLComponents, SplitsAddressesAsThePatternPlacesThem) {
    // Without a protocol of at least two letters, http is assumed and the text starts with the
    // host. The resource stops at a blank or a star, and the query behind it is then lost. A hash
    // sign has no special meaning. Values are percent-decoded but names are not, broken escapes
    // stay as they are, and the last of two equal names wins. A port too large for 64 bits becomes
    // the maximum.
    const ParseCase cases[] = {
        {"ws://192.168.1.20:4455", "ws", "192.168.1.20", 4455, "", {}},
        {"ws://h:4455/", "ws", "h", 4455, "", {}},
        {"ws://h//p", "ws", "h", -1, "/p", {}},
        {"localhost", "http", "localhost", -1, "", {}},
        {"host:4455", "http", "host", 4455, "", {}},
        {"", "http", "", -1, "", {}},
        {" ws://h", "http", "", -1, "", {}},
        {"ws://host:abc", "ws", "host", -1, ":abc", {}},
        {"ws://[::1]:4455", "ws", "::1", 4455, "", {}},
        {"ws://[fe80::1%25eth0]/p", "ws", "fe80::1%25eth0", -1, "p", {}},
        {"ws://[::1", "ws", "[", -1, "::1", {}},
        {"ws://u:w@host/p", "ws", "u", -1, ":w@host/p", {}},
        {"a://b", "http", "a", -1, "://b", {}},
        {"ws2://b", "http", "ws2", -1, "://b", {}},
        {"WSS://obs:4455", "WSS", "obs", 4455, "", {}},
        {"ws:///p", "ws", "", -1, "p", {}},
        {"ws://h:0/p", "ws", "h", 0, "p", {}},
        {"ws://h/p?", "ws", "h", -1, "p", {}},
        {"ws://h/a b?x=1", "ws", "h", -1, "a", {}},
        {"ws://h/a*b", "ws", "h", -1, "a", {}},
        {"ws://h/p#f?x=1", "ws", "h", -1, "p#f", {{"x", "1"}}},
        {"ws://h/p?x=1#f", "ws", "h", -1, "p", {{"x", "1#f"}}},
        {"ws://h/?a=1&b=2", "ws", "h", -1, "", {{"a", "1"}, {"b", "2"}}},
        {"ws://h/?a=1&&b", "ws", "h", -1, "", {{"a", "1"}, {"b", ""}}},
        {"ws://h/?=v", "ws", "h", -1, "", {{"", "v"}}},
        {"ws://h/?a=b=c", "ws", "h", -1, "", {{"a", "b=c"}}},
        {"ws://h/?x=1&x=2", "ws", "h", -1, "", {{"x", "2"}}},
        {"ws://h/?a%20b=%41", "ws", "h", -1, "", {{"a%20b", "A"}}},
        {"ws://h/?a = 1", "ws", "h", -1, "", {{"a ", " 1"}}},
        {"ws://h/?v=%zz+%4", "ws", "h", -1, "", {{"v", "%zz+%4"}}},
        {"wss://obs.local:99999999999999999999999/a/b",
         "wss",
         "obs.local",
         std::numeric_limits<std::int64_t>::max(),
         "a/b",
         {}},
    };
    for (const ParseCase& c : cases) {
        SCOPED_TRACE(c.url);
        URLComponents url(c.url);
        EXPECT_EQ(url.Protocol, c.protocol);
        EXPECT_EQ(url.Host, c.host);
        EXPECT_EQ(url.Port, c.port);
        EXPECT_EQ(url.Resource, c.resource);
        EXPECT_EQ(url.Parameters(), c.parameters);
    }
}

TEST(URLComponents, TellsHowMuchOfTheTextItPlaced) {
    EXPECT_EQ(URLComponents("ws://h:1/p?x=1").PlacedLength(), 14u);
    EXPECT_EQ(URLComponents("ws://h/a b?x=1").PlacedLength(), 8u);
    EXPECT_EQ(URLComponents("ws://h/p?").PlacedLength(), 8u);
    EXPECT_EQ(URLComponents("").PlacedLength(), 0u);
}

TEST(URLComponents, RebuildsTheAddressFromItsParts) {
    EXPECT_EQ(URLComponents("ws://192.168.1.20:4455").ToString(), "ws://192.168.1.20:4455/");
    EXPECT_EQ(URLComponents("").ToString(), "http:///");
    // Port 0 is left out just like a missing port, while an IPv6 host gets its brackets back.
    EXPECT_EQ(URLComponents("ws://h:0/p").ToString(), "ws://h/p");
    EXPECT_EQ(URLComponents("ws://[::1]:4455").ToString(), "ws://[::1]:4455/");

    URLComponents url("ws://h/r");
    EXPECT_EQ(url.ParametersToString(), "");
    EXPECT_EQ(url.ToString(), "ws://h/r");
    url.Parameters()["b"] = "2";
    // Added second but written first, since parameters come out in name order. Blank, ampersand
    // and equals sign are escaped, or they would split the query.
    url.Parameters()["a"] = "1 &=";
    EXPECT_EQ(url.ParametersToString(), "a=1%20%26%3D&b=2");
    EXPECT_EQ(url.ToString(), "ws://h/r?a=1%20%26%3D&b=2");

    // A blank protocol falls back to http, and the host is trimmed when the address is written.
    url.Protocol = "  ";
    url.Host = " h ";
    url.SetParameters(std::nullopt);
    EXPECT_TRUE(url.Parameters().empty());
    EXPECT_EQ(url.ToString(), "http://h/r");
}
