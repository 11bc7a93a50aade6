// Fuzzes the TCP stream framer in both framings. The first byte picks the framing and the size
// of the pieces the rest is fed in, so packets split across reads are covered; every packet
// handed on must fit the cap, and what is framed again must cut back to the same packet.
#include <cstdint>
#include <cstdlib>
#include <span>
#include <string>

#include "osc/OSCStreamFramer.h"

using ObrelOSC::OSCStreamFramer;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 1) return 0;
    const bool slip = data[0] & 1;
    const std::size_t piece = 1 + (data[0] >> 1);
    const std::span<const std::uint8_t> stream(data + 1, size - 1);
    OSCStreamFramer framer;
    std::string error;
    for (std::size_t at = 0; at < stream.size(); at += piece) {
        const auto outcome = framer.Feed(
            stream.subspan(at, std::min(piece, stream.size() - at)), slip,
            [&](std::span<const std::uint8_t> packet, bool) {
                if (packet.size() > OSCStreamFramer::kMaxPacketBytes) std::abort();
                const std::string bytes(reinterpret_cast<const char*>(packet.data()),
                                        packet.size());
                const std::string framed = OSCStreamFramer::Frame(bytes, slip);
                OSCStreamFramer again;
                std::string againError;
                int packets = 0;
                again.Feed(
                    std::span(reinterpret_cast<const std::uint8_t*>(framed.data()), framed.size()),
                    slip,
                    [&](std::span<const std::uint8_t> cut, bool) {
                        ++packets;
                        if (std::string(reinterpret_cast<const char*>(cut.data()), cut.size()) !=
                            bytes)
                            std::abort();
                        return true;
                    },
                    againError);
                // An empty SLIP packet is no packet at all.
                if (packets != (slip && bytes.empty() ? 0 : 1)) std::abort();
                return true;
            },
            error);
        if (outcome == OSCStreamFramer::Outcome::FramingError) {
            if (error.empty() || framer.PendingBytes() != 0) std::abort();
            break;
        }
    }
    return 0;
}
