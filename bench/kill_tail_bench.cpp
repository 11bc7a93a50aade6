// What a kill -9 costs the hour files: the real main window (offscreen) and the fake console in a
// child process, the console sending numbered command lines at a rate; the parent kills the
// child at a random moment 2 to 4 s in and reads the hour files it left. The child tells the
// parent each number the console sent through a pipe, so the parent knows what was sent when
// the kill came. For each kill: the tail lost (sent, not in the file), in events and in seconds
// of traffic, and whether any line was lost before the last written one, torn or doubled; and the
// lines the console sent more than 100 ms before the kill that are not in the files (the child
// tells each send's moment on the steady clock, which both processes share).
// --rate N (default 500), --kills N (default 20), --busy-disk (a recording's load on the disk
// of the hour folder, from the parent, for the whole run), --slow-sync (every sync of the child
// takes a second more, through the platform's sync hook: a disk that syncs slowly).
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QApplication>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "bench/MainWindowHarness.h"
#include "mainwindow/winMainWindow.h"
#include "platform/Files.h"

namespace fs = std::filesystem;

namespace {

double rate = 500;
int kills = 20;
bool slowSync = false;
// A line sent this long before the kill must be in the files.
constexpr std::int64_t kMustBeThereNs = 100'000'000;

std::int64_t SteadyNs() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// What the child tells the parent of each line the console sent.
struct Sent {
    std::int32_t number = 0;
    std::int64_t steadyNs = 0;
};

int SlowSync(int fd, bool dataOnly) {
    std::this_thread::sleep_for(std::chrono::seconds(1));
    return dataOnly ? ::fdatasync(fd) : ::fsync(fd);
}

// The child: the window, connected, then lines at the rate until it is killed.
[[noreturn]] void RunChild(int pipeOut, int argc, char** argv) {
    if (slowSync) platform::ReplaceSync(&SlowSync);
    QApplication app(argc, argv);
    benchharness::MainWindowHarness harness;
    harness.Window().show();
    if (!harness.Connect() || !harness.WaitForSynchronisation()) _exit(2);
    const char ready = 'r';
    if (::write(pipeOut, &ready, 1) != 1) _exit(3);
    benchharness::MainWindowHarness::SendAtRate(1 << 30, rate, [&](int i) {
        harness.SendCommandLine(6, "LIVE: Chan " + std::to_string(i) + " @ 50 #");
        const Sent sent{i, SteadyNs()};
        if (::write(pipeOut, &sent, sizeof sent) != sizeof sent) _exit(4);
    });
    _exit(0);
}

struct Outcome {
    long sent = 0;     // lines the console had sent
    long written = 0;  // distinct lines in the files
    long tail = 0;     // sent after the last written one
    long gaps = 0;     // missing before the last written one
    long doubled = 0;
    long torn = 0;
    long missingOld = 0;  // sent more than kMustBeThereNs before the kill, not in the files
};

Outcome Read(const fs::path& folder, long sent, const std::vector<Sent>& sends,
             std::int64_t killNs) {
    Outcome outcome;
    outcome.sent = sent;
    std::map<long, int> seen;
    for (const auto& entry : fs::directory_iterator(folder)) {
        const std::string name = entry.path().filename().string();
        if (name.rfind("com.obrelworks.zevrin.log.", 0) != 0) continue;
        std::ifstream in(entry.path(), std::ios::binary);
        const std::string text((std::istreambuf_iterator<char>(in)), {});
        if (!text.empty() && text.back() != '\n') ++outcome.torn;
        std::size_t start = 0;
        while (start < text.size()) {
            std::size_t end = text.find('\n', start);
            if (end == std::string::npos) end = text.size();
            const std::string line = text.substr(start, end - start);
            start = end + 1;
            if (line.empty()) continue;
            if (line.back() != '}') ++outcome.torn;
            const auto at = line.find("LIVE: Chan ");
            if (at == std::string::npos) continue;
            ++seen[std::atol(line.c_str() + at + 11)];
        }
    }
    long last = -1;
    for (const auto& [number, count] : seen) {
        last = std::max(last, number);
        outcome.doubled += count - 1;
    }
    outcome.written = static_cast<long>(seen.size());
    outcome.gaps = last + 1 - outcome.written;
    outcome.tail = sent - (last + 1);
    for (const Sent& line : sends)
        if (line.steadyNs <= killNs - kMustBeThereNs && !seen.count(line.number))
            ++outcome.missingOld;
    return outcome;
}

}  // namespace

int main(int argc, char** argv) {
    const bool busy = benchharness::TakeFlag(argc, argv, "--busy-disk");
    slowSync = benchharness::TakeFlag(argc, argv, "--slow-sync");
    benchharness::TakeOptions(
        argc, argv,
        {{"--rate", [](const char* v) { rate = std::clamp(std::atof(v), 1.0, 5000.0); }},
         {"--kills", [](const char* v) { kills = std::max(1, std::atoi(v)); }}});
    benchharness::TemporaryFoldersBesideTheProgram();
    std::mt19937 random(65);
    std::vector<Outcome> outcomes;
    std::string fileSystem;
    for (int k = 0; k < kills; ++k) {
        benchharness::OffscreenSession session;
        const fs::path folder = std::getenv("XDG_CONFIG_HOME");
        if (fileSystem.empty()) fileSystem = benchharness::FileSystemName(folder);
        std::unique_ptr<benchharness::BusyDisk> disk;
        if (busy) disk = std::make_unique<benchharness::BusyDisk>(folder);
        int fds[2];
        if (::pipe(fds) != 0) return 1;
        const pid_t child = ::fork();
        if (child == 0) {
            ::close(fds[0]);
            RunChild(fds[1], argc, argv);
        }
        ::close(fds[1]);
        char ready = 0;
        if (::read(fds[0], &ready, 1) != 1) {
            std::fprintf(stderr, "kill %d: the child did not start\n", k);
            ::kill(child, SIGKILL);
            ::waitpid(child, nullptr, 0);
            return 1;
        }
        ::fcntl(fds[0], F_SETFL, O_NONBLOCK);
        long sent = 0;
        std::vector<Sent> sends;
        const auto drain = [&] {
            Sent line;
            while (::read(fds[0], &line, sizeof line) == sizeof line) {
                sent = line.number + 1;
                sends.push_back(line);
            }
        };
        const int runMs = 2000 + static_cast<int>(random() % 2000);
        for (int waited = 0; waited < runMs; waited += 10) {
            drain();
            ::usleep(10000);
        }
        drain();
        const std::int64_t killNs = SteadyNs();
        ::kill(child, SIGKILL);
        ::waitpid(child, nullptr, 0);
        drain();  // what it sent before the kill, still in the pipe
        ::close(fds[0]);
        disk.reset();
        const Outcome o = Read(folder, sent, sends, killNs);
        std::printf(
            "kill %2d: sent %ld, in the file %ld, tail lost %ld (%.3f s), gaps %ld, "
            "doubled %ld, torn %ld, sent over 100 ms before the kill and missing %ld\n",
            k, o.sent, o.written, o.tail, static_cast<double>(o.tail) / rate, o.gaps, o.doubled,
            o.torn, o.missingOld);
        std::fflush(stdout);
        outcomes.push_back(o);
    }
    std::vector<double> tails;
    long gaps = 0, doubled = 0, torn = 0, missingOld = 0;
    for (const auto& o : outcomes) {
        tails.push_back(static_cast<double>(o.tail));
        gaps += o.gaps;
        doubled += o.doubled;
        torn += o.torn;
        missingOld += o.missingOld;
    }
    std::printf(
        "kill -9 at %g/s%s%s on %s, %d kills: tail lost p50 %.0f, max %.0f events (%.3f s, %.3f "
        "s of traffic); lost mid-stream %ld, doubled %ld, torn %ld; sent over 100 ms before "
        "the kill and missing %ld\n",
        rate, busy ? " with a busy disk" : "", slowSync ? " with 1 s syncs" : "",
        fileSystem.c_str(), kills, benchharness::Percentile(tails, 50),
        benchharness::Percentile(tails, 100), benchharness::Percentile(tails, 50) / rate,
        benchharness::Percentile(tails, 100) / rate, gaps, doubled, torn, missingOld);
    return 0;
}
