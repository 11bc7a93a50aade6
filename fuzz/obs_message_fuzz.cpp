// OBS messages as the link reads them: whatever the text, reading returns a message or nothing,
// and the record state read from an event or an answer is one the link knows.
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "obs/OBSMessage.h"

namespace {

void Check(bool holds) {
    if (!holds) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    auto message = OBSProtocol::ReadMessage(text);
    if (!message) return 0;
    if (message->Op == OBSProtocol::kEvent) {
        Check(message->EventData.is_object());
        bool ignored = false;
        auto change = OBSProtocol::ReadRecordStateChanged(message->EventData, ignored);
        Check(!(change && ignored));
        // Dumping outside text never throws, whatever bytes it holds.
        (void)platform::DumpCompact(message->EventData);
    }
    if (message->Op == OBSProtocol::kRequestResponse && message->ResponseData) {
        Check(message->ResponseData->is_object());
        (void)OBSProtocol::ReadRecordStatus(*message->ResponseData);
    }
    if (message->Authentication) {
        auto answer = OBSProtocol::AuthenticationString("pw", message->Authentication->Salt,
                                                         message->Authentication->Challenge);
        Check(answer.size() == 44);
    }
    return 0;
}
