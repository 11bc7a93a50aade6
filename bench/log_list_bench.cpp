// The event log list alone (its writer does nothing) at 10^4, 10^5 and 10^6 stored events: an
// add with its redraw while following the end, a burst of 64 adds in one turn of the event loop
// (the most the console link hands on per turn) with the one redraw it costs, a three-unit wheel
// step in mid-log, and a jump of the bar to a random place. The log is mostly command lines of
// two users with macros, cue and connection events; the active user has no line, the worst case
// for the adding rules. The real row views are registered. Each step ends as a turn of the event
// loop ends: posted events (the redraw, polish) are delivered, but rows are deleted only where
// the list deletes them itself, so rows left for the event loop would pile up here as they do in
// the program.
#include <benchmark/benchmark.h>
#include <malloc.h>
#include <unistd.h>

#include <QApplication>
#include <QWheelEvent>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "RecordingReporter.h"
#include "log/RegisterLogRowViews.h"
#include "log/TimeStampFormat.h"
#include "log/UILogList.h"
#include "show/CommandLineEvent.h"
#include "show/ConnectionEvent.h"
#include "show/CueEvent.h"
#include "show/LogRowViews.h"
#include "show/MacroEvent.h"
#include "show/ShowData.h"

namespace {

// What the event loop does at the end of a turn: posted events are delivered. Deferred
// deletions are left alone, as a busy loop leaves them until its batch ends.
void EndTurn() { QCoreApplication::sendPostedEvents(); }
// A turn that added lines ends with them drawn: the redraw the list would run once its pace
// between redraws for lines allows, here at once, so that each add is timed with its redraw.
void EndTurn(UILogList& list) {
    EndTurn();
    if (list.RefreshPending()) list.RefreshView();
}

// At the very end only.
void DeleteClosedRows() { QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete); }

std::mt19937& Random() {
    static std::mt19937 random(18);
    return random;
}

// Adds one event of the mix.
void AddOne(UILogList& list, int i) {
    const int kind = static_cast<int>(Random()() % 20);
    if (kind < 15) {
        static const char* const kLines[] = {
            "LIVE: Cue 12 : Chan 1 Thru 10 @ Full #", "LIVE: Chan 5 @ 50 #",
            "BLIND: Preset 4 : Chan 21 Color Palette 3 #", "LIVE: Cue 13 : Time 5 #",
            "LIVE: Intensity Palette 2 : Chan 7 Intensity Palette 2 #"};
        list.Log().AddCommandLineEvent(
            std::make_shared<CommandLineEvent>(kLines[Random()() % 5], 1 + (i % 2)));
    } else if (kind < 17) {
        list.Log().AddMacroEvent(std::make_shared<MacroEvent>(i % 100, "Macro"));
    } else if (kind < 19) {
        list.Log().AddCueEvent(std::make_shared<CueEvent>(1, i % 300, 0.0f));
    } else {
        list.Log().AddConnectionEvent(std::make_shared<ConnectionEvent>("Connected", false, true));
    }
}

struct Built {
    std::unique_ptr<UILogList> list;
    double bytesPerEvent = 0;
};

std::map<int, Built>& Lists() {
    static std::map<int, Built> lists;
    return lists;
}

// One list per size, built once: the main window's list (height 229, buffer 100).
Built& ListOf(int events) {
    Built& built = Lists()[events];
    if (built.list) return built;
    const std::size_t before = mallinfo2().uordblks;
    auto log = std::make_shared<ShowLog>(ShowLog::WithoutFiles{});
    built.list = std::make_unique<UILogList>(nullptr, log);
    UILogList& list = *built.list;
    log->ShownEntryAdded.Set([&list] { list.RefreshViewSoon(); });
    list.resize(616, 229);
    list.BufferHeight = 100;
    list.Log().ActiveUserID = 6;  // no line of its own: every rule looks as far as it can
    for (int i = 0; i < 64; ++i) AddOne(list, i);
    // Scrolled back while filling, so the fill makes no rows.
    list.yScroll()->SetValue(0);
    for (int i = 64; i < events; ++i) AddOne(list, i);
    EndTurn(list);
    DeleteClosedRows();
    built.bytesPerEvent = static_cast<double>(mallinfo2().uordblks - before) / events;
    return built;
}

void BM_AddFollowingTheEnd(benchmark::State& state) {
    Built& built = ListOf(static_cast<int>(state.range(0)));
    UILogList& list = *built.list;
    list.yScroll()->SetValue(list.yScroll()->MaximumValue());
    std::vector<std::shared_ptr<CommandLineEvent>> lines;
    int i = 0;
    for (auto _ : state) {
        state.PauseTiming();
        auto line = std::make_shared<CommandLineEvent>("LIVE: Chan 5 @ 50 #", 1 + (i++ % 2));
        state.ResumeTiming();
        list.Log().AddCommandLineEvent(line);
        EndTurn(list);
    }
    state.counters["bytes/event"] = built.bytesPerEvent;
}

constexpr int kBurst = 64;

void BM_AddBurstFollowingTheEnd(benchmark::State& state) {
    UILogList& list = *ListOf(static_cast<int>(state.range(0))).list;
    list.yScroll()->SetValue(list.yScroll()->MaximumValue());
    int i = 0;
    for (auto _ : state) {
        state.PauseTiming();
        std::vector<std::shared_ptr<CommandLineEvent>> lines;
        for (int n = 0; n < kBurst; ++n)
            lines.push_back(
                std::make_shared<CommandLineEvent>("LIVE: Chan 5 @ 50 #", 1 + (i++ % 2)));
        state.ResumeTiming();
        for (const auto& line : lines) list.Log().AddCommandLineEvent(line);
        EndTurn(list);
    }
    state.counters["rows kept"] = static_cast<double>(list.children().size());
    state.counters["us/event"] =
        benchmark::Counter(static_cast<double>(state.iterations()) * kBurst,
                           benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

void BM_WheelStepMidLog(benchmark::State& state) {
    UILogList& list = *ListOf(static_cast<int>(state.range(0))).list;
    list.yScroll()->SetValue(list.yScroll()->MaximumValue() / 2);
    int i = 0;
    for (auto _ : state) {
        // 200 notches down, then 200 up, and again.
        const int angle = (i++ / 200) % 2 ? 120 : -120;
        QWheelEvent wheel(QPointF(10, 10), QPointF(10, 10), QPoint(), QPoint(0, angle),
                          Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
        QApplication::sendEvent(&list, &wheel);
        EndTurn();
    }
}

void BM_JumpToRandomPlace(benchmark::State& state) {
    UILogList& list = *ListOf(static_cast<int>(state.range(0))).list;
    for (auto _ : state) {
        list.yScroll()->SetValue(
            static_cast<int>(Random()() % (list.yScroll()->MaximumValue() + 1)));
        EndTurn();
    }
}

BENCHMARK(BM_AddFollowingTheEnd)
    ->Arg(10000)
    ->Arg(100000)
    ->Arg(1000000)
    ->Iterations(2000)
    ->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_AddBurstFollowingTheEnd)
    ->Arg(10000)
    ->Arg(1000000)
    ->Iterations(300)
    ->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_WheelStepMidLog)
    ->Arg(10000)
    ->Arg(100000)
    ->Arg(1000000)
    ->Iterations(2000)
    ->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_JumpToRandomPlace)
    ->Arg(10000)
    ->Arg(100000)
    ->Arg(1000000)
    ->Iterations(300)
    ->Unit(benchmark::kMicrosecond);

}  // namespace

// The resident set in MB, from the kernel's own count.
double ResidentMB() {
    std::FILE* status = std::fopen("/proc/self/status", "r");
    if (!status) return 0;
    char line[256];
    double kb = 0;
    while (std::fgets(line, sizeof line, status))
        if (std::sscanf(line, "VmRSS: %lf kB", &kb) == 1) break;
    std::fclose(status);
    return kb / 1024;
}

// A long show with its hour files: 632,000 command lines written to a Preferences folder of its
// own on the build's disk, the oldest read back from it as the wheel goes to the start. Run it
// alone (--benchmark_filter=BM_ReadBackMemory): the resident set is the whole program's.
void BM_ReadBackMemory(benchmark::State& state) {
    const int rows = static_cast<int>(state.range(0));
    const std::filesystem::path folder =
        std::filesystem::absolute("log_list_bench_prefs." + std::to_string(getpid()));
    std::filesystem::create_directories(folder);
    const std::string previous =
        std::getenv("XDG_CONFIG_HOME") ? std::getenv("XDG_CONFIG_HOME") : "";
    setenv("XDG_CONFIG_HOME", folder.c_str(), 1);
    double rss = 0;
    for (auto _ : state) {
        auto log = std::make_shared<ShowLog>();
        auto list = std::make_unique<UILogList>(nullptr, log);
        log->ShownEntryAdded.Set([shown = list.get()] { shown->RefreshViewSoon(); });
        list->resize(616, 229);
        list->show();
        for (int i = 0; i < rows; ++i) {
            list->Log().AddCommandLineEvent(std::make_shared<CommandLineEvent>(
                "LIVE: Cue 12 : Chan " + std::to_string(i) + " @ Full #", 6));
            if (i % 500 == 499) EndTurn(*list);
        }
        EndTurn(*list);
        QWheelEvent wheel(QPointF(10, 10), QPointF(10, 10), QPoint(), QPoint(0, 120 * 1000000),
                          Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
        QCoreApplication::sendEvent(list.get(), &wheel);
        EndTurn();
        if (list->VisibleItems().empty()) state.SkipWithError("no row read back");
        rss = ResidentMB();
    }
    setenv("XDG_CONFIG_HOME", previous.c_str(), 1);
    std::filesystem::remove_all(folder);
    state.counters["RSS MB"] = rss;
    std::printf("log list read back at %d rows: RSS %.1f MB\n", rows, rss);
}

BENCHMARK(BM_ReadBackMemory)->Arg(632000)->Iterations(1)->Unit(benchmark::kSecond);

int main(int argc, char** argv) {
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    QApplication app(argc, argv);
    ShowData show;  // cue events look their cue up
    RegisteredShow.Set(&show);
    LogRowViewFactory::Registered.Set(MakeLogRowViews(kDefaultTimeStampFormat));
    benchmark::Initialize(&argc, argv);
    RecordingReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    auto ratio = [&](const std::string& name) {
        const double small = reporter.seconds[name + "/10000/iterations:2000"];
        const double large = reporter.seconds[name + "/1000000/iterations:2000"];
        return small > 0 ? large / small : 0.0;
    };
    const double burstSeconds =
        reporter.seconds["BM_AddBurstFollowingTheEnd/1000000/iterations:300"];
    std::printf(
        "log list at 1e6 vs 1e4 events: add+refresh %.2fx, wheel %.2fx; a burst of %d adds at "
        "1e6: %.1f us per event\n",
        ratio("BM_AddFollowingTheEnd"), ratio("BM_WheelStepMidLog"), kBurst,
        burstSeconds * 1e6 / kBurst);
    Lists().clear();  // widgets go before the application
    DeleteClosedRows();
    LogRowViewFactory::Registered.Clear();
    RegisteredShow.Clear();
    return 0;
}
