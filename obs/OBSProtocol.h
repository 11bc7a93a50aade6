#pragma once
// How a connection to OBS ended, read from what the WebSocket and OBS said as it closed: the close
// codes OBS uses, and the one sentence and strip text each ending shows. A table, no socket.
#include <cstdint>
#include <optional>
#include <string>

namespace OBSProtocol {

// WebSocket close codes: a normal end, a peer going away, and the range OBS keeps for its own
// refusals, one of which is a wrong password.
constexpr std::uint16_t kNormalClosure = 1000;
constexpr std::uint16_t kGoingAway = 1001;
constexpr std::uint16_t kFirstOBSRefusal = 4000;
constexpr std::uint16_t kLastOBSRefusal = 4999;
constexpr std::uint16_t kAuthenticationFailed = 4009;

enum class Ending { None, Unreachable, AuthFailed, Refused, Lost };

// What is known as a connection ends.
struct Closing {
    // The WebSocket had opened.
    bool opened = false;
    // The close frame's code and reason; no code when none came.
    std::optional<std::uint16_t> code;
    std::string reason;
    // The WebSocket's last error; empty when none.
    std::string error;
};

struct EndingOf {
    Ending ending = Ending::None;
    // One sentence; empty after a normal end.
    std::string reason;
};

constexpr const char* kSendStalledReason =
    "OBS stopped reading what Zevrin sends: too much waited to be sent for 15 s.";

// How a connection this side did not end ended.
EndingOf ReadEnding(const Closing& closing);
// The OBS strip's text after the ending ("OBS Unreachable", "OBS Auth Failed"...).
const char* StripText(Ending ending);

}  // namespace OBSProtocol
