// Router text in arbitrary pieces: the client must neither crash nor grow without bound.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "devices/SmartVideoHubSocket.h"
#include "platform/Dialogs.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static bool quiet = [] {
        platform::Dialogs::Fake fake;
        fake.notice = [](const std::string&, const std::string&) {};
        fake.messageBox = [](const std::string&) {};
        platform::Dialogs::SetFake(fake);
        return true;
    }();
    (void)quiet;
    if (size == 0) return 0;
    // The first byte picks the piece length, so splits land everywhere.
    std::size_t piece = data[0] % 64 + 1;
    std::string_view text(reinterpret_cast<const char*>(data) + 1, size - 1);
    SmartVideoHubSocket hub;
    hub.ID = "Fuzz";
    for (std::size_t at = 0; at < text.size(); at += piece) hub.HandleData(text.substr(at, piece));
    if (hub.InputLabels.size() > SmartVideoHubSocket::kMaxCount ||
        hub.OutputLabels.size() != hub.OutputRouting.size() ||
        hub.UnreadBytes() > SmartVideoHubSocket::kMaxReadBuffer + piece)
        __builtin_trap();
    return 0;
}
