// Where a link that joins a recording late puts its start, against a link that saw it start, with
// a real OBS 29 on its own Xvfb (tests/obs/real_obs.py). One link starts the recording and learns
// OBS's start lag from it; then a second link joins 10 times, each time dating the start from
// OBS's count of recorded time. Printed: each join's distance from the seen start; the last line
// gives p50 and the worst, beside one frame of the recording (OBS counts in frames).
#include <QApplication>
#include <QProcess>
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "obs/OBSSocket.h"
#include "prefs/Preferences.h"
#include "tests/common/RealOBSHelper.h"
#include "tests/common/TestSupport.h"
#include "tests/show/ShowFixtures.h"

namespace {

constexpr int kJoins = 10;
// As real_obs.py sets OBS up.
constexpr double kFramesPerSecond = 30;

int Fail(const std::string& what) {
    std::fprintf(stderr, "late_join_bench: %s\n", what.c_str());
    return 1;
}

}  // namespace

int main(int argc, char** argv) {
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    QApplication app(argc, argv);
    showtest::ScopedPreferences folder;
    Preferences prefs;
    RegisteredPrefs.Set(&prefs);

    testsupport::RealOBSHelper obs;
    int port = 0;
    char password[128] = {};
    if (std::sscanf(obs.Ready().c_str(), "READY %d %127s", &port, password) != 2)
        return Fail("OBS did not start: " + obs.Ready());
    const std::string url = "ws://127.0.0.1:" + std::to_string(port);

    OBSSocket seen;
    std::vector<RecordMark> seenMarks;
    seen.RecordStateChanged.Set([&](const RecordMark& mark) { seenMarks.push_back(mark); });
    seen.SetPassword(password);
    seen.Connect(url);
    if (!testsupport::WaitFor([&] { return seen.IsIdentified(); }, 120000))
        return Fail("the first link was not identified in 120 s");
    seen.StartRecord();
    if (!testsupport::WaitFor([&] { return !seenMarks.empty(); }, 120000))
        return Fail("no start seen in 120 s");
    if (obs.Ask("recorded 2000") != "OK") return Fail("OBS recorded no 2 s");
    seen.RecordLagTimer().Action();
    if (!testsupport::WaitFor(
            [&] { return prefs.OBSRecordStartLags.count(seen.OBSVersion()) == 1; }, 120000))
        return Fail("no start lag learned in 120 s");
    std::printf("learned lag %.1f ms (OBS %s)\n",
                prefs.OBSRecordStartLags[seen.OBSVersion()] * 1000, seen.OBSVersion().c_str());

    std::vector<double> distances;
    for (int i = 0; i < kJoins; ++i) {
        if (obs.Ask("recorded " + std::to_string(3000 + 500 * i)) != "OK")
            return Fail("OBS stopped recording");
        OBSSocket late;
        std::vector<RecordMark> joined;
        late.RecordStateChanged.Set([&](const RecordMark& mark) { joined.push_back(mark); });
        late.SetPassword(password);
        late.Connect(url);
        if (!testsupport::WaitFor([&] { return !joined.empty(); }, 120000))
            return Fail("join " + std::to_string(i + 1) + " saw no recording in 120 s");
        const double distance = joined[0].seconds - seenMarks[0].seconds;
        distances.push_back(distance);
        std::printf("join %d: %+.1f ms\n", i + 1, distance * 1000);
        late.Close();
    }
    obs.Ask("stop");
    RegisteredPrefs.Clear();

    std::vector<double> sizes;
    for (double d : distances) sizes.push_back(std::abs(d));
    std::sort(sizes.begin(), sizes.end());
    std::printf("late join start: p50 %.1f ms, worst %.1f ms over %d joins; a frame is %.1f ms\n",
                sizes[sizes.size() / 2] * 1000, sizes.back() * 1000, kJoins,
                1000 / kFramesPerSecond);
    return 0;
}
