/*
 * Gathers received frames into one message and cuts an outgoing message into frames. AddFrame
 * takes the type from the first frame and appends each payload; NextFrame is called until it
 * returns nothing, moving framePosition_ through the content.
 */
#include "websocket/Message.h"

#include <algorithm>

#include "websocket/Frame.h"
#include "websocket/Utf8.h"
#include "websocket/WebSocketException.h"

namespace ModWebSocket {

std::vector<Message::Types> Message::ControlTypes() {
    return {Types::Ping, Types::Pong, Types::Close};
}

std::vector<Message::Types> Message::DataTypes() { return {Types::Binary, Types::Text}; }

std::vector<Message::Types> Message::ValidTypes() {
    return {Types::Binary, Types::Text,  Types::Ping,
            Types::Pong,   Types::Close, Types::Continuation};
}

bool Message::IsValidType(std::int64_t opcode) {
    // Has to list the same values as ValidTypes. Decode passes the RSV bits along, so 0x41 arrives
    // as 65 and is refused.
    switch (opcode) {
        case 0:
        case 1:
        case 2:
        case 8:
        case 9:
        case 10:
            return true;
        default:
            return false;
    }
}

Message::Message(const Frame& frame) {
    ProtocolFault why;
    if (!AddFrame(frame, why)) throw WebSocketException(FaultMessage(why));
}

void Message::SetType(Types type) {
    if (type == kNoType || type == Types::Continuation)
        throw WebSocketException("Cannot set a message to that type : " +
                                 std::to_string(static_cast<std::int64_t>(type)));
    type_ = type;
}

bool Message::AddFrame(const Frame& frame, ProtocolFault& why) {
    why = ProtocolFault::None;
    if (type_ != kNoType && frame.Type != Types::Continuation && frame.Type != type_) {
        why = ProtocolFault::TypeMismatch;
        return false;
    }
    // Tested before appending, so a refused frame leaves the content as it was.
    if (frame.Content.size() > kMaxContentBytes - content_.size()) {
        why = ProtocolFault::TooLarge;
        return false;
    }
    if (type_ == kNoType) type_ = frame.Type;
    content_ += frame.Content;
    // Set before the text test, so IsComplete is true even when the text is then refused.
    IsComplete = frame.IsFinal;
    // Only the whole text is tested: a fragment may end inside a character.
    if (IsComplete && type_ == Types::Text && !IsValidUTF8(content_)) {
        why = ProtocolFault::InvalidUTF8;
        return false;
    }
    return true;
}

std::optional<Frame> Message::NextFrame(std::int64_t maxLength) {
    if (IsEOF()) return std::nullopt;
    static const auto control = ControlTypes();
    std::size_t limit;
    if (std::find(control.begin(), control.end(), type_) != control.end())
        limit = 125;
    else if (maxLength > 0)
        limit = static_cast<std::size_t>(maxLength);
    else
        limit = content_.size();

    Frame frame;
    // "Hello" with maxLength 2 gives "He" as Text, then "ll" and "o" as Continuation. The position
    // goes 1, 3, 5, 6, and 6 is past the size of 5, so only "o" is final. IsFinal must therefore
    // be set after the position has moved.
    frame.Type = framePosition_ == 1 ? type_ : Types::Continuation;
    frame.Content = content_.substr(framePosition_ - 1, limit);
    framePosition_ += frame.Content.size();
    anyFrameCut_ = true;
    frame.IsFinal = IsEOF();
    frame.IsMasked = UseMask;
    return frame;
}

}  // namespace ModWebSocket
