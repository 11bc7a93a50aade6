/*
 * Turns frames into wire bytes and received bytes back into frames, keeping no state between
 * calls. ToString sizes the header from the payload length, writes header and payload, then masks
 * the payload in place when asked. Decode walks the buffer frame by frame and stops at the first
 * incomplete one, so a caller keeps the bytes past consumed and passes them again with more data
 * behind them. Rules that span several frames, such as their order, are not checked here.
 */
#include "websocket/Frame.h"

#include <array>
#include <cstring>

#include "platform/Random.h"
#include "websocket/Utf8.h"

namespace ModWebSocket {
namespace {

// XORs bytes with the key, key byte i mod 4 for byte i; eight bytes at a time where it can.
void ApplyMask(char* bytes, std::size_t size, const std::array<std::uint8_t, 4>& key) {
    // The key, written twice, fills one word. Key and data are both loaded with memcpy, so the XOR
    // pairs the right bytes on either byte order and the address needs no alignment.
    std::uint8_t wide[8];
    for (int i = 0; i < 8; ++i) wide[i] = key[i % 4];
    std::uint64_t wideKey;
    std::memcpy(&wideKey, wide, 8);
    std::size_t i = 0;
    for (; i + 8 <= size; i += 8) {
        std::uint64_t word;
        std::memcpy(&word, bytes + i, 8);
        word ^= wideKey;
        std::memcpy(bytes + i, &word, 8);
    }
    // i is a multiple of 8 here, so i % 4 continues the key where the words left off. The same XOR
    // masks and unmasks, which lets ToString and Decode share this function.
    for (; i < size; ++i) bytes[i] = static_cast<char>(bytes[i] ^ key[i % 4]);
}

std::uint8_t ByteAt(std::string_view data, std::size_t at) {
    return static_cast<std::uint8_t>(data[at]);
}

}  // namespace

const char* FaultMessage(ProtocolFault fault) {
    switch (fault) {
        case ProtocolFault::None:
            return "";
        case ProtocolFault::InvalidType:
            return "Packet type is invalid";
        case ProtocolFault::InvalidLength:
            return "The frame length is invalid";
        case ProtocolFault::TooLarge:
            return "The message is too large";
        case ProtocolFault::InvalidUTF8:
            return "The data was not valid UTF-8";
        case ProtocolFault::TypeMismatch:
            return "Frame type must match message type";
        case ProtocolFault::OutOfOrder:
            return "A frame arrived out of order";
        case ProtocolFault::MaskedByServer:
            return "The server masked a frame";
    }
    // Reached only by a value that is no enumerator. Without a default case, compilers can warn
    // when a new fault has no text.
    return "";
}

std::string Frame::ToString() const {
    // A payload of 125 bytes needs a 2-byte header, 126 bytes need 4 and 65536 need 10; a mask key
    // adds 4 to each.
    const std::uint64_t n = Content.size();
    std::size_t header = 2;
    if (n >= 126) header += n <= 0xFFFF ? 2 : 8;
    if (IsMasked) header += 4;

    std::string out(header + n, '\0');
    auto* bytes = reinterpret_cast<std::uint8_t*>(out.data());
    bytes[0] = static_cast<std::uint8_t>((IsFinal ? 0x80 : 0x00) |
                                         (static_cast<std::int64_t>(Type) & 0x0F));
    std::size_t at = 2;
    if (n <= 125) {
        bytes[1] = static_cast<std::uint8_t>(n);
    } else if (n <= 0xFFFF) {
        // 126 announces two length bytes, high byte first: 300 is written as 126, 0x01, 0x2C.
        bytes[1] = 126;
        bytes[2] = static_cast<std::uint8_t>(n >> 8);
        bytes[3] = static_cast<std::uint8_t>(n);
        at = 4;
    } else {
        bytes[1] = 127;
        for (int i = 0; i < 8; ++i) bytes[2 + i] = static_cast<std::uint8_t>(n >> (56 - 8 * i));
        at = 10;
    }
    std::memcpy(out.data() + header, Content.data(), n);
    if (IsMasked) {
        // Every frame a client sends is masked, an empty one too.
        bytes[1] |= 0x80;
        std::array<std::uint8_t, 4> key;
        platform::Random::Bytes(key);
        std::memcpy(bytes + at, key.data(), 4);
        ApplyMask(out.data() + header, n, key);
    }
    return out;
}

std::optional<std::vector<Frame>> Frame::Decode(std::string_view data, std::size_t& consumed,
                                                ProtocolFault& why,
                                                std::vector<std::size_t>* frameEnds) {
    std::vector<Frame> frames;
    if (frameEnds) frameEnds->clear();
    std::size_t offset = 0;
    why = ProtocolFault::None;
    while (offset < data.size()) {
        const std::size_t left = data.size() - offset;
        const std::uint8_t first = ByteAt(data, offset);
        const int opcode = first & 0x7F;  // RSV bits included: any set one makes it invalid
        if (!Message::IsValidType(opcode)) {
            why = ProtocolFault::InvalidType;
            return std::nullopt;
        }
        // Each break leaves offset at the start of the unfinished frame, so consumed does not
        // count its bytes.
        if (left < 2) break;
        const std::uint8_t second = ByteAt(data, offset + 1);
        const bool masked = (second & 0x80) != 0;
        std::uint64_t length = second & 0x7F;
        std::size_t header = 2;
        if (length == 126) {
            header = 4;
            if (left < header) break;
            length = (std::uint64_t{ByteAt(data, offset + 2)} << 8) | ByteAt(data, offset + 3);
        } else if (length == 127) {
            header = 10;
            if (left < header) break;
            // Clears the marker 127, which would otherwise be shifted into the result.
            length = 0;
            for (int i = 0; i < 8; ++i) length = (length << 8) | ByteAt(data, offset + 2 + i);
            if (length >> 63) {
                why = ProtocolFault::InvalidLength;
                return std::nullopt;
            }
        }
        // Refused as soon as the length is known, before the payload is waited for.
        if (length > kMaxPayloadBytes) {
            why = ProtocolFault::TooLarge;
            return std::nullopt;
        }
        const std::size_t payloadStart = header + (masked ? 4 : 0);
        // Testing payloadStart first keeps the unsigned subtraction from wrapping.
        if (left < payloadStart || left - payloadStart < length) break;

        Frame frame;
        frame.IsFinal = (first & 0x80) != 0;
        frame.IsMasked = masked;
        frame.Type = static_cast<Message::Types>(opcode);
        frame.Content.assign(data.substr(offset + payloadStart, length));
        // A masked frame is unmasked rather than refused; IsMasked tells the caller, and
        // MaskedByServer is not set here.
        if (masked) {
            std::array<std::uint8_t, 4> key;
            std::memcpy(key.data(), data.data() + offset + header, 4);
            ApplyMask(frame.Content.data(), frame.Content.size(), key);
        }
        // A fragment may end inside a character, so only text whose first frame is also its last
        // is tested here; Message::AddFrame tests joined text.
        if (frame.IsFinal && frame.Type == Message::Types::Text && !IsValidUTF8(frame.Content)) {
            why = ProtocolFault::InvalidUTF8;
            return std::nullopt;
        }
        frames.push_back(std::move(frame));
        offset += payloadStart + length;
        if (frameEnds) frameEnds->push_back(offset);
    }
    // Written only on success: after a refusal the caller's variable keeps its old value.
    consumed = offset;
    return frames;
}

}  // namespace ModWebSocket
