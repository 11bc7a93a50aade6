// A plain copy's search for its recording: a copy born and written a day after a season of 120
// days of hourly files (2,880 files, 168 a week), renamed, so that only its length leads to its
// recording, which lies 90 days back among one recording a night. The whole search, as a pane's
// read runs it off the window thread, with the files in the page cache (warm) and pushed out of
// it first (cold). `--lines N` gives each hour N lines (600: 10^5 a week; a busy week of 10^6 is
// 6000).
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "MainWindowHarness.h"
#include "RecordingReporter.h"
#include "log/LogFileWriter.h"
#include "platform/DateTime.h"
#include "show/CommandLineEvent.h"
#include "show/CueEvent.h"
#include "show/LogEventList.h"
#include "show/MovieSpan.h"
#include "show/RecordStateEvent.h"
#include "show/ShowData.h"

namespace {

constexpr int kDays = 120;
constexpr int kTargetDay = 30;
int linesPerHour = 600;

platform::DateTime SeasonStart() { return platform::DateTime(2026, 9, 1, 0, 0, 0); }

// Each night's recording: from 19:30, an interval paused from 20:30 to 20:50, stopping from 22:00
// on, later by 7 s each night, so that no two have one length.
struct Night {
    double start, paused, resumed, stopping, stopped;
};
Night NightOf(int day) {
    const double start = platform::DateTime(2026, 9, 1 + day, 19, 30, 0).SecondsFrom1970();
    const double stopping = start + 150 * 60 + day * 7.0;
    return {start, start + 3600, start + 80 * 60, stopping, stopping + 0.9};
}
double MovieSecondsOf(int day) {
    const Night night = NightOf(day);
    return night.stopping - night.start - (night.resumed - night.paused);
}

std::filesystem::path Folder() { return std::getenv("XDG_CONFIG_HOME"); }

std::shared_ptr<LogEvent> Record(RecordStep step, double seconds, const std::string& path = "") {
    auto event = std::make_shared<RecordStateEvent>(step, path, 1);
    event->EventTime = platform::DateTime::FromSecondsSince1970(seconds);
    return event;
}

double megabytes = 0;
int files = 0;

void WriteSeason() {
    static bool written = false;
    if (written) return;
    written = true;
    // The cue events look their cues up in a show that has none.
    static ShowData show;
    RegisteredShow.Set(&show);
    const double season = SeasonStart().SecondsFrom1970();
    std::vector<std::shared_ptr<LogEvent>> records;
    for (int day = 0; day < kDays; ++day) {
        const Night n = NightOf(day);
        const std::string path = "/rec/night " + std::to_string(day) + ".mp4";
        records.push_back(Record(RecordStep::Started, n.start, path));
        records.push_back(Record(RecordStep::Paused, n.paused));
        records.push_back(Record(RecordStep::Resumed, n.resumed));
        records.push_back(Record(RecordStep::Stopping, n.stopping));
        records.push_back(Record(RecordStep::Stopped, n.stopped, path));
    }
    std::size_t nextRecord = 0;
    std::vector<std::shared_ptr<LogEvent>> hour;
    std::vector<const LogEvent*> pointers;
    for (int h = 0; h < kDays * 24; ++h) {
        hour.clear();
        const double from = season + h * 3600.0;
        for (int i = 0; i < linesPerHour; ++i) {
            const double at = from + 3600.0 * i / linesPerHour;
            while (nextRecord < records.size() &&
                   records[nextRecord]->EventTime->SecondsFrom1970() <= at)
                hour.push_back(records[nextRecord++]);
            std::shared_ptr<LogEvent> event;
            if (i % 10 == 0) {
                event = std::make_shared<CueEvent>(1, 1 + i % 500, 1.0f);
            } else {
                event = std::make_shared<CommandLineEvent>(
                    "Chan " + std::to_string(i % 512) + " At Full Enter", 1);
            }
            event->EventTime = platform::DateTime::FromSecondsSince1970(at);
            hour.push_back(std::move(event));
        }
        pointers.clear();
        for (const auto& event : hour) pointers.push_back(event.get());
        LogFileWriter::WriteLogs(pointers);
    }
    for (const auto& entry : std::filesystem::directory_iterator(Folder())) {
        ++files;
        megabytes += static_cast<double>(entry.file_size()) / 1e6;
        // Clean pages, so that the cold runs can push them out.
        const int fd = ::open(entry.path().c_str(), O_RDONLY);
        if (fd >= 0) {
            ::fdatasync(fd);
            ::close(fd);
        }
    }
}

// Only our own files leave the page cache.
void PushOutOfCache() {
    for (const auto& entry : std::filesystem::directory_iterator(Folder())) {
        const int fd = ::open(entry.path().c_str(), O_RDONLY);
        if (fd < 0) continue;
        ::posix_fadvise(fd, 0, 0, POSIX_FADV_DONTNEED);
        ::close(fd);
    }
}

void Search(benchmark::State& state, bool cold) {
    WriteSeason();
    const ShowData show;
    const auto copied = NightOf(kDays - 1).stopped + 86400;
    const auto at = platform::DateTime::FromSecondsSince1970(copied);
    for (auto _ : state) {
        if (cold) {
            state.PauseTiming();
            PushOutOfCache();
            state.ResumeTiming();
        }
        auto list = GetMovieEvents(show, "/copies/plain copy.mp4", at, at,
                                   MovieSecondsOf(kTargetDay) + 0.05);
        if (!list->Clock || list->Clock->Origin() != NightOf(kTargetDay).start)
            state.SkipWithError("the copy was not matched to its recording");
        benchmark::DoNotOptimize(list);
    }
}

void BM_PlainCopySearchWarm(benchmark::State& state) { Search(state, false); }
void BM_PlainCopySearchCold(benchmark::State& state) { Search(state, true); }

BENCHMARK(BM_PlainCopySearchWarm)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_PlainCopySearchCold)->Unit(benchmark::kMillisecond)->Iterations(3);

double LoadAverage() {
    double load = 0;
    std::ifstream("/proc/loadavg") >> load;
    return load;
}

}  // namespace

int main(int argc, char** argv) {
    for (int i = 1; i + 1 < argc; ++i) {
        if (std::strcmp(argv[i], "--lines") != 0) continue;
        linesPerHour = std::max(1, std::atoi(argv[i + 1]));
        for (int j = i; j + 2 < argc + 1; ++j) argv[j] = argv[j + 2];
        argc -= 2;
        break;
    }
    setenv("TZ", "Europe/Berlin", 1);
    char folder[] = "/tmp/copy_search_bench.XXXXXX";
    if (!mkdtemp(folder)) return 1;
    setenv("XDG_CONFIG_HOME", folder, 1);
    std::printf("hour folder's file system: %s; load average %.2f\n",
                benchharness::FileSystemName(folder).c_str(), LoadAverage());
    benchmark::Initialize(&argc, argv);
    RecordingReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    std::filesystem::remove_all(folder);
    std::printf("load average at the end %.2f\n", LoadAverage());
    std::printf(
        "plain copy search over %d days (%d hour files, %.0f MB, %d lines an hour): warm %.0f ms, "
        "cold %.0f ms\n",
        kDays, files, megabytes, linesPerHour,
        reporter.seconds["BM_PlainCopySearchWarm/iterations:3"] * 1e3,
        reporter.seconds["BM_PlainCopySearchCold/iterations:3"] * 1e3);
    return 0;
}
