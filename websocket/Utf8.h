#pragma once
#include <string_view>

namespace ModWebSocket {

// Well-formed UTF-8 as RFC 3629 has it: no overlong forms, no surrogates, nothing above
// U+10FFFF.
bool IsValidUTF8(std::string_view bytes);

}  // namespace ModWebSocket
