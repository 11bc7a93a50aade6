#pragma once
// Digests and Base64 for the codecs, in standard types, so a codec needs no Qt header.
#include <string>
#include <string_view>

namespace platform {

// The raw digest bytes (20 for SHA-1, 32 for SHA-256) of the bytes of text.
std::string Sha1(std::string_view bytes);
std::string Sha256(std::string_view bytes);
// Standard Base64 with padding.
std::string Base64(std::string_view bytes);

}  // namespace platform
