/*
 * Feeds hand-made OSC bytes to ProcessMethod and ProcessBundle and checks what reaches the
 * socket's handlers. The fixture passes the bytes in directly, so nothing here binds or sends. An
 * attached recorder turns dispatched messages, questions about nonstandard tags and reports of
 * broken elements into lines of text, which tests compare as one joined string. A test that needs
 * the arguments themselves, or its own answer to the parser, sets a handler on the socket instead.
 * The log grows across packets, so it has to be cleared before the next packet can be judged by
 * itself.
 */
#include <gtest/gtest.h>
#include <malloc.h>

#include "osc/OSCPacketParser.h"
#include "osc/OSCUDPSocket.h"
#include "platform/Clock.h"
#include "platform/Errors.h"
#include "tests/osc/OSCTestSupport.h"

using ObrelOSC::OSCParameter;
using ObrelOSC::OSCTimeTag;
using ObrelOSC::OSCUDPSocket;
using osctest::Bundle;
using osctest::Message;
using osctest::View;
using testsupport::FromHex;
using testsupport::ToHex;
using Type = ObrelOSC::OSCParameterType;

namespace {

// GoogleTest builds a new fixture for each TEST_F, so options and handlers set on the socket by
// one test do not leak into the next. Within a test they do persist, which is why table loops set
// the option and clear the log for each case.
class Parser : public ::testing::Test {
protected:
    void SetUp() override { recorder.Attach(socket); }

    // Parses one message without the bundle layer and returns the parser's verdict, so malformed
    // input shows up as false.
    bool Method(const std::string& bytes) {
        return ObrelOSC::ProcessMethod(&socket, View(bytes), "10.0.0.1", 9000);
    }
    // Takes a bundle or a bare message. There is no result to check: a malformed element appears
    // as a "broken" line in the log instead.
    void Packet(const std::string& bytes) {
        ObrelOSC::ProcessBundle(&socket, nullptr, View(bytes), "10.0.0.1", 9000);
    }
    // An empty log gives an empty string, so a case that expects "" demands that no handler
    // recorded anything.
    std::string Log() const {
        std::string out;
        for (const auto& line : recorder.log) out += (out.empty() ? "" : " | ") + line;
        return out;
    }

    OSCUDPSocket socket;
    osctest::Recorder recorder;
};

// Eight time-tag bytes for a moment relative to now.
std::string Stamp(double secondsFromNow) {
    // A default tag starts at the current time, so Stamp(-60) lies a minute back. Two calls may
    // give different bytes; a test that needs equal tags must reuse one result.
    OSCTimeTag tag;
    tag.SetTotalSeconds(tag.TotalSeconds() + secondsFromNow);
    return tag.BundleValue().ToString();
}

}  // namespace

// Each case starts with 2f 61 00 00, the address "/a", mostly followed by the comma and tags, then
// the argument bytes. A rejected message must leave the log empty: arguments are not dispatched in
// part, and the nonstandard handler is not asked either when an unknown tag lacks its bytes.
TEST_F(Parser, ReadsMessagesByTheTable) {
    struct Case {
        const char* name;
        const char* hex;
        // Becomes ProcessNonstandardTypes. When false, known tags such as T, h or S are put to the
        // nonstandard handler instead of being decoded; int32 is still read directly.
        bool nonstandardTypes;
        bool ok;
        const char* log;
    };
    // The handler's number is the next four bytes read as a big-endian integer, whatever the tag's
    // real width. For S with "abcde" it gets 61 62 63 64, which is 1633837924, yet the reader
    // moves on by eight bytes and finds the 3. For T it sees the following int32, 1, without
    // consuming it; with nothing left, as for the final F, it gets 0. The recorder gives no
    // replacement, so the argument becomes N.
    const Case cases[] = {
        {"address alone", "2f 61 00 00", true, true, "/a"},
        {"zero byte where the comma belongs", "2f 61 00 00 00 00 00 00", true, false, ""},
        {"comma alone", "2f 61 00 00 2c 00 00 00", true, true, "/a"},
        {"int32 short by a byte", "2f 61 00 00 2c 69 00 00 00 00 01", true, false, ""},
        {"int32 with extra bytes", "2f 61 00 00 2c 69 00 00 00 00 00 07 ff ff", true, true,
         "/a i:7"},
        {"no zero after the address", "2f 61 62 63", true, false, ""},
        {"shorter than the padded address", "2f 61 62 63 00 00", true, false, ""},
        {"type tags without zero", "2f 61 00 00 2c 69 69 69", true, false, ""},
        {"blob of five then int32",
         "2f 61 00 00 2c 62 69 00 00 00 00 05 61 62 63 64 65 00 00 00 00 00 00 09", true, true,
         "/a b:abcde i:9"},
        {"blob past the end", "2f 61 00 00 2c 62 00 00 00 00 00 09 61 62 63 64", true, false, ""},
        {"negative blob", "2f 61 00 00 2c 62 00 00 ff ff ff ff", true, false, ""},
        {"character", "2f 61 00 00 2c 63 00 00 41 00 00 00", true, true, "/a c:A"},
        {"character in liblo's layout", "2f 61 00 00 2c 63 00 00 00 00 00 41", true, true,
         "/a c:A"},
        {"character of zero bytes", "2f 61 00 00 2c 63 00 00 00 00 00 00", true, true, "/a c:"},
        {"string then float", "2f 61 00 00 2c 73 66 00 61 62 63 64 00 00 00 00 40 20 00 00", true,
         true, "/a s:abcd f:2.5"},
        {"string without zero", "2f 61 00 00 2c 73 00 00 61 62 63 64", true, false, ""},
        {"booleans take no bytes", "2f 61 00 00 2c 54 46 69 00 00 00 00 00 00 00 01", true, true,
         "/a T F i:1"},
        {"nil and impulse", "2f 61 00 00 2c 4e 49 00", true, true, "/a N I"},
        {"int64 and double",
         "2f 61 00 00 2c 68 64 00 00 00 00 00 00 00 00 05 40 20 00 00 00 00 00 00", true, true,
         "/a h:5 d:8"},
        {"colour, midi, time tag",
         "2f 61 00 00 2c 72 6d 74 00 00 00 00 01 02 03 04 01 90 3c 7f 07 84 ce 00 00 00 00 00",
         true, true, "/a r:01 02 03 04 m:01 90 3c 7f t:07 84 ce 00 00 00 00 00"},
        {"unknown tag takes four bytes", "2f 61 00 00 2c 78 69 00 00 00 00 05 00 00 00 01", true,
         true, "nonstandard x 5 | /a N i:1"},
        {"unknown tag short of bytes", "2f 61 00 00 2c 78 00 00 00 00", true, false, ""},
        // With nonstandard types off, known tags go to the socket but keep their real width.
        {"off: booleans still take no bytes", "2f 61 00 00 2c 54 69 00 00 00 00 01", false, true,
         "nonstandard T 1 | /a N i:1"},
        {"off: boolean at the end", "2f 61 00 00 2c 46 00 00", false, true,
         "nonstandard F 0 | /a N"},
        {"off: int64 takes eight bytes",
         "2f 61 00 00 2c 68 69 00 00 00 00 00 00 00 00 05 00 00 00 02", false, true,
         "nonstandard h 0 | /a N i:2"},
        {"off: symbol takes its padded text",
         "2f 61 00 00 2c 53 69 00 61 62 63 64 65 00 00 00 00 00 00 03", false, true,
         "nonstandard S 1633837924 | /a N i:3"},
        {"off: double short of bytes", "2f 61 00 00 2c 64 00 00 00 00 00 00", false, false, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        recorder.log.clear();
        socket.ProcessNonstandardTypes = c.nonstandardTypes;
        EXPECT_EQ(Method(FromHex(c.hex)), c.ok);
        EXPECT_EQ(Log(), c.log);
    }
}

TEST_F(Parser, MissingTypeTagsFollowTheOption) {
    // The table's "address alone" case passes under the default setting. With the option off, the
    // same four bytes are refused and nothing is dispatched.
    socket.AcceptMissingTypeTag = false;
    EXPECT_FALSE(Method(FromHex("2f 61 00 00")));
    EXPECT_EQ(recorder.dispatched, 0);
    // Returning true lets this one message through although the option still refuses such
    // messages.
    socket.IgnoredMissingTypeTag.Set([](const std::string& address, const std::string&,
                                        std::int64_t) { return address == "/a"; });
    EXPECT_TRUE(Method(FromHex("2f 61 00 00")));
    EXPECT_EQ(Log(), "/a");
}

// A message of Booleans costs its sender one byte per argument and us a whole argument each.
TEST_F(Parser, BoundsTheArgumentsOfAMessageAndGivesTheirMemoryBack) {
    // The resize adds one to four zero bytes, so the tags stay terminated even when they already
    // fill whole words: three T's and the comma make 4 bytes and grow to 8, two T's make 3 and
    // grow to 4.
    auto booleans = [](std::size_t count) {
        std::string tags = "," + std::string(count, 'T');
        tags.resize((tags.size() + 4) & ~std::size_t{3}, '\0');
        // The explicit length keeps the two zeros, at which a plain literal would end.
        return std::string("/a\0\0", 4) + tags;
    };
    std::size_t received = 0;
    socket.MethodInvoked.Set([&](const std::string&, const std::vector<OSCParameter>& arguments,
                                 const std::string&,
                                 std::int64_t) { received = arguments.size(); });
    // One argument over the limit refuses the whole message before dispatch, so received keeps its
    // 0 rather than showing a shortened list.
    EXPECT_FALSE(Method(booleans(ObrelOSC::kMaxArguments + 1)));
    EXPECT_EQ(received, 0u);

    // Small blocks and mapped large ones.
    auto inUse = [] {
        const struct mallinfo2 info = mallinfo2();
        return info.uordblks + info.hblkhd;
    };
    // Measured after the refused message, so anything that one left allocated is part of the
    // baseline and only the accepted message counts.
    const std::size_t before = inUse();
    EXPECT_TRUE(Method(booleans(ObrelOSC::kMaxArguments)));
    EXPECT_EQ(received, ObrelOSC::kMaxArguments);
    // Only what a small message keeps for reuse may stay allocated.
    EXPECT_LT(inUse(), before + 256 * 1024);
}

// The handler builds its answer from tag "x" and value 7, giving the string "x7", which takes the
// argument's place. It also replaces the recorder's own handler, hence no "nonstandard" line in
// the log.
TEST_F(Parser, NonstandardAnswerIsUsedAsTheArgument) {
    socket.GetNonstandardType.Set([](const std::string&, const std::string& tag, std::int32_t value,
                                     const std::string&, std::int64_t) {
        return std::optional<OSCParameter>(OSCParameter(Type::String, tag + std::to_string(value)));
    });
    EXPECT_TRUE(Method(FromHex("2f 61 00 00 2c 78 00 00 00 00 00 07")));
    EXPECT_EQ(Log(), "/a s:x7");
}

// Two kinds of damage are told apart. A bad element with a usable size is reported by its own
// bytes and parsing goes on behind it. A bad size leaves no way to find the next element, so the
// whole bundle is reported and the rest is given up, though elements dispatched earlier stay
// dispatched.
TEST_F(Parser, ReadsBundlesAndReportsBrokenElements) {
    const std::string good = Message("/good", {{Type::Int32, 1}});
    const std::string bad = FromHex("2f 61 00 00 2c 69 00 00");  // int32 without bytes
    struct Case {
        const char* name;
        std::string packet;
        std::string log;
    };
    // Marker and time tag alone make sixteen bytes; a bundle without elements counts as broken.
    const std::string empty = Bundle({});
    std::string capital = Bundle({good});
    // Overwrites the seven letters and leaves the zero byte that ends the marker.
    capital.replace(0, 7, "#BUNDLE");
    std::string zeroSize = Bundle({good}) + FromHex("00 00 00 00") + good;
    // The size is minus four, a multiple of four, so a check of alignment alone would let it pass.
    std::string negative = Bundle({good}) + FromHex("ff ff ff fc") + good;
    // The size claims 64 bytes where the message that follows has 16: eight for the address, four
    // for the tags and four for the number.
    std::string pastEnd = Bundle({good}) + FromHex("00 00 00 40") + good;
    std::string sizeCut = Bundle({good}) + FromHex("00 00");
    const Case cases[] = {
        {"capital marker", capital, "/good i:1"},
        {"sixteen bytes", empty, "broken " + ToHex(empty)},
        {"bad then good", Bundle({bad, good}), "broken " + ToHex(bad) + " | /good i:1"},
        {"not OSC inside", Bundle({"abcd", good}), "broken 61 62 63 64 | /good i:1"},
        {"zero size", zeroSize, "/good i:1 | broken " + ToHex(zeroSize)},
        {"negative size", negative, "/good i:1 | broken " + ToHex(negative)},
        {"size past the end", pastEnd, "/good i:1 | broken " + ToHex(pastEnd)},
        {"size cut short", sizeCut, "/good i:1 | broken " + ToHex(sizeCut)},
        {"nested", Bundle({Bundle({good, good}), good}), "/good i:1 | /good i:1 | /good i:1"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        recorder.log.clear();
        Packet(c.packet);
        EXPECT_EQ(Log(), c.log);
    }
}

TEST_F(Parser, BundlesNestedTooDeepAreBroken) {
    const std::string good = Message("/good", {});
    // Wraps the message from the inside out. Each level adds 20 bytes: eight for the marker, eight
    // for the time tag and four for the element size.
    auto nest = [&](int levels) {
        std::string packet = good;
        for (int i = 0; i < levels; ++i) packet = Bundle({packet});
        return packet;
    };
    // The limit itself is still allowed; one level more is not.
    Packet(nest(ObrelOSC::kMaxBundleDepth));
    EXPECT_EQ(Log(), "/good");
    recorder.log.clear();
    Packet(nest(ObrelOSC::kMaxBundleDepth + 1));
    ASSERT_EQ(recorder.log.size(), 1u);
    // These bytes spell "#bundle" with its zero, so what is reported is a bundle and not the
    // message inside it.
    EXPECT_EQ(recorder.log[0].rfind("broken 23 62 75 6e 64 6c 65 00", 0), 0u);
    recorder.log.clear();
    // 5000 levels, about 100,000 bytes. The refusal must yield a single report, not one for each
    // level.
    Packet(nest(100000 / 20));  // deep enough to overflow a stack that recursed without limit
    EXPECT_EQ(recorder.log.size(), 1u);
}

// A nested bundle may not carry an earlier time tag than the one around it, but an equal tag is
// fine. A dropped bundle leaves no "broken" line, and its neighbours are still dispatched.
TEST_F(Parser, OutOfOrderNestedBundlesAreDroppedWhenEnforced) {
    const std::string inner = Message("/inner", {});
    const std::string earlier = Bundle({inner}, Stamp(-1));
    const std::string same = Bundle({inner}, Stamp(0));
    // Bytes 8 to 15 are the time tag, right behind the eight-byte marker. Cutting them out makes
    // the outer tag equal to the nested one exactly, which a second call to Stamp could not
    // promise.
    const std::string now = same.substr(8, 8);
    socket.EnforceBundleTimeTagOrder = true;
    Packet(Bundle({earlier, Message("/outer", {})}, now));
    EXPECT_EQ(Log(), "/outer");
    recorder.log.clear();
    Packet(Bundle({same}, now));
    EXPECT_EQ(Log(), "/inner");
    recorder.log.clear();
    // Returning true from the handler overrides the drop, so the earlier bundle is dispatched
    // after all.
    socket.BundleOutOfOrder.Set([](auto&&...) { return true; });
    Packet(Bundle({earlier}, now));
    EXPECT_EQ(Log(), "/inner");
}

TEST_F(Parser, LateNestedBundlesAreDroppedWhenAsked) {
    const std::string nested = Bundle({Message("/nested", {})}, Stamp(-60));
    socket.DiscardLateBundles = true;
    double late = 0;
    // Both bundles are stamped a minute back, yet the message directly in the outer one still
    // arrives; what gets dropped is the nested bundle.
    Packet(Bundle({Message("/top", {}), nested}, Stamp(-60)));
    EXPECT_EQ(Log(), "/top");

    recorder.log.clear();
    // As with the order check, true means dispatch anyway. The handler also receives how late the
    // bundle is, in seconds.
    socket.BundleArrivedLate.Set([&](const platform::ByteBlock&, const OSCTimeTag&,
                                     double secondsLate, const std::string&, std::int64_t) {
        late = secondsLate;
        return true;
    });
    Packet(Bundle({nested}, Stamp(-60)));
    EXPECT_EQ(Log(), "/nested");
    EXPECT_NEAR(late, 60, 5);

    // "Immediately" is just 1900.
    late = 0;
    // The nested bundle is stamped one minute back and the outer one with the tag 00 ... 01. A
    // lateness above 3e9 seconds, some 95 years, can therefore come only from the outer tag.
    Packet(Bundle({nested}, FromHex("00 00 00 00 00 00 00 01")));
    EXPECT_GT(late, 3e9);

    // With the option off and the handler cleared, lateness has no effect and the same nested
    // bundle is dispatched.
    socket.DiscardLateBundles = false;
    socket.BundleArrivedLate.Clear();
    recorder.log.clear();
    Packet(Bundle({nested}, Stamp(-60)));
    EXPECT_EQ(Log(), "/nested");
}

TEST_F(Parser, HandlerErrorsReachTheCaller) {
    socket.MethodInvoked.Set([](auto&&...) { throw platform::RuntimeException("handler"); });
    // An exception from a handler passes out through the parser and is not turned into a broken
    // element. A null socket is refused with an exception of its own.
    EXPECT_THROW(Packet(Message("/a", {})), platform::RuntimeException);
    EXPECT_THROW(ObrelOSC::ProcessMethod(nullptr, View(Message("/a", {})), "", 0),
                 platform::NilObjectException);
}

// The handler copies the arguments, then the packet is overwritten with FF. An argument still
// pointing into the packet would now show those bytes instead of its text or blob.
TEST_F(Parser, ArgumentsKeptAfterTheDispatchOwnTheirBytes) {
    std::vector<OSCParameter> kept;
    socket.MethodInvoked.Set([&](const std::string&, const std::vector<OSCParameter>& parameters,
                                 const std::string&, std::int64_t) { kept = parameters; });
    std::string packet = Message(
        "/a", {{Type::String, "a label longer than sixteen bytes"},
               {Type::Int32, 5},
               {Type::Blob, platform::Variant::Object(platform::ByteBlock::FromString("xyz"))}});
    Packet(packet);
    std::fill(packet.begin(), packet.end(), '\xFF');
    ASSERT_EQ(kept.size(), 3u);
    EXPECT_EQ(osctest::Describe(kept), "s:a label longer than sixteen bytes i:5 b:xyz");
}

TEST_F(Parser, PaddingIsSkippedNotCheckedButPayloadsAreCanonical) {
    std::vector<std::string> payloads;
    socket.MethodInvoked.Set([&](const std::string&, const std::vector<OSCParameter>& parameters,
                                 const std::string&, std::int64_t) {
        // RawDataBytes gives the wire form including size and padding, so stray pad bytes carried
        // over from the packet would show here.
        for (const auto& p : parameters) payloads.push_back(ToHex(p.RawDataBytes()));
    });
    // "ab" padded with 58, a blob of one byte padded with 59s, a character with noise after it.
    Packet(
        FromHex("2f 61 00 00 2c 73 62 63 00 00 00 00 61 62 00 58 00 00 00 01 7a 59 59 59 "
                "41 42 43 44"));
    // The text 61 62 00 58 comes back with a zero for the 58, the blob keeps its size of 1 and
    // gets zero padding, and the character keeps just its first byte.
    EXPECT_EQ(payloads,
              (std::vector<std::string>{"61 62 00 00", "00 00 00 01 7a 00 00 00", "41 00 00 00"}));
}

TEST_F(Parser, AHandlerMayParseAnotherPacketMeanwhile) {
    std::vector<std::string> seen;
    int depth = 0;
    socket.MethodInvoked.Set([&](const std::string& address,
                                 const std::vector<OSCParameter>& parameters, const std::string&,
                                 std::int64_t) {
        // Deeper than the levels kept for reuse, too.
        if (++depth < 7) {
            // Starts a new parse while the outer one is still inside its dispatch, so the two must
            // not share a buffer of arguments.
            Packet(Message("/inner" + std::to_string(depth),
                           {{Type::String, "text at depth " + std::to_string(depth)}}));
        }
        // Runs after the nested parse has returned, so it proves that this level's arguments
        // survived it. It also makes the deepest message the first entry: inner6 at index 0,
        // inner2 at 4 and outer at 6.
        seen.push_back(address + " " + osctest::Describe(parameters));
    });
    Packet(Message("/outer", {{Type::Int32, 7}}));
    ASSERT_EQ(seen.size(), 7u);
    EXPECT_EQ(seen.front(), "/inner6 s:text at depth 6");
    EXPECT_EQ(seen[4], "/inner2 s:text at depth 2");
    EXPECT_EQ(seen.back(), "/outer i:7");
}

TEST_F(Parser, TextsEndAtTheirFirstZeroByteWhateverSurroundsIt) {
    std::vector<std::string> texts;
    socket.MethodInvoked.Set([&](const std::string&, const std::vector<OSCParameter>& parameters,
                                 const std::string&, std::int64_t) {
        for (const auto& p : parameters) texts.push_back(p.StringValue());
    });
    // Every length up to two words, in bytes that look like zeros to a careless word scan
    // (0x80, 0x01, 0xFF), followed by a number whose bytes are all 0x01.
    for (const char fill : {'\x80', '\x01', '\xFF', 'a'}) {
        for (std::size_t length = 0; length <= 17; ++length) {
            SCOPED_TRACE(testing::Message() << "fill " << int(fill) << ", length " << length);
            const std::string text(length, fill);
            texts.clear();
            // The number sits right behind the first text's padding, so a scan that misses the
            // terminator runs into its 01 bytes. The second copy checks that reading resumed at
            // the right place.
            Packet(Message(
                "/a", {{Type::String, text}, {Type::Int32, 0x01010101}, {Type::String, text}}));
            // StringValue reads the raw bytes whatever the type, so the int32 comes back as four
            // characters of 01.
            EXPECT_EQ(texts, (std::vector<std::string>{text, "\x01\x01\x01\x01", text}));
        }
    }
}

TEST_F(Parser, TextsWithNoiseInTheirPadKeepACanonicalPayload) {
    std::vector<std::string> payloads;
    socket.MethodInvoked.Set([&](const std::string&, const std::vector<OSCParameter>& parameters,
                                 const std::string&, std::int64_t) {
        for (const auto& p : parameters) payloads.push_back(ToHex(p.RawDataBytes()));
    });
    // "/a", ",si", then a text of 0 to 3 letters whose pad has one stray byte, then 7.
    for (std::size_t length = 0; length <= 3; ++length) {
        // Starts one past the terminator, because a stray byte in the terminator's own place would
        // lengthen the text. Length 1 tries positions 2 and 3; length 3 has no room and runs no
        // case.
        for (std::size_t stray = length + 1; stray < 4; ++stray) {
            SCOPED_TRACE(testing::Message() << "length " << length << ", stray at " << stray);
            std::string text = std::string(length, 'q') + std::string(4 - length, '\0');
            text[stray] = 'X';
            payloads.clear();
            Packet(std::string("/a\0\0,si\0", 8) + text + std::string("\0\0\0\7", 4));
            std::string canonical = std::string(length, 'q') + std::string(4 - length, '\0');
            // For length 1 with the stray at 3, the bytes 71 00 00 58 must come back as 71 00 00
            // 00, and the 7 behind them must still be found.
            EXPECT_EQ(payloads, (std::vector<std::string>{ToHex(canonical), "00 00 00 07"}));
        }
    }
}
