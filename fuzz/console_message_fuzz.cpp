// The console link over whatever a console, or anything posing as one, may send: the input is
// a run of packets, each a 2-byte big-endian length and that many bytes, parsed and dispatched
// into the link and the show data one after the other, with a synchronisation under way.
#include <QCoreApplication>
#include <cstdint>
#include <cstring>
#include <span>

#include "console/EOSOSC.h"
#include "osc/OSCPacketParser.h"
#include "show/ShowData.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static int argc = 1;
    static char name[] = "console_message_fuzz";
    static char* argv[] = {name, nullptr};
    static QCoreApplication* application = [] {
        // Refusals are logged; millions of them would only slow the run.
        qInstallMessageHandler([](QtMsgType, const QMessageLogContext&, const QString&) {});
        return new QCoreApplication(argc, argv);
    }();
    (void)application;

    ShowData show;
    RegisteredShow.Set(&show);
    {
        EOSOSC link;
        link.CueDeleted.Set([](double) {});
        link.SyncProgress.Set([](double) {});
        link.Synchronize();
        std::size_t position = 0;
        while (position + 2 <= size) {
            const std::size_t length = (std::size_t{data[position]} << 8) | data[position + 1];
            position += 2;
            const std::size_t take = std::min(length, size - position);
            std::span<const std::uint8_t> packet(data + position, take);
            position += take;
            if (packet.empty() || packet[0] != '/') continue;
            ObrelOSC::ProcessMethod(&link, packet, "127.0.0.1", 3032);
        }
        for (int tick = 0; tick < 3; ++tick) link.SyncTimer->RunAction();
    }
    RegisteredShow.Clear();
    return 0;
}
