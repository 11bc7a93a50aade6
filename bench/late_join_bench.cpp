// Where a link that joins a recording late puts its start, against the recording's own first
// frame and against a link that watched it start, with a real OBS 29 on its own Xvfb
// (tests/obs/real_obs.py). First a link records `--learn N` (4) recordings from their start and
// learns OBS's start lag on them by itself, as the program does. Then OBS records `--recordings M`
// (4) more: a link watches each start (learning nothing), OBS changes a colour source's colour
// 24 times at known moments, and `--joins J` (3) links join late, one after the other; the file
// then tells where its first frame lies on our clock (tests/common/RecordedFrames). A start is
// where a movie's clock puts it: its grid's first frame where the link read one (each late link is
// kept until its readings are done), else its Started. Printed: each recording's first frame,
// watched start and joined starts, each marked "g" with a grid; the last line gives p50 and the
// worst of the late starts from the first frame, of the watched ones, and of the late ones from
// the watched one, beside one frame of the recording, how many starts had a grid, and how far the
// watched grids' first frames lay from the arrival of OBS's STARTED.
#include <QApplication>
#include <QElapsedTimer>
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "bench/MainWindowHarness.h"
#include "obs/OBSSocket.h"
#include "prefs/Preferences.h"
#include "tests/common/RealOBSHelper.h"
#include "tests/common/RecordedFrames.h"
#include "tests/common/TestSupport.h"
#include "tests/show/ShowFixtures.h"

namespace {

constexpr int kPaintings = 24;

int Fail(const std::string& what) {
    std::fprintf(stderr, "late_join_bench: %s\n", what.c_str());
    return 1;
}

// OBS 29 may stall on a recording started soon after one stopped.
void Rest() {
    QElapsedTimer rest;
    rest.start();
    testsupport::WaitFor([&] { return rest.elapsed() > 2000; }, 10000);
}

int Option(int argc, char** argv, const char* name, int fallback) {
    for (int i = 1; i + 1 < argc; ++i)
        if (std::strcmp(argv[i], name) == 0) return std::atoi(argv[i + 1]);
    return fallback;
}

// "p50 X ms, worst Y ms" of the distances' sizes.
std::string Spread(std::vector<double> seconds) {
    for (double& s : seconds) s = std::abs(s);
    std::sort(seconds.begin(), seconds.end());
    char text[64];
    std::snprintf(text, sizeof text, "p50 %.1f ms, worst %.1f ms",
                  seconds[seconds.size() / 2] * 1000, seconds.back() * 1000);
    return text;
}

// A link of its own, identified by OBS, keeping every record mark it raises.
struct Link {
    OBSSocket socket;
    std::vector<RecordMark> marks;

    bool Connect(const std::string& url, const std::string& password) {
        socket.RecordStateChanged.Set([this](const RecordMark& mark) { marks.push_back(mark); });
        socket.SetPassword(password);
        socket.Connect(url);
        return testsupport::WaitFor([&] { return socket.IsIdentified(); }, 120000);
    }
    bool Marked(std::size_t count) {
        return testsupport::WaitFor([&] { return marks.size() >= count; }, 120000);
    }
    // Its readings of OBS's counts are done, the retries of a grid included.
    bool ReadingsDone() {
        return testsupport::WaitFor(
            [&] { return !socket.ReadingCounts() && !socket.GridRetryTimer().IsRunning(); },
            120000);
    }
    // The first frame of the grid it read, if it read one.
    std::optional<double> GridStart() const {
        for (const RecordMark& mark : marks)
            if (mark.step == RecordStep::Grid && mark.grid) return mark.grid->frameZeroSeconds;
        return std::nullopt;
    }
    // Where a movie's clock puts the start.
    double Start() const { return GridStart().value_or(marks.at(0).seconds); }
};

}  // namespace

int main(int argc, char** argv) {
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    QApplication app(argc, argv);
    const int learn = Option(argc, argv, "--learn", 4);
    const int recordings = Option(argc, argv, "--recordings", 4);
    const int joins = Option(argc, argv, "--joins", 3);
    const double loadBefore = benchharness::LoadAverage();
    showtest::ScopedPreferences folder;
    Preferences prefs;
    RegisteredPrefs.Set(&prefs);

    testsupport::RealOBSHelper obs;
    int port = 0;
    char password[128] = {};
    if (std::sscanf(obs.Ready().c_str(), "READY %d %127s", &port, password) != 2)
        return Fail("OBS did not start: " + obs.Ready());
    const std::string url = "ws://127.0.0.1:" + std::to_string(port);
    if (obs.Ask("colour Frame") != "OK") return Fail("no colour source");

    // Each recording long enough for the link's own question and its answers.
    const std::string learnedBy = "recorded " + std::to_string(OBSSocket::kRecordLagAfterMs + 2000);
    for (int i = 0; i < learn; ++i) {
        Link seen;
        if (!seen.Connect(url, password)) return Fail("a learning link was not identified");
        seen.socket.StartRecord();
        if (!seen.Marked(1) || seen.marks[0].step != RecordStep::Started)
            return Fail("no start seen");
        if (const std::string answer = obs.Ask(learnedBy); answer != "OK")
            return Fail("OBS stopped recording: " + answer);
        seen.socket.StopRecord();
        if (!seen.Marked(2)) return Fail("no stop seen");
        Rest();
        const auto learned = prefs.OBSRecordStartLags.find(seen.socket.OBSVersion());
        if (learned == prefs.OBSRecordStartLags.end()) return Fail("no start lag learned");
        std::printf("learning %d: lag %.1f ms (OBS %s)\n", i + 1, learned->second * 1000,
                    seen.socket.OBSVersion().c_str());
    }

    std::vector<double> lateFromFrame, watchedFromFrame, lateFromWatched;
    // A watched grid's first frame less the arrival of OBS's STARTED.
    std::vector<double> gridFromStarted;
    int watchedGrids = 0, joinedGrids = 0;
    double framesPerSecond = 0;
    for (int r = 0; r < recordings; ++r) {
        Link watch;
        if (!watch.Connect(url, password)) return Fail("the watching link was not identified");
        if (obs.Ask("start") != "OK") return Fail("OBS did not start recording");
        if (!watch.Marked(1)) return Fail("no start watched");
        // The lag in use stays the one learned before.
        watch.socket.RecordLagTimer().SetRunMode(platform::Timer::Mode::Off);
        const std::vector<testsupport::Painting> paintings =
            testsupport::ReadPaintings(obs.Ask("paints Frame " + std::to_string(kPaintings)));
        if (paintings.empty()) return Fail("OBS did not paint");
        std::vector<std::pair<double, bool>> late;
        for (int j = 0; j < joins; ++j) {
            Link joined;
            if (!joined.Connect(url, password) || !joined.Marked(1) || !joined.ReadingsDone())
                return Fail("a late link saw no recording");
            late.emplace_back(joined.Start(), joined.GridStart().has_value());
            joinedGrids += joined.GridStart() ? 1 : 0;
        }
        if (!watch.ReadingsDone()) return Fail("the watching link's readings did not end");
        const std::string stopped = obs.Ask("stop");
        if (stopped.rfind("STOPPED ", 0) != 0) return Fail("OBS did not stop: " + stopped);
        const std::filesystem::path movie = stopped.substr(8);
        framesPerSecond = testsupport::FramesPerSecond(movie);
        const auto first =
            testsupport::FindFirstFrameMoment(testsupport::RecordedFrames(movie), paintings);
        if (!first) return Fail("no painting shows in " + movie.string());
        const double frame = (first->earliestSeconds + first->latestSeconds) / 2;
        const double watched = watch.Start();
        const double started = watch.marks[0].seconds;
        std::printf(
            "recording %d: first frame within %.1f ms (%d paintings), %+.1f ms from STARTED;"
            " watched start %+.1f%s ms; joined",
            r + 1, (first->latestSeconds - first->earliestSeconds) * 1000, first->paintingsFound,
            (frame - started) * 1000, (watched - frame) * 1000, watch.GridStart() ? "g" : "");
        if (const auto grid = watch.GridStart()) {
            ++watchedGrids;
            gridFromStarted.push_back(*grid - started);
        }
        watchedFromFrame.push_back(watched - frame);
        for (const auto& [start, grid] : late) {
            std::printf(" %+.1f%s", (start - frame) * 1000, grid ? "g" : "");
            lateFromFrame.push_back(start - frame);
            lateFromWatched.push_back(start - watched);
        }
        std::printf(" ms from it\n");
        std::error_code ignored;
        std::filesystem::remove(movie, ignored);
        Rest();
    }
    RegisteredPrefs.Clear();

    std::sort(gridFromStarted.begin(), gridFromStarted.end());
    char gridSpan[96] = "none";
    if (!gridFromStarted.empty())
        std::snprintf(gridSpan, sizeof gridSpan, "%+.1f to %+.1f ms",
                      gridFromStarted.front() * 1000, gridFromStarted.back() * 1000);
    std::printf(
        "late join start from the recording's first frame: %s over %zu joins (watched: %s; late "
        "from watched: %s); a frame is %.1f ms; grids: watched %d of %d, joined %d of %zu; "
        "watched grids from STARTED %s; load %.1f to %.1f\n",
        Spread(lateFromFrame).c_str(), lateFromFrame.size(), Spread(watchedFromFrame).c_str(),
        Spread(lateFromWatched).c_str(), framesPerSecond > 0 ? 1000 / framesPerSecond : 0.0,
        watchedGrids, recordings, joinedGrids, lateFromFrame.size(), gridSpan, loadBefore,
        benchharness::LoadAverage());
    return 0;
}
