// Where a movie's sound is heard against its picture: a click track with a white frame at each
// click (one a second), played at once by the program's movie view (its sound through PortAudio
// and ALSA's PulseAudio plugin), by ffplay (through SDL) and by mpv (its own PulseAudio output,
// its picture through X11), each into a PulseAudio null sink of its own, each captured with its
// picture: ffmpeg reads a small patch of each player's window off the X screen at 60 fps and the
// sink's monitor, on the same clock. The windows stand side by side and one below, apart. The
// offset is the median over the clicks of each click's time less its flash's (positive: the sound
// comes late), at the start, after `--minutes M` (10) of playing on, after a jump while playing,
// and after a pause and play. The grab sees a flash up to one of its frames (16.7 ms) after it is
// on the screen, so every player reads about 8 ms early from the capture alone. The two
// references are given the same steps: ffplay's jump is its own key's, 60 s on, mpv's an exact
// seek 60 s on and its pause and play its property, both over its IPC socket. Neither is a
// reference to a few ms by itself (ffplay leaves its picture alone until it is 40 ms off), so ours
// is held against each. PulseAudio runs as a private daemon of the bench's, with its own runtime
// folder, so nothing else on the machine plays into it. Bench-only peers: ZEVRIN_BENCH=ON
// scripts/install-deps.
// Run under Xvfb with a window manager (tests/common/run-under-x11.sh
// build/bench/sound_offset_bench).
//
//   --minutes M   minutes of playing on before the long case (10)
//   --clicks N    clicks in each case (25)
//   --movies DIR  keep the made movie in DIR and reuse it on the next run
extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/time.h>
}

#include <sys/types.h>

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QSocketNotifier>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTimer>
#include <QWindow>
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "MainWindowHarness.h"
#include "MpvPeer.h"
#include "media/Movie.h"
#include "media/MovieView.h"

namespace {

constexpr int kWidth = 640, kHeight = 360;
// Where each player's picture stands on the 1280x800 screen of run-under-x11.sh, apart from the
// others' and their frames, and the patch of it that is captured.
constexpr int kOursLeft = 0, kFfplayLeft = 660, kMpvLeft = 0, kTop = 40, kMpvTop = 440;
constexpr int kPatchOffset = 100, kPatchWidth = 16, kPatchHeight = 8;
// Ours is within this of a reference.
constexpr double kWithinMs = 20;
constexpr int kCaseSeconds = 3;  // settling time at the start of each case

void RunFor(int ms) {
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

bool Run(const QString& program, const QStringList& arguments, int timeoutMs) {
    QProcess process;
    process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    process.start(program, arguments);
    return process.waitForFinished(timeoutMs) && process.exitCode() == 0;
}

bool MakeMovie(const QString& path, int seconds) {
    // Black, with one white frame and a 5 ms 1 kHz click at each whole second.
    return Run("ffmpeg",
               {"-y",
                "-loglevel",
                "error",
                "-f",
                "lavfi",
                "-i",
                QStringLiteral("color=c=black:s=%1x%2:r=30:d=%3,drawbox=x=0:y=0:w=iw:h=ih:"
                               "color=white:t=fill:enable='lt(mod(n\\,30)\\,1)'")
                    .arg(kWidth)
                    .arg(kHeight)
                    .arg(seconds),
                "-f",
                "lavfi",
                "-i",
                QStringLiteral("aevalsrc='if(lt(mod(t\\,1)\\,0.005)\\,0.8*sin(2*PI*1000*t)\\,0)':"
                               "s=48000:d=%1")
                    .arg(seconds),
                "-c:v",
                "libx264",
                "-preset",
                "ultrafast",
                "-g",
                "60",
                "-pix_fmt",
                "yuv420p",
                "-c:a",
                "aac",
                "-b:a",
                "128k",
                "-shortest",
                path},
               1800000);
}

// The program's movie view in a window of its own, playing from the start, told by lines on its
// standard input: "seek S", "pause", "play".
int RunOurs(const QString& movie) {
    QWidget window;
    window.setWindowTitle("sound offset ours");
    window.setGeometry(kOursLeft, kTop, kWidth, kHeight);
    platform::MovieView view(&window);
    view.setGeometry(0, 0, kWidth, kHeight);
    view.SetVolume(100);
    window.show();
    view.SetMovie(platform::Movie(movie));
    QSocketNotifier input(0, QSocketNotifier::Read);
    QObject::connect(&input, &QSocketNotifier::activated, [&] {
        char line[128] = {};
        if (!std::fgets(line, sizeof line, stdin)) {
            QApplication::quit();
            return;
        }
        const QString command = QString::fromLatin1(line).trimmed();
        if (command.startsWith("seek ")) view.SetPosition(command.mid(5).toDouble());
        if (command == "pause") view.Stop();
        if (command == "play") view.Play();
    });
    QTimer start;
    QObject::connect(&start, &QTimer::timeout, [&] {
        if (std::isnan(view.Duration())) return;
        start.stop();
        view.Play();
    });
    start.start(20);
    return QApplication::exec();
}

// One player's capture: its picture's patch and its sink's monitor, stamped on the wall clock.
struct Capture {
    QProcess ffmpeg;
    QString file;

    bool Start(const QString& display, int left, int top, const QString& sink,
               const QString& path) {
        file = path;
        ffmpeg.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        ffmpeg.start("ffmpeg", {"-y",
                                "-loglevel",
                                "error",
                                "-f",
                                "x11grab",
                                "-framerate",
                                "60",
                                "-video_size",
                                QStringLiteral("%1x%2").arg(kPatchWidth).arg(kPatchHeight),
                                "-i",
                                QStringLiteral("%1+%2,%3")
                                    .arg(display)
                                    .arg(left + kPatchOffset)
                                    .arg(top + kPatchOffset),
                                "-f",
                                "pulse",
                                "-i",
                                sink + ".monitor",
                                "-copyts",
                                "-c:v",
                                "rawvideo",
                                "-pix_fmt",
                                "gray",
                                "-c:a",
                                "pcm_s16le",
                                "-ac",
                                "1",
                                "-f",
                                "matroska",
                                path});
        return ffmpeg.waitForStarted(30000);
    }
    void Stop() {
        // ffmpeg ends its file on a "q".
        ffmpeg.write("q");
        if (!ffmpeg.waitForFinished(30000)) ffmpeg.kill();
    }
};

// The flashes and clicks in a capture, in wall-clock seconds.
struct Marks {
    std::vector<double> flashes, clicks;
};

Marks ReadMarks(const QString& path) {
    Marks marks;
    AVFormatContext* format = nullptr;
    const QByteArray file = QFile::encodeName(path);
    if (avformat_open_input(&format, file.constData(), nullptr, nullptr) < 0) return marks;
    if (avformat_find_stream_info(format, nullptr) < 0) {
        avformat_close_input(&format);
        return marks;
    }
    AVPacket* packet = av_packet_alloc();
    bool wasWhite = false;
    double quietSince = -1e9;
    bool inClick = false;
    while (av_read_frame(format, packet) >= 0) {
        const AVStream* stream = format->streams[packet->stream_index];
        const double at = packet->pts * av_q2d(stream->time_base);
        if (stream->codecpar->codec_type == AVMEDIA_TYPE_VIDEO) {
            // Gray bytes, one a pixel: the patch is white on a flash, black between.
            double sum = 0;
            for (int i = 0; i < packet->size; ++i) sum += packet->data[i];
            const bool white = packet->size > 0 && sum / packet->size > 128;
            if (white && !wasWhite) marks.flashes.push_back(at);
            wasWhite = white;
        } else if (stream->codecpar->codec_type == AVMEDIA_TYPE_AUDIO) {
            const int rate = stream->codecpar->sample_rate;
            const auto* samples = reinterpret_cast<const int16_t*>(packet->data);
            const int count = packet->size / 2;
            for (int i = 0; i < count; ++i) {
                const double t = at + static_cast<double>(i) / rate;
                const bool loud = std::abs(samples[i]) > 3000;
                if (loud && !inClick && t - quietSince > 0.3) {
                    marks.clicks.push_back(t);
                    inClick = true;
                }
                if (loud) quietSince = t;
                if (!loud && t - quietSince > 0.05) inClick = false;
            }
        }
        av_packet_unref(packet);
    }
    av_packet_free(&packet);
    avformat_close_input(&format);
    return marks;
}

// The median of click less flash over the clicks in [from, to), each paired with the nearest
// flash within half a second; milliseconds, with the number of clicks paired.
std::pair<double, int> Offset(const Marks& marks, double from, double to) {
    std::vector<double> offsets;
    for (double click : marks.clicks) {
        if (click < from || click >= to) continue;
        const auto nearest = std::min_element(
            marks.flashes.begin(), marks.flashes.end(),
            [&](double a, double b) { return std::abs(a - click) < std::abs(b - click); });
        if (nearest == marks.flashes.end() || std::abs(*nearest - click) > 0.5) continue;
        offsets.push_back((click - *nearest) * 1000);
    }
    if (offsets.empty()) return {std::nan(""), 0};
    return {benchharness::Percentile(offsets, 50), static_cast<int>(offsets.size())};
}

double WallSeconds() { return av_gettime() / 1e6; }

// Sends a key to ffplay's window, brought to the front first: ffplay takes its keys from SDL.
void FfplayKey(const QString& key) {
    Run("xdotool",
        {"search", "--name", "zevrin-ffplay", "windowactivate", "--sync", "key", "--clearmodifiers",
         key},
        30000);
}

}  // namespace

int main(int argc, char** argv) {
    int minutes = 10, clicks = 25;
    QString child, movie, movies;
    benchharness::TakeOptions(
        argc, argv,
        {{"--minutes", [&](const char* v) { minutes = std::max(1, std::atoi(v)); }},
         {"--clicks", [&](const char* v) { clicks = std::max(5, std::atoi(v)); }},
         {"--movies", [&](const char* v) { movies = QString::fromLocal8Bit(v); }},
         {"--child", [&](const char* v) { child = QString::fromLocal8Bit(v); }},
         {"--movie", [&](const char* v) { movie = QString::fromLocal8Bit(v); }}});
    if (child == "ours") {
        QApplication app(argc, argv);
        return RunOurs(movie);
    }
    QApplication app(argc, argv);
    for (const char* tool : {"pulseaudio", "ffplay", "mpv", "ffmpeg", "xdotool"}) {
        if (QStandardPaths::findExecutable(tool).isEmpty()) {
            std::printf(
                "sound offset: %s is not installed (ZEVRIN_BENCH=ON scripts/install-deps)\n", tool);
            return 1;
        }
    }
    const QString display = qEnvironmentVariable("DISPLAY");
    if (display.isEmpty()) {
        std::printf("sound offset: no X display (run under tests/common/run-under-x11.sh)\n");
        return 1;
    }
    QTemporaryDir temporary;
    const QString folder = movies.isEmpty() ? temporary.path() : movies;
    QDir().mkpath(folder);
    // Long enough for every case, and for the references' jump of a minute on.
    const int movieSeconds = minutes * 60 + 4 * (clicks + 10) + 120;
    const QString path = QStringLiteral("%1/clicks-%2s.mp4").arg(folder).arg(movieSeconds);
    if (QFileInfo(path).size() == 0 && !MakeMovie(path, movieSeconds)) {
        std::printf("sound offset: ffmpeg could not make %s\n", qPrintable(path));
        return 1;
    }

    // The bench's own sound server: a null sink for each player.
    const QString runtime = temporary.filePath("pulse");
    QDir().mkpath(runtime);
    QFile script(temporary.filePath("bench.pa"));
    script.open(QIODevice::WriteOnly);
    script.write(
        "load-module module-native-protocol-unix\n"
        "load-module module-null-sink sink_name=ours rate=48000\n"
        "load-module module-null-sink sink_name=ffplay rate=48000\n"
        "load-module module-null-sink sink_name=mpv rate=48000\n"
        "set-default-sink ours\n");
    script.close();
    qputenv("PULSE_RUNTIME_PATH", runtime.toLocal8Bit());
    qputenv("PULSE_STATE_PATH", runtime.toLocal8Bit());
    qputenv("PULSE_SERVER", ("unix:" + runtime + "/native").toLocal8Bit());
    QProcess pulse;
    pulse.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    pulse.start("pulseaudio",
                {"-n", "-F", script.fileName(), "--daemonize=no", "--exit-idle-time=-1",
                 "--use-pid-file=no", "--disable-shm=yes", "--log-level=error"});
    if (!pulse.waitForStarted(30000)) {
        std::printf("sound offset: pulseaudio did not start\n");
        return 1;
    }
    for (int i = 0; i < 100 && !QFileInfo::exists(runtime + "/native"); ++i) RunFor(100);
    // PortAudio reaches the server through ALSA's PulseAudio plugin.
    QFile alsa(temporary.filePath("alsa.conf"));
    alsa.open(QIODevice::WriteOnly);
    alsa.write("pcm.!default { type pulse device ours }\nctl.!default { type pulse }\n");
    alsa.close();

    Capture captures[3];
    if (!captures[0].Start(display, kOursLeft, kTop, "ours", temporary.filePath("ours.mkv")) ||
        !captures[1].Start(display, kFfplayLeft, kTop, "ffplay",
                           temporary.filePath("ffplay.mkv")) ||
        !captures[2].Start(display, kMpvLeft, kMpvTop, "mpv", temporary.filePath("mpv.mkv"))) {
        std::printf("sound offset: ffmpeg could not capture\n");
        return 1;
    }
    RunFor(2000);

    QProcess ours;
    auto oursEnvironment = QProcessEnvironment::systemEnvironment();
    oursEnvironment.insert("ALSA_CONFIG_PATH", alsa.fileName());
    ours.setProcessEnvironment(oursEnvironment);
    ours.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    ours.start(QCoreApplication::applicationFilePath(), {"--child", "ours", "--movie", path});
    QProcess ffplay;
    auto ffplayEnvironment = QProcessEnvironment::systemEnvironment();
    ffplayEnvironment.insert("PULSE_SINK", "ffplay");
    ffplayEnvironment.insert("SDL_AUDIODRIVER", "pulseaudio");
    ffplay.setProcessEnvironment(ffplayEnvironment);
    ffplay.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    ffplay.start("ffplay",
                 {"-loglevel", "error", "-noborder", "-left", QString::number(kFfplayLeft), "-top",
                  QString::number(kTop), "-x", QString::number(kWidth), "-y",
                  QString::number(kHeight), "-window_title", "zevrin-ffplay", path});
    auto mpv = std::make_unique<benchharness::MpvPeer>();
    if (!mpv->Start({"--no-config", "--no-border",
                     QStringLiteral("--geometry=%1x%2+%3+%4")
                         .arg(kWidth)
                         .arg(kHeight)
                         .arg(kMpvLeft)
                         .arg(kMpvTop),
                     "--vo=x11", "--hwdec=no", "--ao=pulse", "--audio-device=pulse/mpv",
                     "--hr-seek=yes", "--osc=no", "--osd-level=0", "--really-quiet", path},
                    temporary.filePath("mpv.socket"))) {
        std::printf("sound offset: mpv did not start or answer\n");
        return 1;
    }
    const double launched = WallSeconds();
    const double loadAtStart = benchharness::LoadAverage();

    // The cases, each a span of wall-clock seconds in both captures.
    struct Case {
        const char* name;
        double from, to;
    };
    std::vector<Case> cases;
    const auto until = [&](double seconds) {
        while (WallSeconds() < seconds) RunFor(100);
    };
    const double span = clicks + 1;
    cases.push_back({"at the start", launched + kCaseSeconds, launched + kCaseSeconds + span});
    until(cases.back().to);
    const double longFrom = launched + minutes * 60;
    until(longFrom);
    cases.push_back({"after playing on", longFrom, longFrom + span});
    until(cases.back().to);
    // A jump while playing: ours to a minute back, the references a minute on (ffplay by its own
    // key).
    ours.write(QStringLiteral("seek %1\n").arg(minutes * 60 - 60).toLatin1());
    FfplayKey("Up");
    mpv->Command({"seek", 60, "relative+exact"});
    const double jumped = WallSeconds();
    cases.push_back({"after a jump", jumped + kCaseSeconds, jumped + kCaseSeconds + span});
    until(cases.back().to);
    ours.write("pause\n");
    FfplayKey("p");
    mpv->Command({"set", "pause", "yes"});
    RunFor(1500);
    ours.write("play\n");
    FfplayKey("p");
    mpv->Command({"set", "pause", "no"});
    const double resumed = WallSeconds();
    cases.push_back(
        {"after pause and play", resumed + kCaseSeconds, resumed + kCaseSeconds + span});
    until(cases.back().to + 1);

    ours.closeWriteChannel();
    if (!ours.waitForFinished(10000)) ours.kill();
    ffplay.terminate();
    if (!ffplay.waitForFinished(10000)) ffplay.kill();
    mpv.reset();
    for (Capture& capture : captures) capture.Stop();
    pulse.terminate();
    if (!pulse.waitForFinished(10000)) pulse.kill();

    const Marks marks[3] = {ReadMarks(captures[0].file), ReadMarks(captures[1].file),
                            ReadMarks(captures[2].file)};
    std::printf("load average %.1f at the start, %.1f at the end\n", loadAtStart,
                benchharness::LoadAverage());
    std::string last =
        "sound offset against the picture, median ms (ours, ffplay, mpv, ours - ffplay, "
        "ours - mpv):";
    bool complete = true;
    int withinFfplay = 0, withinMpv = 0;
    const auto within = [](double ms) { return std::abs(ms) <= kWithinMs; };
    for (const Case& c : cases) {
        const auto [oursMs, oursCount] = Offset(marks[0], c.from, c.to);
        const auto [ffplayMs, ffplayCount] = Offset(marks[1], c.from, c.to);
        const auto [mpvMs, mpvCount] = Offset(marks[2], c.from, c.to);
        const double againstFfplay = oursMs - ffplayMs, againstMpv = oursMs - mpvMs;
        withinFfplay += within(againstFfplay);
        withinMpv += within(againstMpv);
        std::printf(
            "%-22s ours %+6.1f ms (%d clicks), ffplay %+6.1f ms (%d), mpv %+6.1f ms (%d); "
            "ours - ffplay %+6.1f ms (%s), ours - mpv %+6.1f ms (%s)\n",
            c.name, oursMs, oursCount, ffplayMs, ffplayCount, mpvMs, mpvCount, againstFfplay,
            within(againstFfplay) ? "within" : "outside", againstMpv,
            within(againstMpv) ? "within" : "outside");
        complete = complete && oursCount >= 20 && ffplayCount >= 20 && mpvCount >= 20;
        char part[160];
        std::snprintf(part, sizeof part, " %s %+.0f, %+.0f, %+.0f, %+.0f, %+.0f;", c.name, oursMs,
                      ffplayMs, mpvMs, againstFfplay, againstMpv);
        last += part;
    }
    char counts[160];
    std::snprintf(counts, sizeof counts,
                  " within ±%.0f ms of ffplay in %d of %d cases, of mpv in %d of %d;", kWithinMs,
                  withinFfplay, static_cast<int>(cases.size()), withinMpv,
                  static_cast<int>(cases.size()));
    last += counts;
    if (!complete) last += " (fewer than 20 clicks in a case)";
    char tail[96];
    std::snprintf(tail, sizeof tail, " after %d minutes; load %.1f", minutes, loadAtStart);
    std::printf("%s%s\n", last.c_str(), tail);
}
