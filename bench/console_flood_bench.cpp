// The running program under a console that sends faster than it handles: the real main window
// (offscreen, or on the display QT_QPA_PLATFORM names) connected to the fake console over
// loopback, the console writing from a thread of its own.
// - Flat out: the console writes command lines as fast as its socket takes them for
//   --seconds S (60 by default). How soon after the console stops every line is in its hour file
//   and on the disk, resident memory at the start and its peak, and how soon a click
//   posted to the window every 50 ms is delivered (p50, p99, max), and how soon the File menu
//   opens for a press on its title every 100 ms, until its first paint ends (p50, p99, max).
// - Then 5,000 command lines a second for --close-after S (20 by default), after which the
//   console closes the connection: how many of the lines it wrote reach the hour file.
// --hold-writes holds every write of the platform layer for the flat-out measure, as a disk whose
// writes stall: the log grows to its memory bound and the console is held there; the peak is what
// that bound costs.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QMouseEvent>
#include <QThread>
#include <QTimer>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <mutex>
#include <regex>
#include <set>
#include <string>
#include <vector>

#include "bench/MainWindowHarness.h"
#include "console/EOSOSC.h"
#include "log/ShowLog.h"
#include "mainwindow/winMainWindow.h"
#include "platform/FileWriter.h"
#include "platform/Files.h"

namespace {

using benchharness::MainWindowHarness;

double ResidentMegabytes() {
    std::ifstream statm("/proc/self/statm");
    long pages = 0, resident = 0;
    statm >> pages >> resident;
    return static_cast<double>(resident) * static_cast<double>(sysconf(_SC_PAGESIZE)) / 1e6;
}

// The fake console on a thread of its own while it sends.
class ConsoleThread {
public:
    explicit ConsoleThread(fakeconsole::FakeConsole& console) : console_(console) {
        thread_.start();
        console_.moveToThread(&thread_);
    }
    ~ConsoleThread() {
        QThread* home = QCoreApplication::instance()->thread();
        Run([this, home] { console_.moveToThread(home); });
        thread_.quit();
        thread_.wait();
    }
    void Run(const std::function<void()>& work) {
        QMetaObject::invokeMethod(&console_, work, Qt::BlockingQueuedConnection);
    }

private:
    fakeconsole::FakeConsole& console_;
    QThread thread_;
};

std::string Line(long n) { return "LIVE: Chan " + std::to_string(n) + " @ 50 #"; }

int floodSeconds = 60;
int closeAfterSeconds = 20;

// The writes held while the flood runs (--hold-writes).
bool holdWrites = false;
std::mutex heldLock;
std::condition_variable heldChanged;
bool writesHeld = false;

int HeldWriteGate(int) {
    std::unique_lock lock(heldLock);
    heldChanged.wait(lock, [] { return !writesHeld; });
    return 0;
}

void HoldWrites(bool hold) {
    {
        std::lock_guard lock(heldLock);
        writesHeld = hold;
    }
    heldChanged.notify_all();
}

struct FloodResult {
    double rssStartMB = 0, rssPeakMB = 0, rssEndMB = 0;
    long written = 0;
    double p50 = 0, p99 = 0, max = 0;
    std::size_t menuOpenings = 0;
    double menuP50 = 0, menuP99 = 0, menuMax = 0;
    std::size_t mostWaitingPackets = 0;
    // The most lines not on the disk yet, and the samples that found the console's reading held.
    std::size_t mostNotOnDisk = 0;
    std::size_t samples = 0, heldSamples = 0, heldRun = 0, longestHeldRun = 0;
    std::size_t rows = 0;
    std::uint64_t placingVisits = 0;
    // From the console's stop to the last line in its hour file, and confirmed on the disk.
    double writtenAfterStopMs = -1, onDiskAfterStopMs = -1;
} flood;

struct CloseResult {
    long written = 0;
    long inHourFile = 0;
} closing;

std::unique_ptr<MainWindowHarness> harness;

MainWindowHarness& Harness() {
    if (!harness) {
        harness = std::make_unique<MainWindowHarness>(fakeconsole::Show::Make(20, "flood"));
        harness->Window().show();
        if (!harness->Connect() || !harness->WaitForSynchronisation())
            std::fprintf(stderr, "the fake console did not connect and synchronise\n");
    }
    return *harness;
}

void BM_FlatOut(benchmark::State& state) {
    for (auto _ : state) {
        MainWindowHarness& h = Harness();
        flood.rssStartMB = flood.rssPeakMB = ResidentMegabytes();
        std::atomic<long> written = 0;
        if (holdWrites) {
            h.Window().Log().WriteWaiting();
            platform::FileWriter::Drain(std::chrono::seconds(60));
            HoldWrites(true);
            platform::ReplaceWriteGate(&HeldWriteGate);
        }
        std::unique_ptr<QTimer> writer;
        const std::size_t rowsBefore = h.Window().Log().ShownCount();
        QElapsedTimer clock;
        clock.start();
        QElapsedTimer sinceStop;
        {
            ConsoleThread console(h.Console());
            console.Run([&] {
                writer = std::make_unique<QTimer>();
                QObject::connect(writer.get(), &QTimer::timeout, [&] {
                    // As fast as the socket takes them, no faster: the console's own buffer
                    // stays small, so the memory measured is the program's.
                    for (int i = 0; i < 1000 && h.Console().BytesToWrite() < 256 * 1024; ++i)
                        h.SendCommandLine(2, Line(written++));
                });
                writer->start(0);
            });
            benchharness::ClickProbe probe(h.Window());
            benchharness::MenuOpenProbe menus(h.Window());
            QTimer sampler;
            QObject::connect(&sampler, &QTimer::timeout, [&] {
                flood.rssPeakMB = std::max(flood.rssPeakMB, ResidentMegabytes());
                flood.mostWaitingPackets =
                    std::max(flood.mostWaitingPackets, h.Window().SocketEOS().WaitingPackets());
                flood.mostNotOnDisk =
                    std::max(flood.mostNotOnDisk, h.Window().Log().LinesNotOnDisk());
                ++flood.samples;
                if (h.Window().SocketEOS().ReadingHeld()) {
                    ++flood.heldSamples;
                    flood.longestHeldRun = std::max(flood.longestHeldRun, ++flood.heldRun);
                } else {
                    flood.heldRun = 0;
                }
            });
            sampler.start(100);
            MainWindowHarness::WaitFor([] { return false; }, floodSeconds * 1000);
            console.Run([&] { writer.reset(); });
            sinceStop.start();
            HoldWrites(false);
            flood.p50 = benchharness::Percentile(probe.delaysMs, 50);
            flood.p99 = benchharness::Percentile(probe.delaysMs, 99);
            flood.max = benchharness::Percentile(probe.delaysMs, 100);
            flood.menuOpenings = menus.delaysMs.size();
            flood.menuP50 = benchharness::Percentile(menus.delaysMs, 50);
            flood.menuP99 = benchharness::Percentile(menus.delaysMs, 99);
            flood.menuMax = benchharness::Percentile(menus.delaysMs, 100);
        }
        flood.written = written;
        // Every line the console sent is in the log and in its hour file, and then on the disk.
        ShowLog& log = h.Window().Log();
        if (MainWindowHarness::WaitFor(
                [&] {
                    return log.ShownCount() >= rowsBefore + static_cast<std::size_t>(written) &&
                           log.WaitingLogLines() == 0 && log.LinesNotWritten() == 0;
                },
                600000))
            flood.writtenAfterStopMs = static_cast<double>(sinceStop.nsecsElapsed()) / 1e6;
        if (MainWindowHarness::WaitFor([&] { return log.LinesNotOnDisk() == 0; }, 600000))
            flood.onDiskAfterStopMs = static_cast<double>(sinceStop.nsecsElapsed()) / 1e6;
        // Let the link catch up before the next measure.
        MainWindowHarness::WaitFor(
            [&] {
                EOSOSC& link = h.Window().SocketEOS();
                return link.WaitingPackets() == 0 && link.BytesWaiting() == 0;
            },
            600000);
        flood.rssEndMB = ResidentMegabytes();
        flood.rows = h.Window().Log().ShownCount();
        flood.placingVisits = h.Window().Log().PlacingVisits();
        state.SetIterationTime(static_cast<double>(clock.elapsed()) / 1000.0);
        state.counters["lines/s"] = static_cast<double>(flood.written) / floodSeconds;
        state.counters["RSS peak MB"] = flood.rssPeakMB;
        state.counters["click p99 ms"] = flood.p99;
        state.counters["File menu p50 ms"] = flood.menuP50;
    }
}

// The lines of every hour file whose text is one of ours, by number.
long LinesInHourFiles(const std::filesystem::path& folder, long first, long end) {
    std::set<long> seen;
    const std::regex number("Chan ([0-9]+) @ 50");
    for (const auto& entry : std::filesystem::recursive_directory_iterator(folder)) {
        if (!entry.is_regular_file()) continue;
        std::ifstream in(entry.path());
        std::string line;
        while (std::getline(in, line)) {
            std::smatch m;
            if (!std::regex_search(line, m, number)) continue;
            const long n = std::atol(m[1].str().c_str());
            if (n >= first && n < end) seen.insert(n);
        }
    }
    return static_cast<long>(seen.size());
}

void BM_5000PerSecondThenClose(benchmark::State& state) {
    for (auto _ : state) {
        MainWindowHarness& h = Harness();
        // Numbers of their own, so the flood's lines are not counted.
        const long first = 1000000000L;
        const long count = 5000L * closeAfterSeconds;
        std::atomic<long> sent = 0;
        std::unique_ptr<QTimer> pacer;
        QElapsedTimer clock;
        clock.start();
        {
            ConsoleThread console(h.Console());
            QEventLoop loop;
            console.Run([&] {
                pacer = std::make_unique<QTimer>();
                pacer->setTimerType(Qt::PreciseTimer);
                QObject::connect(pacer.get(), &QTimer::timeout, [&] {
                    const double elapsedMs = static_cast<double>(clock.nsecsElapsed()) / 1e6;
                    long next = sent.load();
                    while (next < count && elapsedMs >= next / 5.0)
                        h.SendCommandLine(2, Line(first + next++));
                    sent.store(next);
                    if (next >= count) {
                        pacer->stop();
                        h.Console().CloseClient();
                        QMetaObject::invokeMethod(&loop, &QEventLoop::quit, Qt::QueuedConnection);
                    }
                });
                pacer->start(1);
            });
            loop.exec();
            console.Run([&] { pacer.reset(); });
        }
        closing.written = sent;
        MainWindowHarness::WaitFor(
            [&] {
                return !h.Window().SocketEOS().IsConnected() &&
                       h.Window().SocketEOS().WaitingPackets() == 0;
            },
            300000);
        // The hour file is written in batches; give it time.
        MainWindowHarness::WaitFor(
            [&] {
                closing.inHourFile = LinesInHourFiles(h.Folder(), first, first + count);
                return closing.inHourFile == count;
            },
            60000);
        state.SetIterationTime(static_cast<double>(clock.elapsed()) / 1000.0);
        state.counters["written"] = static_cast<double>(closing.written);
        state.counters["in hour file"] = static_cast<double>(closing.inHourFile);
    }
}

BENCHMARK(BM_FlatOut)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);
BENCHMARK(BM_5000PerSecondThenClose)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);

}  // namespace

int main(int argc, char** argv) {
    // --busy-disk: the hour folder on the build's disk, kept busy as a recording keeps it.
    const bool busy = benchharness::TakeFlag(argc, argv, "--busy-disk");
    if (busy) benchharness::TemporaryFoldersBesideTheProgram();
    benchharness::TakeOptions(
        argc, argv,
        {{"--seconds", [](const char* v) { floodSeconds = std::max(1, std::atoi(v)); }},
         {"--close-after", [](const char* v) { closeAfterSeconds = std::max(1, std::atoi(v)); }}});
    holdWrites = benchharness::TakeFlag(argc, argv, "--hold-writes");
    benchharness::OffscreenSession session;
    const std::filesystem::path hourFolder = std::getenv("XDG_CONFIG_HOME");
    std::printf("hour folder's file system: %s\n",
                benchharness::FileSystemName(hourFolder).c_str());
    std::unique_ptr<benchharness::BusyDisk> busyDisk;
    if (busy) busyDisk = std::make_unique<benchharness::BusyDisk>(hourFolder);
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    harness.reset();
    std::printf(
        "console flood %d s: %ld lines, RSS %.0f MB start, %.0f MB peak, %.0f MB after; most "
        "packets waiting %zu; click delivered p50 %.1f ms, p99 %.1f ms, max %.1f ms; File menu "
        "pressed to painted (%zu openings) p50 %.1f ms, p99 %.1f ms, max %.1f ms\n",
        floodSeconds, flood.written, flood.rssStartMB, flood.rssPeakMB, flood.rssEndMB,
        flood.mostWaitingPackets, flood.p50, flood.p99, flood.max, flood.menuOpenings,
        flood.menuP50, flood.menuP99, flood.menuMax);
    std::printf(
        "log rows after the flood %zu, %.2f entries looked at a row to place its line; most lines "
        "not on the disk %zu%s; console's reading held in %zu of %zu samples, at most %zu in a row "
        "(100 ms apart)\n",
        flood.rows,
        flood.rows ? static_cast<double>(flood.placingVisits) / static_cast<double>(flood.rows)
                   : 0.0,
        flood.mostNotOnDisk, holdWrites ? " (writes held)" : "", flood.heldSamples, flood.samples,
        flood.longestHeldRun);
    std::printf(
        "after the console stopped: every line in its hour file in %.2f s, on the disk in %.2f s "
        "(-1: not within 600 s)\n",
        flood.writtenAfterStopMs / 1000.0, flood.onDiskAfterStopMs / 1000.0);
    if (busyDisk) std::printf("%s\n", benchharness::DescribeBusyDisk(*busyDisk).c_str());
    std::printf("console close at 5000/s: %ld of %ld lines written are in the hour file\n",
                closing.inHourFile, closing.written);
    return 0;
}
