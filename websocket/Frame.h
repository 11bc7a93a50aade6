#pragma once
// One WebSocket frame: its wire encoding and the decoder of received bytes. A codec: no socket.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "websocket/Message.h"

namespace ModWebSocket {

// Why received bytes were refused. Each fails the connection with its own close code.
enum class ProtocolFault {
    None,
    InvalidType,     // reserved opcode or an RSV bit set
    InvalidLength,   // a 64-bit length with its top bit set
    TooLarge,        // a frame or message above 16 MiB
    InvalidUTF8,     // a text message that is not valid UTF-8
    TypeMismatch,    // a data frame of another type added to an open message
    OutOfOrder,      // a continuation with no message open, or a new message while one is open
    MaskedByServer,  // a server's frame that is masked
};

// The message text of a fault, as the client reports it through its Error event.
const char* FaultMessage(ProtocolFault fault);

class Frame {
public:
    std::string Content;  // always held unmasked
    bool IsFinal = true;
    bool IsMasked = false;
    Message::Types Type = Message::kNoType;

    // The wire bytes; a masked frame gets a fresh key from the platform's random source on
    // every call, also when its payload is empty.
    std::string ToString() const;
    explicit operator std::string() const { return ToString(); }

    // Decodes the whole frames at the start of data. consumed tells how many bytes they took;
    // the rest is the start of a frame not complete yet. Nothing, with the reason, when data
    // holds a frame that cannot be taken; the frames before it are not returned then. frameEnds,
    // when given, gets where each frame ends in data.
    static std::optional<std::vector<Frame>> Decode(std::string_view data, std::size_t& consumed,
                                                    ProtocolFault& why,
                                                    std::vector<std::size_t>* frameEnds = nullptr);

    static constexpr std::uint64_t kMaxPayloadBytes = 16u * 1024u * 1024u;
};

}  // namespace ModWebSocket
