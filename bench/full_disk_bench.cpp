// What a disk that stays full costs while the console goes on: the real main window (offscreen)
// with its Preferences folder on a small tmpfs of its own (mounted here, so the bench runs as
// root), the fake console sending command lines at --rate N a second (500 by default) for
// --seconds S (20 by default) once the disk is full. The CPU time of the writer's two threads
// ("file writer", "file syncer"), as a share of one core, over that time, the whole program's
// CPU per line and the resident memory each kept line added; then room comes back and no new
// line: how soon every kept line is in the file. `--kept N` has the writer keep at most N lines
// (the program's limit by default), so that a run can stand beside one with a smaller limit.
#include <sys/mount.h>
#include <sys/resource.h>
#include <unistd.h>

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "bench/MainWindowHarness.h"
#include "log/ShowLog.h"
#include "mainwindow/winMainWindow.h"

namespace {

double rate = 500;
int seconds = 20;
std::size_t kept = 0;

// The process's resident memory, in bytes.
double ResidentBytes() {
    QFile status("/proc/self/status");
    if (!status.open(QIODevice::ReadOnly)) return 0;
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith("VmRSS:"))
            return 1024.0 * line.mid(6).trimmed().split(' ').front().toDouble();
    return 0;
}

// User and system time of the whole process, in seconds.
double ProcessCpuSeconds() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
           static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

// User and system time of this process's threads of that name, in seconds.
double ThreadCpuSeconds(const std::string& name) {
    double total = 0;
    const long ticks = sysconf(_SC_CLK_TCK);
    for (const QString& task :
         QDir("/proc/self/task").entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        QFile comm("/proc/self/task/" + task + "/comm");
        if (!comm.open(QIODevice::ReadOnly) || comm.readAll().trimmed().toStdString() != name)
            continue;
        QFile stat("/proc/self/task/" + task + "/stat");
        if (!stat.open(QIODevice::ReadOnly)) continue;
        const QByteArray text = stat.readAll();
        // The fields after the name in parentheses; utime and stime are the 14th and 15th.
        const QList<QByteArray> fields = text.mid(text.lastIndexOf(')') + 2).split(' ');
        if (fields.size() < 13) continue;
        total += static_cast<double>(fields[11].toLongLong() + fields[12].toLongLong()) /
                 static_cast<double>(ticks);
    }
    return total;
}

double WriterCpuSeconds() {
    return ThreadCpuSeconds("file writer") + ThreadCpuSeconds("file syncer");
}

}  // namespace

int main(int argc, char** argv) {
    benchharness::TakeOptions(
        argc, argv,
        {{"--rate", [](const char* v) { rate = std::clamp(std::atof(v), 1.0, 5000.0); }},
         {"--seconds", [](const char* v) { seconds = std::max(1, std::atoi(v)); }},
         {"--kept", [](const char* v) { kept = static_cast<std::size_t>(std::atoll(v)); }}});
    if (kept > 0) {
        ShowLog::WriterBounds bounds = ShowLog::DefaultWriterBounds();
        bounds.kept = kept;
        ShowLog::ReplaceWriterBounds(bounds);
    }
    benchharness::OffscreenSession session;
    const std::filesystem::path folder = std::getenv("XDG_CONFIG_HOME");
    // Room for every line once room comes back: some 200 bytes each, and the opening's.
    const std::string size =
        "size=" + std::to_string(2 * 1024 * 1024 + static_cast<long long>(rate * seconds) * 400);
    if (::mount("tmpfs", folder.c_str(), "tmpfs", 0, size.c_str()) != 0) {
        std::perror("cannot mount a tmpfs for the Preferences folder (run as root)");
        return 1;
    }
    int status = 0;
    {
        QApplication app(argc, argv);
        benchharness::MainWindowHarness harness;
        harness.Window().show();
        if (!harness.Connect() || !harness.WaitForSynchronisation()) return 2;
        ShowLog& log = harness.Window().Log();
        testsupport::FillDiskLeaving(folder / "filler", 0);

        const double residentBefore = ResidentBytes();
        const double processBefore = ProcessCpuSeconds();
        const double before = WriterCpuSeconds();
        const double syncerBefore = ThreadCpuSeconds("file syncer");
        QElapsedTimer clock;
        clock.start();
        const int count = static_cast<int>(rate * seconds);
        benchharness::MainWindowHarness::SendAtRate(count, rate, [&](int i) {
            harness.SendCommandLine(6, "LIVE: Chan " + std::to_string(i) + " @ 50 #");
        });
        benchharness::MainWindowHarness::WaitFor([] { return false; }, 1000);
        const double elapsed = static_cast<double>(clock.elapsed()) / 1000.0;
        const double cpu = WriterCpuSeconds() - before;
        const double syncerCpu = ThreadCpuSeconds("file syncer") - syncerBefore;
        const double processCpu = ProcessCpuSeconds() - processBefore;
        const double resident = ResidentBytes() - residentBefore;
        const std::size_t kept = log.KeptLogLines();
        const std::size_t lost = log.LinesNotWritten() - kept;
        std::printf(
            "the program's CPU %.3f ms per line (the console's sender among it); resident memory "
            "+%.1f MB, %.0f bytes per kept line\n",
            1000.0 * processCpu / count, resident / 1e6, kept > 0 ? resident / kept : 0.0);

        std::filesystem::remove(folder / "filler");
        QElapsedTimer back;
        back.start();
        const bool written = benchharness::MainWindowHarness::WaitFor(
            [&] { return log.KeptLogLines() == 0 && !log.Writes().Failing(); }, 60000);
        std::printf(
            "disk full for %.1f s at %g lines/s: the writer's threads %.2f %% of a core (the "
            "syncer's %.2f %%); %zu lines kept, %zu dropped; room back with no new line: %s in "
            "%.0f ms\n",
            elapsed, rate, 100.0 * cpu / elapsed, 100.0 * syncerCpu / elapsed, kept, lost,
            written ? "every kept line written" : "lines still kept",
            static_cast<double>(back.elapsed()));
        status = written ? 0 : 3;
    }
    ::umount2(folder.c_str(), MNT_DETACH);
    return status;
}
