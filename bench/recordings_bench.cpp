// A recordings folder of 1,000 movies: rebuilding the list, one growth check of a recording
// being written, and the once-a-second rescan of an unchanged folder. The last line gives the
// rescan.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <QAbstractItemModel>
#include <QApplication>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <string>

#include "RecordingReporter.h"
#include "moviepane/MovieFolderItem.h"
#include "moviepane/UIMoviePlayer.h"
#include "platform/ListBox.h"

namespace {

// Times three operations on one shared pane over a temporary folder that main fills with small
// dummy files. A counter on the list model's rowsInserted signal shows how often each operation
// puts rows back. The folder path must be set, the files written and the QApplication created
// before the first Pane() call, because that call builds the widget and reads the folder.
constexpr int kRecordings = 1000;

std::filesystem::path& Folder() {
    static std::filesystem::path folder;
    return folder;
}

// A pane listing the folder, built once.
UIMoviePlayer& Pane() {
    // Never deleted, so no widget destructor runs at exit, after main's QApplication is gone.
    static UIMoviePlayer* pane = [] {
        auto* made = new UIMoviePlayer;
        made->Recordings->Folder = Folder();
        made->ShowFolderList = true;
        made->RefreshFiles();
        return made;
    }();
    return *pane;
}

// Counts signals, and one signal can cover several rows.
int rowInsertions = 0;
int growthRebuilds = 0;

void BM_RefreshList(benchmark::State& state) {
    UIMoviePlayer& pane = Pane();
    for (auto _ : state) pane.RefreshList();
    state.counters["rows"] = pane.MovieList->RowCount();
}

void BM_GrowthCheck(benchmark::State& state) {
    UIMoviePlayer& pane = Pane();
    MovieFolderItem& item = *pane.Recordings->MovieFiles.front();
    const int before = rowInsertions;
    for (auto _ : state) {
        state.PauseTiming();
        // The temporary stream closes at the end of this statement, so the extra byte is written
        // before timing resumes and each check meets a larger file.
        std::ofstream(item.Path(), std::ios::binary | std::ios::app) << 'x';
        state.ResumeTiming();
        item.CheckFileSize();
    }
    // The library may call this function several times while settling the iteration count;
    // assigning instead of adding keeps the last call's figure.
    growthRebuilds = rowInsertions - before;
    state.counters["rebuilds"] = growthRebuilds;
    item.CheckFileSize();
}

void BM_Rescan(benchmark::State& state) {
    UIMoviePlayer& pane = Pane();
    const int before = rowInsertions;
    for (auto _ : state) pane.RefreshFiles();
    state.counters["rebuilds"] = rowInsertions - before;
}

BENCHMARK(BM_RefreshList)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_GrowthCheck)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Rescan)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    // A writable array, since mkdtemp replaces the X's in place; the same buffer later names the
    // folder to remove.
    char folder[] = "/tmp/recordings_bench.XXXXXX";
    if (!mkdtemp(folder)) return 1;
    Folder() = folder;
    for (int i = 0; i < kRecordings; ++i) {
        char name[32];
        std::snprintf(name, sizeof name, "rec_%04d.mov", i);
        std::ofstream(Folder() / name, std::ios::binary) << std::string(64, 'm');
    }
    QApplication app(argc, argv);
    // Pane() fills its list before the connection is made, so the initial rows are not counted.
    QObject::connect(Pane().MovieList->model(), &QAbstractItemModel::rowsInserted,
                     [] { ++rowInsertions; });
    benchmark::Initialize(&argc, argv);
    RecordingReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    std::filesystem::remove_all(folder);
    std::printf("RefreshList 1000 recordings: %.2f ms; growth check: %.1f us, %d rows re-added\n",
                reporter.seconds["BM_RefreshList"] * 1e3, reporter.seconds["BM_GrowthCheck"] * 1e6,
                growthRebuilds);
    std::printf("rescan 1000 recordings: %.2f ms\n", reporter.seconds["BM_Rescan"] * 1e3);
    return 0;
}
