#pragma once
// The opening handshake's bytes: the client's upgrade request and the judgement of the
// server's answer. A codec: no socket.
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "websocket/URLComponents.h"

namespace ModWebSocket {

using HeaderList = std::vector<std::pair<std::string, std::string>>;

// How every refused opening handshake is reported, whatever refused it.
inline constexpr std::string_view kHandshakeRefused = "Could not negotiate connection: ";

// A new Sec-WebSocket-Key: 16 bytes of the platform's random source in Base64 (24 characters).
std::string NewConnectKey();
// The Sec-WebSocket-Accept value that answers key: Base64 of SHA-1 over key and the RFC 6455
// GUID.
std::string AcceptValueFor(std::string_view key);

// The upgrade request, every line ended by CR LF. Trims the elements of protocols in place.
// Line breaks inside the values are dropped, so no value can add a header line.
std::string BuildHandshakeRequest(URLComponents& url, const std::string& key,
                                  const std::string& origin, std::vector<std::string>& protocols,
                                  const HeaderList& headers);

// Where the server's header block ends (just after its empty line), whatever line ends it
// uses; npos while the empty line has not arrived. The bytes after it are frames.
std::size_t FindHandshakeEnd(std::string_view data);

// Judges the server's header block. False with the message of the first check that failed.
// acceptedProtocol takes the subprotocol the server named (also a refused one).
bool JudgeHandshakeResponse(std::string_view response, const std::string& key,
                            const std::vector<std::string>& protocols,
                            std::string& acceptedProtocol, std::string& why);

}  // namespace ModWebSocket
