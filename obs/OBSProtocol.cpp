/*
 * Sorts a closed connection into one ending and its sentence by a chain of tests in which the
 * first match wins. Stalled sending comes first, then failures before opening, then close codes,
 * then a bare error. StripText turns the ending into the short strip text.
 */
#include "obs/OBSProtocol.h"

#include "websocket/Handshake.h"
#include "websocket/WebSocket.h"

namespace OBSProtocol {
namespace {

// "4009: Authentication failed." or "4009" when OBS gave no reason.
std::string CodeAndReason(std::uint16_t code, const std::string& reason) {
    std::string text = std::to_string(code);
    if (!reason.empty()) text += ": " + reason;
    return text;
}

}  // namespace

EndingOf ReadEnding(const Closing& closing) {
    const auto& code = closing.code;
    const std::string& error = closing.error;
    if (error == ModWebSocket::WebSocket::kSendStalled) return {Ending::Lost, kSendStalledReason};
    if (!closing.opened) {
        // A search from position 0 only, so this asks whether the error begins with the refusal
        // text.
        if (error.rfind(ModWebSocket::kHandshakeRefused, 0) == 0)
            return {Ending::Refused, "OBS refused the connection (" + error + ")."};
        return {Ending::Unreachable, "OBS could not be reached (" +
                                         (error.empty() ? std::string("no answer") : error) + ")."};
    }
    // Must come before the range test, because 4009 lies within 4000 to 4999.
    if (code && *code == kAuthenticationFailed)
        return {Ending::AuthFailed,
                "OBS refused the password (" + CodeAndReason(*code, closing.reason) + ")."};
    if (code && *code >= kFirstOBSRefusal && *code <= kLastOBSRefusal)
        return {Ending::Refused,
                "OBS refused the connection (" + CodeAndReason(*code, closing.reason) + ")."};
    if (code && *code != kNormalClosure && *code != kGoingAway)
        return {Ending::Refused,
                "OBS closed the connection (" + CodeAndReason(*code, closing.reason) + ")."};
    // Reached with no code or a normal one, so an error makes even a 1000 close a failure.
    if (!error.empty()) return {Ending::Refused, "The connection to OBS failed (" + error + ")."};
    if (!code) return {Ending::Lost, "The connection to OBS was lost."};
    // Only 1000 or 1001 without an error gets here: Ending::None and no sentence.
    return {};
}

const char* StripText(Ending ending) {
    switch (ending) {
        case Ending::Unreachable:
            return "OBS Unreachable";
        case Ending::AuthFailed:
            return "OBS Auth Failed";
        case Ending::Refused:
            return "OBS Refused";
        // Both share the text below, so a normal end also reads as disconnected.
        case Ending::None:
        case Ending::Lost:
            break;
    }
    return "OBS Disconnected";
}

}  // namespace OBSProtocol
