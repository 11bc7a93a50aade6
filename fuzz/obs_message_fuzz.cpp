// OBS messages as the link reads them: whatever the text, reading returns a message or nothing,
// the record state read from an event or an answer is one the link knows, and a frame rate and
// counts read from an answer give no grid a recording could not have had.
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "obs/OBSMessage.h"
#include "obs/OBSRecordReading.h"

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
        const auto frame = OBSProtocol::ReadFrameSeconds(*message->ResponseData);
        Check(!frame || IsPlausibleGrid(FrameGrid{0, *frame}));
        if (const auto counts = OBSProtocol::ReadFrameCounts(*message->ResponseData)) {
            Check(counts->Drawn >= 0 && counts->Given >= 0);
            // A reading of such answers, 5 ms apart, whatever the counts.
            constexpr double kStart = 1.8e9;
            OBSRecordReading reading(kStart);
            reading.SetFrameSeconds(frame.value_or(1.0 / 30));
            for (int i = 0; i < 16; ++i)
                reading.Add(OBSStatsAnswer{kStart + i * 0.005, kStart + i * 0.005 + 0.001,
                                           counts->Drawn + i / 6, counts->Given + i / 7});
            if (const auto grid = reading.GridFromStart()) Check(IsPlausibleGrid(*grid));
        }
    }
    if (message->Authentication) {
        auto answer = OBSProtocol::AuthenticationString("pw", message->Authentication->Salt,
                                                        message->Authentication->Challenge);
        Check(answer.size() == 44);
    }
    return 0;
}
