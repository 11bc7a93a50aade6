// How long a UDP flood can hold the event loop: two senders on their own threads send to a
// bound UdpSocket as fast as they can while a 10 ms timer notes the largest gap between its
// ticks. The benchmark times reading a fixed flood; the last line is the largest gap.
#include <arpa/inet.h>
#include <benchmark/benchmark.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTimer>
#include <algorithm>
#include <atomic>
#include <cstdio>
#include <thread>

#include "platform/UdpSocket.h"

namespace {

constexpr int kSenders = 2;
constexpr int kTimerPeriodMs = 10;

// Sends datagrams to the port until told to stop.
class Sender {
public:
    explicit Sender(int port) : thread_([this, port] { Run(port); }) {}
    ~Sender() {
        stop_ = true;
        thread_.join();
    }

private:
    void Run(int port) {
        const int fd = socket(AF_INET, SOCK_DGRAM, 0);
        sockaddr_in to{};
        to.sin_family = AF_INET;
        to.sin_port = htons(static_cast<std::uint16_t>(port));
        to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        const char payload[48] = "/eos/out/event/cue/1/5/fire";
        while (!stop_) {
            sendto(fd, payload, sizeof payload, 0, reinterpret_cast<sockaddr*>(&to), sizeof to);
        }
        close(fd);
    }

    std::atomic<bool> stop_{false};
    std::thread thread_;
};

struct FloodResult {
    double largestGapMs = 0;
    long datagrams = 0;
};

FloodResult Flood(int durationMs) {
    platform::UdpSocket socket;
    socket.Bind(0);
    FloodResult result;
    socket.DatagramReceived.Set([&](const platform::Datagram&) { ++result.datagrams; });
    QElapsedTimer sinceTick;
    QTimer ticker;
    ticker.setTimerType(Qt::PreciseTimer);
    ticker.setInterval(kTimerPeriodMs);
    QObject::connect(&ticker, &QTimer::timeout, [&] {
        result.largestGapMs = std::max(result.largestGapMs, sinceTick.nsecsElapsed() / 1e6);
        sinceTick.restart();
    });
    {
        Sender a(socket.BoundPort());
        Sender b(socket.BoundPort());
        sinceTick.start();
        ticker.start();
        QTimer::singleShot(durationMs, [] { QCoreApplication::exit(); });
        QCoreApplication::exec();
        ticker.stop();
    }
    return result;
}

void BM_UdpFloodReadRate(benchmark::State& state) {
    for (auto _ : state) {
        FloodResult result = Flood(500);
        state.counters["datagrams"] = static_cast<double>(result.datagrams);
        state.counters["largest_gap_ms"] = result.largestGapMs;
    }
}
BENCHMARK(BM_UdpFloodReadRate)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    const FloodResult result = Flood(3000);
    std::printf("udp flood: %ld datagrams read in 3 s by %d senders\n", result.datagrams, kSenders);
    std::printf("udp flood: largest timer gap %.1f ms\n", result.largestGapMs);
    return 0;
}
