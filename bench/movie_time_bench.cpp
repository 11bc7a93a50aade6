// A week-long recording's timeline: reading a movie's events and its recording's clock from a
// week of hourly files (168 files) holding 10^5 and 10^6 events, a tenth of them cues of a
// 1,000-cue show and the rest command lines, the recording paused twice; and seeking a
// following pane to the active cue over the 10^6 list; and the window's longest block while a
// pane opens the movie over 10^6 events, its log read off the window thread, and how long until
// its timeline is whole. The last line gives that block and that time.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QTimer>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "RecordingReporter.h"
#include "log/LogFileWriter.h"
#include "media/MovieView.h"
#include "moviepane/UIMoviePlayer.h"
#include "platform/DateTime.h"
#include "platform/FileTimes.h"
#include "playback/UIMediaPlayerController.h"
#include "playback/UITimeline.h"
#include "show/CommandLineEvent.h"
#include "show/CueEvent.h"
#include "show/LogEventList.h"
#include "show/MovieSpan.h"
#include "show/RecordStateEvent.h"
#include "show/ShowData.h"

namespace {

constexpr int kHours = 168;
constexpr int kCues = 1000;
constexpr double kWeekSeconds = kHours * 3600.0;

ShowData& TheShow() {
    static ShowData show = [] {
        ShowData made;
        for (int number = 1; number <= kCues; ++number) {
            auto cue = std::make_shared<EOSTargetCue>();
            cue->CueList = 1;
            cue->ID = number;
            cue->Label = "Cue " + std::to_string(number);
            cue->TimeUp = 5000;
            made.Cues.push_back(cue);
        }
        return made;
    }();
    return show;
}

// The week begins on a Monday at midnight, a week that holds the autumn clock change.
platform::DateTime WeekStart() { return platform::DateTime(2026, 10, 19, 0, 0, 0); }

// The recording starts with the week and pauses twice for an hour, on Tuesday and on Friday
// evening; its movie is the week less the pauses.
constexpr double kPauses[][2] = {{1.8 * 86400, 1.8 * 86400 + 3600},
                                 {4.8 * 86400, 4.8 * 86400 + 3600}};
constexpr double kMovieSeconds = kWeekSeconds - 2 * 3600;
const char* const kMovieFile = "/recordings/week.mp4";

std::shared_ptr<LogEventList> ReadMovie() {
    return GetMovieEvents(TheShow(), kMovieFile, WeekStart().AddSeconds(0.85),
                          WeekStart().AddSeconds(kWeekSeconds), kMovieSeconds);
}

void WriteRecordState(double offsetSeconds, RecordStep step, const std::string& path = "") {
    RecordStateEvent record(step, path, 1);
    record.EventTime = WeekStart().AddSeconds(offsetSeconds);
    LogFileWriter::WriteLog(&record);
}

// Writes `count` events evenly over the week into the Preferences folder, replacing what an
// earlier size wrote; every tenth is a cue.
void WriteWeek(std::int64_t count) {
    static std::int64_t written = -1;
    if (written == count) return;
    const std::filesystem::path folder = std::getenv("XDG_CONFIG_HOME");
    for (const auto& entry : std::filesystem::directory_iterator(folder))
        std::filesystem::remove_all(entry.path());
    const platform::DateTime start = WeekStart();
    const double step = kWeekSeconds / static_cast<double>(count);
    const std::int64_t perHour = count / kHours + 1;
    std::vector<std::shared_ptr<LogEvent>> batch;
    std::vector<const LogEvent*> pointers;
    for (std::int64_t i = 0; i < count; ++i) {
        std::shared_ptr<LogEvent> event;
        if (i % 10 == 0) {
            event = std::make_shared<CueEvent>(TheShow(), 1, 1 + (i / 10) % kCues, 1.0f);
        } else {
            event = std::make_shared<CommandLineEvent>(
                "Chan " + std::to_string(i % 512) + " At Full Enter", 1);
        }
        event->EventTime = start.AddSeconds(static_cast<double>(i) * step);
        batch.push_back(std::move(event));
        if (static_cast<std::int64_t>(batch.size()) == perHour || i + 1 == count) {
            pointers.clear();
            for (const auto& e : batch) pointers.push_back(e.get());
            LogFileWriter::WriteLogs(pointers);
            batch.clear();
        }
    }
    WriteRecordState(0, RecordStep::Started);
    for (const auto& pause : kPauses) {
        WriteRecordState(pause[0], RecordStep::Paused);
        WriteRecordState(pause[1], RecordStep::Resumed);
    }
    WriteRecordState(kWeekSeconds, RecordStep::Stopped, kMovieFile);
    written = count;
}

// Resident memory of the program in bytes.
double ResidentBytes() {
    std::ifstream statm("/proc/self/statm");
    long pages = 0, resident = 0;
    statm >> pages >> resident;
    return static_cast<double>(resident) * static_cast<double>(sysconf(_SC_PAGESIZE));
}

void BM_TimelineRead(benchmark::State& state) {
    WriteWeek(state.range(0));
    double added = 0;
    std::size_t events = 0;
    for (auto _ : state) {
        const double before = ResidentBytes();
        auto list = ReadMovie();
        if (!list->Clock) state.SkipWithError("the movie was not matched to its recording");
        // The first pass is the one that takes fresh pages; later ones reuse what it freed.
        added = std::max(added, ResidentBytes() - before);
        events = list->LogEvents.size();
        benchmark::DoNotOptimize(list);
    }
    state.counters["events"] = static_cast<double>(events);
    state.counters["MB_added"] = added / 1e6;
}

// The same files read against a show without cues: the difference is the cue lookup per line.
void BM_TimelineReadWithoutCueTable(benchmark::State& state) {
    WriteWeek(state.range(0));
    const ShowData empty;
    for (auto _ : state)
        benchmark::DoNotOptimize(GetMovieEvents(empty, kMovieFile, WeekStart().AddSeconds(0.85),
                                                WeekStart().AddSeconds(kWeekSeconds),
                                                kMovieSeconds));
}

void BM_GoToActiveCue(benchmark::State& state) {
    WriteWeek(state.range(0));
    RegisteredShow.Set(&TheShow());
    UIMoviePlayer pane;
    auto list = ReadMovie();
    pane.Timeline->SetEventList(list);
    pane.SetFollowActiveCue(true);
    // The first search builds the index, as the pane's first cue after a movie loads does.
    list->SearchForCueEvents(1, 1);
    int cue = 0;
    for (auto _ : state) {
        cue = cue % kCues + 1;
        pane.SetActiveCue(cue);
    }
    RegisteredShow.Clear();
}

void BM_CueIndexBuild(benchmark::State& state) {
    WriteWeek(state.range(0));
    auto list = ReadMovie();
    for (auto _ : state) {
        CueNumberIndex index;
        index.Build(list->LogEvents);
        benchmark::DoNotOptimize(index.BuiltForCount());
    }
}

// A movie view that loads nothing and knows the week's movie's length at once, so the pane starts
// the read as it opens the file.
class WeekMovieView : public platform::MovieView {
public:
    void SetMovie(const platform::Movie& movie) override { movie_ = movie; }
    platform::Movie CurrentMovie() const override { return movie_; }
    double Duration() const override { return kMovieSeconds; }
    bool HasFailed() const override { return false; }
    double Position() const override { return 0; }
    void SetPosition(double) override {}
    void Play() override {}
    void Stop() override {}

private:
    platform::Movie movie_;
};

double longestBlockMs = 0;
double wholeMs = 0;

// A pane opens the week's movie; a timer due every millisecond measures the longest time the
// window's thread did not come round, from the click's moment until the timeline is whole.
void BM_OpenMovieWindowBlock(benchmark::State& state) {
    WriteWeek(state.range(0));
    RegisteredShow.Set(&TheShow());
    // The movie file: just its first box, which is all the pane looks at before the view loads.
    const std::filesystem::path folder =
        std::filesystem::path(std::getenv("XDG_CONFIG_HOME")).parent_path() /
        ("movie_time_bench_movie." + std::to_string(getpid()));
    std::filesystem::create_directories(folder);
    const std::filesystem::path file = folder / "week.mp4";
    {
        const char head[] =
            "\0\0\0\x18"
            "ftypisom\0\0\x02\0isomiso2";
        std::ofstream(file, std::ios::binary).write(head, sizeof head - 1);
    }
    std::filesystem::last_write_time(
        file,
        std::chrono::file_clock::from_sys(std::chrono::sys_time<std::chrono::nanoseconds>(
            std::chrono::nanoseconds(WeekStart().AddSeconds(kWeekSeconds).UtcNanoseconds()))));
    platform::SetFileCreationTimeSource(
        [](const std::filesystem::path&) { return std::optional(WeekStart().AddSeconds(0.85)); });

    double longest = 0;
    double whole = 0;
    std::size_t events = 0;
    for (auto _ : state) {
        WeekMovieView view;
        UIMoviePlayer pane;
        pane.Controller->MoviePlayer(&view);
        QElapsedTimer clock;
        qint64 lastTurn = 0;
        QTimer probe;
        probe.setTimerType(Qt::PreciseTimer);
        probe.setInterval(1);
        QObject::connect(&probe, &QTimer::timeout, [&] {
            const qint64 now = clock.nsecsElapsed();
            longest = std::max(longest, static_cast<double>(now - lastTurn) / 1e6);
            lastTurn = now;
        });
        probe.start();
        clock.start();
        pane.OpenMovieFile(file);
        while (pane.Timeline->EventList()->Reading)
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
        whole = std::max(whole, static_cast<double>(clock.nsecsElapsed()) / 1e6);
        // The turn that took the last chunk counts too.
        QCoreApplication::processEvents();
        if (!pane.Timeline->EventList()->Clock)
            state.SkipWithError("the movie was not matched to its recording");
        events = pane.Timeline->EventList()->LogEvents.size();
    }
    state.counters["events"] = static_cast<double>(events);
    state.counters["longest_block_ms"] = longest;
    state.counters["whole_ms"] = whole;
    longestBlockMs = longest;
    wholeMs = whole;
    platform::SetFileCreationTimeSource({});
    RegisteredShow.Clear();
    std::filesystem::remove_all(folder);
}

BENCHMARK(BM_TimelineRead)->Arg(100000)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_TimelineReadWithoutCueTable)
    ->Arg(100000)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(5);
BENCHMARK(BM_TimelineRead)->Arg(1000000)->Unit(benchmark::kMillisecond)->Iterations(2);
BENCHMARK(BM_TimelineReadWithoutCueTable)
    ->Arg(1000000)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(2);
BENCHMARK(BM_CueIndexBuild)->Arg(1000000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_GoToActiveCue)->Arg(1000000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_OpenMovieWindowBlock)->Arg(1000000)->Unit(benchmark::kMillisecond)->Iterations(2);

}  // namespace

int main(int argc, char** argv) {
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    setenv("TZ", "Europe/Berlin", 1);
    char folder[] = "/tmp/movie_time_bench.XXXXXX";
    if (!mkdtemp(folder)) return 1;
    setenv("XDG_CONFIG_HOME", folder, 1);
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    RecordingReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    std::filesystem::remove_all(folder);
    std::printf("timeline read 1e6 events: %.1f ms; GoToActiveCue at 1e6 events: %.1f us\n",
                reporter.seconds["BM_TimelineRead/1000000/iterations:2"] * 1e3,
                reporter.seconds["BM_GoToActiveCue/1000000"] * 1e6);
    std::printf("timeline read 1e5 events: %.1f ms\n",
                reporter.seconds["BM_TimelineRead/100000/iterations:5"] * 1e3);
    std::printf(
        "window's longest block opening a movie over 1e6 events: %.1f ms (timeline whole after "
        "%.0f ms)\n",
        longestBlockMs, wholeMs);
    return 0;
}
