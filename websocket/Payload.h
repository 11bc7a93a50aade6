#pragma once
// Message content as the client's owner hands it over and receives it: bytes, and whether they
// are UTF-8 text. Text travels as a Text message, anything else as a Binary one.
#include <string>
#include <utility>

namespace ModWebSocket {

struct Payload {
    std::string Bytes;
    bool IsText = false;

    static Payload Text(std::string bytes) { return {std::move(bytes), true}; }
    static Payload Binary(std::string bytes) { return {std::move(bytes), false}; }
    bool operator==(const Payload&) const = default;
};

}  // namespace ModWebSocket
