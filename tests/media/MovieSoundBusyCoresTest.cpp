// A movie's sound heard through a sound server while the cores the player runs on are busy, as
// an encoder keeps them beside it: a PulseAudio daemon of the case's own with a null sink, whose
// monitor is recorded, and the player and four busy loops pinned to the same four cores. A gap
// the output leaves is silence in the monitor (ALSA's null device shows none).
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sched.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "media/Movie.h"
#include "media/MovieChores.h"
#include "media/MovieView.h"
#include "tests/common/Movies.h"
#include "tests/common/TestSupport.h"

extern char** environ;

namespace {

using testsupport::WaitFor;

constexpr int kRate = 48000;
constexpr double kPlaySeconds = 40;
// A silent run this long is heard as a drop-out.
constexpr double kGapSeconds = 0.010;
// Shorter runs are counted for the report alone.
constexpr double kNotedSeconds = 0.002;
// The tone's peak is a quarter of full scale; a run whose samples all lie under this is silence
// (a 1 kHz sine passes under it for a sample at each crossing).
constexpr int kSilent = 200;
constexpr int kBusyLoops = 4;

// A child started through posix_spawn (QProcess's vfork hides later hand-overs from
// ThreadSanitizer), ended by its id, however the case ends, and by the system when the case's
// program is killed, which skips that.
class Child {
public:
    Child(std::vector<std::string> words, const std::string& output = "/dev/null") {
        words.insert(words.begin(), {"setpriv", "--pdeathsig", "KILL"});
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
        posix_spawn_file_actions_addopen(&actions, 1, output.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                         0600);
        std::vector<char*> argv;
        for (std::string& word : words) argv.push_back(word.data());
        argv.push_back(nullptr);
        pid_t pid = 0;
        if (posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ) == 0) pid_ = pid;
        posix_spawn_file_actions_destroy(&actions);
    }
    ~Child() { Stop(); }
    Child(const Child&) = delete;
    Child& operator=(const Child&) = delete;

    bool Started() const { return pid_ > 0; }
    // Asks it to end, and kills it when it has not within 5 s.
    void Stop() {
        if (pid_ <= 0) return;
        kill(pid_, SIGTERM);
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        int status = 0;
        while (waitpid(pid_, &status, WNOHANG) == 0) {
            if (std::chrono::steady_clock::now() > deadline) {
                kill(pid_, SIGKILL);
                waitpid(pid_, &status, 0);
                break;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        pid_ = -1;
    }

private:
    pid_t pid_ = -1;
};

// A variable set for the case, put back as it was when the case ends.
class ScopedVariable {
public:
    ScopedVariable(const char* name, const QString& value) : name_(name) {
        if (const char* old = std::getenv(name)) old_ = old;
        setenv(name, value.toLocal8Bit().constData(), 1);
    }
    ~ScopedVariable() {
        if (old_) {
            setenv(name_, old_->c_str(), 1);
        } else {
            unsetenv(name_);
        }
    }
    ScopedVariable(const ScopedVariable&) = delete;
    ScopedVariable& operator=(const ScopedVariable&) = delete;

private:
    const char* name_;
    std::optional<std::string> old_;
};

// Every thread of this process, and those it starts, on the first four cores it may use; put
// back on all of them when the case ends.
class PinnedToFourCores {
public:
    PinnedToFourCores() {
        sched_getaffinity(0, sizeof(all_), &all_);
        CPU_ZERO(&four_);
        for (int cpu = 0, taken = 0; cpu < CPU_SETSIZE && taken < 4; ++cpu) {
            if (!CPU_ISSET(cpu, &all_)) continue;
            CPU_SET(cpu, &four_);
            ++taken;
        }
        SetAll(four_);
    }
    ~PinnedToFourCores() { SetAll(all_); }
    PinnedToFourCores(const PinnedToFourCores&) = delete;
    PinnedToFourCores& operator=(const PinnedToFourCores&) = delete;

    std::string Cores() const {
        std::string cores;
        for (int cpu = 0; cpu < CPU_SETSIZE; ++cpu)
            if (CPU_ISSET(cpu, &four_)) cores += (cores.empty() ? "" : ",") + std::to_string(cpu);
        return cores;
    }

private:
    static void SetAll(const cpu_set_t& set) {
        for (const auto& task : std::filesystem::directory_iterator("/proc/self/task"))
            sched_setaffinity(std::stoi(task.path().filename().string()), sizeof(set), &set);
    }

    cpu_set_t all_{};
    cpu_set_t four_{};
};

struct Silences {
    double heardSeconds = 0;
    int gaps = 0;
    int noted = 0;
    double notedSeconds = 0;
    double longestSeconds = 0;
    double firstGapAt = -1;
};

// The longest a thread of the case waited past its nap on the player's cores, told with a gap:
// how soon those cores answered a thread that woke.
class HoldProbe {
public:
    HoldProbe() : thread_([this] { Run(); }) {}
    ~HoldProbe() {
        stop_ = true;
        thread_.join();
    }
    HoldProbe(const HoldProbe&) = delete;
    HoldProbe& operator=(const HoldProbe&) = delete;

    double LongestSeconds() const { return longest_; }

private:
    void Run() {
        using Clock = std::chrono::steady_clock;
        constexpr auto kNap = std::chrono::milliseconds(5);
        Clock::time_point last = Clock::now();
        while (!stop_) {
            std::this_thread::sleep_for(kNap);
            const Clock::time_point now = Clock::now();
            longest_ =
                std::max(longest_.load(), std::chrono::duration<double>(now - last - kNap).count());
            last = now;
        }
    }

    std::atomic<bool> stop_{false};
    std::atomic<double> longest_{0};
    std::thread thread_;
};

// The silent runs between the first and the last sound of a mono 16-bit recording.
Silences SilencesIn(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    std::vector<int16_t> samples;
    int16_t sample = 0;
    while (file.read(reinterpret_cast<char*>(&sample), sizeof(sample))) samples.push_back(sample);
    Silences found;
    std::size_t first = 0, last = samples.size();
    while (first < samples.size() && std::abs(samples[first]) < kSilent) ++first;
    while (last > first && std::abs(samples[last - 1]) < kSilent) --last;
    found.heardSeconds = static_cast<double>(last - first) / kRate;
    std::size_t run = 0;
    for (std::size_t i = first; i <= last; ++i) {
        if (i < last && std::abs(samples[i]) < kSilent) {
            ++run;
            continue;
        }
        const double seconds = static_cast<double>(run) / kRate;
        if (seconds >= kNotedSeconds) {
            ++found.noted;
            found.notedSeconds += seconds;
            found.longestSeconds = std::max(found.longestSeconds, seconds);
        }
        if (seconds >= kGapSeconds && found.gaps++ == 0)
            found.firstGapAt = static_cast<double>(i - run - first) / kRate;
        run = 0;
    }
    return found;
}

// 42 s of a 720p testsrc at `rate` frames a second, with a 1 kHz tone in AAC.
QString ToneMovie(const QString& rate) {
    return testsupport::MadeMovie(
        QString("tone-720p-%1fps.mp4").arg(rate),
        {"-f",        "lavfi",    "-i",       "testsrc2=duration=42:size=1280x720:rate=" + rate,
         "-f",        "lavfi",    "-i",       "sine=frequency=1000:duration=42:sample_rate=48000",
         "-filter:a", "volume=2", "-c:v",     "libx264",
         "-preset",   "veryfast", "-pix_fmt", "yuv420p",
         "-c:a",      "aac",      "-b:a",     "192k"});
}

void PlaysWithoutAGap(const QString& rate) {
    for (const char* tool : {"pulseaudio", "parec"}) {
        ASSERT_FALSE(QStandardPaths::findExecutable(tool).isEmpty())
            << tool << " is not installed (scripts/install-deps)";
    }
    const QString movie = ToneMovie(rate);
    ASSERT_FALSE(movie.isEmpty());
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());

    // The case's own sound server, as a user's own daemon (no real-time priority, which a root
    // daemon would take and a user's gets only through rtkit): a null sink and nothing else.
    const QString runtime = folder.filePath("pulse");
    ASSERT_TRUE(QDir().mkpath(runtime));
    const QString script = folder.filePath("case.pa");
    {
        QFile file(script);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(
            "load-module module-native-protocol-unix\n"
            "load-module module-null-sink sink_name=zevrin rate=48000\n"
            "set-default-sink zevrin\n");
    }
    // PortAudio reaches the server through ALSA's PulseAudio plugin.
    const QString alsa = folder.filePath("alsa.conf");
    {
        QFile file(alsa);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("pcm.!default { type pulse device zevrin }\nctl.!default { type pulse }\n");
    }
    const ScopedVariable runtimePath("PULSE_RUNTIME_PATH", runtime);
    const ScopedVariable statePath("PULSE_STATE_PATH", runtime);
    const ScopedVariable server("PULSE_SERVER", "unix:" + runtime + "/native");
    const ScopedVariable alsaConfig("ALSA_CONFIG_PATH", alsa);
    // Real-time and high priority where it may, as a desktop's sound server takes them (through
    // rtkit): its sink's own thread, starved beside a busy machine's other work, would leave
    // silence in the monitor that no player could fill.
    Child pulse({"pulseaudio", "-n", "-F", script.toStdString(), "--daemonize=no",
                 "--exit-idle-time=-1", "--use-pid-file=no", "--disable-shm=yes", "--realtime=yes",
                 "--high-priority=yes", "--log-level=error"});
    ASSERT_TRUE(pulse.Started());
    ASSERT_TRUE(WaitFor([&] { return QFile::exists(runtime + "/native"); },
                        testsupport::kSlowFactMs, "the sound server's socket"));
    const std::string recording = folder.filePath("monitor.raw").toStdString();
    Child parec({"parec", "-d", "zevrin.monitor", "--raw", "--format=s16le", "--rate=48000",
                 "--channels=1"},
                recording);
    ASSERT_TRUE(parec.Started());
    ASSERT_TRUE(WaitFor(
        [&] {
            std::error_code error;
            return std::filesystem::file_size(recording, error) > 4800;
        },
        testsupport::kSlowFactMs, "the sink's monitor being recorded"));

    bool played = false;
    double held = 0;
    {
        const PinnedToFourCores pinned;
        const HoldProbe probe;
        std::vector<std::unique_ptr<Child>> busy;
        for (int i = 0; i < kBusyLoops; ++i) {
            busy.push_back(std::make_unique<Child>(
                std::vector<std::string>{"sh", "-c", "while :; do :; done"}));
            ASSERT_TRUE(busy.back()->Started());
        }
        platform::MovieView view;
        view.resize(640, 360);
        view.show();
        view.SetVolume(100);
        view.SetMovie(platform::Movie(movie));
        ASSERT_TRUE(WaitFor([&] { return !std::isnan(view.Duration()); }, testsupport::kSlowFactMs,
                            "the movie's length", [&] { return view.Describe(); }));
        view.Play();
        played =
            WaitFor([&] { return view.Position() >= kPlaySeconds + 0.5; }, testsupport::kSlowFactMs,
                    "the movie playing to 40.5 s", [&] { return view.Describe(); });
        view.Stop();
        view.SetMovie(platform::Movie());
        EXPECT_TRUE(platform::moviechores::WaitUntilIdle(testsupport::kSlowFactMs))
            << "the chores thread did not join the decode thread";
        held = probe.LongestSeconds();
        std::printf(
            "(played on cores %s beside %d busy loops; a thread there was held %.0f ms "
            "at the most)\n",
            pinned.Cores().c_str(), kBusyLoops, held * 1000);
    }
    // The last of it reaches the monitor.
    testsupport::LookFor([] { return false; }, 300);
    parec.Stop();
    pulse.Stop();
    ASSERT_TRUE(played);

    const Silences silences = SilencesIn(recording);
    std::printf(
        "(heard %.2f s; %d silent runs of 2 ms or more, %.0f ms in all, the longest %.1f ms)\n",
        silences.heardSeconds, silences.noted, silences.notedSeconds * 1000,
        silences.longestSeconds * 1000);
    // A sound server on a busy machine counts less time than the wall does, and a stream's start
    // on it can take a second or more: most of the play is heard all the same.
    EXPECT_GE(silences.heardSeconds, 0.75 * kPlaySeconds) << "the sink heard little of the play";
    EXPECT_EQ(silences.gaps, 0) << "silent runs of 10 ms or more in the sink, the first "
                                << silences.firstGapAt << " s after the sound began, the longest "
                                << silences.longestSeconds * 1000
                                << " ms; a napping thread on the player's cores was held "
                                << held * 1000 << " ms at the most";
}

bool InItsOwnEntry() { return !qEnvironmentVariableIsEmpty("ZEVRIN_BUSY_CORES_CASE"); }

}  // namespace

TEST(MovieSoundBusyCores, AThirtyFramesASecondMoviesToneHasNoGap) {
    if (!InItsOwnEntry()) GTEST_SKIP() << "run by its own entry, with its own sound server";
    PlaysWithoutAGap("30");
}

// The decode thread's only looks at the sound come between its frames' times.
TEST(MovieSoundBusyCores, AFrameASecondMoviesToneHasNoGap) {
    if (!InItsOwnEntry()) GTEST_SKIP() << "run by its own entry, with its own sound server";
    PlaysWithoutAGap("1");
}
