// Two shows recorded by a real OBS 29 (tests/obs/real_obs.py) through the whole program, beside a
// buffered `dd` loop writing to the disk that holds the build, and reviewed in the left pane:
// show 1 a .mov started, paused (`--pause-ms`, 10 s, half way) and stopped from the Video menu,
// show 2 an .mp4 started and stopped from OBS, `--cues N` (32) cues each, fired at phases of OBS's
// frame stepping by a twentieth of a frame. Every cue is found by the cue search and by following
// the console, and each jump is graded by the recording's own colours (tests/common/
// CueFramesShow): on the cue's own first frame, the first OBS drew at or after the cue's moment.
// `--no-dd` leaves the disk alone. Printed: each show's counts, the jumps that missed, the colours
// OBS drew late and OBS's own counts of skipped frames; the last line sums them up.
#include <QApplication>
#include <QProcess>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <optional>
#include <string>

#include "bench/MainWindowHarness.h"
#include "tests/common/CueFramesShow.h"
#include "tests/common/RealOBSHelper.h"
#include "tests/common/TestSupport.h"

namespace {

int Option(int argc, char** argv, const char* name, int fallback) {
    for (int i = 1; i + 1 < argc; ++i)
        if (std::strcmp(argv[i], name) == 0) return std::atoi(argv[i + 1]);
    return fallback;
}

// A shell loop of buffered dd writes in a process group of its own, ended with it.
class DdLoop {
public:
    explicit DdLoop(const std::filesystem::path& file) : file_(file), rounds_(file) {
        rounds_ += ".rounds";
        const QString to = QString::fromStdString(file_.string());
        const QString rounds = QString::fromStdString(rounds_.string());
        process_.start("setsid",
                       {"bash", "-c",
                        "while :; do dd if=/dev/zero of='" + to +
                            "' bs=1M count=512 status=none; echo >> '" + rounds + "'; done"});
        process_.waitForStarted(10000);
    }
    // How many MiB the loop has written: 512 a round, each round's file truncated by the next
    // (which waits for the writes before it to reach the disk).
    std::uintmax_t WrittenMiB() const {
        std::error_code error;
        const std::uintmax_t rounds = std::filesystem::file_size(rounds_, error);
        return error ? 0 : rounds * 512;
    }
    ~DdLoop() {
        if (process_.processId() > 0) ::kill(-static_cast<pid_t>(process_.processId()), SIGTERM);
        process_.waitForFinished(10000);
        std::error_code ignored;
        std::filesystem::remove(file_, ignored);
        std::filesystem::remove(rounds_, ignored);
    }

private:
    std::filesystem::path file_;
    std::filesystem::path rounds_;
    QProcess process_;
};

void Print(const char* name, const cueframes::Result& result) {
    const std::size_t cues = result.search.size();
    std::printf(
        "%s: cue search %d of %zu and follow console %d of %zu on the cue's own first frame "
        "(cues the recording cannot tell to a frame: %d); the recording's frames placed within "
        "%.2f ms, the program's grid %+.2f ms from them%s; %s\n",
        name, result.ExactSearches(), cues, result.ExactFollows(), cues, result.undecided,
        result.gridSpreadSeconds * 1000,
        (result.programFrameZeroSeconds - result.recordingFrameZeroSeconds) * 1000,
        result.gridRead ? "" : " (no grid read: the old rule)", result.obsFrames.c_str());
    if (const std::string misses = result.Misses(); !misses.empty())
        std::printf("  missed:\n%s", misses.c_str());
    for (const std::string& late : result.drawnLate)
        std::printf("  OBS drew late: %s\n", late.c_str());
}

}  // namespace

int main(int argc, char** argv) {
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    QApplication app(argc, argv);
    const int cues = Option(argc, argv, "--cues", 32);
    const int pauseMs = Option(argc, argv, "--pause-ms", 10000);
    const bool dd = !benchharness::TakeFlag(argc, argv, "--no-dd");
    const double loadBefore = benchharness::LoadAverage();
    testsupport::TempFolder config;
    setenv("XDG_CONFIG_HOME", config.Path().c_str(), 1);

    std::error_code error;
    const std::filesystem::path here = std::filesystem::read_symlink("/proc/self/exe", error);
    std::optional<DdLoop> loop;
    if (dd) loop.emplace(here.parent_path() / "cue_frames_bench.dd");
    std::printf("hour folder and recordings on %s; %s\n",
                benchharness::FileSystemName(here.parent_path()).c_str(),
                dd ? "a buffered dd loop writes beside them" : "no dd loop");

    testsupport::RealOBSHelper obs;
    cueframes::Stage stage(obs, 2 * cues);
    if (!stage.Failure().empty()) {
        std::fprintf(stderr, "cue_frames_bench: %s\n", stage.Failure().c_str());
        return 1;
    }
    cueframes::Plan menuShow;
    menuShow.cues = cues;
    menuShow.format = "mov";
    menuShow.fromVideoMenu = true;
    menuShow.pauseAfter = cues / 2;
    menuShow.pauseMs = pauseMs;
    cueframes::Plan obsShow;
    obsShow.firstCue = cues + 1;
    obsShow.cues = cues;
    const cueframes::Result first = stage.Run(menuShow);
    if (!first.failure.empty()) {
        std::fprintf(stderr, "cue_frames_bench: show 1: %s\n", first.failure.c_str());
        return 1;
    }
    Print("show 1 (.mov from the Video menu, paused)", first);
    const cueframes::Result second = stage.Run(obsShow);
    if (!second.failure.empty()) {
        std::fprintf(stderr, "cue_frames_bench: show 2: %s\n", second.failure.c_str());
        return 1;
    }
    Print("show 2 (.mp4 from OBS)", second);
    if (loop) std::printf("the dd loop wrote %ju MiB\n", loop->WrittenMiB());
    std::printf(
        "cue frames%s: show 1 search %d/%d follow %d/%d, show 2 search %d/%d follow %d/%d on the "
        "cue's own first frame; load %.1f to %.1f\n",
        dd ? " beside a buffered dd loop" : "", first.ExactSearches(), cues, first.ExactFollows(),
        cues, second.ExactSearches(), cues, second.ExactFollows(), cues, loadBefore,
        benchharness::LoadAverage());
    return 0;
}
