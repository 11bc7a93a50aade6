// How long a jump takes, from the press of a click on a pane's position slider to the new
// picture on the screen: the program's movie pane (its picture 640x360) against a bare
// QMediaPlayer + QVideoWidget of that size with a QSlider under it and, when it is installed
// (ZEVRIN_BENCH=ON scripts/install-deps), mpv in a 640x360 window of its own, jumping by its exact
// seek (--hr-seek=yes; `seek T absolute+exact` over its IPC socket, timed from the command's
// send), on ffmpeg-made 1080p30 H.264 movies with a keyframe every 250 frames (as OBS records by
// default) and every 60 (a 2 s keyframe interval). Each frame carries its number as a band of
// black and white cells at its top; a thread of its own reads that band back from the X screen
// every 2 ms with its own display connection, the same way for every player, and a jump counts as
// shown once the band reads the frame asked for (paused: that frame, a frame either side;
// playing: that frame or one of the next 15). Jumps are timed paused as loaded, playing, and
// paused again after playing. Beside them the floor: libavformat and libavcodec alone seeking and
// decoding to our paused places the way the engine does, at its frame threads, with no picture.
// Each player runs in child processes of its own, so the bare player keeps Qt's default media
// backend while ours plays through the program's own engine; each player's jumps come in two
// halves, run bare, ours, mpv, mpv, ours, bare. Run under Xvfb with a window manager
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

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
}

#include <QApplication>
#include <QAudioOutput>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QMediaPlayer>
#include <QProcess>
#include <QProxyStyle>
#include <QSlider>
#include <QStandardPaths>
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
#include <limits>
#include <memory>
#include <optional>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "MainWindowHarness.h"
#include "MpvPeer.h"
#include "ScreenBand.h"
#include "media/MovieView.h"
#include "moviepane/UIMoviePlayer.h"
#include "platform/Application.h"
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

// One player as the bench drives it: a picture, a way to jump, play and pause.
struct Player {
    QPoint pictureAt;
    QWidget* slider = nullptr;
    // Begins the user's jump to about `seconds` and returns the place asked for; the step ends
    // with endJump (the slider's release).
    std::function<double(double seconds)> startJump;
    std::function<void()> endJump;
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
    std::unique_ptr<benchharness::MpvPeer> mpv;
    QTemporaryDir ipcFolder;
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
        player.slider = pane->Controller->Scrubber;
        player.duration = [&] { return pane->Controller->Duration(); };
        player.sliderValue = [&] { return pane->Controller->Scrubber->Value(); };
        player.play = [&] {
            if (!pane->Controller->IsPlaying()) userinput::Click(pane->Controller->PlayPauseButton);
        };
        player.pause = [&] {
            if (pane->Controller->IsPlaying()) userinput::Click(pane->Controller->PlayPauseButton);
        };
    } else if (which == "mpv") {
        mpv = std::make_unique<benchharness::MpvPeer>();
        if (!mpv->Start({"--no-config", "--hr-seek=yes", "--pause", "--keep-open=always",
                         "--osc=no", "--osd-level=0", "--no-border",
                         "--geometry=" + QStringLiteral("%1x%2+0+0").arg(kWidth).arg(kHeight),
                         "--vo=x11", "--hwdec=no", "--ao=null", "--really-quiet", movie},
                        ipcFolder.filePath("mpv.socket"))) {
            std::printf("error: mpv did not start or answer\n");
            return 1;
        }
        player.duration = [&] {
            const double seconds = mpv->Number("duration");
            return std::isfinite(seconds) ? seconds : 0.0;
        };
        player.startJump = [&](double seconds) {
            mpv->Command({"seek", seconds, "absolute+exact"});
            return seconds;
        };
        player.endJump = [] {};
        player.play = [&] { mpv->Command({"set_property", "pause", false}); };
        player.pause = [&] { mpv->Command({"set_property", "pause", true}); };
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
        player.slider = qslider;
        player.duration = [&] { return bare->duration() / 1000.0; };
        player.sliderValue = [&] { return qslider->value() / 1000.0; };
        player.play = [&] { bare->play(); };
        player.pause = [&] { bare->pause(); };
    }
    if (player.slider) {
        QWidget* picture = pane ? static_cast<QWidget*>(pane->Playback) : videoWidget;
        window.show();
        if (!RunUntil([&] { return window.windowHandle() && window.windowHandle()->isExposed(); },
                      60000)) {
            std::printf("error: the window never showed\n");
            return 1;
        }
        RunFor(500);
        if (picture->size() != QSize(kWidth, kHeight)) {
            std::printf("error: the picture is %dx%d, not %dx%d\n", picture->width(),
                        picture->height(), kWidth, kHeight);
            return 1;
        }
        player.pictureAt = picture->mapToGlobal(QPoint(0, 0));
        // A press on the slider where the place stands; its release ends the step.
        auto pressedAt = std::make_shared<QPoint>();
        player.startJump = [&player, pressedAt, duration = player.duration](double seconds) {
            const int x = static_cast<int>(seconds / duration() * player.slider->width());
            *pressedAt = QPoint(x, player.slider->height() / 2);
            userinput::Press(player.slider, *pressedAt);
            return player.sliderValue();
        };
        player.endJump = [&player, pressedAt] { userinput::Release(player.slider, *pressedAt); };
    }
    benchharness::BandReader reader(player.pictureAt, QSize(kWidth, kHeight));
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

    // Paused as loaded, playing, then paused again after playing; each mode to the same places
    // (but where the movie stands rejects one), since a jump's cost follows its place's distance
    // from the keyframe before it.
    for (const char* mode : {"paused", "playing", "repaused"}) {
        std::mt19937 random(seed);
        const bool playing = std::string(mode) == "playing";
        if (playing) {
            player.play();
        } else {
            player.pause();
        }
        RunFor(500);
        std::vector<double> times, places;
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
            if (secondClickMs > 0) {
                // A jump that is corrected before its picture came: the timed one follows.
                player.startJump(duration - to);
                player.endJump();
                RunFor(secondClickMs);
            }
            const auto t0 = Clock::now();
            const double target = player.startJump(to);
            places.push_back(target);
            const int frame = static_cast<int>(std::floor(target * kFps + 1e-6));
            reader.Await(frame - 1, playing ? frame + 15 : frame + 1);
            player.endJump();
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
        std::printf("places %s %s:", mode, qPrintable(which));
        for (double t : places) std::printf(" %.4f", t);
        std::printf("\n");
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

// The decoder's floor: the engine's seek and catch-up alone (to the keyframe before, only
// reference frames until two frames before the place, then to the frame whose time holds it,
// drained as soon as its packet is in), with the engine's frame threads, no picture and no
// window, the jumps as far apart as the players'. Milliseconds per jump.
std::vector<double> FloorTimes(const QString& movie, const std::vector<double>& places) {
    std::vector<double> times;
    AVFormatContext* format = nullptr;
    const QByteArray file = QFile::encodeName(movie);
    if (avformat_open_input(&format, file.constData(), nullptr, nullptr) < 0) return times;
    AVCodecContext* decoder = nullptr;
    const int video = format && avformat_find_stream_info(format, nullptr) >= 0
                          ? av_find_best_stream(format, AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0)
                          : -1;
    if (video >= 0) {
        const AVStream* stream = format->streams[video];
        const AVCodec* codec = avcodec_find_decoder(stream->codecpar->codec_id);
        decoder = codec ? avcodec_alloc_context3(codec) : nullptr;
        if (decoder && avcodec_parameters_to_context(decoder, stream->codecpar) >= 0) {
            decoder->pkt_timebase = stream->time_base;
            decoder->thread_count = platform::DecodeFrameThreads();
            decoder->thread_type = FF_THREAD_FRAME | FF_THREAD_SLICE;
            if (avcodec_open2(decoder, codec, nullptr) < 0) avcodec_free_context(&decoder);
        } else {
            avcodec_free_context(&decoder);
        }
        for (unsigned i = 0; i < format->nb_streams; ++i)
            if (static_cast<int>(i) != video) format->streams[i]->discard = AVDISCARD_ALL;
    }
    if (!decoder) {
        avformat_close_input(&format);
        return times;
    }
    const AVRational base = format->streams[video]->time_base;
    const double frame = 1.0 / kFps;
    AVPacket* packet = av_packet_alloc();
    AVFrame* picture = av_frame_alloc();
    for (const double target : places) {
        const auto t0 = Clock::now();
        av_seek_frame(format, video, static_cast<int64_t>(std::floor(target / av_q2d(base))),
                      AVSEEK_FLAG_BACKWARD);
        avcodec_flush_buffers(decoder);
        decoder->skip_frame = AVDISCARD_NONREF;
        bool landed = false;
        const auto take = [&] {
            while (!landed && avcodec_receive_frame(decoder, picture) >= 0) {
                landed = picture->best_effort_timestamp * av_q2d(base) + frame > target + 1e-6;
                av_frame_unref(picture);
            }
        };
        while (!landed && av_read_frame(format, packet) >= 0) {
            if (packet->stream_index == video) {
                const double at = packet->pts * av_q2d(base);
                if (at >= target - 2 * frame) decoder->skip_frame = AVDISCARD_DEFAULT;
                avcodec_send_packet(decoder, packet);
                take();
                if (!landed && at <= target + 1e-6 && target < at + frame - 1e-6) {
                    avcodec_send_packet(decoder, nullptr);
                    take();
                }
            }
            av_packet_unref(packet);
        }
        if (landed) times.push_back(MsSince(t0, Clock::now()));
        // As long apart as the players' jumps: a decoder whose threads have just worked jumps
        // quicker than one that has rested.
        std::this_thread::sleep_for(std::chrono::milliseconds(kSettleMs));
    }
    av_frame_free(&picture);
    av_packet_free(&packet);
    avcodec_free_context(&decoder);
    avformat_close_input(&format);
    return times;
}

struct Figures {
    std::vector<double> paused, playing, repaused;
    // Where the paused jumps went.
    std::vector<double> places;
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
        if (line.startsWith("places paused")) figures.places = Numbers(line);
    }
    return figures;
}

double P50(const std::vector<double>& values) { return benchharness::Percentile(values, 50); }
double P90(const std::vector<double>& values) { return benchharness::Percentile(values, 90); }

void PrintFigures(const char* name, int gop, const Figures& f) {
    const auto range = [](const std::vector<double>& v) {
        if (v.empty()) return std::string("none");
        const auto [low, high] = std::minmax_element(v.begin(), v.end());
        char text[64];
        std::snprintf(text, sizeof text, "%.0f-%.0f", *low, *high);
        return std::string(text);
    };
    std::printf(
        "GOP %d %-4s paused p50 %5.0f p90 %5.0f ms (%s, %zu shown), playing p50 %5.0f p90 %5.0f "
        "ms (%s, %zu shown), paused after playing p50 %5.0f p90 %5.0f ms (%s), %d not shown\n",
        gop, name, P50(f.paused), P90(f.paused), range(f.paused).c_str(), f.paused.size(),
        P50(f.playing), P90(f.playing), range(f.playing).c_str(), f.playing.size(), P50(f.repaused),
        P90(f.repaused), range(f.repaused).c_str(), f.missed);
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
        if (!benchharness::MakeBandedMovie(path, QSize(1920, 1080), kFps, kMovieSeconds, gop)) {
            std::printf("seek: ffmpeg could not make %s\n", qPrintable(path));
            return 1;
        }
    }

    auto busy = std::make_unique<benchharness::BusyThreads>(cpuLoad);

    const bool withMpv = !QStandardPaths::findExecutable("mpv").isEmpty();
    const double loadAtStart = benchharness::LoadAverage();
    std::printf(
        "load average %.1f at the start, %d busy threads beside, the bare player on %s, mpv %s\n",
        loadAtStart, cpuLoad, backend.isEmpty() ? "Qt's default backend" : qPrintable(backend),
        withMpv ? "beside" : "not installed (ZEVRIN_BENCH=ON scripts/install-deps)");
    // Each player's jumps in two halves, bare, ours, mpv, mpv, ours, bare: a load that drifts
    // during the run weighs on all alike. The two halves of each go to the same places.
    const char* const names[] = {"bare", "ours", "mpv"};
    Figures results[2][3];  // [gop][bare, ours, mpv]
    std::vector<double> floor[2];
    bool ok = true;
    const int half = std::max(1, seeks / 2);
    for (int g = 0; g < 2 && ok; ++g) {
        const QString path = QStringLiteral("%1/seek-gop%2.mp4").arg(folder).arg(gops[g]);
        const struct {
            int player, seed;
        } blocks[] = {{0, 1}, {1, 1}, {2, 1}, {2, 2}, {1, 2}, {0, 2}};
        for (const auto& block : blocks) {
            if (block.player == 2 && !withMpv) continue;
            const auto figures =
                RunPlayer(names[block.player], path, half, block.seed, backend,
                          playbackCpu && g == 0 && block.player < 2, secondClickMs);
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
            if (block.player == 1) {
                // The floor at the places of our paused jumps, right after them, so the same load
                // weighs on both.
                const std::vector<double> times = FloorTimes(path, figures->places);
                floor[g].insert(floor[g].end(), times.begin(), times.end());
            }
            if (figures->cpu >= 0)
                into.cpu = into.cpu < 0 ? figures->cpu : (into.cpu + figures->cpu) / 2;
        }
        for (int p = 0; p < (withMpv ? 3 : 2) && ok; ++p)
            PrintFigures(names[p], gops[g], results[g][p]);
        if (ok) {
            std::printf(
                "GOP %d floor p50 %5.0f p90 %5.0f ms (seek and decode alone at our paused "
                "places, %d frame threads, %zu jumps)\n",
                gops[g], P50(floor[g]), P90(floor[g]), platform::DecodeFrameThreads(),
                floor[g].size());
        }
    }
    busy.reset();
    if (!ok) return 1;
    const double loadAtEnd = benchharness::LoadAverage();
    std::printf("load average %.1f at the end\n", loadAtEnd);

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
    std::string mpvPart = "; mpv not installed";
    if (withMpv) {
        const Figures& mpv = results[0][2];
        char text[160];
        std::snprintf(text, sizeof text, "; mpv --hr-seek=yes %.0f / %.0f ms (ours %.2fx / %.2fx)",
                      P50(mpv.paused), P50(mpv.playing), paused / P50(mpv.paused),
                      playing / P50(mpv.playing));
        mpvPart = text;
    }
    std::printf(
        "seek p50: %.0f ms paused, %.0f ms playing (p90 %.0f / %.0f ms, playing %.2fx paused); "
        "%.2fx a bare Qt player (GOP 250)%s; floor %.0f ms; GOP 60: %.0f ms; load %.1f to %.1f, "
        "%d busy threads\n",
        paused, playing, P90(ours.paused), P90(ours.playing), P90(ours.playing) / P90(ours.paused),
        std::max(pausedRatio, playingRatio), mpvPart.c_str(), P50(floor[0]),
        P50(results[1][1].paused), loadAtStart, loadAtEnd, cpuLoad);
}
