#pragma once
// One WebSocket message as a whole: cut into frames on the way out, gathered from frames on the
// way in.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace ModWebSocket {

class Frame;
enum class ProtocolFault;

class Message {
public:
    // The opcodes. -1 (kNoType) is no member: a frame or message that has no type yet.
    enum class Types : std::int64_t {
        Continuation = 0,
        Text = 1,
        Binary = 2,
        Close = 8,
        Ping = 9,
        Pong = 10,
    };
    static constexpr Types kNoType = static_cast<Types>(-1);

    static std::vector<Types> ControlTypes();
    static std::vector<Types> DataTypes();
    static std::vector<Types> ValidTypes();
    static bool IsValidType(std::int64_t opcode);

    Message() = default;
    // Starts a message from its first frame; throws WebSocketException when the frame is refused.
    explicit Message(const Frame& frame);

    // The last frame added had FIN set.
    bool IsComplete = false;
    // Frames cut from this message are to be masked.
    bool UseMask = false;

    const std::string& Content() const { return content_; }
    void SetContent(std::string content) { content_ = std::move(content); }
    Types Type() const { return type_; }
    // Throws WebSocketException for -1 and Continuation.
    void SetType(Types type);
    // Every byte has been cut into frames. An empty message still makes one empty frame, so
    // an empty Write reaches the server.
    bool IsEOF() const { return anyFrameCut_ && content_.size() < framePosition_; }

    // Appends a received frame. False with the reason when the frame's type does not fit the
    // message, when the message would grow past kMaxContentBytes, or when a completed text
    // message is not valid UTF-8 (its bytes then stay appended).
    bool AddFrame(const Frame& frame, ProtocolFault& why);
    // The next outgoing frame, at most maxLength bytes of payload (125 for control types, the
    // whole rest for 0 or less); nothing once every byte is cut.
    std::optional<Frame> NextFrame(std::int64_t maxLength);
    // Cutting starts again at the first byte.
    void Reset() {
        framePosition_ = 1;
        anyFrameCut_ = false;
    }

    static constexpr std::size_t kMaxContentBytes = 16u * 1024u * 1024u;

private:
    std::size_t framePosition_ = 1;  // 1-based position of the first byte not yet cut
    bool anyFrameCut_ = false;
    std::string content_;
    Types type_ = kNoType;
};

}  // namespace ModWebSocket
