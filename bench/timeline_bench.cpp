// The cue timeline's paint pass, hit test and time index over recordings of many cues: one cue
// every 2 s lasting 0 to 8 s with an 8 to 24 character label, painted at ratio 2. The last line
// gives the paint pass at 10^5 cues on a 1920x75 strip, spread over hours and all within the
// seconds in view, and the hit test at 10^5 cues.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QImage>
#include <QPainter>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <memory>
#include <string>

#include "RecordingReporter.h"
#include "platform/Anchors.h"
#include "platform/DateTime.h"
#include "playback/UITimeline.h"
#include "show/CueEvent.h"
#include "show/LogEventList.h"
#include "show/ShowData.h"

namespace {

constexpr std::int64_t kStartNs = 1781553600LL * 1000000000LL;

// N cues spread evenly over `spanSeconds`, with lengths and labels from a fixed sequence.
std::shared_ptr<LogEventList> MakeList(std::int64_t count, double spanSeconds) {
    static const ShowData none;
    auto list = std::make_shared<LogEventList>();
    list->StartTime = platform::DateTime::FromUtcNanoseconds(kStartNs);
    list->LogEvents.reserve(count);
    std::uint32_t seed = 12345;
    const auto next = [&seed] { return seed = seed * 1664525u + 1013904223u; };
    const double step = spanSeconds / static_cast<double>(count);
    for (std::int64_t i = 0; i < count; ++i) {
        auto cue = std::make_shared<CueEvent>(none, 1, static_cast<double>(i + 1) / 10, 0.0f);
        cue->EventTime = platform::DateTime::FromUtcNanoseconds(
            kStartNs + static_cast<std::int64_t>(i * step * 1e9));
        cue->Duration = (next() >> 8) % 8001 / 1000.0;
        cue->Label = std::string(8 + (next() >> 8) % 17, 'a' + static_cast<char>(i % 26));
        list->LogEvents.push_back(std::move(cue));
    }
    return list;
}

// Lists are shared between runs: building 10^6 cues is slower than the runs themselves.
std::shared_ptr<LogEventList> ListOf(std::int64_t count, double spanSeconds) {
    static std::map<std::pair<std::int64_t, double>, std::shared_ptr<LogEventList>> made;
    auto& list = made[{count, spanSeconds}];
    if (!list) list = MakeList(count, spanSeconds);
    return list;
}

struct StripSize {
    int width, height;
};
constexpr StripSize kSizes[] = {{634, 55}, {1920, 75}};

void Paint(benchmark::State& state, double spanSeconds, bool newList = false) {
    const StripSize size = kSizes[state.range(0)];
    const double seconds = static_cast<double>(state.range(1));
    const std::int64_t count = state.range(2);
    auto list = ListOf(count, spanSeconds);
    list->CueTimes();  // built once per list, as when the pane reads the log files

    UITimeline timeline;
    platform::Anchors::SetSize(&timeline, size.width, size.height);
    timeline.SecondsInView = seconds;
    timeline.SetDuration(spanSeconds);
    timeline.SetEventList(list);
    const double s = 2;
    QImage image(static_cast<int>(size.width * s), static_cast<int>((size.height - 24) * s),
                 QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(s);

    // Playback: the position moves by a refresh of 50 ms each pass, around the middle.
    double position = spanSeconds / 2;
    for (auto _ : state) {
        position += 0.05;
        timeline.SetPosition(position);
        // As when a read has finished: the pass is the first for a list, whose index is built.
        if (newList) {
            state.PauseTiming();
            auto read = std::make_shared<LogEventList>(*list);
            read->CueTimes();
            timeline.SetEventList(read);
            state.ResumeTiming();
        }
        QPainter g(&image);
        timeline.Timeline()->Paint(g);
    }
    state.SetLabel(std::to_string(size.width) + "x" + std::to_string(size.height) + "@2x zoom " +
                   std::to_string(static_cast<int>(seconds)));
}

void BM_Paint(benchmark::State& state) { Paint(state, 2.0 * state.range(2)); }
void BM_PaintThreeHours(benchmark::State& state) { Paint(state, 3 * 3600.0); }
// All the cues within the seconds in view: far denser than any show, so that hundreds fall on
// each pixel column.
void BM_PaintDense(benchmark::State& state) { Paint(state, static_cast<double>(state.range(1))); }
void BM_PaintDenseNewList(benchmark::State& state) {
    Paint(state, static_cast<double>(state.range(1)), true);
}

void BM_HitTest(benchmark::State& state) {
    const std::int64_t count = state.range(0);
    auto list = ListOf(count, 2.0 * count);
    UITimeline timeline;
    platform::Anchors::SetSize(&timeline, 1920, 75);
    timeline.SecondsInView = 120;
    timeline.SetEventList(list);
    timeline.SetPosition(static_cast<double>(count));
    list->CueTimes();
    int x = 0;
    for (auto _ : state) {
        x = (x + 37) % 1920;
        benchmark::DoNotOptimize(timeline.ObjectAtXY(x, 12));
    }
    state.SetComplexityN(count);
}

void BM_IndexBuild(benchmark::State& state) {
    auto list = ListOf(state.range(0), 2.0 * state.range(0));
    for (auto _ : state) {
        CueTimeIndex index;
        index.Build(list->LogEvents);
        benchmark::DoNotOptimize(index.LongestDuration());
    }
}

void PaintArguments(benchmark::internal::Benchmark* bench) {
    for (int size : {0, 1})
        for (int seconds : {30, 120})
            for (int count : {1000, 10000, 100000}) bench->Args({size, seconds, count});
}

BENCHMARK(BM_Paint)->Apply(PaintArguments)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PaintThreeHours)
    ->Args({0, 30, 100000})
    ->Args({1, 30, 100000})
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PaintDense)
    ->Args({0, 30, 100000})
    ->Args({1, 30, 100000})
    ->Args({1, 120, 100000})
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PaintDenseNewList)->Args({1, 30, 100000})->Unit(benchmark::kMillisecond);
BENCHMARK(BM_HitTest)
    ->RangeMultiplier(10)
    ->Range(1000, 1000000)
    ->Complexity(benchmark::oLogN)
    ->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_IndexBuild)->Arg(100000)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    setenv("TZ", "Europe/Berlin", 1);
    // The timeline is a widget, so the application object is the widgets' one.
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    RecordingReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    const double paint = std::max(reporter.seconds["BM_Paint/1/30/100000"],
                                  reporter.seconds["BM_Paint/1/120/100000"]);
    const double dense = std::max(reporter.seconds["BM_PaintDense/1/30/100000"],
                                  reporter.seconds["BM_PaintDense/1/120/100000"]);
    const double hit = reporter.seconds["BM_HitTest/100000"];
    benchmark::Shutdown();
    std::printf(
        "timeline paint 1e5 cues 1920x75@2x: %.3f ms sparse, %.3f ms dense (all in view); hit "
        "test 1e5: %.3f us\n",
        paint * 1e3, dense * 1e3, hit * 1e6);
    return 0;
}
