// The movie view's cost against a plain player: CPU per second of a 1080p30 H.264 movie (GOP 250,
// as OBS records) played for 10 s in the movie view at pane size, against a bare QMediaPlayer +
// QVideoWidget of the same size showing the same file in the same run; then two views side by
// side, and the frames each shows per second. Then a 4K30 movie of 900 frames played through in
// the program's pane and in the bare player, `--runs N` times each (3): the frames each showed,
// read off the X screen (every frame carries its number), and the CPU of playing. Run under Xvfb
// (xvfb-run bench/playback_bench).
//
//   --runs N       plays of the 4K30 movie per player (3)
//   --cpu-load N   N threads spinning beside the players, like an encoder on the same machine
//   --movies DIR   keep the made movies in DIR and reuse them on the next run
#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <QApplication>
#include <QAudioOutput>
#include <QDir>
#include <QEvent>
#include <QEventLoop>
#include <QFileInfo>
#include <QMediaPlayer>
#include <QTemporaryDir>
#include <QTimer>
#include <QUrl>
#include <QVideoWidget>
#include <QWindow>
#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "MainWindowHarness.h"
#include "RecordingReporter.h"
#include "ScreenBand.h"
#include "media/MovieView.h"
#include "moviepane/UIMoviePlayer.h"
#include "show/ShowData.h"

namespace {

constexpr int kPlayMs = 10000;
constexpr int kWidth = 640, kHeight = 360;

QString& MoviePath() {
    static QString path;
    return path;
}

constexpr int k4KFrames = 900, k4KFps = 30;

double CpuSeconds() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    const auto seconds = [](const timeval& t) { return t.tv_sec + t.tv_usec / 1e6; };
    return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

void RunLoopFor(int ms) {
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

void RunLoopUntil(const std::function<bool()>& condition, int timeoutMs) {
    QEventLoop loop;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, &loop, [&] {
        if (condition()) loop.quit();
    });
    QTimer::singleShot(timeoutMs, &loop, &QEventLoop::quit);
    poll.start(20);
    loop.exec();
}

// Counts the paint passes of one widget: each one draws a new frame.
class PaintCounter : public QObject {
public:
    int paints = 0;

protected:
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::Paint) ++paints;
        return false;
    }
};

// CPU seconds per second of playing, once playback has started.
double MeasurePlaying(const std::function<double()>& position) {
    RunLoopUntil([&] { return position() > 0.5; }, 60000);
    const double start = CpuSeconds();
    RunLoopFor(kPlayMs);
    return (CpuSeconds() - start) / (kPlayMs / 1000.0);
}

void BM_BareQtPlayer(benchmark::State& state) {
    for (auto _ : state) {
        QVideoWidget widget;
        widget.resize(kWidth, kHeight);
        widget.show();
        QMediaPlayer player;
        QAudioOutput audio;
        audio.setVolume(0);
        player.setAudioOutput(&audio);
        player.setVideoOutput(&widget);
        player.setSource(QUrl::fromLocalFile(MoviePath()));
        player.play();
        const double cpu = MeasurePlaying([&] { return player.position() / 1000.0; });
        state.SetIterationTime(cpu);
        player.stop();
    }
}
BENCHMARK(BM_BareQtPlayer)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);

void BM_MovieView(benchmark::State& state) {
    for (auto _ : state) {
        platform::MovieView view;
        view.resize(kWidth, kHeight);
        view.show();
        view.SetMovie(platform::Movie(MoviePath()));
        view.Play();
        const double cpu = MeasurePlaying([&] { return view.Position(); });
        state.SetIterationTime(cpu);
        view.Stop();
    }
}
BENCHMARK(BM_MovieView)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);

double twoViewsFps = 0;

void BM_TwoViews(benchmark::State& state) {
    for (auto _ : state) {
        QWidget window;
        window.resize(2 * kWidth, kHeight);
        std::unique_ptr<platform::MovieView> views[2];
        PaintCounter counters[2];
        for (int i = 0; i < 2; ++i) {
            views[i] = std::make_unique<platform::MovieView>(&window);
            views[i]->setGeometry(i * kWidth, 0, kWidth, kHeight);
            views[i]->installEventFilter(&counters[i]);
            views[i]->SetMovie(platform::Movie(MoviePath()));
        }
        window.show();
        for (auto& view : views) view->Play();
        RunLoopUntil([&] { return views[0]->Position() > 0.5 && views[1]->Position() > 0.5; },
                     60000);
        const int before[2] = {counters[0].paints, counters[1].paints};
        const double start = CpuSeconds();
        RunLoopFor(kPlayMs);
        state.SetIterationTime((CpuSeconds() - start) / (kPlayMs / 1000.0));
        twoViewsFps = std::min(counters[0].paints - before[0], counters[1].paints - before[1]) /
                      (kPlayMs / 1000.0);
        state.counters["fps"] = twoViewsFps;
        for (auto& view : views) view->Stop();
    }
}
BENCHMARK(BM_TwoViews)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);

QString& FourKPath() {
    static QString path;
    return path;
}

// One play-through of the 4K30 movie: the frames the screen showed, and the CPU per second of
// playing (the screen reader's own left out).
struct FourKRun {
    int shown = 0;
    double cpu = 0;
};
std::vector<FourKRun> fourK[2];  // bare, ours

void Play4K(benchmark::State& state, bool ours) {
    for (auto _ : state) {
        QWidget window;
        window.setWindowTitle(ours ? "4K30 ours" : "4K30 bare");
        QWidget* picture = nullptr;
        std::function<double()> position, duration;
        std::function<void()> play;
        std::unique_ptr<UIMoviePlayer> pane;
        std::unique_ptr<QMediaPlayer> bare;
        QAudioOutput audio;
        audio.setVolume(0);
        if (ours) {
            // The program's pane, as a recording opened from its list.
            pane = std::make_unique<UIMoviePlayer>(&window);
            const QSize margins = pane->size() - pane->Playback->size();
            pane->setGeometry(QRect(QPoint(0, 0), QSize(kWidth, kHeight) + margins));
            window.resize(pane->size());
            pane->OpenMovieFile(std::filesystem::path(FourKPath().toStdString()));
            picture = pane->Playback;
            position = [&] { return pane->Playback->Position(); };
            duration = [&] { return pane->Playback->Duration(); };
            play = [&] { pane->Playback->Play(); };
        } else {
            auto* widget = new QVideoWidget(&window);
            widget->setGeometry(0, 0, kWidth, kHeight);
            window.resize(kWidth, kHeight);
            bare = std::make_unique<QMediaPlayer>();
            bare->setAudioOutput(&audio);
            bare->setVideoOutput(widget);
            bare->setSource(QUrl::fromLocalFile(FourKPath()));
            bare->pause();
            picture = widget;
            position = [&] { return bare->position() / 1000.0; };
            duration = [&] { return bare->duration() / 1000.0; };
            play = [&] { bare->play(); };
        }
        window.show();
        RunLoopUntil([&] { return window.windowHandle() && window.windowHandle()->isExposed(); },
                     60000);
        RunLoopFor(500);
        benchharness::BandReader reader(picture->mapToGlobal(QPoint(0, 0)), picture->size());
        RunLoopUntil([&] { return duration() > 0 && reader.Latest() == 0; }, 120000);
        if (reader.Latest() != 0) {
            state.SkipWithError("the first frame never showed");
            return;
        }
        // As a user plays a movie that has opened.
        RunLoopFor(1000);
        reader.Note();
        const double cpu0 = CpuSeconds() - reader.CpuSeconds();
        const auto t0 = std::chrono::steady_clock::now();
        play();
        RunLoopUntil([&] { return reader.Latest() == k4KFrames - 1; },
                     (k4KFrames / k4KFps + 30) * 1000);
        const double seconds =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        const double cpu = (CpuSeconds() - reader.CpuSeconds() - cpu0) / seconds;
        reader.StopNoting();
        RunLoopFor(300);
        const int shown = reader.NotedCount(0, k4KFrames - 1);
        std::string unseen;
        for (int frame = 0; frame < k4KFrames; ++frame)
            if (!reader.Noted(frame)) unseen += " " + std::to_string(frame);
        if (!unseen.empty())
            std::fprintf(stderr, "4K30 %s never showed frames%s\n", ours ? "ours" : "bare",
                         unseen.c_str());
        fourK[ours ? 1 : 0].push_back({shown, cpu});
        state.SetIterationTime(cpu);
        state.counters["shown"] = shown;
        state.counters["position"] = position();
    }
}

int fourKRuns = 3;

void BM_4K30Bare(benchmark::State& state) { Play4K(state, false); }
void BM_4K30Ours(benchmark::State& state) { Play4K(state, true); }

}  // namespace

int main(int argc, char** argv) {
    int cpuLoad = 0;
    QString movies;
    benchharness::TakeOptions(
        argc, argv,
        {{"--runs", [&](const char* v) { fourKRuns = std::max(1, std::atoi(v)); }},
         {"--cpu-load", [&](const char* v) { cpuLoad = std::atoi(v); }},
         {"--movies", [&](const char* v) { movies = QString::fromLocal8Bit(v); }}});
    QApplication app(argc, argv);
    ShowData show;
    RegisteredShow.Set(&show);
    benchmark::Initialize(&argc, argv);
    QTemporaryDir temporary;
    const QString folder = movies.isEmpty() ? temporary.path() : movies;
    QDir().mkpath(folder);
    MoviePath() = folder + "/playback-1080p30.mp4";
    FourKPath() = folder + "/playback-4k30.mp4";
    if ((QFileInfo(MoviePath()).size() == 0 &&
         !benchharness::MakeBandedMovie(MoviePath(), QSize(1920, 1080), 30, 20, 250)) ||
        (QFileInfo(FourKPath()).size() == 0 &&
         !benchharness::MakeBandedMovie(FourKPath(), QSize(3840, 2160), k4KFps, k4KFrames / k4KFps,
                                        250))) {
        std::printf("playback: ffmpeg could not make the movies\n");
        return 1;
    }
    // Both players alternate, so a load that drifts weighs on both.
    for (int i = 0; i < fourKRuns; ++i) {
        benchmark::RegisterBenchmark("BM_4K30Bare", BM_4K30Bare)
            ->UseManualTime()
            ->Iterations(1)
            ->Unit(benchmark::kMillisecond);
        benchmark::RegisterBenchmark("BM_4K30Ours", BM_4K30Ours)
            ->UseManualTime()
            ->Iterations(1)
            ->Unit(benchmark::kMillisecond);
    }

    auto busy = std::make_unique<benchharness::BusyThreads>(cpuLoad);
    const double loadBefore = benchharness::LoadAverage();
    RecordingReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    const double bare = reporter.seconds["BM_BareQtPlayer/iterations:1/manual_time"];
    const double view = reporter.seconds["BM_MovieView/iterations:1/manual_time"];
    benchmark::Shutdown();
    busy.reset();
    RegisteredShow.Clear();

    std::printf("load average %.1f at the start, %.1f at the end, %d busy threads beside\n",
                loadBefore, benchharness::LoadAverage(), cpuLoad);
    std::string runs[2];
    double cpu[2] = {0, 0};
    int worstSkipped[2] = {0, 0};
    for (int p = 0; p < 2; ++p) {
        for (const FourKRun& run : fourK[p]) {
            runs[p] += (runs[p].empty() ? "" : ",") + std::to_string(k4KFrames - run.shown);
            cpu[p] += run.cpu / static_cast<double>(fourK[p].size());
            worstSkipped[p] = std::max(worstSkipped[p], k4KFrames - run.shown);
        }
        std::printf("4K30 %s: skipped %s of %d frames, CPU %.3f s/s\n", p == 0 ? "bare" : "ours",
                    runs[p].c_str(), k4KFrames, cpu[p]);
    }
    std::printf(
        "playback: %.2f x a bare Qt player's CPU; two views %.0f fps each; 4K30 in a pane: "
        "skipped %s of %d in %zu runs, %.2f x the bare player's CPU (it skipped %s)\n",
        bare > 0 ? view / bare : 0.0, twoViewsFps, runs[1].c_str(), k4KFrames, fourK[1].size(),
        cpu[0] > 0 ? cpu[1] / cpu[0] : 0.0, runs[0].c_str());
}
