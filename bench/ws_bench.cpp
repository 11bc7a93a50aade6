// Throughput of the WebSocket frame encoder and decoder for small and large frames.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <string>

#include "websocket/Frame.h"

using ModWebSocket::Frame;
using ModWebSocket::ProtocolFault;
using Types = ModWebSocket::Message::Types;

namespace {

// DecodeBatch multiplies its byte count by this: at 65536 bytes a frame, one pass decodes 64 *
// 65536 = 4194304 bytes of content.
constexpr int kFramesPerBatch = 64;

// The content is all 'a', so a text frame made here passes a UTF-8 check at every size.
Frame MakeFrame(std::size_t size, Types type, bool masked) {
    Frame frame;
    frame.Type = type;
    frame.IsMasked = masked;
    frame.Content.assign(size, 'a');
    return frame;
}

// The client masks what it sends.
void EncodeMasked(benchmark::State& state) {
    const Frame frame = MakeFrame(static_cast<std::size_t>(state.range(0)), Types::Text, true);
    for (auto _ : state) {
        std::string wire = frame.ToString();
        benchmark::DoNotOptimize(wire.data());
    }
    // Counts content bytes only, so frame headers lower the rate a little, more so for small
    // frames.
    state.SetBytesProcessed(state.iterations() * state.range(0));
}

// A read holding a batch of server (unmasked) text frames, UTF-8 check included.
void DecodeBatch(benchmark::State& state) {
    const std::size_t size = static_cast<std::size_t>(state.range(0));
    std::string data;
    for (int i = 0; i < kFramesPerBatch; ++i)
        data += MakeFrame(size, Types::Text, false).ToString();
    for (auto _ : state) {
        std::size_t consumed = 0;
        ProtocolFault why;
        auto frames = Frame::Decode(data, consumed, why);
        benchmark::DoNotOptimize(frames);
        // The count is checked too, since a pass that returned fewer than 64 frames would make the
        // byte rate below too high.
        if (!frames || frames->size() != kFramesPerBatch) state.SkipWithError("decode failed");
    }
    state.SetBytesProcessed(state.iterations() * kFramesPerBatch * state.range(0));
}

// In the WebSocket format a length of 100 fits the short header, while 65536 is one past the
// 16-bit limit and needs the 64-bit length field.
BENCHMARK(EncodeMasked)->Arg(100)->Arg(64 * 1024);
BENCHMARK(DecodeBatch)->Arg(100)->Arg(64 * 1024);

// Keeps each run's throughput for the closing line.
class Reporter : public benchmark::ConsoleReporter {
public:
    // The counter exists only for benchmarks that set their bytes processed. A later run with the
    // same name replaces the earlier value.
    void ReportRuns(const std::vector<Run>& runs) override {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& run : runs) {
            auto found = run.counters.find("bytes_per_second");
            if (found != run.counters.end())
                bytesPerSecond[run.benchmark_name()] = found->second.value;
        }
    }
    std::map<std::string, double> bytesPerSecond;
};

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    Reporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    // These keys must match the registered names and arguments, 64 * 1024 appearing as 65536. A
    // benchmark left out by a filter isn't found, and its line is not printed.
    auto small = reporter.bytesPerSecond.find("DecodeBatch/100");
    auto large = reporter.bytesPerSecond.find("DecodeBatch/65536");
    if (small != reporter.bytesPerSecond.end())
        std::printf("ws frame decode, 100-byte frames: %.0f MB/s\n", small->second / 1e6);
    if (large != reporter.bytesPerSecond.end())
        std::printf("ws frame decode: %.0f MB/s\n", large->second / 1e6);
    return 0;
}
