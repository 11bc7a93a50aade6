// The running program under a busy console: the real main window (offscreen, or on the display
// QT_QPA_PLATFORM names, such as xcb under Xvfb) connected to the fake console over loopback.
// - CPU per executed command line at 100 lines a second: 1,000 lines over 10 s; the program's
//   CPU time (user and system, every thread but the fake console's, which sends from a thread of
//   its own) from the first line until the last is in the log, divided by the lines.
// - Keeping pace at 1,000 events a second: 10 s of command lines with a cue fire in every ten.
//   The backlog is what the console should have sent by now (on its schedule) less what the log
//   holds, sampled every 100 ms: the program keeps pace when it never exceeds one second's
//   events and is 0 within a second of the last send.
// --minutes N runs the soak instead: N minutes at 1,000 events a second with a 1080p30 H.264
// movie (a key frame every 250 frames, as OBS records) playing in the first pane, restarted
// when it ends; it prints the backlog, the resident memory at the start and the end, and the
// frames the movie view painted.
// --rate N sends the command lines of the first measure at N a second (10 s of them) instead of
// 100: under callgrind, which runs the window some fifty times slower, --rate 5 still hands the
// window one line per turn of its event loop, as at full speed.
#include <benchmark/benchmark.h>
#include <pthread.h>
#include <sys/resource.h>
#include <time.h>
#include <unistd.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>
#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <memory>
#include <string>

#include "bench/MainWindowHarness.h"
#include "bench/RecordingReporter.h"
#include "log/UILogList.h"
#include "mainwindow/winMainWindow.h"
#include "moviepane/UIMoviePlayer.h"
#include "platform/MovieView.h"
#include "show/CommandLineEvent.h"
#include "show/CueEvent.h"
#include "show/LogEventList.h"

namespace {

using benchharness::MainWindowHarness;

double CpuSeconds() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    auto seconds = [](const timeval& t) { return t.tv_sec + t.tv_usec / 1e6; };
    return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

double ResidentMegabytes() {
    std::ifstream statm("/proc/self/statm");
    long pages = 0, resident = 0;
    statm >> pages >> resident;
    return static_cast<double>(resident) * static_cast<double>(sysconf(_SC_PAGESIZE)) / 1e6;
}

// Counts the command lines and cue events in the log, looking only at entries added since the
// last count.
class LoggedCounter {
public:
    explicit LoggedCounter(const UILogList& list) : list_(list) {}
    long Count() {
        const auto& events = list_.EventList->LogEvents;
        for (; seen_ < events.size(); ++seen_) {
            const LogEvent* event = events[seen_].get();
            if (dynamic_cast<const CommandLineEvent*>(event) ||
                dynamic_cast<const CueEvent*>(event))
                ++logged_;
        }
        return logged_;
    }

private:
    const UILogList& list_;
    std::size_t seen_ = 0;
    long logged_ = 0;
};

struct PaceResult {
    long events = 0;
    long maxBacklog = 0;
    long finalBacklog = 0;
    // The program's CPU time: the process's less the console thread's.
    double cpuSeconds = 0;
    // The console thread's own (encoding, writing, pacing), left out of cpuSeconds.
    double consoleCpuSeconds = 0;
    double elapsedSeconds = 0;
    double rssStartMB = 0, rssEndMB = 0;
};

// The fake console on a thread of its own while it sends, so that its encoding, its writes and
// the 1 ms pacing timer are not charged to the program: the console is moved there and back,
// and the thread's CPU time is read beside the process's.
class ConsoleThread {
public:
    explicit ConsoleThread(fakeconsole::FakeConsole& console) : console_(console) {
        thread_.start();
        console_.moveToThread(&thread_);
        QMetaObject::invokeMethod(
            &console_, [this] { pthread_getcpuclockid(pthread_self(), &clock_); },
            Qt::BlockingQueuedConnection);
    }
    ~ConsoleThread() {
        QThread* home = QCoreApplication::instance()->thread();
        QMetaObject::invokeMethod(
            &console_, [this, home] { console_.moveToThread(home); }, Qt::BlockingQueuedConnection);
        thread_.quit();
        thread_.wait();
    }
    ConsoleThread(const ConsoleThread&) = delete;
    ConsoleThread& operator=(const ConsoleThread&) = delete;

    double CpuSeconds() const {
        timespec t{};
        clock_gettime(clock_, &t);
        return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) / 1e9;
    }
    // Runs on the console's thread.
    void Run(const std::function<void()>& work) {
        QMetaObject::invokeMethod(&console_, work, Qt::BlockingQueuedConnection);
    }

private:
    fakeconsole::FakeConsole& console_;
    QThread thread_;
    clockid_t clock_{};
};

// Sends `count` events at `perSecond` on the console's own schedule (catching up when its
// thread was held up), from the console's thread; the window's thread samples the backlog every
// 100 ms, then waits up to a second for the log.
PaceResult RunAtRate(MainWindowHarness& harness, long count, double perSecond, int cueFireEvery,
                     const std::function<void()>& everySecond = {}) {
    LoggedCounter logged(harness.Window().LogList());
    const long before = logged.Count();
    PaceResult result;
    result.events = count;
    ConsoleThread consoleThread(harness.Console());
    result.rssStartMB = ResidentMegabytes();
    const double cpuStart = CpuSeconds();
    const double consoleCpuStart = consoleThread.CpuSeconds();
    QElapsedTimer clock;
    clock.start();
    QEventLoop loop;
    std::atomic<long> sent = 0;
    std::unique_ptr<QTimer> pacer;
    consoleThread.Run([&, clock] {
        pacer = std::make_unique<QTimer>();
        pacer->setTimerType(Qt::PreciseTimer);
        pacer->setInterval(1);
        QObject::connect(pacer.get(), &QTimer::timeout, [&, clock] {
            const double elapsedMs = static_cast<double>(clock.nsecsElapsed()) / 1e6;
            long next = sent.load();
            while (next < count && elapsedMs >= 1000.0 * static_cast<double>(next) / perSecond) {
                if (cueFireEvery > 0 && next % cueFireEvery == cueFireEvery - 1)
                    harness.FireCue(1 + static_cast<double>(next / cueFireEvery % 20));
                else
                    harness.SendCommandLine(6, "LIVE: Chan " + std::to_string(next) + " @ 50 #");
                sent.store(++next);
            }
            if (next >= count) {
                pacer->stop();
                QMetaObject::invokeMethod(&loop, &QEventLoop::quit, Qt::QueuedConnection);
            }
        });
        pacer->start();
    });
    auto backlogNow = [&] {
        const double due = std::min<double>(count, clock.elapsed() * perSecond / 1000.0);
        return static_cast<long>(due) - (logged.Count() - before);
    };
    QTimer sampler;
    sampler.setInterval(100);
    qint64 nextSecondMs = 1000;
    QObject::connect(&sampler, &QTimer::timeout, [&] {
        result.maxBacklog = std::max(result.maxBacklog, backlogNow());
        if (everySecond && clock.elapsed() >= nextSecondMs) {
            nextSecondMs += 1000;
            everySecond();
        }
    });
    sampler.start();
    loop.exec();
    sampler.stop();
    consoleThread.Run([&] { pacer.reset(); });
    MainWindowHarness::WaitFor([&] { return backlogNow() <= 0; }, 1000);
    // The log has caught up, or a second has passed since the last send.
    result.finalBacklog = std::max(0L, backlogNow());
    MainWindowHarness::WaitFor([&] { return backlogNow() <= 0; }, 60000);
    result.consoleCpuSeconds = consoleThread.CpuSeconds() - consoleCpuStart;
    result.cpuSeconds = CpuSeconds() - cpuStart - result.consoleCpuSeconds;
    result.elapsedSeconds = static_cast<double>(clock.elapsed()) / 1000.0;
    result.rssEndMB = ResidentMegabytes();
    return result;
}

bool KeepsPace(const PaceResult& r, double perSecond) {
    return r.finalBacklog == 0 && r.maxBacklog <= static_cast<long>(perSecond);
}

// One harness for the whole run: the window opened and synchronised with a small show. Dropped
// before the application goes.
std::unique_ptr<MainWindowHarness> harness;

MainWindowHarness& Harness() {
    if (!harness) {
        harness = std::make_unique<MainWindowHarness>(fakeconsole::Show::Make(20, "load"));
        harness->Window().show();
        if (!harness->Connect() || !harness->WaitForSynchronisation())
            std::fprintf(stderr, "the fake console did not connect and synchronise\n");
    }
    return *harness;
}

double commandLineRate = 100;
double cpuPerEventMs = 0;
PaceResult pace1000;
bool paceMeasured = false;

// The program's CPU while nothing arrives, for telling what an event costs from what the
// window costs anyway.
void BM_Idle(benchmark::State& state) {
    for (auto _ : state) {
        MainWindowHarness& harness = Harness();
        const double cpuStart = CpuSeconds();
        QElapsedTimer clock;
        clock.start();
        // A plain wait: a polling one would charge its own wake-ups to the window.
        QEventLoop loop;
        QTimer::singleShot(5000, &loop, &QEventLoop::quit);
        loop.exec();
        const double seconds = static_cast<double>(clock.elapsed()) / 1000.0;
        state.SetIterationTime(seconds);
        state.counters["ms CPU/s"] = (CpuSeconds() - cpuStart) * 1000.0 / seconds;
        (void)harness;
    }
}

void BM_CommandLinesAt100PerSecond(benchmark::State& state) {
    for (auto _ : state) {
        const PaceResult r = RunAtRate(Harness(), std::max(1L, std::lround(commandLineRate * 10)),
                                       commandLineRate, 0);
        cpuPerEventMs = r.cpuSeconds * 1000.0 / static_cast<double>(r.events);
        state.SetIterationTime(r.elapsedSeconds);
        state.counters["ms CPU/event"] = cpuPerEventMs;
        state.counters["console ms CPU/event"] =
            r.consoleCpuSeconds * 1000.0 / static_cast<double>(r.events);
        state.counters["max backlog"] = static_cast<double>(r.maxBacklog);
    }
}

void BM_EventsAt1000PerSecond(benchmark::State& state) {
    for (auto _ : state) {
        pace1000 = RunAtRate(Harness(), 10000, 1000, 10);
        paceMeasured = true;
        state.SetIterationTime(pace1000.elapsedSeconds);
        state.counters["ms CPU/event"] =
            pace1000.cpuSeconds * 1000.0 / static_cast<double>(pace1000.events);
        state.counters["console ms CPU/event"] =
            pace1000.consoleCpuSeconds * 1000.0 / static_cast<double>(pace1000.events);
        state.counters["max backlog"] = static_cast<double>(pace1000.maxBacklog);
        state.counters["final backlog"] = static_cast<double>(pace1000.finalBacklog);
    }
}

BENCHMARK(BM_Idle)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);
BENCHMARK(BM_CommandLinesAt100PerSecond)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);
BENCHMARK(BM_EventsAt1000PerSecond)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);

// A 1080p30 H.264 movie with a key frame every 250 frames, as OBS records.
bool MakeMovie(const std::string& file, int seconds) {
    QProcess ffmpeg;
    ffmpeg.start(
        QStringLiteral("ffmpeg"),
        {"-y", "-loglevel", "error", "-f", "lavfi", "-i",
         QString("testsrc2=duration=%1:size=1920x1080:rate=30").arg(seconds), "-c:v", "libx264",
         "-preset", "ultrafast", "-g", "250", "-pix_fmt", "yuv420p", QString::fromStdString(file)});
    return ffmpeg.waitForFinished(600000) && ffmpeg.exitCode() == 0;
}

// Counts the paints of a widget.
class PaintCounter : public QObject {
public:
    long paints = 0;
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::Paint) ++paints;
        return false;
    }
};

int Soak(int minutes) {
    MainWindowHarness& harness = Harness();
    QTemporaryDir folder;
    const std::string movie = folder.path().toStdString() + "/soak.mp4";
    if (!MakeMovie(movie, 60)) {
        std::printf("soak: ffmpeg could not make the movie\n");
        return 1;
    }
    UIMoviePlayer& pane = harness.Window().MP1();
    pane.OpenMovieFile(movie);
    // Played once loaded: its length known and its first frame shown.
    if (!MainWindowHarness::WaitFor(
            [&] {
                return std::isfinite(pane.Playback->Duration()) &&
                       !pane.Playback->CurrentFrame().isNull();
            },
            60000))
        std::printf("soak: the movie did not load\n");
    PaintCounter counter;
    pane.Playback->installEventFilter(&counter);
    pane.Play();
    const double firstPosition = pane.Playback->Position();
    long restarts = 0;
    double lastPosition = firstPosition;
    long stillSeconds = 0;
    const PaceResult r = RunAtRate(harness, static_cast<long>(minutes) * 60 * 1000, 1000, 10, [&] {
        const double position = pane.Playback->Position();
        if (position >= pane.Playback->Duration() - 1.5) {
            pane.Playback->SetPosition(0);
            pane.Playback->Play();
            ++restarts;
        } else if (std::abs(position - lastPosition) < 1e-6) {
            ++stillSeconds;
        }
        lastPosition = position;
    });
    std::printf(
        "soak %d min at 1000/s: %.1f s, backlog max %ld final %ld, RSS %.0f MB -> %.0f MB, "
        "%.2f ms CPU per event, movie frames shown %ld (%.1f per s), restarts %ld, "
        "seconds the playing movie stood still %ld\n",
        minutes, r.elapsedSeconds, r.maxBacklog, r.finalBacklog, r.rssStartMB, r.rssEndMB,
        r.cpuSeconds * 1000.0 / static_cast<double>(r.events), counter.paints,
        static_cast<double>(counter.paints) / r.elapsedSeconds, restarts, stillSeconds);
    std::printf("console load soak: backlog %ld, RSS %.0f MB -> %.0f MB, frames shown %ld\n",
                r.finalBacklog, r.rssStartMB, r.rssEndMB, counter.paints);
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    int soakMinutes = 0;
    for (int i = 1; i < argc;) {
        const bool minutes = std::strcmp(argv[i], "--minutes") == 0;
        const bool rate = std::strcmp(argv[i], "--rate") == 0;
        if ((!minutes && !rate) || i + 1 >= argc) {
            ++i;
            continue;
        }
        if (minutes) soakMinutes = std::max(1, std::atoi(argv[i + 1]));
        if (rate) commandLineRate = std::clamp(std::atof(argv[i + 1]), 0.1, 1000.0);
        for (int j = i; j + 2 <= argc; ++j) argv[j] = argv[j + 2];
        argc -= 2;
    }
    benchharness::OffscreenSession session;
    QApplication app(argc, argv);
    if (soakMinutes > 0) {
        const int status = Soak(soakMinutes);
        harness.reset();
        return status;
    }
    benchmark::Initialize(&argc, argv);
    RecordingReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    harness.reset();
    std::printf(
        "console load: %.2f ms CPU per event at %g/s; keeps pace at 1000/s: %s "
        "(backlog %ld)\n",
        cpuPerEventMs, commandLineRate,
        !paceMeasured               ? "not measured"
        : KeepsPace(pace1000, 1000) ? "yes"
                                    : "no",
        std::max(pace1000.maxBacklog, pace1000.finalBacklog));
    return 0;
}
