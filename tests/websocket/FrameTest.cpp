/*
 * Pins the WebSocket frame format byte by byte in both directions. Encoding tests compare the wire
 * bytes with hex strings, with a fixed masking key where the key would otherwise vary. Decoding
 * tests feed whole, cut and malformed data, and check the frames together with the consumed count,
 * which tells a caller how many bytes to drop before it reads on. The last test joins the two
 * halves.
 */
#include <gtest/gtest.h>

#include "tests/common/TestSupport.h"
#include "tests/websocket/WebSocketTestSupport.h"
#include "websocket/Frame.h"

using ModWebSocket::Frame;
using ModWebSocket::ProtocolFault;
using Types = ModWebSocket::Message::Types;
using testsupport::FromHex;
using testsupport::ToHex;

namespace {

Frame MakeFrame(Types type, std::string content, bool final = true, bool masked = false) {
    Frame frame;
    frame.Type = type;
    frame.Content = std::move(content);
    frame.IsFinal = final;
    frame.IsMasked = masked;
    return frame;
}

// A refused decode becomes an empty list here, so callers check the count before they index.
std::vector<Frame> DecodeAll(std::string_view data, std::size_t& consumed, ProtocolFault& why) {
    auto frames = Frame::Decode(data, consumed, why);
    return frames ? *frames : std::vector<Frame>{};
}

}  // namespace

TEST(FrameEncode, WritesTheHeaderForEachLengthClass) {
    struct Case {
        std::size_t length;
        std::string header;
    };
    // The second byte holds a length up to 125 itself; 126 announces two length bytes and 127
    // eight, high byte first. The cases sit on both sides of each border: 65535 still fits as ff
    // ff, 65536 needs the eight-byte form.
    const Case cases[] = {
        {0, "82 00"},
        {3, "82 03"},
        {125, "82 7d"},
        {126, "82 7e 00 7e"},
        {65535, "82 7e ff ff"},
        {65536, "82 7f 00 00 00 00 00 01 00 00"},
        {1000000, "82 7f 00 00 00 00 00 0f 42 40"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.length);
        std::string payload(c.length, 'x');
        std::string wire = MakeFrame(Types::Binary, payload).ToString();
        // Each byte is two digits and a blank, less the last blank: "82 7e 00 7e" has 11
        // characters, and (11 + 1) / 3 gives 4 bytes.
        std::size_t headerBytes = (c.header.size() + 1) / 3;
        EXPECT_EQ(ToHex(wire.substr(0, headerBytes)), c.header);
        EXPECT_EQ(wire.size(), headerBytes + c.length);
        EXPECT_EQ(wire.substr(headerBytes), payload);
    }
}

TEST(FrameEncode, FirstByteCarriesFinAndOpcode) {
    // 0x80 is the FIN bit and the low four bits are the opcode: final text gives 81, an unfinished
    // continuation 00.
    EXPECT_EQ(ToHex(MakeFrame(Types::Text, "abc").ToString()), "81 03 61 62 63");
    EXPECT_EQ(ToHex(MakeFrame(Types::Continuation, "", false).ToString()), "00 00");
    EXPECT_EQ(ToHex(MakeFrame(Types::Close, "").ToString()), "88 00");
    EXPECT_EQ(ToHex(MakeFrame(Types::Pong, "", true).ToString()), "8a 00");
}

TEST(FrameEncode, MasksWithTheInjectedKeyEvenAnEmptyPayload) {
    websockettest::FixedRandom key(FromHex("01 02 03 04"));
    // The second byte is the mask bit 0x80 plus the length 5. Payload byte i is XORed with key
    // byte i % 4: 61 ^ 01 through 64 ^ 04 all give 60, then the key wraps and 65 ^ 01 gives 64.
    EXPECT_EQ(ToHex(MakeFrame(Types::Text, "abcde", true, true).ToString()),
              "81 85 01 02 03 04 60 60 60 60 64");
    // Every client frame carries the mask bit and a key, payload or not.
    EXPECT_EQ(ToHex(MakeFrame(Types::Ping, "", true, true).ToString()), "89 80 01 02 03 04");
    EXPECT_EQ(ToHex(MakeFrame(Types::Pong, "", true, true).ToString()), "8a 80 01 02 03 04");
    EXPECT_EQ(ToHex(MakeFrame(Types::Close, "", true, true).ToString()), "88 80 01 02 03 04");
    // Zero bytes XORed with the key show the key itself. It follows the length field, so the
    // header takes 2 + 2 + 4 = 8 bytes here and 2 + 8 + 4 = 14 for 65536.
    std::string wire = MakeFrame(Types::Binary, std::string(126, '\0'), true, true).ToString();
    EXPECT_EQ(ToHex(wire.substr(0, 8)), "82 fe 00 7e 01 02 03 04");
    EXPECT_EQ(ToHex(wire.substr(8, 5)), "01 02 03 04 01");
    wire = MakeFrame(Types::Binary, std::string(65536, '\0'), true, true).ToString();
    EXPECT_EQ(ToHex(wire.substr(0, 14)), "82 ff 00 00 00 00 00 01 00 00 01 02 03 04");
}

TEST(FrameEncode, DrawsAFreshKeyForEveryEncoding) {
    Frame frame = MakeFrame(Types::Text, "same", true, true);
    // No fixed key is in place, so each call draws its own four bytes. The size below is 2 header,
    // 4 key and 4 payload bytes.
    EXPECT_NE(frame.ToString(), frame.ToString());
    EXPECT_EQ(static_cast<std::string>(frame).size(), 10u);
}

TEST(FrameDecode, EmptyDataGivesNothingAndConsumesNothing) {
    std::size_t consumed = 99;
    ProtocolFault why;
    auto frames = Frame::Decode("", consumed, why);
    ASSERT_TRUE(frames);
    EXPECT_TRUE(frames->empty());
    EXPECT_EQ(consumed, 0u);
}

TEST(FrameDecode, FrameSplitAtEveryByteWaitsForTheRest) {
    websockettest::FixedRandom key(FromHex("a1 b2 c3 d4"));
    const std::string wires[] = {
        MakeFrame(Types::Text, "hello").ToString(),
        MakeFrame(Types::Binary, std::string(300, 'b')).ToString(),
        MakeFrame(Types::Binary, std::string(70000, 'c')).ToString(),
        MakeFrame(Types::Text, "masked", true, true).ToString(),
    };
    for (const std::string& wire : wires) {
        // Single steps up to 20 cover each cut inside a header, which takes at most 14 bytes;
        // steps of 997 then keep the 70000-byte frame quick.
        for (std::size_t cut = 0; cut < wire.size(); cut += cut < 20 ? 1 : 997) {
            SCOPED_TRACE(cut);
            std::size_t consumed = 99;
            ProtocolFault why;
            auto frames = Frame::Decode(std::string_view(wire).substr(0, cut), consumed, why);
            ASSERT_TRUE(frames);
            EXPECT_TRUE(frames->empty());
            EXPECT_EQ(consumed, 0u);
        }
    }
}

TEST(FrameDecode, ReturnsWholeFramesAndLeavesTheStartOfTheNext) {
    websockettest::FixedRandom key(FromHex("a1 b2 c3 d4"));
    std::string data = MakeFrame(Types::Text, "one").ToString() +
                       MakeFrame(Types::Binary, "\xff\xfe", false, true).ToString() +
                       MakeFrame(Types::Continuation, "").ToString() +
                       MakeFrame(Types::Ping, "p").ToString() + "\x81";
    std::size_t consumed = 0;
    ProtocolFault why;
    auto frames = DecodeAll(data, consumed, why);
    ASSERT_EQ(frames.size(), 4u);
    // The four frames take 5 + 8 + 2 + 3 = 18 bytes. The trailing 81 may start a fifth, so it
    // stays unconsumed for the next call.
    EXPECT_EQ(consumed, data.size() - 1);
    EXPECT_EQ(frames[0].Content, "one");
    EXPECT_TRUE(frames[0].IsFinal);
    EXPECT_FALSE(frames[0].IsMasked);
    // A masked frame from the server comes back unmasked, and the next one is found after it.
    EXPECT_EQ(frames[1].Content, "\xff\xfe");
    EXPECT_TRUE(frames[1].IsMasked);
    EXPECT_FALSE(frames[1].IsFinal);
    EXPECT_EQ(frames[1].Type, Types::Binary);
    EXPECT_EQ(frames[2].Type, Types::Continuation);
    EXPECT_EQ(frames[2].Content, "");
    EXPECT_EQ(frames[3].Type, Types::Ping);
    EXPECT_EQ(frames[3].Content, "p");
}

TEST(FrameDecode, RefusesWhatCannotBeTaken) {
    struct Case {
        std::string name;
        std::string data;
        ProtocolFault fault;
    };
    // A bad first byte is refused at once, without waiting for the length. Among the UTF-8 cases,
    // c0 af is a two-byte form of a slash, ed a0 80 is U+D800, f4 90 80 80 is U+110000, and e2
    // opens a three-byte character that never ends.
    const Case cases[] = {
        {"RSV1 set, alone", FromHex("c1"), ProtocolFault::InvalidType},
        {"opcode 3, alone", FromHex("83"), ProtocolFault::InvalidType},
        {"opcode 11", FromHex("8b 00"), ProtocolFault::InvalidType},
        {"RSV3 after a good frame", FromHex("81 01 61 91 00"), ProtocolFault::InvalidType},
        {"64-bit length with its top bit", FromHex("82 7f 80 00 00 00 00 00 00 01"),
         ProtocolFault::InvalidLength},
        {"64-bit length of all ones", FromHex("82 7f ff ff ff ff ff ff ff ff"),
         ProtocolFault::InvalidLength},
        {"one byte above 16 MiB", FromHex("82 7f 00 00 00 00 01 00 00 01"),
         ProtocolFault::TooLarge},
        {"final text that is not UTF-8", FromHex("81 02 ff fe"), ProtocolFault::InvalidUTF8},
        {"overlong UTF-8", FromHex("81 02 c0 af"), ProtocolFault::InvalidUTF8},
        {"UTF-8 surrogate", FromHex("81 03 ed a0 80"), ProtocolFault::InvalidUTF8},
        {"above U+10FFFF", FromHex("81 04 f4 90 80 80"), ProtocolFault::InvalidUTF8},
        {"truncated character", FromHex("81 02 61 e2"), ProtocolFault::InvalidUTF8},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::size_t consumed = 77;
        ProtocolFault why = ProtocolFault::None;
        EXPECT_FALSE(Frame::Decode(c.data, consumed, why));
        EXPECT_EQ(why, c.fault);
        // A refusal leaves consumed as it was, even when a good frame came first, as in the RSV3
        // case.
        EXPECT_EQ(consumed, 77u);
    }
}

TEST(FrameDecode, AcceptsLengthsUpToTheCapAndWaitsForTheirPayload) {
    std::size_t consumed = 5;
    ProtocolFault why;
    // The length 0x01000000 is exactly 16 MiB and so allowed; with one payload byte present the
    // frame is incomplete, not faulty.
    auto frames = Frame::Decode(FromHex("82 7f 00 00 00 00 01 00 00 00 61"), consumed, why);
    ASSERT_TRUE(frames);
    EXPECT_TRUE(frames->empty());
    EXPECT_EQ(consumed, 0u);
}

TEST(FrameDecode, KeepsBytesOfBinaryAndUnfinishedTextAsTheyAre) {
    std::size_t consumed;
    ProtocolFault why;
    // Only final text is tested for UTF-8, since an unfinished frame may end inside a character.
    // The last frame holds characters of three, two and one bytes.
    auto frames =
        DecodeAll(FromHex("82 02 ff fe 01 02 ff fe 81 00 81 06 e2 82 ac c3 a9 7a"), consumed, why);
    ASSERT_EQ(frames.size(), 4u);
    EXPECT_EQ(frames[0].Content, "\xff\xfe");
    EXPECT_EQ(frames[1].Content, "\xff\xfe");
    EXPECT_FALSE(frames[1].IsFinal);
    EXPECT_EQ(frames[2].Content, "");
    EXPECT_EQ(frames[3].Content, "\xe2\x82\xac\xc3\xa9z");
}

TEST(FrameDecode, RoundTripsWhatTheEncoderWrites) {
    websockettest::FixedRandom key(FromHex("37 fa 21 3d"));
    for (std::size_t length : {0u, 1u, 125u, 126u, 65535u, 65536u}) {
        for (bool masked : {false, true}) {
            SCOPED_TRACE(length);
            std::string payload(length, '\0');
            // Seven is odd, so i * 7 passes through all 256 byte values before it repeats.
            for (std::size_t i = 0; i < length; ++i) payload[i] = static_cast<char>(i * 7);
            std::string wire = MakeFrame(Types::Binary, payload, true, masked).ToString();
            std::size_t consumed;
            ProtocolFault why;
            auto frames = DecodeAll(wire, consumed, why);
            ASSERT_EQ(frames.size(), 1u);
            EXPECT_EQ(frames[0].Content, payload);
            EXPECT_EQ(frames[0].IsMasked, masked);
            EXPECT_EQ(consumed, wire.size());
        }
    }
}
