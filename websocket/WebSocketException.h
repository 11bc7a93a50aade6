#pragma once
// The WebSocket client's exception: raised with a fixed message when the client is misused.
#include <string>

#include "platform/Errors.h"

namespace ModWebSocket {

class WebSocketException : public platform::RuntimeException {
public:
    explicit WebSocketException(const std::string& message) : platform::RuntimeException(message) {}
};

}  // namespace ModWebSocket
