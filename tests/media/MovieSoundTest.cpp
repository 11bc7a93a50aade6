// What a movie's sound hands the output for each moment of the movie's clock, without a device:
// a sine made by ffmpeg, played at rates and volumes, read back sample by sample.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <deque>
#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>
#include <optional>
#include <span>
#include <sstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "media/FrameScaler.h"
#include "media/MovieChores.h"
#include "media/MovieSound.h"
#include "media/MovieSoundFeed.h"
#include "media/MovieView.h"
#include "tests/common/Movies.h"
#include "tests/common/Spawn.h"
#include "tests/common/TestSupport.h"

namespace {

using platform::MovieSound;
using testsupport::WaitFor;

constexpr double kFrequency = 1000;
constexpr double kPi = 3.14159265358979323846;
constexpr unsigned long kPeriod = 480;  // 10 ms, as a device asks
constexpr long long kStartNs = 1'000'000'000;

// Interleaved stereo at the output's rate, as the decode thread hands it.
// Made through posix_spawn, not QProcess, whose vfork hides the main thread's later hand-overs
// from ThreadSanitizer.
std::vector<float> Sine(double seconds) {
    const testsupport::SpawnResult ffmpeg =
        testsupport::RunToEnd({"ffmpeg", "-loglevel", "error", "-f", "lavfi", "-i",
                               QString("sine=frequency=%1:sample_rate=%2:duration=%3")
                                   .arg(kFrequency)
                                   .arg(MovieSound::kRate)
                                   .arg(seconds)
                                   .toStdString(),
                               "-ac", "2", "-f", "f32le", "-"});
    if (!ffmpeg.Ok()) return {};
    std::vector<float> samples(ffmpeg.output.size() / sizeof(float));
    std::memcpy(samples.data(), ffmpeg.output.data(), samples.size() * sizeof(float));
    return samples;
}

class MovieSoundOutput : public ::testing::Test {
protected:
    void SetUp() override {
        // Less than the most the sound keeps waiting.
        source_ = Sine(2.8);
        ASSERT_GT(source_.size(), 5u * MovieSound::kRate);
        for (std::size_t i = 0; i < source_.size(); i += MovieSound::kChannels)
            peak_ = std::max(peak_, std::abs(source_[i]));
        ASSERT_GT(peak_, 0.01f);
        Fresh();
    }

    // A sound of its own with the whole source handed over, in pieces the size of an AAC
    // frame's, so the reads cross their seams.
    void Fresh() {
        sound_.emplace();
        constexpr std::size_t kPiece = 1024 * MovieSound::kChannels;
        for (std::size_t from = 0; from < source_.size(); from += kPiece) {
            const std::size_t to = std::min(source_.size(), from + kPiece);
            ASSERT_EQ(
                sound_->Push(static_cast<double>(from / MovieSound::kChannels) / MovieSound::kRate,
                             std::span<const float>(source_).subspan(from, to - from)),
                (to - from) / MovieSound::kChannels);
        }
    }

    // One period of the device's at `ns` on the steady clock.
    std::vector<float> Period(long long ns) {
        std::vector<float> out(kPeriod * MovieSound::kChannels);
        sound_->Render(out.data(), kPeriod, ns);
        return out;
    }

    static long long PeriodNs(int n) {
        return kStartNs + static_cast<long long>(n) * kPeriod * 1'000'000'000LL / MovieSound::kRate;
    }

    // The sine's own value at `movieSeconds`.
    float Expected(double movieSeconds) const {
        return peak_ * static_cast<float>(std::sin(2 * kPi * kFrequency * movieSeconds));
    }

    std::vector<float> source_;
    float peak_ = 0;
    std::optional<MovieSound> sound_;
};

double Rms(const std::vector<float>& samples) {
    double sum = 0;
    for (float s : samples) sum += static_cast<double>(s) * s;
    return std::sqrt(sum / static_cast<double>(samples.size()));
}

// Rising zero crossings of the left channel, as a frequency.
double Frequency(const std::vector<float>& samples) {
    int rises = 0;
    for (std::size_t i = MovieSound::kChannels; i < samples.size(); i += MovieSound::kChannels)
        if (samples[i - MovieSound::kChannels] < 0 && samples[i] >= 0) ++rises;
    return rises * static_cast<double>(MovieSound::kRate) /
           static_cast<double>(samples.size() / MovieSound::kChannels);
}

}  // namespace

TEST_F(MovieSoundOutput, PlaysAtTheMoviesRateAndVolumeInStepWithItsClock) {
    // ffmpeg's sine begins at phase 0: the source is the sine read at its own times.
    for (std::size_t n : {0u, 7u, 1000u, 50000u})
        ASSERT_NEAR(source_[n * MovieSound::kChannels],
                    Expected(static_cast<double>(n) / MovieSound::kRate), 1e-3);
    struct Case {
        double rate;
        int volume;
    };
    for (const Case c :
         {Case{1, 100}, Case{2, 100}, Case{0.5, 50}, Case{1.5, 30}, Case{0.25, 80}, Case{4, 100}}) {
        SCOPED_TRACE(testing::Message() << "rate " << c.rate << ", volume " << c.volume);
        sound_->SetVolume(c.volume);
        sound_->SetClock(0.1, kStartNs, c.rate);
        const float gain = static_cast<float>(c.volume) / 100;
        std::vector<float> heard;
        // Half a second of the device's, or all the movie has left at this rate.
        const int periods = static_cast<int>(std::min(50.0, 2.6 / c.rate / 0.01));
        for (int p = 0; p < periods; ++p) {
            const std::vector<float> out = Period(PeriodNs(p));
            for (unsigned long i = 0; i < kPeriod; ++i) {
                const double movie =
                    0.1 + (p * kPeriod + static_cast<double>(i)) * c.rate / MovieSound::kRate;
                const float want = gain * Expected(movie);
                ASSERT_NEAR(out[i * 2], want, 0.01 * peak_) << "period " << p << ", frame " << i;
                ASSERT_NEAR(out[i * 2 + 1], want, 0.01 * peak_)
                    << "period " << p << ", frame " << i;
            }
            heard.insert(heard.end(), out.begin(), out.end());
        }
        EXPECT_NEAR(Frequency(heard), kFrequency * c.rate, kFrequency * c.rate * 0.02);
        EXPECT_NEAR(Rms(heard), gain * peak_ / std::sqrt(2.0), 0.02 * peak_);
        // Back to the start for the next case: the sound played is gone.
        Fresh();
    }
}

TEST_F(MovieSoundOutput, ARateChangeIsHeardFromTheNextPeriodWithoutAGap) {
    sound_->SetVolume(100);
    sound_->SetClock(0.2, kStartNs, 1);
    for (int p = 0; p < 20; ++p) Period(PeriodNs(p));
    // As the decode thread does: the clock restated where it stands, at the new rate.
    const double switchedAt = 0.2 + 20.0 * kPeriod / MovieSound::kRate;
    sound_->SetClock(switchedAt, PeriodNs(20), 2);
    std::vector<float> after;
    for (int p = 20; p < 40; ++p) {
        const std::vector<float> out = Period(PeriodNs(p));
        EXPECT_GT(Rms(out), 0.6 * peak_ / std::sqrt(2.0)) << "period " << p << " is silent";
        for (unsigned long i = 0; i < kPeriod; ++i) {
            const double movie = switchedAt + ((p - 20) * kPeriod + static_cast<double>(i)) * 2.0 /
                                                  MovieSound::kRate;
            ASSERT_NEAR(out[i * 2], Expected(movie), 0.01 * peak_) << "period " << p;
        }
        after.insert(after.end(), out.begin(), out.end());
    }
    EXPECT_NEAR(Frequency(after), 2 * kFrequency, 40);
}

TEST_F(MovieSoundOutput, IsSilentWhereThereIsNothingToPlay) {
    struct Case {
        const char* what;
        double clockAt;
        double rate;
        int volume;
    };
    for (const Case c :
         {Case{"standing (paused or at rate 0)", 1.0, 0, 100},
          Case{"before a sound that comes later", -1.0, 1, 100}, Case{"at volume 0", 1.0, 1, 0}}) {
        SCOPED_TRACE(c.what);
        sound_->SetVolume(c.volume);
        sound_->SetClock(c.clockAt, kStartNs, c.rate);
        for (int p = 0; p < 5; ++p) EXPECT_EQ(Rms(Period(PeriodNs(p))), 0.0) << "period " << p;
    }
    // A sound due later begins at its time, and not before.
    Fresh();
    sound_->SetVolume(100);
    sound_->SetClock(-0.005, kStartNs, 1);
    const std::vector<float> out = Period(PeriodNs(0));
    for (unsigned long i = 0; i < kPeriod; ++i) {
        const double movie = -0.005 + static_cast<double>(i) / MovieSound::kRate;
        ASSERT_NEAR(out[i * 2], movie < 0 ? 0.0f : Expected(movie), 0.01 * peak_) << "frame " << i;
    }
    // A jump clears what was waiting: nothing plays until the new place's sound comes.
    sound_->Clear();
    sound_->SetClock(1.0, kStartNs, 1);
    EXPECT_EQ(Rms(Period(PeriodNs(0))), 0.0);
    // Past the sound's end.
    Fresh();
    sound_->SetClock(3.0, kStartNs, 1);
    for (int p = 0; p < 5; ++p) EXPECT_EQ(Rms(Period(PeriodNs(p))), 0.0) << "period " << p;
}

// A jump back: the device's thread may play a period between the jump's clear and its new clock,
// with the new place's sound already handed over. That period is silent, and the sound waits for
// the new clock rather than being taken for sound the old clock had passed.
TEST_F(MovieSoundOutput, AJumpBacksSoundHandedOverBeforeItsClockIsPlayedFromThere) {
    sound_->SetVolume(100);
    sound_->SetClock(2.0, kStartNs, 1);
    EXPECT_GT(Rms(Period(PeriodNs(0))), 0.1 * peak_);
    sound_->Clear();
    const std::size_t from =
        static_cast<std::size_t>(0.5 * MovieSound::kRate) * MovieSound::kChannels;
    const std::span<const float> place = std::span<const float>(source_).subspan(
        from, MovieSound::kRate / 2 * MovieSound::kChannels);
    ASSERT_EQ(sound_->Push(0.5, place), place.size() / MovieSound::kChannels);
    EXPECT_EQ(Rms(Period(PeriodNs(1))), 0.0) << "a period before the jump's clock";
    sound_->SetClock(0.5, PeriodNs(2), 1);
    const std::vector<float> out = Period(PeriodNs(2));
    for (unsigned long i = 0; i < kPeriod; ++i) {
        const double movie = 0.5 + static_cast<double>(i) / MovieSound::kRate;
        ASSERT_NEAR(out[i * 2], Expected(movie), 0.01 * peak_) << "frame " << i;
    }
}

// A sound server's buffer grows after an underrun: the device then says each period is heard
// later. A few milliseconds are taken up by playing a hair slower, with no jump; a step past the
// drift a user would see is put right at once.
TEST_F(MovieSoundOutput, FollowsTheDevicesHeardTimeSmoothlyOrAtOnce) {
    struct Case {
        double laterSeconds;
        bool jumps;
    };
    for (const Case c : {Case{0.004, false}, Case{-0.004, false}, Case{0.06, true}}) {
        SCOPED_TRACE(testing::Message() << "heard " << c.laterSeconds * 1000 << " ms later");
        sound_->SetVolume(100);
        sound_->SetClock(0.1, kStartNs, 1);
        std::vector<float> out(kPeriod * MovieSound::kChannels);
        double end = 0;
        for (int p = 0; p < 10; ++p) end = sound_->Render(out.data(), kPeriod, PeriodNs(p)).second;
        const auto late = static_cast<long long>(c.laterSeconds * 1e9);
        const auto clockAt = [&](int p) { return 0.1 + (PeriodNs(p) + late - kStartNs) / 1e9; };
        const auto [first, next] = sound_->Render(out.data(), kPeriod, PeriodNs(10) + late);
        if (c.jumps) {
            EXPECT_NEAR(first, clockAt(10), 1e-6);
        } else {
            EXPECT_NEAR(first, end, 1e-9) << "the sound jumped";
            end = next;
            for (int p = 11; p < 200; ++p) {
                const auto played = sound_->Render(out.data(), kPeriod, PeriodNs(p) + late);
                ASSERT_NEAR(played.first, end, 1e-9) << "the sound jumped at period " << p;
                end = played.second;
            }
            // Within the wobble a device's times have, after two seconds.
            EXPECT_NEAR(end, clockAt(200), 0.0025);
        }
        Fresh();
    }
}

namespace {

// Each seek of the threads' case goes back to a place of its own, tagged in the right channel:
// its sound's left channel is the movie time from the place's start, so a frame played says which
// seek's sound it is and where in it. Back, so the sound of before lies ahead of the clock.
constexpr int kSeeks = 12;
double PlaceOf(int seek) { return 10.0 * (kSeeks + 1 - seek) + 1; }
constexpr std::size_t kChunkFrames = 1024;

std::vector<float> PlaceSound(int seek, std::size_t fromFrame, std::size_t frames) {
    std::vector<float> samples;
    for (std::size_t i = fromFrame; i < fromFrame + frames; ++i) {
        samples.push_back(1.0f + static_cast<float>(i) / MovieSound::kRate);
        samples.push_back(static_cast<float>(seek));
    }
    return samples;
}

// What the device's side found wrong, told to the test's thread once it has ended.
struct Faults {
    int soundOfBefore = 0;
    int mixed = 0;
    int broken = 0;
    std::vector<bool> placesHeard = std::vector<bool>(kSeeks + 1);
};

}  // namespace

// The feeding thread seeks while the device's thread plays, neither waiting for the other: once
// a seek is told, no period plays the sound of before it; a period plays one seek's sound only,
// each frame a sample's step on from the one before; and each place is heard.
TEST(MovieSoundThreads, ASeekWhileTheDevicePlaysNeverPlaysTheSoundOfBefore) {
    MovieSound sound;
    sound.SetVolume(100);
    std::atomic<int> seeksTold{0};
    std::atomic<long long> heardNs{kStartNs};
    std::atomic<bool> stop{false};
    Faults faults;
    std::thread device([&] {
        std::vector<float> out(kPeriod * MovieSound::kChannels);
        for (long long p = 0; !stop.load(); ++p) {
            const int told = seeksTold.load(std::memory_order_acquire);
            const long long ns = kStartNs + p * kPeriod * 1'000'000'000LL / MovieSound::kRate;
            sound.Render(out.data(), kPeriod, ns);
            heardNs.store(ns);
            int tag = -1;
            float last = 0;
            for (unsigned long i = 0; i < kPeriod; ++i) {
                const float place = out[i * 2 + 1];
                if (place == 0) {
                    last = 0;
                    continue;
                }
                const int seek = static_cast<int>(place);
                if (seek < told) ++faults.soundOfBefore;
                if (tag >= 0 && seek != tag) ++faults.mixed;
                tag = seek;
                if (seek >= 0 && seek <= kSeeks) faults.placesHeard[seek] = true;
                // One step on, give or take a sample: a frame that rounding puts a hair short of
                // the end of what was handed over holds the last sample.
                const float at = out[i * 2];
                const float step = at - last;
                if (last != 0 && (step < -1e-6f || step > 2.0f / MovieSound::kRate))
                    ++faults.broken;
                last = at;
            }
            // A device's pace, faster than real time: the periods are the device's own times.
            std::this_thread::sleep_for(std::chrono::microseconds(200));
        }
    });
    bool kept = true;
    for (int seek = 1; seek <= kSeeks && kept; ++seek) {
        sound.Clear();
        const long long atNs = heardNs.load();
        sound.SetClock(PlaceOf(seek), atNs, 1);
        seeksTold.store(seek, std::memory_order_release);
        // Handed over a chunk at a time, a fifth of a second ahead of what is heard, until half
        // a second of the place has been.
        std::size_t handed = 0;
        const auto heardAt = [&] { return PlaceOf(seek) + (heardNs.load() - atNs) / 1e9; };
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (heardAt() < PlaceOf(seek) + 0.5) {
            if (std::chrono::steady_clock::now() > deadline) {
                kept = false;
                break;
            }
            const double handedEnd =
                PlaceOf(seek) + static_cast<double>(handed) / MovieSound::kRate;
            if (handedEnd < heardAt() + 0.2) {
                const std::vector<float> chunk = PlaceSound(seek, handed, kChunkFrames);
                handed += sound.Push(handedEnd, chunk);
            } else {
                std::this_thread::sleep_for(std::chrono::microseconds(100));
            }
        }
    }
    stop = true;
    device.join();
    ASSERT_TRUE(kept) << "the device's thread did not play on through a place within 60 s";
    EXPECT_EQ(faults.soundOfBefore, 0) << "frames of a seek's sound played after a later one";
    EXPECT_EQ(faults.mixed, 0) << "frames of two seeks' sound in one period";
    EXPECT_EQ(faults.broken, 0) << "frames that do not follow the one before by a sample's step";
    for (int seek = 1; seek <= kSeeks; ++seek)
        EXPECT_TRUE(faults.placesHeard[seek]) << "nothing heard of seek " << seek;
}

namespace {

// A small view on screen with its sound at 80, the movie at `path` loaded into it.
testing::AssertionResult LoadedWithSound(platform::MovieView& view, const QString& path) {
    view.resize(160, 120);
    view.show();
    view.SetVolume(80);
    view.SetMovie(platform::Movie(path));
    if (WaitFor([&] { return !std::isnan(view.Duration()); }, testsupport::kSlowFactMs,
                "the movie's length", [&] { return view.Describe(); }))
        return testing::AssertionSuccess();
    return testing::AssertionFailure() << "no length came for " << path.toStdString();
}

}  // namespace

// The output stream itself, on ALSA's null device: opened on the decode thread, filled by
// PortAudio's thread while the movie plays, changes rate, jumps and is replaced, and closed.
TEST(MovieSoundDevice, AMoviePlaysItsSoundThroughARealStreamAtEveryRate) {
    if (qEnvironmentVariableIsEmpty("ALSA_CONFIG_PATH"))
        GTEST_SKIP() << "run by its own entry, on ALSA's null device";
    {
        MovieSound sound;
        ASSERT_TRUE(sound.Open()) << "PortAudio cannot open ALSA's null device";
    }
    const QString path = testsupport::TestMovies().mp4;
    ASSERT_FALSE(path.isEmpty());
    platform::MovieView view;
    ASSERT_TRUE(LoadedWithSound(view, path));
    for (const double rate : {1.0, 2.0, 0.5, 0.0, 1.5}) {
        SCOPED_TRACE(rate);
        view.SetPosition(0.5);
        view.SetRate(rate);
        view.Play();
        if (rate > 0) {
            EXPECT_TRUE(WaitFor([&] { return view.Position() > 0.9; }, testsupport::kSlowFactMs,
                                "the movie playing on past 0.9 s",
                                [&] { return view.Describe(); }));
        }
        view.Stop();
    }
    view.SetMovie(platform::Movie());
    EXPECT_TRUE(platform::moviechores::WaitUntilIdle(testsupport::kSlowFactMs))
        << "the chores thread did not join the decode thread";
}

namespace {

// How many of this process's threads bear each name.
std::map<std::string, int> ThreadNames() {
    std::map<std::string, int> names;
    for (const auto& task : std::filesystem::directory_iterator("/proc/self/task")) {
        std::ifstream comm(task.path() / "comm");
        std::string name;
        if (std::getline(comm, name)) ++names[name];
    }
    return names;
}

}  // namespace

// A movie's decode thread is the one thread named for it; the threads its decoder, scaler and
// sound start bear names of their own.
TEST(MovieSoundDevice, AMoviesThreadsBearTheNamesOfTheirJobs) {
    if (qEnvironmentVariableIsEmpty("ALSA_CONFIG_PATH"))
        GTEST_SKIP() << "run by its own entry, on ALSA's null device";
    platform::MovieView view;
    ASSERT_TRUE(LoadedWithSound(view, testsupport::TestMovies().mp4));
    view.Play();
    ASSERT_TRUE(WaitFor([&] { return view.Position() > 0.5; }, testsupport::kSlowFactMs,
                        "the movie playing on past 0.5 s", [&] { return view.Describe(); }));
    std::map<std::string, int> names = ThreadNames();
    view.Stop();
    EXPECT_EQ(names["movie decode"], 1);
    EXPECT_GE(names["movie frames"], 6) << "the decoder's frame threads";
    EXPECT_GE(names["movie sound"], 1) << "the sound device's thread";
    if (platform::UsableCores() >= 4) {
        EXPECT_GE(names["movie scale"], 1) << "the scaler's slice threads";
    }
}

namespace {

// What the device's thread played, as the sound's tap tells it: which milliseconds of the movie
// were heard, where each placement of the sound (its first period, and each jump) began, and the
// spans of the steady clock for which the device asked for no period at all. ALSA's null device
// takes periods as fast as they are made, so its thread never sleeps and a loaded machine holds
// it back now and then; a sound due while nobody asked for it cannot be heard by any player.
struct Placement {
    long long heardNs;
    double firstSeconds;
};
struct Absence {
    long long fromNs, toNs;
};
struct Heard {
    std::mutex lock;
    std::vector<bool> milliseconds = std::vector<bool>(20000);
    std::deque<Placement> placements;
    std::vector<Absence> absences;
    double lastEnd = -1;
    // Where the span the last period was heard for ends.
    long long lastHeardEndNs = 0;
};

Heard& HeardSound() {
    static Heard heard;
    return heard;
}

void NoteHeard(const platform::SoundPeriod& period) {
    if (std::isnan(period.deviceAheadSeconds)) return;
    Heard& heard = HeardSound();
    std::lock_guard guard(heard.lock);
    const long long heardNs =
        period.askedNs + static_cast<long long>(period.deviceAheadSeconds * 1e9);
    // A millisecond's slack: the device's own times wobble.
    if (heard.lastHeardEndNs > 0 && heardNs > heard.lastHeardEndNs + 1'000'000 &&
        heard.absences.size() < 10000)
        heard.absences.push_back({heard.lastHeardEndNs, heardNs});
    heard.lastHeardEndNs =
        std::max(heard.lastHeardEndNs, heardNs + static_cast<long long>(period.frames) *
                                                     1'000'000'000LL / MovieSound::kRate);
    if (std::isnan(period.firstSeconds)) return;
    const auto from = static_cast<long long>(std::floor(period.firstSeconds * 1000));
    const auto to = static_cast<long long>(std::ceil(period.endSeconds * 1000));
    for (long long ms = std::max(0LL, from); ms < to && ms < 20000; ++ms)
        heard.milliseconds[static_cast<std::size_t>(ms)] = true;
    if (std::abs(period.firstSeconds - heard.lastEnd) > 1e-6) {
        // The newest: the null device asks for periods as fast as they are made.
        if (heard.placements.size() >= 5000) heard.placements.pop_front();
        heard.placements.push_back({heardNs, period.firstSeconds});
    }
    heard.lastEnd = period.endSeconds;
}

// The clock as the window heard it, sampled while the movie played.
using ClockSamples = std::vector<std::pair<long long, double>>;

// The movie's time at the steady clock's `ns`, from the samples around it; NaN outside them.
double MovieTimeAt(const ClockSamples& clock, long long ns) {
    const auto after =
        std::lower_bound(clock.begin(), clock.end(), ns,
                         [](const auto& sample, long long at) { return sample.first < at; });
    if (after == clock.begin() || after == clock.end()) return std::nan("");
    const auto& before = *(after - 1);
    return before.second + (ns - before.first) / 1e9;
}

// Plays the movie at `path` from 0.5 s to past 4.7 s on the real stream, with `hold` on its
// feeder, and checks what was heard: every millisecond between 0.7 and 4.6 s that came due while
// the device asked for sound, and each placement of the sound at the clock's moment when the
// device said that period would be heard.
void PlaysAllItsSound(const QString& path, platform::SoundHandOverHold hold = nullptr) {
    {
        Heard& heard = HeardSound();
        std::lock_guard guard(heard.lock);
        heard.milliseconds.assign(heard.milliseconds.size(), false);
        heard.placements.clear();
        heard.absences.clear();
        heard.lastEnd = -1;
        heard.lastHeardEndNs = 0;
    }
    platform::ReplaceSoundTap(&NoteHeard);
    platform::ReplaceSoundHandOverHold(hold);
    platform::MovieView view;
    ASSERT_TRUE(LoadedWithSound(view, path));
    view.SetPosition(0.5);
    view.Play();
    ClockSamples clock;
    const bool played = WaitFor(
        [&] {
            const double at = view.Position();
            clock.emplace_back(platform::MovieEngine::NowNs(), at);
            return at > 4.7;
        },
        testsupport::kSlowFactMs, "the movie playing on past 4.7 s",
        [&] { return view.Describe(); });
    view.Stop();
    platform::ReplaceSoundTap(nullptr);
    platform::ReplaceSoundHandOverHold(nullptr);
    {
        // A device away at the last look at the clock asked for nothing since its last period.
        Heard& heard = HeardSound();
        std::lock_guard guard(heard.lock);
        const long long lastLookNs = clock.back().first;
        if (heard.lastHeardEndNs > 0 && lastLookNs > heard.lastHeardEndNs)
            heard.absences.push_back({heard.lastHeardEndNs, lastLookNs});
    }
    ASSERT_TRUE(played);
    view.SetMovie(platform::Movie());
    ASSERT_TRUE(platform::moviechores::WaitUntilIdle(testsupport::kSlowFactMs));

    Heard& heard = HeardSound();
    std::lock_guard guard(heard.lock);
    // The movie's milliseconds that came due while the device asked for nothing.
    std::vector<bool> unasked(heard.milliseconds.size());
    for (const Absence& absence : heard.absences) {
        const double from = MovieTimeAt(clock, absence.fromNs);
        const double to = MovieTimeAt(clock, absence.toNs);
        if (std::isnan(from) || std::isnan(to)) continue;
        for (auto ms = static_cast<long long>(std::floor(from * 1000));
             ms < static_cast<long long>(std::ceil(to * 1000)) && ms < 20000; ++ms)
            if (ms >= 0) unasked[static_cast<std::size_t>(ms)] = true;
    }
    // From a little after the start (the first sound is read as the play begins) to where it
    // stood at the last look.
    int unheard = 0, notAskedFor = 0;
    std::ostringstream where;
    for (int ms = 700; ms < 4600; ++ms) {
        if (heard.milliseconds[ms]) continue;
        if (unasked[ms]) {
            ++notAskedFor;
            continue;
        }
        if (unheard++ < 10) where << " " << ms;
    }
    EXPECT_EQ(unheard, 0) << "milliseconds of the movie between 0.7 and 4.6 s due while the "
                             "device asked for sound, never heard; the first of them:"
                          << where.str();
    if (notAskedFor > 0)
        std::printf(
            "(the device asked for no sound in %d ms of the movie's time: a loaded "
            "machine held its thread)\n",
            notAskedFor);
    int checked = 0;
    for (const Placement& placement : heard.placements) {
        const double expected = MovieTimeAt(clock, placement.heardNs);
        if (std::isnan(expected) || expected < 0.8) continue;
        EXPECT_NEAR(placement.firstSeconds, expected, 0.003)
            << "a placement " << (placement.firstSeconds - expected) * 1000
            << " ms from the clock at its heard time";
        if (++checked >= 200) break;
    }
    EXPECT_GT(checked, 0) << "no placement while the clock was sampled";
}

bool OnTheNullDevice() { return !qEnvironmentVariableIsEmpty("ALSA_CONFIG_PATH"); }

// A movie of 10 s, testsrc at `rate` frames a second and a 1 kHz sine in AAC.
QStringList WithSine(const QString& rate, QStringList video) {
    return QStringList{
               "-f",   "lavfi",   "-i",       "testsrc=duration=10:size=160x120:rate=" + rate,
               "-f",   "lavfi",   "-i",       "sine=frequency=1000:duration=10",
               "-c:v", "libx264", "-pix_fmt", "yuv420p"} +
           video + QStringList{"-c:a", "aac"};
}

}  // namespace

// A fragmented recording holds each fragment's sound after its video (2 s fragments, and 8 s:
// x264's default keyframe interval). Played on a real stream, every millisecond of the movie that
// the picture passes is heard, and each placement of the sound is the movie's moment at the time
// the device said that period would be heard (ALSA's null device says at once, where the stream's
// latency at opening says 35 ms).
TEST(MovieSoundDevice, AFragmentedMoviesSoundIsAllPlayedWhereTheDeviceSaysItIsHeard) {
    if (!OnTheNullDevice()) GTEST_SKIP() << "run by its own entry, on ALSA's null device";
    for (const int keyframeEvery : {60, 250}) {
        SCOPED_TRACE(testing::Message() << "a fragment every " << keyframeEvery << " frames");
        const QString every = QString::number(keyframeEvery);
        const QString path = testsupport::MadeMovie(
            QString("fragmented-%1.mp4").arg(keyframeEvery),
            WithSine("30", {"-g", every, "-keyint_min", every, "-sc_threshold", "0", "-movflags",
                            "frag_keyframe+empty_moov"}));
        ASSERT_FALSE(path.isEmpty());
        PlaysAllItsSound(path);
    }
}

// The decode thread waits for each frame's time; a frame that stands a second does not leave the
// sound to run dry meanwhile.
TEST(MovieSoundDevice, AMovieOfAFrameASecondPlaysAllItsSound) {
    if (!OnTheNullDevice()) GTEST_SKIP() << "run by its own entry, on ALSA's null device";
    const QString path = testsupport::MadeMovie("a-frame-a-second.mp4", WithSine("1", {}));
    ASSERT_FALSE(path.isEmpty());
    PlaysAllItsSound(path);
}

namespace {

// Holds the feeder at its first hand-over a second past its lead (what the play begins with is
// handed over before the clock runs) until the device has played to less than a lead's 0.4 of
// what it had: the output plays on from what it has meanwhile.
struct FeederHeld {
    std::atomic<bool> held{false};
    std::atomic<double> leastLeadSeconds{1e9};
    std::atomic<bool> timedOut{false};
};

FeederHeld& Feeder() {
    static FeederHeld feeder;
    return feeder;
}

double LastHeardEnd() {
    Heard& heard = HeardSound();
    std::lock_guard guard(heard.lock);
    return heard.lastEnd;
}

void HoldUnderTheLead(double handedOverUntil) {
    FeederHeld& feeder = Feeder();
    if (handedOverUntil < platform::MovieSoundFeed::kLeadSeconds + 1.0 ||
        feeder.held.exchange(true))
        return;
    const double under = 0.4 * platform::MovieSoundFeed::kLeadSeconds;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    for (;;) {
        const double lead = handedOverUntil - LastHeardEnd();
        if (lead < under) {
            feeder.leastLeadSeconds = lead;
            return;
        }
        if (std::chrono::steady_clock::now() > deadline) {
            feeder.timedOut = true;
            return;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
}

}  // namespace

// The sound device's thread neither locks nor waits: with its feeder held in a hand-over until
// what it has handed over reaches less than 0.4 of its lead past what was heard, every millisecond
// is still heard in its place.
TEST(MovieSoundDevice, AFeederHeldUnderItsLeadLosesNoSound) {
    if (!OnTheNullDevice()) GTEST_SKIP() << "run by its own entry, on ALSA's null device";
    const QString path = testsupport::MadeMovie(
        "fragmented-60.mp4", WithSine("30", {"-g", "60", "-keyint_min", "60", "-sc_threshold", "0",
                                             "-movflags", "frag_keyframe+empty_moov"}));
    ASSERT_FALSE(path.isEmpty());
    FeederHeld& feeder = Feeder();
    feeder.held = false;
    feeder.timedOut = false;
    feeder.leastLeadSeconds = 1e9;
    PlaysAllItsSound(path, &HoldUnderTheLead);
    EXPECT_TRUE(feeder.held) << "the feeder never came to a hand-over a second past its lead";
    EXPECT_FALSE(feeder.timedOut) << "the device did not play on while its feeder was held";
    EXPECT_LT(feeder.leastLeadSeconds, 0.4 * platform::MovieSoundFeed::kLeadSeconds);
    std::printf("(the feeder was let go with %.0f ms handed over past what was heard)\n",
                feeder.leastLeadSeconds * 1000);
}
