// The running program under a busy console: the real main window (offscreen, or on the display
// QT_QPA_PLATFORM names, such as xcb under Xvfb) connected to the fake console over loopback.
// - CPU per executed command line at 100 lines a second: 1,000 lines over 10 s; the program's
//   CPU time (user and system, every thread but the fake console's, which sends from a thread of
//   its own) from the first line until the last is in the log, divided by the lines; beside it
//   the window thread's own CPU time and how often it was woken, per line.
// - Keeping pace at 1,000 events a second: 10 s of command lines with a cue fire in every ten.
//   The backlog is what the console should have sent by now (on its schedule) less what the log
//   holds, sampled every 100 ms: the program keeps pace when it never exceeds one second's
//   events and is 0 within a second of the last send.
// - Fire to hour line at 100 events a second: 1,000 cue fires, each followed by its active-cue
//   report as the console sends them; the time from the console's send to the fire's line
//   showing in the hour file, seen with inotify. The Preferences folder is made beside this
//   program, on the disk that holds the build: on a tmpfs the flush to the disk costs nothing.
// --minutes N runs the soak instead: N minutes at 1,000 events a second with a 1080p30 H.264
// movie (a key frame every 250 frames, as OBS records) playing in the first pane, restarted
// when it ends; it prints the backlog, the resident memory at the start and the end, and the
// frames the movie view painted.
// --busy-disk keeps the disk of the hour folder busy for the whole run, as a recording does
// (benchharness::BusyDisk), and prints its sync and append times beside the goal for fire to
// hour line, which no sync time moves.
// --rate N sends the command lines of the first measure at N a second (10 s of them) instead of
// 100: under callgrind, which runs the window some fifty times slower, --rate 5 still hands the
// window one line per turn of its event loop, as at full speed.
#include <benchmark/benchmark.h>
#include <poll.h>
#include <pthread.h>
#include <sys/inotify.h>
#include <sys/resource.h>
#include <sys/vfs.h>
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
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <unordered_map>
#include <vector>

#include "bench/MainWindowHarness.h"
#include "bench/RecordingReporter.h"
#include "log/UILogList.h"
#include "mainwindow/winMainWindow.h"
#include "media/MovieView.h"
#include "moviepane/UIMoviePlayer.h"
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
// last count. The log keeps its newest events only, so the count goes on after the last event
// it saw (counted often enough, that one is still there).
class LoggedCounter {
public:
    explicit LoggedCounter(const UILogList& list) : list_(list) {}
    long Count() {
        const auto& events = list_.Log().EventList->LogEvents;
        std::size_t from = 0;
        if (last_) {
            const auto seen = std::find(events.rbegin(), events.rend(), last_);
            if (seen != events.rend()) from = static_cast<std::size_t>(events.rend() - seen);
        }
        for (std::size_t i = from; i < events.size(); ++i) {
            const LogEvent* event = events[i].get();
            if (dynamic_cast<const CommandLineEvent*>(event) ||
                dynamic_cast<const CueEvent*>(event))
                ++logged_;
        }
        if (!events.empty()) last_ = events.back();
        return logged_;
    }

private:
    const UILogList& list_;
    // Held, so that no later event takes its address.
    std::shared_ptr<LogEvent> last_;
    long logged_ = 0;
};

// The calling thread's CPU time: on the window thread, the window's own.
double ThisThreadCpuSeconds() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) / 1e9;
}

// How often the calling thread has waited and been woken: its voluntary context switches.
long ThisThreadWakeUps() {
    rusage usage{};
    getrusage(RUSAGE_THREAD, &usage);
    return usage.ru_nvcsw;
}

// Each named thread's CPU time so far, by name (threads of one name summed): read through the
// thread's own CPU clock, which any thread of the process may read given its id.
std::map<std::string, double> CpuSecondsByThreadName() {
    std::map<std::string, double> seconds;
    std::error_code error;
    for (const auto& task : std::filesystem::directory_iterator("/proc/self/task", error)) {
        const std::string tid = task.path().filename().string();
        std::ifstream commFile(task.path() / "comm");
        std::string name;
        std::getline(commFile, name);
        // The kernel's per-thread scheduler clock, as pthread_getcpuclockid makes it.
        const auto clock =
            static_cast<clockid_t>((~static_cast<clockid_t>(std::stoi(tid)) << 3) | 6);
        timespec t{};
        if (clock_gettime(clock, &t) != 0) continue;
        seconds[name] += static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) / 1e9;
    }
    return seconds;
}

struct PaceResult {
    long events = 0;
    long maxBacklog = 0;
    long finalBacklog = 0;
    // The program's CPU time: the process's less the console thread's and the busy disk's, which
    // stand in for other programs.
    double cpuSeconds = 0;
    // The console thread's own (encoding, writing, pacing), left out of cpuSeconds.
    double consoleCpuSeconds = 0;
    // The window thread's own, a part of cpuSeconds.
    double windowCpuSeconds = 0;
    // The times the window thread went to sleep and was woken.
    long windowWakeUps = 0;
    double elapsedSeconds = 0;
    double rssStartMB = 0, rssEndMB = 0;
    // The writer's two threads' own, a part of cpuSeconds.
    double writerCpuSeconds = 0;
    double syncerCpuSeconds = 0;
    // The busy disk's threads', left out of cpuSeconds.
    double busyDiskCpuSeconds = 0;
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
// `send`, when given, sends event `next` in place of the command lines and cue fires.
PaceResult RunAtRate(MainWindowHarness& harness, long count, double perSecond, int cueFireEvery,
                     const std::function<void()>& everySecond = {},
                     const std::function<void(long next)>& send = {}) {
    LoggedCounter logged(harness.Window().LogList());
    const long before = logged.Count();
    PaceResult result;
    result.events = count;
    ConsoleThread consoleThread(harness.Console());
    result.rssStartMB = ResidentMegabytes();
    const double cpuStart = CpuSeconds();
    const double consoleCpuStart = consoleThread.CpuSeconds();
    const double windowCpuStart = ThisThreadCpuSeconds();
    const std::map<std::string, double> threadsStart = CpuSecondsByThreadName();
    const long windowWakeUpsStart = ThisThreadWakeUps();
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
                if (send)
                    send(next);
                else if (cueFireEvery > 0 && next % cueFireEvery == cueFireEvery - 1)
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
    result.windowCpuSeconds = ThisThreadCpuSeconds() - windowCpuStart;
    const std::map<std::string, double> threadsEnd = CpuSecondsByThreadName();
    const auto spent = [&](const std::string& name) {
        const auto at = [&](const std::map<std::string, double>& times) {
            const auto found = times.find(name);
            return found == times.end() ? 0.0 : found->second;
        };
        return at(threadsEnd) - at(threadsStart);
    };
    result.busyDiskCpuSeconds = spent(benchharness::BusyDisk::kThreadName);
    result.cpuSeconds -= result.busyDiskCpuSeconds;
    result.writerCpuSeconds = spent("file writer");
    result.syncerCpuSeconds = spent("file syncer");
    result.windowWakeUps = ThisThreadWakeUps() - windowWakeUpsStart;
    result.elapsedSeconds = static_cast<double>(clock.elapsed()) / 1000.0;
    result.rssEndMB = ResidentMegabytes();
    return result;
}

bool KeepsPace(const PaceResult& r, double perSecond) {
    return r.finalBacklog == 0 && r.maxBacklog <= static_cast<long>(perSecond);
}

std::int64_t SteadyNs() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// Watches the Preferences folder with inotify on a thread of its own and notes, for every cue
// line that appears in an hour file, when it was seen (steady clock, nanoseconds) by its number.
class HourFileWatch {
public:
    explicit HourFileWatch(const std::filesystem::path& folder) : folder_(folder) {
        inotify_ = inotify_init1(IN_CLOEXEC | IN_NONBLOCK);
        if (inotify_ >= 0) inotify_add_watch(inotify_, folder.c_str(), IN_MODIFY | IN_CREATE);
        if (pipe(stop_) != 0) stop_[0] = stop_[1] = -1;
        thread_ = std::thread([this] { Run(); });
    }
    ~HourFileWatch() {
        const char byte = 0;
        if (write(stop_[1], &byte, 1) < 0) {
        }
        thread_.join();
        for (int fd : {inotify_, stop_[0], stop_[1]})
            if (fd >= 0) close(fd);
    }
    HourFileWatch(const HourFileWatch&) = delete;
    HourFileWatch& operator=(const HourFileWatch&) = delete;

    bool Watching() const { return inotify_ >= 0; }
    // When the cue's line was seen; 0 while it was not.
    std::int64_t SeenNs(double cue) {
        std::lock_guard lock(mutex_);
        const auto found = seen_.find(cue);
        return found == seen_.end() ? 0 : found->second;
    }

private:
    void Run() {
        pollfd fds[2] = {{inotify_, POLLIN, 0}, {stop_[0], POLLIN, 0}};
        alignas(inotify_event) char buffer[8192];
        while (poll(fds, 2, -1) >= 0 && !(fds[1].revents & POLLIN)) {
            if (!(fds[0].revents & POLLIN)) continue;
            const std::int64_t now = SteadyNs();
            const ssize_t length = read(inotify_, buffer, sizeof buffer);
            for (ssize_t at = 0; at < length;) {
                const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
                // Only the hour files: a busy disk's file is no log.
                if (event->len > 0 &&
                    std::string(event->name).rfind("com.obrelworks.zevrin.log.", 0) == 0)
                    ReadNewLines(event->name, now);
                at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
            }
        }
    }

    void ReadNewLines(const std::string& name, std::int64_t now) {
        std::ifstream file(folder_ / name, std::ios::binary);
        std::size_t& offset = offsets_[name];
        file.seekg(static_cast<std::streamoff>(offset));
        std::string& partial = partial_[name];
        char chunk[65536];
        while (file.read(chunk, sizeof chunk) || file.gcount() > 0) {
            offset += static_cast<std::size_t>(file.gcount());
            partial.append(chunk, static_cast<std::size_t>(file.gcount()));
        }
        std::size_t start = 0;
        for (std::size_t end; (end = partial.find('\n', start)) != std::string::npos;
             start = end + 1) {
            const std::string_view line(partial.data() + start, end - start);
            if (line.find("\"EventType\":\"Cue\"") == std::string_view::npos) continue;
            const std::size_t number = line.find("\"Number\":");
            if (number == std::string_view::npos) continue;
            const double cue =
                std::strtod(std::string(line.substr(number + 9, 32)).c_str(), nullptr);
            std::lock_guard lock(mutex_);
            seen_.emplace(cue, now);
        }
        partial.erase(0, start);
    }

    std::filesystem::path folder_;
    int inotify_ = -1;
    int stop_[2] = {-1, -1};
    std::thread thread_;
    std::unordered_map<std::string, std::size_t> offsets_;
    std::unordered_map<std::string, std::string> partial_;
    std::mutex mutex_;
    std::unordered_map<double, std::int64_t> seen_;
};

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
double windowCpuPerEventMs = 0;
double windowWakeUpsPerEvent = 0;
double writerCpuPerEventMs = 0;
double syncerCpuPerEventMs = 0;
double busyDiskCpuPerEventMs = 0;
std::unique_ptr<benchharness::BusyDisk> busyDisk;
// Fire to hour line on a busy disk: the line's write, never its sync.
constexpr double kBusyDiskGoalMs = 50;
PaceResult pace1000;
bool paceMeasured = false;
double fireToLineP50Ms = 0;
double fireToLineP99Ms = 0;
long fireToLineMissing = -1;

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
        windowCpuPerEventMs = r.windowCpuSeconds * 1000.0 / static_cast<double>(r.events);
        windowWakeUpsPerEvent =
            static_cast<double>(r.windowWakeUps) / static_cast<double>(r.events);
        writerCpuPerEventMs = r.writerCpuSeconds * 1000.0 / static_cast<double>(r.events);
        syncerCpuPerEventMs = r.syncerCpuSeconds * 1000.0 / static_cast<double>(r.events);
        busyDiskCpuPerEventMs = r.busyDiskCpuSeconds * 1000.0 / static_cast<double>(r.events);
        state.SetIterationTime(r.elapsedSeconds);
        state.counters["ms CPU/event"] = cpuPerEventMs;
        state.counters["window ms CPU/event"] = windowCpuPerEventMs;
        state.counters["window wake-ups/event"] = windowWakeUpsPerEvent;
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

// Cue fires at 100 a second, each with its active-cue report, on cue numbers never fired
// before in the run; from the console's send to the line in the hour file.
void BM_FireToHourLine(benchmark::State& state) {
    for (auto _ : state) {
        MainWindowHarness& harness = Harness();
        HourFileWatch watch(harness.Folder());
        if (!watch.Watching()) std::fprintf(stderr, "inotify is not available\n");
        constexpr long kFires = 1000;
        constexpr double kFirstCue = 100001;
        std::vector<std::int64_t> sentNs(kFires, 0);
        const PaceResult r = RunAtRate(harness, kFires, 100, 0, {}, [&](long next) {
            const double cue = kFirstCue + static_cast<double>(next);
            sentNs[static_cast<std::size_t>(next)] = SteadyNs();
            harness.FireCue(cue);
            harness.SendActiveCue(cue);
        });
        std::vector<double> latencyMs;
        MainWindowHarness::WaitFor([&] { return watch.SeenNs(kFirstCue + kFires - 1) != 0; },
                                   10000);
        long missing = 0;
        for (long i = 0; i < kFires; ++i) {
            const std::int64_t seen = watch.SeenNs(kFirstCue + static_cast<double>(i));
            if (seen == 0) {
                ++missing;
                continue;
            }
            latencyMs.push_back(static_cast<double>(seen - sentNs[static_cast<std::size_t>(i)]) /
                                1e6);
        }
        fireToLineP50Ms = benchharness::Percentile(latencyMs, 50);
        fireToLineP99Ms = benchharness::Percentile(latencyMs, 99);
        fireToLineMissing = missing;
        state.SetIterationTime(r.elapsedSeconds);
        state.counters["p50 ms"] = fireToLineP50Ms;
        state.counters["p99 ms"] = fireToLineP99Ms;
        state.counters["max ms"] = benchharness::Percentile(latencyMs, 100);
        state.counters["ms CPU/event"] = r.cpuSeconds * 1000.0 / static_cast<double>(r.events);
        state.counters["missing"] = static_cast<double>(missing);
    }
}

BENCHMARK(BM_Idle)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);
BENCHMARK(BM_CommandLinesAt100PerSecond)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);
BENCHMARK(BM_EventsAt1000PerSecond)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);
BENCHMARK(BM_FireToHourLine)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);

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
    const bool busy = benchharness::TakeFlag(argc, argv, "--busy-disk");
    benchharness::TakeOptions(
        argc, argv,
        {{"--minutes", [&](const char* v) { soakMinutes = std::max(1, std::atoi(v)); }},
         {"--rate",
          [](const char* v) { commandLineRate = std::clamp(std::atof(v), 0.1, 1000.0); }}});
    // The Preferences folder on the disk that holds the build, not a tmpfs where the flush to
    // the disk is free.
    std::error_code error;
    const std::filesystem::path here = std::filesystem::read_symlink("/proc/self/exe", error);
    if (!error) setenv("TMPDIR", here.parent_path().c_str(), 1);
    benchharness::OffscreenSession session;
    const std::filesystem::path hourFolder = std::getenv("XDG_CONFIG_HOME");
    std::printf("hour folder's file system: %s\n",
                benchharness::FileSystemName(hourFolder).c_str());
    if (struct statfs fs{}; statfs(hourFolder.c_str(), &fs) == 0 && fs.f_type == 0x01021994)
        std::fprintf(stderr, "the Preferences folder is on a tmpfs: the flush costs nothing\n");
    if (busy) busyDisk = std::make_unique<benchharness::BusyDisk>(hourFolder);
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
    std::string fireToLine = "fire to hour line: not measured";
    if (fireToLineMissing >= 0) {
        char text[160];
        std::snprintf(text, sizeof text, "fire to hour line: p50 %.1f ms, p99 %.1f ms%s",
                      fireToLineP50Ms, fireToLineP99Ms,
                      fireToLineMissing > 0 ? " (lines missing)" : "");
        fireToLine = text;
    }
    if (busyDisk) {
        // Lines are written as they come and synced behind: a busy disk delays the sync only.
        std::printf("%s; goal for fire to hour line p99: at most %.1f ms whatever the sync\n",
                    benchharness::DescribeBusyDisk(*busyDisk).c_str(), kBusyDiskGoalMs);
        busyDisk.reset();
    }
    std::printf(
        "command lines at %g/s, CPU per line: window thread %.3f ms, file writer %.3f ms, "
        "file syncer %.3f ms; the busy disk's own %.3f ms, not counted\n",
        commandLineRate, windowCpuPerEventMs, writerCpuPerEventMs, syncerCpuPerEventMs,
        busyDiskCpuPerEventMs);
    std::printf(
        "console load: %.2f ms CPU per event at %g/s (window thread %.2f ms, %.2f wake-ups); "
        "keeps pace at 1000/s: %s (backlog %ld); %s\n",
        cpuPerEventMs, commandLineRate, windowCpuPerEventMs, windowWakeUpsPerEvent,
        !paceMeasured               ? "not measured"
        : KeepsPace(pace1000, 1000) ? "yes"
                                    : "no",
        std::max(pace1000.maxBacklog, pace1000.finalBacklog), fireToLine.c_str());
    return 0;
}
