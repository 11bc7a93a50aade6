// The event log list alone (its writer does nothing) at 10^4, 10^5 and 10^6 stored events: an
// add with its redraw while following the end, a three-unit wheel step in mid-log, and a jump
// of the bar to a random place. The log is mostly command lines of two users with macros, cue
// and connection events; the active user has no line, the worst case for the adding rules.
// The real row views are registered. Closed rows are deleted inside the timed step, as the
// event loop would delete them.
#include <benchmark/benchmark.h>
#include <malloc.h>

#include <QApplication>
#include <QWheelEvent>
#include <cstdio>
#include <cstdlib>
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
#include "show/MacroEvent.h"
#include "show/ShowData.h"

namespace {

// What the event loop does after each step: posted events (polish, layout) are delivered and
// closed rows deleted. Without it the posted events pile up and every deletion searches them.
void DeleteClosedRows() {
    QCoreApplication::sendPostedEvents();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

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
        list.AddCommandLineEvent(
            std::make_shared<CommandLineEvent>(kLines[Random()() % 5], 1 + (i % 2)));
    } else if (kind < 17) {
        list.AddMacroEvent(std::make_shared<MacroEvent>(i % 100, "Macro"));
    } else if (kind < 19) {
        list.AddCueEvent(std::make_shared<CueEvent>(1, i % 300, 0.0f));
    } else {
        list.AddConnectionEvent(std::make_shared<ConnectionEvent>("Connected", false, true));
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
    built.list = std::make_unique<UILogList>(nullptr, [](std::span<const LogEvent* const>) {});
    UILogList& list = *built.list;
    list.resize(616, 229);
    list.BufferHeight = 100;
    list.ActiveUserID = 6;  // no line of its own: every rule looks as far as it can
    for (int i = 0; i < 64; ++i) AddOne(list, i);
    // Scrolled back while filling, so the fill makes no rows.
    list.yScroll()->SetValue(0);
    for (int i = 64; i < events; ++i) AddOne(list, i);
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
        list.AddCommandLineEvent(line);
        DeleteClosedRows();
    }
    state.counters["bytes/event"] = built.bytesPerEvent;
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
        DeleteClosedRows();
    }
}

void BM_JumpToRandomPlace(benchmark::State& state) {
    UILogList& list = *ListOf(static_cast<int>(state.range(0))).list;
    for (auto _ : state) {
        list.yScroll()->SetValue(
            static_cast<int>(Random()() % (list.yScroll()->MaximumValue() + 1)));
        DeleteClosedRows();
    }
}

BENCHMARK(BM_AddFollowingTheEnd)
    ->Arg(10000)
    ->Arg(100000)
    ->Arg(1000000)
    ->Iterations(2000)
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

int main(int argc, char** argv) {
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    QApplication app(argc, argv);
    ShowData show;  // cue events look their cue up
    SetShow(&show);
    RegisterLogRowViews(kDefaultTimeStampFormat);
    benchmark::Initialize(&argc, argv);
    RecordingReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    auto ratio = [&](const std::string& name) {
        const double small = reporter.seconds[name + "/10000/iterations:2000"];
        const double large = reporter.seconds[name + "/1000000/iterations:2000"];
        return small > 0 ? large / small : 0.0;
    };
    std::printf("log list at 1e6 vs 1e4 events: add+refresh %.2fx, wheel %.2fx\n",
                ratio("BM_AddFollowingTheEnd"), ratio("BM_WheelStepMidLog"));
    Lists().clear();  // widgets go before the application
    DeleteClosedRows();
    UnregisterLogRowViews();
    SetShow(nullptr);
    return 0;
}
