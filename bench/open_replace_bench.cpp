// A row clicked again and again on a movie whose open is slow and large: a 10 s ffmpeg-made .mp4
// whose video's sample tables claim millions of one-byte samples (libavformat builds their index
// inside its open, with no read of the file, half a gigabyte for 20 M), set on one movie view
// again every few milliseconds, then a good movie set after them. Prints the process's peak
// resident memory, the most "movie decode" threads alive at once and how long the good movie took
// to show its first frame after it was set. Run by hand: build/bench/open_replace_bench (it
// sets QT_QPA_PLATFORM=offscreen itself)
//
//   --samples N   samples the tables claim (20000000)
//   --replace N   times the slow movie is set again (10)
//   --every MS    between two settings (30)
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QProcess>
#include <QTemporaryDir>
#include <QTimer>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#include "media/MovieView.h"
#include "tests/common/MovieBytes.h"

namespace {

using testsupport::BigEndian;
using testsupport::Box;
using testsupport::Full;

long ResidentKb() {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind("VmRSS:", 0) == 0) return std::atol(line.c_str() + 6);
    }
    return 0;
}

int DecodeThreads() {
    int count = 0;
    for (const auto& task : std::filesystem::directory_iterator("/proc/self/task")) {
        std::ifstream comm(task.path() / "comm");
        std::string name;
        std::getline(comm, name);
        if (name == "movie decode") ++count;
    }
    return count;
}

}  // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    long samples = 20000000;
    int replace = 10, every = 30;
    for (int i = 1; i + 1 < argc; i += 2) {
        if (!std::strcmp(argv[i], "--samples")) samples = std::atol(argv[i + 1]);
        if (!std::strcmp(argv[i], "--replace")) replace = std::atoi(argv[i + 1]);
        if (!std::strcmp(argv[i], "--every")) every = std::atoi(argv[i + 1]);
    }
    QApplication app(argc, argv);
    QTemporaryDir folder;
    const QString good = folder.filePath("good.mp4");
    const QString slow = folder.filePath("slow.mp4");
    if (QProcess::execute("ffmpeg", {"-v", "error", "-y", "-f", "lavfi", "-i",
                                     "testsrc=duration=10:size=160x120:rate=30", "-c:v", "libx264",
                                     "-g", "30", "-pix_fmt", "yuv420p", good}) != 0) {
        std::fprintf(stderr, "ffmpeg failed\n");
        return 1;
    }
    testsupport::WriteFile(slow.toStdString(), testsupport::WithOneByteSamples(
                                                   testsupport::FileBytes(good.toStdString()),
                                                   static_cast<std::uint64_t>(samples)));
    const long startKb = ResidentKb();
    std::atomic<long> peakKb{startKb};
    std::atomic<int> peakThreads{0};
    std::atomic<bool> sampling{true};
    std::thread sampler([&] {
        while (sampling) {
            peakKb = std::max(peakKb.load(), ResidentKb());
            peakThreads = std::max(peakThreads.load(), DecodeThreads());
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
    });

    platform::MovieView view;
    view.resize(160, 120);
    view.show();
    int set = 0;
    QElapsedTimer sinceGood;
    QTimer clicks;
    clicks.setInterval(every);
    QObject::connect(&clicks, &QTimer::timeout, [&] {
        if (set <= replace) {
            view.SetMovie(platform::Movie(slow));
            ++set;
            return;
        }
        clicks.stop();
        view.SetMovie(platform::Movie(good));
        sinceGood.start();
    });
    double goodMs = -1;
    QTimer watch;
    watch.setInterval(2);
    QObject::connect(&watch, &QTimer::timeout, [&] {
        if (sinceGood.isValid() && goodMs < 0 && !view.CurrentFrame().isNull() &&
            view.CurrentMovie() == platform::Movie(good))
            goodMs = sinceGood.elapsed();
        // Done once the good movie shows and its thread alone is left.
        if (goodMs >= 0 && DecodeThreads() <= 1) app.quit();
    });
    QTimer::singleShot(60000, &app, [&] { app.quit(); });
    clicks.start();
    watch.start();
    app.exec();
    sampling = false;
    sampler.join();
    std::printf("slow movie set %d times, %ld samples, every %d ms; resident at start %ld MB\n",
                set, samples, every, startKb / 1024);
    std::printf(
        "slow open replaced: peak %ld MB, at most %d decode threads; good movie in %.0f ms%s\n",
        peakKb.load() / 1024, peakThreads.load(), goodMs,
        goodMs < 0 ? " (never, within 60 s)" : "");
    return goodMs < 0 ? 1 : 0;
}
