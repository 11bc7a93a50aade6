#pragma once
// Cuts a TCP byte stream into OSC packets: a 4-byte big-endian length prefix before each
// packet, or SLIP (an END byte before and after each packet, RFC 1055). Bytes in, packets and
// framing errors out; no socket. A partial packet is kept until the rest arrives, in both
// framings, and a change of framing drops what was kept from the other one.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <string_view>

namespace ObrelOSC {

class OSCStreamFramer {
public:
    // A longer packet means the peer speaks another framing.
    static constexpr std::size_t kMaxPacketBytes = 16 * 1024 * 1024;

    // One whole packet; questionable: a length-prefixed packet whose length is not a multiple
    // of 4. Returns false to stop at once: the owner was reset or destroyed, so the framer must
    // not be touched again in this call.
    using PacketSink = std::function<bool(std::span<const std::uint8_t> packet, bool questionable)>;

    enum class Outcome {
        Done,          // every whole packet was handed on; the rest is kept
        Stopped,       // the sink asked to stop
        FramingError,  // the stream cannot be framed; error says why, and nothing is kept
    };

    // The packet handed to the sink lies in a buffer of this call's own, so the sink may reset
    // or destroy the framer.
    Outcome Feed(std::span<const std::uint8_t> bytes, bool slip, const PacketSink& sink,
                 std::string& error);
    // A packet framed for the stream.
    static std::string Frame(std::string_view packet, bool slip);

    // Drops every byte kept from earlier reads.
    void Reset();
    // Bytes kept for a packet not complete yet.
    std::size_t PendingBytes() const { return pending_.size(); }
    // While the sink runs: how many bytes of this Feed's input lie up to the end of the packet
    // handed over (its last byte came with them, so its arrival is theirs).
    std::size_t PacketEnd() const { return packetEnd_; }

private:
    Outcome FeedLengthPrefixed(std::span<const std::uint8_t> bytes, const PacketSink& sink,
                               std::string& error);
    Outcome FeedSLIP(std::span<const std::uint8_t> bytes, const PacketSink& sink,
                     std::string& error);

    // Length prefix: bytes of an incomplete frame. SLIP: the packet gathered so far.
    std::string pending_;
    bool slipEscapePending_ = false;
    bool pendingSLIP_ = false;
    std::size_t packetEnd_ = 0;
};

}  // namespace ObrelOSC
