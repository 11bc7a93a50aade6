// Received WebSocket bytes through the frame decoder and message reassembly, as the client
// takes them: the first input byte says how the rest is cut into reads.
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>

#include "websocket/Frame.h"
#include "websocket/Message.h"
#include "websocket/Utf8.h"

using ModWebSocket::Frame;
using ModWebSocket::Message;
using ModWebSocket::ProtocolFault;
using Types = ModWebSocket::Message::Types;

namespace {

void Check(bool holds) {
    if (!holds) std::abort();
}

// What the encoder writes for a decoded frame decodes to the same frame.
void CheckRoundTrip(const Frame& frame) {
    Frame copy = frame;
    copy.IsMasked = false;
    std::string wire = copy.ToString();
    std::size_t consumed = 0;
    ProtocolFault why;
    auto again = Frame::Decode(wire, consumed, why);
    Check(again && again->size() == 1 && consumed == wire.size());
    Check((*again)[0].Content == frame.Content && (*again)[0].Type == frame.Type &&
          (*again)[0].IsFinal == frame.IsFinal);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    const std::size_t readSize = 1 + static_cast<std::size_t>(data[0]) * 3;
    const std::string_view stream(reinterpret_cast<const char*>(data) + 1, size - 1);

    std::string buffer;
    std::optional<Message> open;
    for (std::size_t at = 0; at < stream.size(); at += readSize) {
        buffer.append(stream.substr(at, readSize));
        std::size_t consumed = 0;
        ProtocolFault why = ProtocolFault::None;
        auto frames = Frame::Decode(buffer, consumed, why);
        if (!frames) {
            Check(why != ProtocolFault::None);
            return 0;  // the client fails the connection here
        }
        Check(consumed <= buffer.size());
        buffer.erase(0, consumed);
        // What is kept is at most one frame not yet whole.
        Check(buffer.size() <= Frame::kMaxPayloadBytes + 14);

        for (const Frame& frame : *frames) {
            Check(Message::IsValidType(static_cast<std::int64_t>(frame.Type)));
            Check(frame.Content.size() <= Frame::kMaxPayloadBytes);
            if (frame.IsFinal && frame.Type == Types::Text)
                Check(ModWebSocket::IsValidUTF8(frame.Content));
            CheckRoundTrip(frame);

            if (frame.Type == Types::Continuation) {
                if (!open) continue;  // reported, and the stream goes on
                if (!open->AddFrame(frame, why)) return 0;
                Check(open->Content().size() <= Message::kMaxContentBytes);
                if (open->IsComplete) {
                    if (open->Type() == Types::Text)
                        Check(ModWebSocket::IsValidUTF8(open->Content()));
                    open.reset();
                }
            } else if (frame.Type == Types::Text || frame.Type == Types::Binary) {
                if (open || frame.IsFinal) continue;
                open.emplace();
                if (!open->AddFrame(frame, why)) return 0;
            }
        }
    }
    return 0;
}
