/*
 * Validates in one forward pass: runs of ASCII are skipped in blocks, and a multi-byte sequence is
 * judged by its lead byte, which fixes its length and the range allowed for its second byte.
 */
#include "websocket/Utf8.h"

#include <cstdint>
#include <cstring>

namespace ModWebSocket {

bool IsValidUTF8(std::string_view bytes) {
    const auto* p = reinterpret_cast<const std::uint8_t*>(bytes.data());
    const std::size_t n = bytes.size();
    std::size_t i = 0;
    while (i < n) {
        // Runs of ASCII eight bytes at a time.
        if (i + 8 <= n) {
            // memcpy lifts the alignment requirement, and since the mask tests the top bit of all
            // eight bytes alike, byte order does not matter.
            std::uint64_t word;
            std::memcpy(&word, p + i, 8);
            if ((word & 0x8080808080808080ull) == 0) {
                i += 8;
                continue;
            }
        }
        std::uint8_t c = p[i];
        if (c < 0x80) {
            ++i;
            continue;
        }
        std::size_t length;
        std::uint8_t low = 0x80, high = 0xBF;  // range of the second byte
        if (c >= 0xC2 && c <= 0xDF) {
            length = 2;
        } else if (c >= 0xE0 && c <= 0xEF) {
            length = 3;
            if (c == 0xE0) low = 0xA0;   // overlong
            if (c == 0xED) high = 0x9F;  // surrogates
        } else if (c >= 0xF0 && c <= 0xF4) {
            length = 4;
            if (c == 0xF0) low = 0x90;   // overlong
            if (c == 0xF4) high = 0x8F;  // above U+10FFFF
        } else {
            // Stray continuation bytes, the overlong leads C0 and C1, and F5 upwards.
            return false;
        }
        // Must precede the read of p[i + 1]: E2 82 at the end leaves 2 bytes where 3 are needed.
        if (n - i < length) return false;
        if (p[i + 1] < low || p[i + 1] > high) return false;
        for (std::size_t k = 2; k < length; ++k)
            if ((p[i + k] & 0xC0) != 0x80) return false;
        i += length;
    }
    return true;
}

}  // namespace ModWebSocket
