// What a disk that stays full costs while the console goes on: the real main window (offscreen)
// with its Preferences folder on a small tmpfs of its own (mounted here, so the bench runs as
// root), the fake console sending command lines at --rate N a second (500 by default) for
// --seconds S (20 by default) once the disk is full. The CPU time of the writer's two threads
// ("file writer", "file syncer"), as a share of one core, over that time; then room comes back
// and no new line: how soon every kept line is in the file.
#include <sys/mount.h>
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
         {"--seconds", [](const char* v) { seconds = std::max(1, std::atoi(v)); }}});
    benchharness::OffscreenSession session;
    const std::filesystem::path folder = std::getenv("XDG_CONFIG_HOME");
    if (::mount("tmpfs", folder.c_str(), "tmpfs", 0, "size=2m") != 0) {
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
        const std::size_t kept = log.KeptLogLines();
        const std::size_t lost = log.LinesNotWritten() - kept;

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
