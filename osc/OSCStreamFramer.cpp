/*
 * Turns packets into stream frames and arbitrary chunks of a stream back into packets. Feed picks
 * the decoder for the current framing; both decoders keep an unfinished packet in pending_ between
 * calls, and SLIP also remembers an escape cut off by the end of a chunk. Each sets packetEnd_
 * just before it calls the sink, and touches no member once the sink has returned false. Frame is
 * the reverse direction and uses no state, so sending never disturbs a packet being received.
 */
#include "osc/OSCStreamFramer.h"

#include <string_view>

namespace ObrelOSC {
namespace {

// RFC 1055.
constexpr std::uint8_t kSlipEND = 0xC0;
constexpr std::uint8_t kSlipESC = 0xDB;
constexpr std::uint8_t kSlipESCEND = 0xDC;
constexpr std::uint8_t kSlipESCESC = 0xDD;

// The view owns nothing: the bytes behind it must outlive it.
std::span<const std::uint8_t> View(std::string_view bytes) {
    return {reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()};
}

// The big-endian size in front of a packet.
std::uint32_t PacketLength(const std::uint8_t* head) {
    // Needs four readable bytes. Each is widened before the shift so that the top one cannot
    // overflow an int; 00 00 01 04 gives 256 + 4 = 260.
    return (std::uint32_t{head[0]} << 24) | (std::uint32_t{head[1]} << 16) |
           (std::uint32_t{head[2]} << 8) | head[3];
}

}  // namespace

std::string OSCStreamFramer::Frame(std::string_view packet, bool slip) {
    std::string frame;
    if (slip) {
        // Room for the two END bytes and for one escape in eight bytes; a packet with more escapes
        // just makes the string grow.
        frame.reserve(packet.size() + packet.size() / 8 + 2);
        frame.push_back(static_cast<char>(kSlipEND));
        for (char c : packet) {
            const auto byte = static_cast<std::uint8_t>(c);
            if (byte == kSlipEND) {
                frame.push_back(static_cast<char>(kSlipESC));
                frame.push_back(static_cast<char>(kSlipESCEND));
            } else if (byte == kSlipESC) {
                frame.push_back(static_cast<char>(kSlipESC));
                frame.push_back(static_cast<char>(kSlipESCESC));
            } else {
                frame.push_back(c);
            }
        }
        frame.push_back(static_cast<char>(kSlipEND));
    } else {
        const auto size = static_cast<std::uint32_t>(packet.size());
        frame.reserve(packet.size() + 4);
        // Highest byte first, with shifts of 24, 16, 8 and 0: a size of 260 is written as 00 00 01
        // 04.
        for (int i = 0; i < 4; ++i) frame.push_back(static_cast<char>(size >> (24 - 8 * i)));
        frame += packet;
    }
    return frame;
}

void OSCStreamFramer::Reset() {
    pending_.clear();
    slipEscapePending_ = false;
}

OSCStreamFramer::Outcome OSCStreamFramer::Feed(std::span<const std::uint8_t> bytes, bool slip,
                                               const PacketSink& sink, std::string& error) {
    // A change of framing makes the bytes kept from the other one meaningless.
    if (slip != pendingSLIP_) {
        Reset();
        pendingSLIP_ = slip;
    }
    const Outcome outcome =
        slip ? FeedSLIP(bytes, sink, error) : FeedLengthPrefixed(bytes, sink, error);
    // Only this outcome may touch the framer again: after Stopped it may already be destroyed.
    if (outcome == Outcome::FramingError) Reset();
    return outcome;
}

OSCStreamFramer::Outcome OSCStreamFramer::FeedLengthPrefixed(std::span<const std::uint8_t> bytes,
                                                             const PacketSink& sink,
                                                             std::string& error) {
    // The packets are read from a buffer of this call's own, so a sink that resets or destroys
    // the framer cannot pull it away underneath.
    std::string joined;
    std::span<const std::uint8_t> input = bytes;
    // Where this call's bytes begin in the input: after those kept from before.
    std::size_t keptBefore = 0;
    if (!pending_.empty()) {
        pending_.append(reinterpret_cast<const char*>(bytes.data()), bytes.size());
        // Still short of the packet that is waiting: keep gathering, without copying what
        // came before again.
        if (pending_.size() >= 4) {
            const std::uint32_t length =
                PacketLength(reinterpret_cast<const std::uint8_t*>(pending_.data()));
            // An oversized length is let through on purpose, so that the loop below reports it
            // instead of gathering bytes for it. Subtracting 4 is safe because at least 4 bytes
            // are there.
            if (length <= kMaxPacketBytes && pending_.size() - 4 < length) return Outcome::Done;
        }
        // The swap also leaves pending_ empty, so no byte is kept twice.
        joined.swap(pending_);
        input = View(joined);
        keptBefore = joined.size() - bytes.size();
    }
    std::size_t position = 0;
    while (input.size() - position >= 4) {
        const std::uint32_t length = PacketLength(input.data() + position);
        if (length > kMaxPacketBytes) {
            error = "OSC packet of " + std::to_string(length) +
                    " bytes announced; is the framing right?";
            return Outcome::FramingError;
        }
        // Compares what is left after the prefix rather than adding to the length, so nothing can
        // overflow. An incomplete packet stays in the input, prefix included.
        if (input.size() - position - 4 < length) break;
        const auto packet = input.subspan(position + 4, length);
        position += 4 + length;
        // Converts a position in the joined input to one in this call's bytes. With 6 bytes kept
        // and a packet of length 8, the frame ends at 12, which is byte 6 of the new ones.
        packetEnd_ = position > keptBefore ? position - keptBefore : 0;
        if (!sink(packet, length % 4 != 0)) return Outcome::Stopped;
    }
    // Keeps the unread tail, which may be empty, a partial prefix or a partial packet. The input
    // never points into pending_ here, so the assignment cannot overwrite its own source.
    pending_.assign(reinterpret_cast<const char*>(input.data()) + position,
                    input.size() - position);
    return Outcome::Done;
}

OSCStreamFramer::Outcome OSCStreamFramer::FeedSLIP(std::span<const std::uint8_t> bytes,
                                                   const PacketSink& sink, std::string& error) {
    std::size_t i = 0;
    while (i < bytes.size()) {
        // The escape and its code may arrive in different reads, hence the flag. 01 DB DC 02 C0
        // comes out as the packet 01 C0 02; a byte after an escape that is neither code is kept as
        // it is.
        if (slipEscapePending_) {
            const std::uint8_t c = bytes[i++];
            pending_.push_back(static_cast<char>(c == kSlipESCEND   ? kSlipEND
                                                 : c == kSlipESCESC ? kSlipESC
                                                                    : c));
            slipEscapePending_ = false;
            continue;
        }
        std::size_t j = i;
        while (j < bytes.size() && bytes[j] != kSlipEND && bytes[j] != kSlipESC) ++j;
        // Only with nothing pending does the packet begin in this read; otherwise the run up to
        // END is just its last piece.
        if (j < bytes.size() && bytes[j] == kSlipEND && pending_.empty()) {
            // A whole packet without escapes lies in this read: no copy needed.
            const auto packet = bytes.subspan(i, j - i);
            i = j + 1;
            // The END that closes one packet and the END that opens the next enclose nothing, so
            // empty packets are skipped.
            if (packet.empty()) continue;
            packetEnd_ = i;
            if (!sink(packet, false)) return Outcome::Stopped;
            continue;
        }
        pending_.append(reinterpret_cast<const char*>(bytes.data()) + i, j - i);
        if (pending_.size() > kMaxPacketBytes) {
            error = "SLIP packet longer than " + std::to_string(kMaxPacketBytes) +
                    " bytes; is the framing right?";
            return Outcome::FramingError;
        }
        i = j;
        // The read ended before a delimiter: the run stays in pending_ for the next call.
        if (i == bytes.size()) break;
        ++i;
        if (bytes[i - 1] == kSlipESC) {
            slipEscapePending_ = true;
            continue;
        }
        if (pending_.empty()) continue;
        // Moved out before the sink runs: pending_ is then empty for the next packet, and the
        // bytes survive even if the sink destroys the framer.
        std::string packet;
        packet.swap(pending_);
        packetEnd_ = i;
        if (!sink(View(packet), false)) return Outcome::Stopped;
    }
    return Outcome::Done;
}

}  // namespace ObrelOSC
