// The movie view's cost against a plain player: CPU per second of a 1080p30 H.264 movie (GOP 250,
// as OBS records) played for 10 s in the movie view at pane size, against a bare QMediaPlayer +
// QVideoWidget of the same size showing the same file in the same run; then two views side by
// side, and the frames each shows per second. Run under Xvfb (xvfb-run bench/playback_bench).
#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <QApplication>
#include <QAudioOutput>
#include <QEvent>
#include <QEventLoop>
#include <QMediaPlayer>
#include <QProcess>
#include <QTemporaryDir>
#include <QTimer>
#include <QUrl>
#include <QVideoWidget>
#include <algorithm>
#include <cstdio>
#include <functional>
#include <memory>

#include "RecordingReporter.h"
#include "platform/MovieView.h"

namespace {

constexpr int kPlayMs = 10000;
constexpr int kWidth = 640, kHeight = 360;

QString& MoviePath() {
    static QString path;
    return path;
}

bool MakeMovie(const QString& path) {
    QProcess ffmpeg;
    ffmpeg.start("ffmpeg", {"-y",
                            "-loglevel",
                            "error",
                            "-f",
                            "lavfi",
                            "-i",
                            "testsrc2=size=1920x1080:rate=30:duration=20",
                            "-f",
                            "lavfi",
                            "-i",
                            "sine=frequency=440:duration=20",
                            "-c:v",
                            "libx264",
                            "-preset",
                            "veryfast",
                            "-g",
                            "250",
                            "-pix_fmt",
                            "yuv420p",
                            "-colorspace",
                            "bt709",
                            "-color_primaries",
                            "bt709",
                            "-color_trc",
                            "bt709",
                            "-c:a",
                            "aac",
                            "-shortest",
                            path});
    return ffmpeg.waitForFinished(600000) && ffmpeg.exitCode() == 0;
}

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

}  // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    QTemporaryDir folder;
    MoviePath() = folder.filePath("movie.mp4");
    if (!MakeMovie(MoviePath())) {
        std::printf("playback: ffmpeg could not make the movie\n");
        return 1;
    }
    RecordingReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    const double bare = reporter.seconds["BM_BareQtPlayer/iterations:1/manual_time"];
    const double view = reporter.seconds["BM_MovieView/iterations:1/manual_time"];
    benchmark::Shutdown();
    std::printf("playback: %.2f x a bare Qt player's CPU; two views %.0f fps each\n",
                bare > 0 ? view / bare : 0.0, twoViewsFps);
}
