// How evenly the running program paces a synchronisation: the real main window, offscreen,
// learns a 1,000-cue show from the fake console over loopback, and the console notes when each
// index request arrives. The link sends one every 20 ms; a gap much longer than that is the
// window stalling the event loop (the cue list redrawn, the log laid out) while the pass runs.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "bench/MainWindowHarness.h"
#include "bench/RecordingReporter.h"

namespace {

constexpr int kCues = 1000;

std::vector<double> gapsMs;
int incompletePasses = 0;

// The gaps between consecutive index requests of the pass, in milliseconds.
std::vector<double> IndexRequestGaps(const fakeconsole::FakeConsole& console) {
    std::vector<double> gaps;
    const auto& requests = console.Requests();
    const auto& times = console.RequestTimesNs();
    std::int64_t previous = -1;
    for (std::size_t i = 0; i < requests.size(); ++i) {
        if (requests[i].find("/index/") == std::string::npos) continue;
        if (previous >= 0) gaps.push_back(static_cast<double>(times[i] - previous) / 1e6);
        previous = times[i];
    }
    return gaps;
}

void BM_SynchronisationPass(benchmark::State& state) {
    for (auto _ : state) {
        benchharness::MainWindowHarness harness(fakeconsole::Show::Make(kCues, "bench"));
        const auto start = std::chrono::steady_clock::now();
        if (!harness.Connect() || !harness.WaitForSynchronisation()) ++incompletePasses;
        const auto end = std::chrono::steady_clock::now();
        state.SetIterationTime(std::chrono::duration<double>(end - start).count());
        const std::vector<double> gaps = IndexRequestGaps(harness.Console());
        gapsMs.insert(gapsMs.end(), gaps.begin(), gaps.end());
    }
}

BENCHMARK(BM_SynchronisationPass)->Iterations(2)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    benchharness::OffscreenSession session;
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    RecordingReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    if (incompletePasses) std::printf("passes that did not finish: %d\n", incompletePasses);
    std::printf("index requests timed: %zu\n", gapsMs.size());
    std::printf("sync gaps: p99 %.1f ms, max %.1f ms\n", benchharness::Percentile(gapsMs, 99),
                benchharness::Percentile(gapsMs, 100));
    return 0;
}
