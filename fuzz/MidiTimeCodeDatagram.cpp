// Any datagram: a frame only when it is well formed, with every field in its range.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "devices/MidiTimeCode.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    auto frame = ParseMidiTimeCode(std::string_view(reinterpret_cast<const char*>(data), size));
    if (frame && (frame->Hours > 31 || frame->Minutes > 255 || frame->Seconds > 255 ||
                  frame->Frames > 255 || frame->RateBits > 3 || frame->Hours < 0))
        __builtin_trap();
    return 0;
}
