// How long a jump takes, from the press of a click on a pane's position slider to the new
// picture on the screen: the program's movie pane (its picture 640x360) against a bare
// QMediaPlayer + QVideoWidget of that size with a QSlider under it, on ffmpeg-made 1080p30 H.264
// movies with a keyframe every 250 frames (as OBS records by default) and every 60 (a 2 s keyframe
// interval). Each frame carries its number as a band of black and white cells at its top; a thread
// of its own reads that band back from the X screen every 2 ms with its own display connection, the
// same way for both players, and a jump counts as shown once the band reads the frame the slider
// asked for (paused: that frame, a frame either side; playing: that frame or one of the next 15).
// Jumps are timed paused as loaded, playing, and paused again after playing.
// Each player runs in child processes of its own, so the bare player keeps Qt's default media
// backend while ours plays through the program's own engine; each player's jumps come in two
// halves, run bare, ours, ours, bare. Run under Xvfb with a window manager
// (tests/common/run-under-x11.sh build/bench/seek_bench).
//
//   --seeks N      jumps per player and mode (20)
//   --cpu-load N   N threads spinning beside the players, like an encoder on the same machine
//   --backend B    the bare player on Qt's media backend B (gstreamer, ffmpeg) in place of Qt's
//   default
//   --movies DIR   keep the made movies in DIR and reuse them on the next run
//   --playback-cpu 1  also the CPU of 10 s of playing on (GOP 250), ours against the bare player
//   --second-click MS  each timed click comes MS after a click elsewhere whose picture has not
//                  come yet, as when a user corrects a jump
#include <sys/resource.h>

#include <QApplication>
#include <QAudioOutput>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QMediaPlayer>
#include <QProcess>
#include <QProxyStyle>
#include <QSlider>
#include <QTemporaryDir>
#include <QTimer>
#include <QUrl>
#include <QVideoWidget>
#include <QWindow>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "MainWindowHarness.h"
#include "ScreenBand.h"
#include "moviepane/UIMoviePlayer.h"
#include "platform/Application.h"
#include "platform/MovieView.h"
#include "playback/UIMediaPlayerController.h"
#include "show/ShowData.h"
#include "tests/common/UserInput.h"

namespace {

constexpr int kWidth = 640, kHeight = 360, kBarHeight = 24;
constexpr int kMovieSeconds = 60;
constexpr int kFps = 30;
// Each jump lands at least this far from the last one's place and from where the movie stands,
// and not in the movie's first or last few seconds.
constexpr double kMinJumpSeconds = 4;
constexpr double kMarginSeconds = 3;
constexpr int kJumpTimeoutMs = 15000;
// After a jump has shown, before the next: a playing movie plays on a little.
constexpr int kSettleMs = 300;
constexpr int kPlaybackCpuMs = 10000;

using Clock = std::chrono::steady_clock;

double MsSince(Clock::time_point t0, Clock::time_point t1) {
    return std::chrono::duration<double, std::milli>(t1 - t0).count();
}

bool MakeMovie(const QString& path, int gop) {
    // A busy picture (the encoder's work and the decoder's alike) with the frame number's band
    // over its top, and sound, as a recording has.
    const QString band = benchharness::FrameBandFilter(QSize(1920, 1080), kFps, kMovieSeconds);
    QProcess ffmpeg;
    ffmpeg.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    ffmpeg.start(
        "ffmpeg",
        {"-y",
         "-loglevel",
         "error",
         "-f",
         "lavfi",
         "-i",
         QStringLiteral("testsrc2=size=1920x1080:rate=%1:duration=%2").arg(kFps).arg(kMovieSeconds),
         "-f",
         "lavfi",
         "-i",
         QStringLiteral("sine=frequency=440:duration=%1").arg(kMovieSeconds),
         "-filter_complex",
         band,
         "-map",
         "[v]",
         "-map",
         "1:a",
         "-c:v",
         "libx264",
         "-preset",
         "veryfast",
         "-g",
         QString::number(gop),
         "-keyint_min",
         QString::number(gop),
         "-sc_threshold",
         "0",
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
    return ffmpeg.waitForFinished(900000) && ffmpeg.exitCode() == 0;
}

double CpuSeconds() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    const auto seconds = [](const timeval& t) { return t.tv_sec + t.tv_usec / 1e6; };
    return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

bool RunUntil(const std::function<bool()>& condition, int timeoutMs) {
    QElapsedTimer clock;
    clock.start();
    while (!condition()) {
        if (clock.elapsed() > timeoutMs) return false;
        QEventLoop loop;
        QTimer::singleShot(1, &loop, &QEventLoop::quit);
        loop.exec();
    }
    return true;
}

void RunFor(int ms) {
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

// One player as the bench drives it: a picture widget, a slider under it, play and pause.
struct Player {
    QWidget* picture = nullptr;
    QWidget* slider = nullptr;
    std::function<double()> duration;
    // The position the slider stands for after a click.
    std::function<double()> sliderValue;
    std::function<void()> play;
    std::function<void()> pause;
};

// A slider that jumps to where it is clicked, as a scrub bar does.
class JumpStyle : public QProxyStyle {
public:
    int styleHint(StyleHint hint, const QStyleOption* option, const QWidget* widget,
                  QStyleHintReturn* returned) const override {
        if (hint == QStyle::SH_Slider_AbsoluteSetButtons) return Qt::LeftButton;
        return QProxyStyle::styleHint(hint, option, widget, returned);
    }
};

// Times `seeks` jumps, paused and then playing; prints a line of times for each.
int RunChild(const QString& which, const QString& movie, int seeks, int seed, bool playbackCpu,
             int secondClickMs) {
    QWidget window;
    window.setWindowTitle(QStringLiteral("seek bench ") + which);
    window.resize(kWidth, kHeight + kBarHeight);
    Player player;

    std::unique_ptr<UIMoviePlayer> pane;
    std::unique_ptr<QMediaPlayer> bare;
    std::unique_ptr<QAudioOutput> audio;
    QVideoWidget* videoWidget = nullptr;
    QSlider* qslider = nullptr;
    JumpStyle style;
    QTimer follow;
    bool following = false;

    if (which == "ours") {
        // The program's own pane, its movie opened as a choice from its list opens it.
        pane = std::make_unique<UIMoviePlayer>(&window);
        // The picture follows the pane's size with fixed margins around it.
        const QSize margins = pane->size() - pane->Playback->size();
        pane->setGeometry(QRect(QPoint(0, 0), QSize(kWidth, kHeight) + margins));
        window.resize(pane->size());
        pane->OpenMovieFile(std::filesystem::path(movie.toStdString()));
        player.picture = pane->Playback;
        player.slider = pane->Controller->Scrubber;
        player.duration = [&] { return pane->Controller->Duration(); };
        player.sliderValue = [&] { return pane->Controller->Scrubber->Value(); };
        player.play = [&] {
            if (!pane->Controller->IsPlaying()) userinput::Click(pane->Controller->PlayPauseButton);
        };
        player.pause = [&] {
            if (pane->Controller->IsPlaying()) userinput::Click(pane->Controller->PlayPauseButton);
        };
    } else {
        videoWidget = new QVideoWidget(&window);
        videoWidget->setGeometry(0, 0, kWidth, kHeight);
        qslider = new QSlider(Qt::Horizontal, &window);
        qslider->setStyle(&style);
        qslider->setGeometry(0, kHeight, kWidth, kBarHeight);
        bare = std::make_unique<QMediaPlayer>();
        audio = std::make_unique<QAudioOutput>();
        audio->setVolume(0);
        bare->setAudioOutput(audio.get());
        bare->setVideoOutput(videoWidget);
        QObject::connect(bare.get(), &QMediaPlayer::durationChanged, qslider,
                         [&](qint64 ms) { qslider->setRange(0, static_cast<int>(ms)); });
        QObject::connect(qslider, &QSlider::valueChanged, bare.get(), [&](int ms) {
            if (!following) bare->setPosition(ms);
        });
        QObject::connect(&follow, &QTimer::timeout, qslider, [&] {
            if (qslider->isSliderDown()) return;
            following = true;
            qslider->setValue(static_cast<int>(bare->position()));
            following = false;
        });
        follow.start(50);
        bare->setSource(QUrl::fromLocalFile(movie));
        bare->pause();  // shows the first frame
        player.picture = videoWidget;
        player.slider = qslider;
        player.duration = [&] { return bare->duration() / 1000.0; };
        player.sliderValue = [&] { return qslider->value() / 1000.0; };
        player.play = [&] { bare->play(); };
        player.pause = [&] { bare->pause(); };
    }
    window.show();
    if (!RunUntil([&] { return window.windowHandle() && window.windowHandle()->isExposed(); },
                  60000)) {
        std::printf("error: the window never showed\n");
        return 1;
    }
    RunFor(500);
    if (player.picture->size() != QSize(kWidth, kHeight)) {
        std::printf("error: the picture is %dx%d, not %dx%d\n", player.picture->width(),
                    player.picture->height(), kWidth, kHeight);
        return 1;
    }
    benchharness::BandReader reader(player.picture->mapToGlobal(QPoint(0, 0)), QSize(kWidth, kHeight));
    if (!reader.Works()) {
        std::printf("error: no X display to read the screen from\n");
        return 1;
    }
    if (!RunUntil([&] { return player.duration() > 0 && reader.Latest() >= 0; }, 120000)) {
        std::printf("error: no length (%.3f) or no frame read (%d) within 120 s\n",
                    player.duration(), reader.Latest());
        return 1;
    }
    const double duration = player.duration();

    std::mt19937 random(seed);
    // Paused as loaded, playing, then paused again after playing.
    for (const char* mode : {"paused", "playing", "repaused"}) {
        const bool playing = std::string(mode) == "playing";
        if (playing) {
            player.play();
        } else {
            player.pause();
        }
        RunFor(500);
        std::vector<double> times;
        int missed = 0;
        // The same places for both players: each far from the last.
        double from = 0;
        for (int i = 0; i < seeks; ++i) {
            double to = 0;
            do {
                std::uniform_real_distribution<double> place(kMarginSeconds,
                                                             duration - kMarginSeconds);
                to = place(random);
                // Also far from where the movie stands now: a press on the slider's knob grabs
                // it and jumps nowhere.
            } while (std::abs(to - from) < kMinJumpSeconds ||
                     std::abs(to - std::max(0, reader.Latest()) / double(kFps)) < kMinJumpSeconds);
            from = to;
            const int x = static_cast<int>(to / duration * player.slider->width());
            const QPoint at(x, player.slider->height() / 2);
            if (secondClickMs > 0) {
                // A click that is corrected before its picture came: the timed one follows.
                const QPoint first(player.slider->width() - 1 - x, at.y());
                userinput::Click(player.slider, first);
                RunFor(secondClickMs);
            }
            const auto t0 = Clock::now();
            userinput::Press(player.slider, at);
            const double target = player.sliderValue();
            const int frame = static_cast<int>(std::floor(target * kFps + 1e-6));
            reader.Await(frame - 1, playing ? frame + 15 : frame + 1);
            userinput::Release(player.slider, at);
            const bool shown = RunUntil([&] { return reader.Hit().has_value(); }, kJumpTimeoutMs);
            reader.Disarm();
            if (shown) {
                times.push_back(MsSince(t0, *reader.Hit()));
            } else {
                ++missed;
                std::fprintf(stderr, "%s: jump to frame %d not shown in %d ms (reads %d)\n",
                             qPrintable(which), frame, kJumpTimeoutMs, reader.Latest());
            }
            RunFor(kSettleMs);
        }
        std::printf("times %s %s:", mode, qPrintable(which));
        for (double t : times) std::printf(" %.1f", t);
        std::printf("\nmissed %s %s: %d\n", mode, qPrintable(which), missed);
    }
    if (playbackCpu) {
        // Playing on from a place with no jump: the CPU of this whole process per second.
        player.play();
        RunFor(2000);
        const double start = CpuSeconds();
        RunFor(kPlaybackCpuMs);
        std::printf("cpu %s: %.3f\n", qPrintable(which),
                    (CpuSeconds() - start) / (kPlaybackCpuMs / 1000.0));
    }
    player.pause();
    std::fflush(stdout);
    return 0;
}

struct Figures {
    std::vector<double> paused, playing, repaused;
    int missed = 0;
    double cpu = -1;
};

std::vector<double> Numbers(const QString& line) {
    std::vector<double> values;
    const auto parts = line.section(':', 1).split(' ', Qt::SkipEmptyParts);
    for (const auto& part : parts) values.push_back(part.toDouble());
    return values;
}

std::optional<Figures> RunPlayer(const QString& which, const QString& movie, int seeks, int seed,
                                 const QString& backend, bool playbackCpu, int secondClickMs) {
    QProcess child;
    auto env = QProcessEnvironment::systemEnvironment();
    env.remove("QT_MEDIA_BACKEND");
    if (which == "bare" && !backend.isEmpty()) env.insert("QT_MEDIA_BACKEND", backend);
    child.setProcessEnvironment(env);
    child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    QStringList arguments = {"--child", which,
                             "--movie", movie,
                             "--seeks", QString::number(seeks),
                             "--seed",  QString::number(seed)};
    if (playbackCpu)
        arguments << "--playback-cpu"
                  << "1";
    if (secondClickMs > 0) arguments << "--second-click" << QString::number(secondClickMs);
    child.start(QCoreApplication::applicationFilePath(), arguments);
    if (!child.waitForFinished(30 * 60 * 1000) || child.exitCode() != 0) {
        std::printf("%s: %s\n", qPrintable(which), child.readAllStandardOutput().constData());
        return std::nullopt;
    }
    Figures figures;
    for (const QString& line : QString::fromUtf8(child.readAllStandardOutput()).split('\n')) {
        if (line.startsWith("times paused")) figures.paused = Numbers(line);
        if (line.startsWith("times playing")) figures.playing = Numbers(line);
        if (line.startsWith("times repaused")) figures.repaused = Numbers(line);
        if (line.startsWith("missed")) figures.missed += line.section(':', 1).toInt();
        if (line.startsWith("cpu")) figures.cpu = line.section(':', 1).toDouble();
    }
    return figures;
}

double P50(const std::vector<double>& values) { return benchharness::Percentile(values, 50); }

void PrintFigures(const char* name, int gop, const Figures& f) {
    const auto range = [](const std::vector<double>& v) {
        if (v.empty()) return std::string("none");
        const auto [low, high] = std::minmax_element(v.begin(), v.end());
        char text[64];
        std::snprintf(text, sizeof text, "%.0f-%.0f", *low, *high);
        return std::string(text);
    };
    std::printf(
        "GOP %d %-4s paused p50 %5.0f ms (%s, %zu shown), playing p50 %5.0f ms (%s, %zu "
        "shown), paused after playing p50 %5.0f ms (%s), %d not shown\n",
        gop, name, P50(f.paused), range(f.paused).c_str(), f.paused.size(), P50(f.playing),
        range(f.playing).c_str(), f.playing.size(), P50(f.repaused), range(f.repaused).c_str(),
        f.missed);
}

double LoadAverage() {
    double load[1] = {0};
    return getloadavg(load, 1) == 1 ? load[0] : -1;
}

}  // namespace

int main(int argc, char** argv) {
    int seeks = 20, cpuLoad = 0;
    bool playbackCpu = false;
    int secondClickMs = 0;
    int seed = 1;
    QString child, movie, backend, movies;
    benchharness::TakeOptions(
        argc, argv,
        {{"--seeks", [&](const char* v) { seeks = std::atoi(v); }},
         {"--cpu-load", [&](const char* v) { cpuLoad = std::atoi(v); }},
         {"--backend", [&](const char* v) { backend = QString::fromLocal8Bit(v); }},
         {"--movies", [&](const char* v) { movies = QString::fromLocal8Bit(v); }},
         {"--child", [&](const char* v) { child = QString::fromLocal8Bit(v); }},
         {"--movie", [&](const char* v) { movie = QString::fromLocal8Bit(v); }},
         {"--playback-cpu", [&](const char* v) { playbackCpu = std::atoi(v) != 0; }},
         {"--second-click", [&](const char* v) { secondClickMs = std::atoi(v); }},
         {"--seed", [&](const char* v) { seed = std::atoi(v); }}});

    if (!child.isEmpty()) {
        // The bare player keeps Qt's default unless the parent named a backend; ours plays
        // through its own engine.
        QApplication app(argc, argv);
        ShowData show;
        RegisteredShow.Set(&show);
        const int status = RunChild(child, movie, seeks, seed, playbackCpu, secondClickMs);
        RegisteredShow.Clear();
        return status;
    }

    QCoreApplication app(argc, argv);
    QTemporaryDir temporary;
    const QString folder = movies.isEmpty() ? temporary.path() : movies;
    QDir().mkpath(folder);
    const int gops[] = {250, 60};
    for (int gop : gops) {
        const QString path = QStringLiteral("%1/seek-gop%2.mp4").arg(folder).arg(gop);
        if (QFileInfo(path).size() > 0) continue;
        if (!MakeMovie(path, gop)) {
            std::printf("seek: ffmpeg could not make %s\n", qPrintable(path));
            return 1;
        }
    }

    std::atomic<bool> stop{false};
    std::vector<std::thread> busy;
    for (int i = 0; i < cpuLoad; ++i) {
        busy.emplace_back([&stop] {
            volatile unsigned long spin = 0;
            while (!stop.load(std::memory_order_relaxed)) spin = spin + 1;
        });
    }

    std::printf("load average %.1f at the start, %d busy threads beside, the bare player on %s\n",
                LoadAverage(), cpuLoad,
                backend.isEmpty() ? "Qt's default backend" : qPrintable(backend));
    // Each player's jumps in two halves, bare, ours, ours, bare: a load that drifts during the
    // run weighs on both alike. The two halves of a pair go to the same places.
    Figures results[2][2];  // [gop][bare, ours]
    bool ok = true;
    const int half = std::max(1, seeks / 2);
    for (int g = 0; g < 2 && ok; ++g) {
        const QString path = QStringLiteral("%1/seek-gop%2.mp4").arg(folder).arg(gops[g]);
        const struct { int player, seed; } blocks[] = {{0, 1}, {1, 1}, {1, 2}, {0, 2}};
        for (const auto& block : blocks) {
            const auto figures =
                RunPlayer(block.player == 0 ? "bare" : "ours", path, half, block.seed, backend,
                          playbackCpu && g == 0, secondClickMs);
            if (!figures) {
                ok = false;
                break;
            }
            Figures& into = results[g][block.player];
            for (auto [from, to] : {std::pair{&figures->paused, &into.paused},
                                    std::pair{&figures->playing, &into.playing},
                                    std::pair{&figures->repaused, &into.repaused}})
                to->insert(to->end(), from->begin(), from->end());
            into.missed += figures->missed;
            if (figures->cpu >= 0)
                into.cpu = into.cpu < 0 ? figures->cpu : (into.cpu + figures->cpu) / 2;
        }
        for (int p = 0; p < 2 && ok; ++p)
            PrintFigures(p == 0 ? "bare" : "ours", gops[g], results[g][p]);
    }
    stop = true;
    for (auto& thread : busy) thread.join();
    if (!ok) return 1;
    std::printf("load average %.1f at the end\n", LoadAverage());

    const Figures& bare = results[0][0];
    const Figures& ours = results[0][1];
    const double paused = P50(ours.paused), playing = P50(ours.playing);
    const double pausedRatio = paused / P50(bare.paused);
    const double playingRatio = playing / P50(bare.playing);
    std::printf("GOP 250 against the bare player: paused %.2fx, playing %.2fx\n", pausedRatio,
                playingRatio);
    if (playbackCpu) {
        std::printf("playback CPU: ours %.3f s/s, bare %.3f s/s: %.2fx\n", ours.cpu, bare.cpu,
                    ours.cpu / bare.cpu);
    }
    std::printf(
        "seek p50: %.0f ms paused, %.0f ms playing; %.2fx a bare Qt player (GOP 250); "
        "GOP 60: %.0f ms\n",
        paused, playing, std::max(pausedRatio, playingRatio), P50(results[1][1].paused));
}
