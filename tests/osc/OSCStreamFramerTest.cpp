/*
 * Checks how the framer cuts a byte stream into packets under two framings, a four-byte length
 * prefix and SLIP. A Feeding pushes a stream into a framer piece by piece and keeps the packets as
 * hex, the last outcome and the error text, which the tests then compare. A framer carries
 * unfinished bytes from one Feed to the next, so several tests feed the same framer twice to see
 * what survives an error or a change of framing. The last test calls Feed directly, because its
 * sink destroys the framer.
 */
#include <gtest/gtest.h>

#include <memory>

#include "osc/OSCStreamFramer.h"
#include "tests/common/TestSupport.h"

using ObrelOSC::OSCStreamFramer;
using testsupport::FromHex;
using testsupport::ToHex;
using Outcome = OSCStreamFramer::Outcome;

namespace {

// The span borrows the string's bytes. A temporary is fine as an argument to Feed, since it lives
// until that call returns.
std::span<const std::uint8_t> View(const std::string& bytes) {
    return {reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()};
}

// Feeds the stream in pieces of the given size (0: all at once) and notes each packet as hex,
// a questionable one marked "?".
struct Feeding {
    std::vector<std::string> packets;
    Outcome last = Outcome::Done;
    std::string error;

    Feeding(OSCStreamFramer& framer, const std::string& stream, bool slip, std::size_t piece = 0) {
        // One more than the size keeps the step above zero even for an empty stream, and a single
        // pass then covers everything.
        if (piece == 0) piece = stream.size() + 1;
        // Stops at the first outcome other than Done, so the pieces after a framing error are not
        // fed.
        for (std::size_t at = 0; at < stream.size() && last == Outcome::Done; at += piece) {
            last = framer.Feed(
                View(stream.substr(at, piece)), slip,
                [&](std::span<const std::uint8_t> packet, bool questionable) {
                    packets.push_back((questionable ? "?" : "") + ToHex(packet));
                    return true;
                },
                error);
        }
    }
};

}  // namespace

TEST(OSCStreamFramer, CutsBothFramingsAlikeHoweverTheStreamIsSplit) {
    struct Case {
        const char* name;
        bool slip;
        const char* stream;
        std::vector<std::string> packets;
    };
    // A zero length yields an empty packet, while SLIP END bytes in a row yield none. A DB before
    // an ordinary byte, as in db 41, gives just that byte.
    const Case cases[] = {
        {"two length-prefixed",
         false,
         "00 00 00 04 2f 61 00 00 00 00 00 00 00 00 00 04 01 02 03 04",
         {"2f 61 00 00", "", "01 02 03 04"}},
        {"length not a multiple of four", false, "00 00 00 02 2f 61", {"?2f 61"}},
        {"incomplete packet kept", false, "00 00 00 04 2f 61", {}},
        {"SLIP with escapes", true, "c0 2f db dc db dd db 41 c0", {"2f c0 db 41"}},
        {"SLIP without leading END and empty packets",
         true,
         "2f 61 c0 c0 c0 62 c0",
         {"2f 61", "62"}},
        {"SLIP incomplete packet kept", true, "c0 2f 61", {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string stream = FromHex(c.stream);
        // Pieces of one byte split each length and each escape pair; pieces of three drift against
        // the four-byte length.
        for (std::size_t piece : {std::size_t{0}, std::size_t{1}, std::size_t{3}}) {
            SCOPED_TRACE(piece);
            OSCStreamFramer framer;
            Feeding run(framer, stream, c.slip, piece);
            EXPECT_EQ(run.last, Outcome::Done);
            EXPECT_EQ(run.packets, c.packets);
        }
    }
}

TEST(OSCStreamFramer, FramesWhatItCuts) {
    // Twelve bytes, a multiple of four, so the length-prefixed packet is not marked questionable.
    // The C0 and DB bytes at its end force SLIP to escape.
    const std::string packet = FromHex("2f 61 00 00 2c 69 00 00 c0 db c0 db");
    for (bool slip : {false, true}) {
        SCOPED_TRACE(slip);
        OSCStreamFramer framer;
        Feeding run(framer,
                    OSCStreamFramer::Frame(packet, slip) + OSCStreamFramer::Frame(packet, slip),
                    slip, 1);
        EXPECT_EQ(run.packets, std::vector<std::string>(2, ToHex(packet)));
    }
    EXPECT_EQ(ToHex(OSCStreamFramer::Frame(FromHex("c0 db 01"), true)), "c0 db dc db dd 01 c0");
}

TEST(OSCStreamFramer, AnOverlongPacketIsAFramingErrorAndNothingIsKept) {
    OSCStreamFramer framer;
    // The length reads as 16,777,217 and is refused with two body bytes present, without waiting
    // for the rest.
    Feeding prefixed(framer, FromHex("01 00 00 01 00 00"), false);
    EXPECT_EQ(prefixed.last, Outcome::FramingError);
    EXPECT_NE(prefixed.error, "");
    EXPECT_EQ(framer.PendingBytes(), 0u);

    // SLIP: a packet that never ends is cut off at the cap, however it is fed.
    std::string endless(OSCStreamFramer::kMaxPacketBytes / 2, '\x01');
    Feeding slip(framer, "\xC0" + endless + endless + "xx", true, endless.size());
    EXPECT_EQ(slip.last, Outcome::FramingError);
    EXPECT_EQ(framer.PendingBytes(), 0u);
    // Each escape pair stands for one byte.
    Feeding escapes(framer, std::string(2 * OSCStreamFramer::kMaxPacketBytes + 8, '\xDB'), true,
                    4 << 20);
    // The 2 * cap + 8 DB bytes form cap + 4 pairs, so the decoded packet is four bytes too long.
    EXPECT_EQ(escapes.last, Outcome::FramingError);
}

TEST(OSCStreamFramer, ChangingTheFramingDropsWhatWasKept) {
    OSCStreamFramer framer;
    Feeding half(framer, FromHex("00 00 00 04 2f 61"), false);
    // Four length bytes and two of the body: the prefix counts as pending too.
    EXPECT_EQ(framer.PendingBytes(), 6u);
    Feeding slip(framer, FromHex("62 c0"), true);
    EXPECT_EQ(slip.packets, std::vector<std::string>{"62"});
}

TEST(OSCStreamFramer, ASinkMayDestroyTheFramer) {
    for (bool slip : {false, true}) {
        SCOPED_TRACE(slip);
        auto framer = std::make_unique<OSCStreamFramer>();
        const std::string packet = FromHex("2f 61 00 00");
        // A second packet and loose DB bytes follow the first, so Feed still has input left when
        // the sink tells it to stop.
        const std::string stream = OSCStreamFramer::Frame(packet, slip) +
                                   OSCStreamFramer::Frame(packet, slip) + std::string(3, '\xDB');
        int packets = 0;
        std::string error;
        const Outcome outcome = framer->Feed(
            View(stream), slip,
            [&](std::span<const std::uint8_t> received, bool) {
                ++packets;
                EXPECT_EQ(ToHex(received), ToHex(packet));
                // From here Feed may not touch its own members; the false below is what tells it
                // so. The packet is compared first, as its span may point into the framer.
                framer.reset();
                return false;
            },
            error);
        EXPECT_EQ(outcome, Outcome::Stopped);
        EXPECT_EQ(packets, 1);
    }
}
