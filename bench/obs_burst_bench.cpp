// How soon the OBS link's requests reach OBS (tests/common/fake_obs.py, which stamps each request
// it reads with the steady clock):
// - a burst: 1,000 small requests queued at once on the WebSocket client, from the first Write
//   until the last answer is back;
// - a cue's text update: the real main window (offscreen) with the fake console and the fake OBS
//   listing one text source that shows {{Cue}}; --fires N cues (200 by default) fired by the
//   console 100 ms apart (the fire event and the active-cue report a console sends on a GO),
//   each timed from the console's write of the fire to OBS reading its SetInputSettings (p50,
//   p99, max).
// - a Ping storm (fake_obs.py's /pingstorm: Pings as fast as the socket takes them, never
//   reading) at the same window for --storm S seconds (20 by default): a command line from the
//   console every 50 ms, timed from its write until its line is in the hour file (a thread tails
//   the files), a click posted to the window every 50 ms, timed until it is delivered, and a
//   press on the File menu's title every 100 ms, timed until the menu's first paint ends.
// Run from the build folder.
#include <benchmark/benchmark.h>
#include <time.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QMouseEvent>
#include <QProcess>
#include <QTcpSocket>
#include <QTimer>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>
#include <regex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "app/App.h"
#include "bench/MainWindowHarness.h"
#include "mainwindow/winMainWindow.h"
#include "obs/OBSSocket.h"
#include "platform/Files.h"
#include "platform/Json.h"
#include "tests/common/TestSupport.h"
#include "websocket/WebSocket.h"

namespace {

using benchharness::MainWindowHarness;

std::int64_t MonotonicNs() {
    timespec t{};
    clock_gettime(CLOCK_MONOTONIC, &t);
    return static_cast<std::int64_t>(t.tv_sec) * 1000000000 + t.tv_nsec;
}

// The read stamps of the requests of one type, in order.
std::vector<std::int64_t> Stamps(const std::string& output, const std::string& type) {
    std::vector<std::int64_t> stamps;
    std::istringstream lines(output);
    for (std::string line; std::getline(lines, line);) {
        std::istringstream words(line);
        std::string word, kind;
        std::int64_t ns = 0;
        if (words >> word >> ns >> kind && word == "STAMP" && kind == type) stamps.push_back(ns);
    }
    return stamps;
}

// Tails every hour file below a folder from a thread of its own and notes when each "Chan <n> @"
// line first appears, on the steady clock. Other files (a busy disk's) are passed over.
class HourFileWatcher {
public:
    explicit HourFileWatcher(std::filesystem::path folder)
        : folder_(std::move(folder)), thread_([this] { Run(); }) {}
    ~HourFileWatcher() {
        stop_ = true;
        thread_.join();
    }
    std::map<long, std::int64_t> Seen() {
        std::lock_guard<std::mutex> lock(mutex_);
        return seen_;
    }

private:
    void Run() {
        const std::regex number("Chan ([0-9]+) @ 50");
        std::map<std::filesystem::path, std::uintmax_t> offsets;
        while (!stop_) {
            std::error_code error;
            for (const auto& entry :
                 std::filesystem::recursive_directory_iterator(folder_, error)) {
                if (!entry.is_regular_file() ||
                    entry.path().filename().string().rfind("com.obrelworks.zevrin.log.", 0) != 0)
                    continue;
                std::ifstream in(entry.path(), std::ios::binary);
                std::uintmax_t& offset = offsets[entry.path()];
                in.seekg(static_cast<std::streamoff>(offset));
                std::string line;
                while (std::getline(in, line)) {
                    if (in.eof()) break;  // half written: read again next time
                    offset += line.size() + 1;
                    std::smatch m;
                    if (!std::regex_search(line, m, number)) continue;
                    std::lock_guard<std::mutex> lock(mutex_);
                    seen_.emplace(std::atol(m[1].str().c_str()), MonotonicNs());
                }
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    }

    std::filesystem::path folder_;
    std::atomic<bool> stop_ = false;
    std::mutex mutex_;
    std::map<long, std::int64_t> seen_;
    std::thread thread_;
};

int stormSeconds = 20;
std::vector<double> stormClickMs;
std::vector<double> stormMenuMs;
std::vector<double> stormLineMs;
std::size_t stormLinesSent = 0;

int fires = 200;
double burstSeconds = -1;
// By how the console's socket sends: [0] as the fake console does by default (Nagle's wait for
// the acknowledgement of what went before), [1] with TCP_NODELAY.
std::vector<double> updateDelaysMs[2];
std::vector<double> hourFileAppendMs;

void BM_ThousandRequestsAtOnce(benchmark::State& state) {
    for (auto _ : state) {
        QProcess obs;
        std::string output;
        const int port = testsupport::StartPortPeer(obs, "tests/common/fake_obs.py", output);
        ModWebSocket::WebSocket client;
        int answers = 0;
        bool identified = false;
        client.DataAvailable.Set([&](const ModWebSocket::Payload& data) {
            const auto json = platform::Json::parse(data.Bytes, nullptr, false);
            if (json.is_discarded()) return;
            if (json.value("op", -1) == 0)
                client.Write(ModWebSocket::Payload::Text(R"({"op":1,"d":{"rpcVersion":1}})"));
            if (json.value("op", -1) == 2) identified = true;
            if (json.value("op", -1) == 7) ++answers;
        });
        client.Connect("ws://127.0.0.1:" + std::to_string(port) + "/newer");
        testsupport::WaitFor([&] { return identified; });
        QElapsedTimer clock;
        clock.start();
        for (int i = 0; i < 1000; ++i) {
            client.Write(ModWebSocket::Payload::Text(
                R"({"op":6,"d":{"requestType":"GetVersion","requestId":")" + std::to_string(i) +
                R"(","requestData":{}}})"));
        }
        testsupport::WaitFor([&] { return answers == 1000; }, 60000);
        burstSeconds = answers == 1000 ? static_cast<double>(clock.nsecsElapsed()) / 1e9 : -1;
        state.SetIterationTime(burstSeconds);
        client.Close();
        obs.kill();
        obs.waitForFinished();
    }
}

void BM_CueTextUpdate(benchmark::State& state) {
    for (auto _ : state) {
        QProcess obs;
        std::string output;
        const int port = testsupport::StartPortPeer(obs, "tests/common/fake_obs.py", output,
                                                    {"--stamp", "zevrin: {{Cue}}"});
        {
            MainWindowHarness harness(fakeconsole::Show::Make(20, "text"));
            harness.Window().show();
            harness.Connect();
            harness.WaitForSynchronisation();
            const bool noDelay = state.range(0) != 0;
            // The console's end of the connection, which the fake's server made.
            for (QTcpSocket* socket : harness.Console().findChildren<QTcpSocket*>())
                socket->setSocketOption(QAbstractSocket::LowDelayOption, noDelay ? 1 : 0);
            OBSSocket& link = *App().OBSLink();
            link.Connect("ws://127.0.0.1:" + std::to_string(port) + "/newer");
            MainWindowHarness::WaitFor([&] { return link.IsIdentified(); });
            // The text sources are listed once identified.
            MainWindowHarness::WaitFor([] { return false; }, 1000);
            std::vector<std::int64_t> fired;
            const std::size_t before = Stamps(output, "SetInputSettings").size();
            for (int i = 0; i < fires; ++i) {
                // As the console tells a GO: the fire, then the new active cue, whose report
                // is what sets {{Cue}}.
                fired.push_back(MonotonicNs());
                harness.FireCue(1 + i % 20);
                harness.SendActiveCue(1 + i % 20);
                MainWindowHarness::WaitFor([] { return false; }, 100);
            }
            MainWindowHarness::WaitFor(
                [&] { return Stamps(output, "SetInputSettings").size() >= before + fires; }, 10000);
            const auto stamps = Stamps(output, "SetInputSettings");
            std::vector<double>& delays = updateDelaysMs[noDelay ? 1 : 0];
            delays.clear();
            for (int i = 0; i < fires && before + i < stamps.size(); ++i)
                delays.push_back(static_cast<double>(stamps[before + i] - fired[i]) / 1e6);
            state.SetIterationTime(static_cast<double>(fires) / 10.0);
            state.counters["updates"] = static_cast<double>(delays.size());
        }
        obs.kill();
        obs.waitForFinished();
    }
}

// What one append to an hour file costs on this disk (written and flushed to the disk, as the
// log writes a turn's lines), at the fires' pace: the wait a fire's line puts before whatever
// the loop does next.
void BM_HourFileAppend(benchmark::State& state) {
    for (auto _ : state) {
        testsupport::TempFolder folder;
        const auto path = folder.Path() / "append.txt";
        const std::string line(120, 'x');
        hourFileAppendMs.clear();
        for (int i = 0; i < fires; ++i) {
            const std::int64_t start = MonotonicNs();
            std::string why;
            if (const auto file = platform::LineFile::Open(path, why)) {
                file->Append(line + "\n", "");
                file->Sync(why);
            }
            hourFileAppendMs.push_back(static_cast<double>(MonotonicNs() - start) / 1e6);
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
        state.SetIterationTime(static_cast<double>(fires) / 10.0);
    }
}

void BM_PingStorm(benchmark::State& state) {
    for (auto _ : state) {
        QProcess obs;
        std::string output;
        const int port = testsupport::StartPortPeer(obs, "tests/common/fake_obs.py", output);
        {
            MainWindowHarness harness(fakeconsole::Show::Make(20, "storm"));
            harness.Window().show();
            harness.Connect();
            harness.WaitForSynchronisation();
            OBSSocket& link = *App().OBSLink();
            link.Connect("ws://127.0.0.1:" + std::to_string(port) + "/pingstorm");
            MainWindowHarness::WaitFor([&] { return link.IsIdentified(); });
            HourFileWatcher watcher(harness.Folder());
            std::vector<std::int64_t> sent;
            {
                benchharness::ClickProbe probe(harness.Window());
                benchharness::MenuOpenProbe menus(harness.Window());
                const int lines = stormSeconds * 20;
                for (int i = 0; i < lines; ++i) {
                    sent.push_back(MonotonicNs());
                    harness.SendCommandLine(2, "LIVE: Chan " + std::to_string(i) + " @ 50 #");
                    MainWindowHarness::WaitFor([] { return false; }, 50);
                }
                stormClickMs = probe.delaysMs;
                stormMenuMs = menus.delaysMs;
            }
            MainWindowHarness::WaitFor([&] { return watcher.Seen().size() >= sent.size(); }, 10000);
            const auto seen = watcher.Seen();
            stormLineMs.clear();
            for (const auto& [n, at] : seen) {
                if (n >= 0 && static_cast<std::size_t>(n) < sent.size())
                    stormLineMs.push_back(static_cast<double>(at - sent[n]) / 1e6);
            }
            stormLinesSent = sent.size();
            state.SetIterationTime(stormSeconds);
            state.counters["link up"] = link.IsIdentified() ? 1 : 0;
        }
        obs.kill();
        obs.waitForFinished();
    }
}

BENCHMARK(BM_ThousandRequestsAtOnce)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CueTextUpdate)
    ->ArgName("consoleNoDelay")
    ->Arg(0)
    ->Arg(1)
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kSecond);
BENCHMARK(BM_HourFileAppend)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);
BENCHMARK(BM_PingStorm)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);

}  // namespace

int main(int argc, char** argv) {
    // --busy-disk: the hour folder on the build's disk, kept busy as a recording keeps it.
    const bool busy = benchharness::TakeFlag(argc, argv, "--busy-disk");
    if (busy) benchharness::TemporaryFoldersBesideTheProgram();
    benchharness::TakeOptions(
        argc, argv,
        {{"--fires", [](const char* v) { fires = std::max(1, std::atoi(v)); }},
         {"--storm", [](const char* v) { stormSeconds = std::max(1, std::atoi(v)); }}});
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
    const auto figures = [](const std::vector<double>& ms) {
        char text[96];
        std::snprintf(text, sizeof text, "p50 %.1f ms, p99 %.1f ms, max %.1f ms",
                      benchharness::Percentile(ms, 50), benchharness::Percentile(ms, 99),
                      benchharness::Percentile(ms, 100));
        return std::string(text);
    };
    std::printf(
        "cue text update, fire to OBS reading it (%zu and %zu of %d fires): console with Nagle "
        "%s; console with TCP_NODELAY %s; an hour-file append with its flush %s\n",
        updateDelaysMs[0].size(), updateDelaysMs[1].size(), fires,
        figures(updateDelaysMs[0]).c_str(), figures(updateDelaysMs[1]).c_str(),
        figures(hourFileAppendMs).c_str());
    std::printf(
        "ping storm %d s: click delivered p50 %.1f ms, max %.1f ms; File menu pressed to painted "
        "(%zu openings) p50 %.1f ms, p99 %.1f ms, max %.1f ms; %zu of %zu console lines in "
        "the hour file, p50 %.1f ms, p99 %.1f ms, max %.1f ms after the console wrote them\n",
        stormSeconds, benchharness::Percentile(stormClickMs, 50),
        benchharness::Percentile(stormClickMs, 100), stormMenuMs.size(),
        benchharness::Percentile(stormMenuMs, 50), benchharness::Percentile(stormMenuMs, 99),
        benchharness::Percentile(stormMenuMs, 100), stormLineMs.size(), stormLinesSent,
        benchharness::Percentile(stormLineMs, 50), benchharness::Percentile(stormLineMs, 99),
        benchharness::Percentile(stormLineMs, 100));
    if (busyDisk) std::printf("%s\n", benchharness::DescribeBusyDisk(*busyDisk).c_str());
    std::printf("obs burst: 1000 requests queued at once answered in %.3f s\n", burstSeconds);
    return 0;
}
