// Parse + dispatch of console-shaped OSC packets: through our UDP socket's receive path (the
// application's playback delegate registered, MethodInvoked as the fallback handler) and through
// liblo (lo_server_dispatch_data: lo_message_deserialise and the server's dispatch to one
// method). The last line is the ratio of packets per second, ours to liblo's.
#include <benchmark/benchmark.h>
#include <lo/lo.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "osc/OSCBundle.h"
#include "osc/OSCMethod.h"
#include "osc/OSCUDPSocket.h"

namespace {

using ObrelOSC::OSCParameter;
using Type = ObrelOSC::OSCParameterType;

std::vector<std::string> ConsolePackets() {
    std::vector<std::string> packets;
    auto message = [](std::string address, std::vector<OSCParameter> parameters) {
        return ObrelOSC::OSCMethod(std::move(address), std::move(parameters)).OSCData();
    };
    packets.push_back(message("/eos/out/get/cue/1/count", {{Type::Int32, 250}}));
    for (int cue = 1; cue <= 4; ++cue) {
        // A cue record as the console sends it: UID, label, times and delays, flags, notes.
        std::vector<OSCParameter> record{{Type::Int32, 0},
                                         {Type::String, "e5f1c6a2-8f2b-4c4e-9a61-1234567890ab"},
                                         {Type::String, "Opening look " + std::to_string(cue)}};
        for (int i = 0; i < 12; ++i) record.emplace_back(Type::Int32, i % 3 ? 5000 : -1);
        for (const char* text : {"", "M", "B", "A"}) record.emplace_back(Type::String, text);
        record.emplace_back(Type::Boolean, true);
        record.emplace_back(Type::Boolean, false);
        record.emplace_back(Type::Float, 0.0);
        record.emplace_back(Type::String, "Preshow");
        record.emplace_back(Type::String, "note");
        packets.push_back(message("/eos/out/get/cue/1/" + std::to_string(cue) + "/0/list/0/250",
                                  std::move(record)));
    }
    packets.push_back(message("/eos/out/active/cue/1/10", {{Type::Float, 0.42}}));
    packets.push_back(
        message("/eos/out/active/cue/text", {{Type::String, "1/10 Opening 5.0 42%"}}));
    packets.push_back(
        message("/eos/out/user/1/cmd", {{Type::String, "LIVE: Cue 1 : 10 Time 5 #"}}));
    packets.push_back(
        message("/eos/out/active/wheel/1",
                {{Type::String, "Intens  [100]"}, {Type::Int32, 1}, {Type::Float, 100.0}}));
    ObrelOSC::OSCBundle bundle;
    bundle.TimeTag = ObrelOSC::OSCTimeTag(std::span<const std::uint8_t>(
        reinterpret_cast<const std::uint8_t*>("\0\0\0\0\0\0\0\1"), 8));  // immediately
    bundle.AddMethod("/eos/out/active/cue/1/11", {{Type::Float, 0.0}});
    bundle.AddMethod("/eos/out/active/cue/text", {{Type::String, "1/11 Next 3.0 0%"}});
    bundle.AddMethod("/eos/out/previous/cue/1/10", {{Type::Float, 1.0}});
    packets.push_back(bundle.OSCData());
    // The immediate time tag: liblo dispatches such a bundle at once instead of queueing it.
    std::memcpy(packets.back().data() + 8, "\0\0\0\0\0\0\0\1", 8);
    return packets;
}

const std::vector<std::string>& Packets() {
    static const std::vector<std::string> packets = ConsolePackets();
    return packets;
}

void Ours(benchmark::State& state) {
    ObrelOSC::OSCUDPSocket socket;
    auto playback = socket.AddMethodDelegate("/zevrin/playback");
    playback->MatchDescendants = true;
    std::int64_t handled = 0;
    socket.MethodInvoked.Set(
        [&](const std::string&, const std::vector<OSCParameter>& parameters, const std::string&,
            std::int64_t) { handled += static_cast<std::int64_t>(parameters.size()) + 1; });
    std::vector<platform::Datagram> datagrams;
    for (const std::string& packet : Packets()) {
        platform::Datagram datagram;
        datagram.Address = "127.0.0.1";
        datagram.Port = 3032;
        datagram.Data = QByteArray(packet.data(), static_cast<qsizetype>(packet.size()));
        datagrams.push_back(std::move(datagram));
    }
    for (auto _ : state) {
        for (const platform::Datagram& datagram : datagrams) socket.DatagramReceived(datagram);
    }
    benchmark::DoNotOptimize(handled);
    state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(datagrams.size()));
}

int CountLiblo(const char*, const char*, lo_arg**, int argc, lo_message, void* data) {
    *static_cast<std::int64_t*>(data) += argc + 1;
    return 0;
}

void Liblo(benchmark::State& state) {
    lo_server server = lo_server_new_with_proto(nullptr, LO_UDP, nullptr);
    if (!server) {
        state.SkipWithError("liblo server not available");
        return;
    }
    std::int64_t handled = 0;
    lo_server_add_method(server, nullptr, nullptr, CountLiblo, &handled);
    // liblo leaves the bytes it is given as they are (it copies them), so they are reused.
    std::vector<std::string> packets = Packets();
    for (auto _ : state) {
        for (std::string& packet : packets)
            lo_server_dispatch_data(server, packet.data(), packet.size());
    }
    benchmark::DoNotOptimize(handled);
    state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(packets.size()));
    lo_server_free(server);
}

BENCHMARK(Ours)->Name("osc_parse_dispatch/ours");
BENCHMARK(Liblo)->Name("osc_parse_dispatch/liblo");

// Keeps the packets per second of each repetition of each side; the ratio is that of the
// medians, which an outlier in either direction does not move.
class RatioReporter : public benchmark::ConsoleReporter {
public:
    // No colours: the last line is read by scripts.
    RatioReporter() : ConsoleReporter(OO_Tabular) {}
    void ReportRuns(const std::vector<Run>& runs) override {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& run : runs) {
            if (run.run_type != Run::RT_Iteration || run.error_occurred) continue;
            const double perSecond = static_cast<double>(run.iterations) *
                                     static_cast<double>(Packets().size()) /
                                     run.real_accumulated_time;
            const std::string name = run.benchmark_name();
            if (name.find("/ours") != std::string::npos) ours.push_back(perSecond);
            if (name.find("/liblo") != std::string::npos) liblo.push_back(perSecond);
        }
    }
    static double Median(std::vector<double> values) {
        if (values.empty()) return 0;
        std::sort(values.begin(), values.end());
        const std::size_t middle = values.size() / 2;
        return values.size() % 2 ? values[middle] : (values[middle - 1] + values[middle]) / 2;
    }
    std::vector<double> ours;
    std::vector<double> liblo;
};

}  // namespace

int main(int argc, char** argv) {
    // Several interleaved repetitions unless asked otherwise: both sides then meet the same
    // disturbances.
    std::vector<char*> args(argv, argv + argc);
    std::string repetitions = "--benchmark_repetitions=5";
    std::string interleave = "--benchmark_enable_random_interleaving=true";
    bool given = false;
    for (int i = 1; i < argc; ++i)
        given = given || std::string(argv[i]).rfind("--benchmark_repetitions", 0) == 0;
    if (!given) {
        args.push_back(repetitions.data());
        args.push_back(interleave.data());
    }
    int count = static_cast<int>(args.size());
    benchmark::Initialize(&count, args.data());
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    std::fflush(stdout);
    const double liblo = RatioReporter::Median(reporter.liblo);
    std::printf("osc parse+dispatch speed vs liblo: %.2fx\n",
                liblo > 0 ? RatioReporter::Median(reporter.ours) / liblo : 0.0);
    return 0;
}
