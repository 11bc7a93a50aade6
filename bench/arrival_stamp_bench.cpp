// How far a message's stamp lies from its arrival while the window thread is busy. A peer on a
// thread of its own sends a message every 5 ms over the console's TCP link, OBS's WebSocket and
// UDP, while the window thread is held for 0 to 80 ms every 100 ms (a screenshot loop on the
// display) and for 500 ms once a second. Each message is stamped by the clock its handler reads;
// its arrival is the moment the peer sent it (the loopback delivers at once). Printed: p50 and
// p99 of stamp - arrival, beside the lateness of the handler itself (what a stamp taken at
// dispatch would be), and how many were stamped before the peer sent them; the last line is the
// worst p99.
#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QTimer>
#include <QUdpSocket>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "osc/OSCStreamFramer.h"
#include "osc/OSCTCPSocket.h"
#include "osc/OSCUDPSocket.h"
#include "platform/Clock.h"
#include "tests/common/StallingPeer.h"
#include "websocket/Frame.h"
#include "websocket/Handshake.h"
#include "websocket/WebSocket.h"

namespace {

constexpr int kMessages = 600;
constexpr auto kGap = std::chrono::milliseconds(5);

std::int64_t UtcNow() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
               std::chrono::system_clock::now().time_since_epoch())
        .count();
}

void Busy(std::chrono::milliseconds span) {
    const auto until = std::chrono::steady_clock::now() + span;
    while (std::chrono::steady_clock::now() < until) {
    }
}

// An OSC message "/bench" carrying its index.
std::string OSCMessage(int index) {
    std::string packet("/bench\0\0,i\0\0", 12);
    for (int shift = 24; shift >= 0; shift -= 8)
        packet.push_back(static_cast<char>((index >> shift) & 0xFF));
    return packet;
}

int IndexOf(const std::vector<ObrelOSC::OSCParameter>& parameters) {
    return parameters.empty() ? -1 : static_cast<int>(parameters[0].Int32Value());
}

// What the handlers saw of message n: its stamp, and when it was handled.
struct Marks {
    std::vector<std::int64_t> stamps = std::vector<std::int64_t>(kMessages);
    std::vector<std::int64_t> dispatched = std::vector<std::int64_t>(kMessages);
    std::atomic<int> received{0};

    void Mark(int n) {
        if (n < 0 || n >= kMessages) return;
        stamps[n] = platform::Clock::EventMomentUtcNanoseconds();
        dispatched[n] = UtcNow();
        ++received;
    }
};

struct Figures {
    double stampP50Ms = 0, stampP99Ms = 0, dispatchP50Ms = 0, dispatchP99Ms = 0;
    int early = 0;          // stamped before they were sent
    double earliestMs = 0;  // the least stamp - arrival
};

double Percentile(std::vector<double> values, double p) {
    if (values.empty()) return 0;
    std::sort(values.begin(), values.end());
    const auto at = static_cast<std::size_t>(p * static_cast<double>(values.size() - 1));
    return values[at];
}

// Runs the event loop with the window thread held as a busy program's would be, while send(i)
// goes out every kGap from a thread of its own; stamp/dispatch are filled by the handlers.
Figures Measure(const std::function<void(int)>& send, Marks& marks) {
    std::vector<std::int64_t> sent(kMessages, 0);
    std::mt19937 random(60);
    QTimer screenshots;
    screenshots.setInterval(100);
    int heldTurns = 0;
    QObject::connect(&screenshots, &QTimer::timeout, [&] {
        Busy(std::chrono::milliseconds(++heldTurns % 10 == 0 ? 500 : random() % 80));
    });
    screenshots.start();
    std::thread sender([&] {
        for (int n = 0; n < kMessages; ++n) {
            sent[n] = UtcNow();
            send(n);
            std::this_thread::sleep_for(kGap);
        }
    });
    QTimer done;
    done.setInterval(10);
    QObject::connect(&done, &QTimer::timeout, [&] {
        if (marks.received.load() >= kMessages) QCoreApplication::exit();
    });
    done.start();
    QCoreApplication::exec();
    sender.join();
    std::vector<double> stampLate, dispatchLate;
    for (int n = 0; n < kMessages; ++n) {
        stampLate.push_back(static_cast<double>(marks.stamps[n] - sent[n]) / 1e6);
        dispatchLate.push_back(static_cast<double>(marks.dispatched[n] - sent[n]) / 1e6);
    }
    Figures figures{Percentile(stampLate, 0.5), Percentile(stampLate, 0.99),
                    Percentile(dispatchLate, 0.5), Percentile(dispatchLate, 0.99)};
    for (double late : stampLate) figures.early += late < 0;
    if (!stampLate.empty())
        figures.earliestMs = *std::min_element(stampLate.begin(), stampLate.end());
    return figures;
}

Figures ConsoleTCP() {
    testsupport::StallingPeer peer;
    ObrelOSC::OSCTCPSocket socket;
    socket.Address = "127.0.0.1";
    socket.Port = peer.Port();
    Marks marks;
    socket.MethodInvoked.Set([&](const std::string&, const std::vector<ObrelOSC::OSCParameter>& p,
                                 const std::string&, std::int64_t) { marks.Mark(IndexOf(p)); });
    socket.Connect();
    peer.Accept();
    while (!socket.IsConnected()) QCoreApplication::processEvents();
    return Measure(
        [&](int n) { peer.Send(ObrelOSC::OSCStreamFramer::Frame(OSCMessage(n), false)); }, marks);
}

Figures OBSWebSocket() {
    testsupport::StallingPeer peer;
    ModWebSocket::WebSocket socket;
    Marks marks;
    socket.DataAvailable.Set(
        [&](const ModWebSocket::Payload& data) { marks.Mark(std::stoi(data.Bytes)); });
    socket.Connect("ws://127.0.0.1:" + std::to_string(peer.Port()));
    peer.Accept();
    std::string request;
    while ((request = peer.ReadThrough("\r\n\r\n", 0)).empty()) QCoreApplication::processEvents();
    const std::string field = "Sec-WebSocket-Key: ";
    const std::size_t at = request.find(field) + field.size();
    peer.Send(
        "HTTP/1.1 101 Switching Protocols\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n"
        "Sec-WebSocket-Accept: " +
        ModWebSocket::AcceptValueFor(request.substr(at, request.find("\r\n", at) - at)) +
        "\r\n\r\n");
    while (socket.State() != ModWebSocket::WebSocket::States::Connected)
        QCoreApplication::processEvents();
    return Measure(
        [&](int n) {
            ModWebSocket::Frame frame;
            frame.Type = ModWebSocket::Message::Types::Text;
            frame.Content = std::to_string(n);
            peer.Send(frame.ToString());
        },
        marks);
}

Figures ConsoleUDP() {
    ObrelOSC::OSCUDPSocket socket;
    socket.Bind(0);
    Marks marks;
    socket.MethodInvoked.Set([&](const std::string&, const std::vector<ObrelOSC::OSCParameter>& p,
                                 const std::string&, std::int64_t) { marks.Mark(IndexOf(p)); });
    const int port = socket.BoundPort();
    std::unique_ptr<QUdpSocket> sender;
    return Measure(
        [&](int n) {
            // Made on the sender's thread, where it is used.
            if (!sender) sender = std::make_unique<QUdpSocket>();
            const std::string packet = OSCMessage(n);
            sender->writeDatagram(packet.data(), static_cast<qint64>(packet.size()),
                                  QHostAddress::LocalHost, static_cast<quint16>(port));
            if (n == kMessages - 1) sender.reset();
        },
        marks);
}

void Print(const char* link, const Figures& f) {
    std::printf(
        "%s: stamp - arrival p50 %.2f ms, p99 %.2f ms, least %.3f ms (%d stamped before "
        "their send); handled - arrival p50 %.1f ms, p99 %.1f ms\n",
        link, f.stampP50Ms, f.stampP99Ms, f.earliestMs, f.early, f.dispatchP50Ms, f.dispatchP99Ms);
}

void BM_ArrivalStampConsoleTCP(benchmark::State& state) {
    for (auto _ : state) {
        const Figures f = ConsoleTCP();
        state.counters["stamp_p99_ms"] = f.stampP99Ms;
        state.counters["handled_p99_ms"] = f.dispatchP99Ms;
    }
}
BENCHMARK(BM_ArrivalStampConsoleTCP)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    const Figures tcp = ConsoleTCP();
    const Figures ws = OBSWebSocket();
    const Figures udp = ConsoleUDP();
    Print("console TCP", tcp);
    Print("OBS WebSocket", ws);
    Print("console UDP", udp);
    std::printf("arrival stamps: worst p99 stamp - arrival %.2f ms (goal <= 20 ms)\n",
                std::max({tcp.stampP99Ms, ws.stampP99Ms, udp.stampP99Ms}));
    return 0;
}
