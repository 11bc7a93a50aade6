// What a movie's sound hands the output for each moment of the movie's clock, without a device:
// a sine made by ffmpeg, played at rates and volumes, read back sample by sample.
#include <gtest/gtest.h>

#include <QProcess>
#include <algorithm>
#include <cmath>
#include <cstring>
#include <deque>
#include <mutex>
#include <utility>
#include <vector>

#include "media/MovieChores.h"
#include "media/MovieSound.h"
#include "media/MovieView.h"
#include "tests/common/Movies.h"
#include "tests/common/TestSupport.h"

namespace {

using platform::MovieSound;
using testsupport::WaitFor;

constexpr double kFrequency = 1000;
constexpr double kPi = 3.14159265358979323846;
constexpr unsigned long kPeriod = 480;  // 10 ms, as a device asks
constexpr long long kStartNs = 1'000'000'000;

// Interleaved stereo at the output's rate, as the decode thread hands it.
std::vector<float> Sine(double seconds) {
    QProcess ffmpeg;
    ffmpeg.start("ffmpeg", {"-loglevel", "error", "-f", "lavfi", "-i",
                            QString("sine=frequency=%1:sample_rate=%2:duration=%3")
                                .arg(kFrequency)
                                .arg(MovieSound::kRate)
                                .arg(seconds),
                            "-ac", "2", "-f", "f32le", "-"});
    if (!ffmpeg.waitForFinished(120000) || ffmpeg.exitCode() != 0) return {};
    const QByteArray bytes = ffmpeg.readAllStandardOutput();
    std::vector<float> samples(static_cast<std::size_t>(bytes.size()) / sizeof(float));
    std::memcpy(samples.data(), bytes.constData(), samples.size() * sizeof(float));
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
        // Handed over in pieces the size of an AAC frame's, so the reads cross their seams.
        constexpr std::size_t kPiece = 1024 * MovieSound::kChannels;
        for (std::size_t from = 0; from < source_.size(); from += kPiece) {
            const std::size_t to = std::min(source_.size(), from + kPiece);
            sound_.Push(static_cast<double>(from / MovieSound::kChannels) / MovieSound::kRate,
                        std::vector<float>(source_.begin() + from, source_.begin() + to));
        }
    }

    // One period of the device's at `ns` on the steady clock.
    std::vector<float> Period(long long ns) {
        std::vector<float> out(kPeriod * MovieSound::kChannels);
        sound_.Render(out.data(), kPeriod, ns);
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
    MovieSound sound_;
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
        sound_.SetVolume(c.volume);
        sound_.SetClock(0.1, kStartNs, c.rate);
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
        sound_.Clear();
        SetUp();
    }
}

TEST_F(MovieSoundOutput, ARateChangeIsHeardFromTheNextPeriodWithoutAGap) {
    sound_.SetVolume(100);
    sound_.SetClock(0.2, kStartNs, 1);
    for (int p = 0; p < 20; ++p) Period(PeriodNs(p));
    // As the decode thread does: the clock restated where it stands, at the new rate.
    const double switchedAt = 0.2 + 20.0 * kPeriod / MovieSound::kRate;
    sound_.SetClock(switchedAt, PeriodNs(20), 2);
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
        sound_.SetVolume(c.volume);
        sound_.SetClock(c.clockAt, kStartNs, c.rate);
        for (int p = 0; p < 5; ++p) EXPECT_EQ(Rms(Period(PeriodNs(p))), 0.0) << "period " << p;
    }
    // A sound due later begins at its time, and not before.
    sound_.Clear();
    SetUp();
    sound_.SetVolume(100);
    sound_.SetClock(-0.005, kStartNs, 1);
    const std::vector<float> out = Period(PeriodNs(0));
    for (unsigned long i = 0; i < kPeriod; ++i) {
        const double movie = -0.005 + static_cast<double>(i) / MovieSound::kRate;
        ASSERT_NEAR(out[i * 2], movie < 0 ? 0.0f : Expected(movie), 0.01 * peak_) << "frame " << i;
    }
    // A jump clears what was waiting: nothing plays until the new place's sound comes.
    sound_.Clear();
    sound_.SetClock(1.0, kStartNs, 1);
    EXPECT_EQ(Rms(Period(PeriodNs(0))), 0.0);
    // Past the sound's end.
    sound_.Clear();
    SetUp();
    sound_.SetClock(3.0, kStartNs, 1);
    for (int p = 0; p < 5; ++p) EXPECT_EQ(Rms(Period(PeriodNs(p))), 0.0) << "period " << p;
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
        sound_.SetVolume(100);
        sound_.SetClock(0.1, kStartNs, 1);
        std::vector<float> out(kPeriod * MovieSound::kChannels);
        double end = 0;
        for (int p = 0; p < 10; ++p) end = sound_.Render(out.data(), kPeriod, PeriodNs(p)).second;
        const auto late = static_cast<long long>(c.laterSeconds * 1e9);
        const auto clockAt = [&](int p) { return 0.1 + (PeriodNs(p) + late - kStartNs) / 1e9; };
        const auto [first, next] = sound_.Render(out.data(), kPeriod, PeriodNs(10) + late);
        if (c.jumps) {
            EXPECT_NEAR(first, clockAt(10), 1e-6);
        } else {
            EXPECT_NEAR(first, end, 1e-9) << "the sound jumped";
            end = next;
            for (int p = 11; p < 200; ++p) {
                const auto played = sound_.Render(out.data(), kPeriod, PeriodNs(p) + late);
                ASSERT_NEAR(played.first, end, 1e-9) << "the sound jumped at period " << p;
                end = played.second;
            }
            // Within the wobble a device's times have, after two seconds.
            EXPECT_NEAR(end, clockAt(200), 0.0025);
        }
        sound_.Clear();
        SetUp();
    }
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

// What the device's thread played, as the sound's tap tells it: which milliseconds of the movie
// were heard, and where each placement of the sound (its first period, and each jump) began.
struct Placement {
    long long heardNs;
    double firstSeconds;
};
struct Heard {
    std::mutex lock;
    std::vector<bool> milliseconds = std::vector<bool>(20000);
    std::deque<Placement> placements;
    double lastEnd = -1;
};

Heard& HeardSound() {
    static Heard heard;
    return heard;
}

void NoteHeard(const platform::SoundPeriod& period) {
    if (std::isnan(period.firstSeconds) || std::isnan(period.deviceAheadSeconds)) return;
    Heard& heard = HeardSound();
    std::lock_guard guard(heard.lock);
    const auto from = static_cast<long long>(std::floor(period.firstSeconds * 1000));
    const auto to = static_cast<long long>(std::ceil(period.endSeconds * 1000));
    for (long long ms = std::max(0LL, from); ms < to && ms < 20000; ++ms)
        heard.milliseconds[static_cast<std::size_t>(ms)] = true;
    if (std::abs(period.firstSeconds - heard.lastEnd) > 1e-6) {
        // The newest: the null device asks for periods as fast as they are made.
        if (heard.placements.size() >= 5000) heard.placements.pop_front();
        heard.placements.push_back(
            {period.askedNs + static_cast<long long>(period.deviceAheadSeconds * 1e9),
             period.firstSeconds});
    }
    heard.lastEnd = period.endSeconds;
}

}  // namespace

// A fragmented recording holds each fragment's sound after its video (2 s fragments, and 8 s:
// x264's default keyframe interval). Played on a real stream, every millisecond of the movie that
// the picture passes is heard, and each placement of the sound is the movie's moment at the time
// the device said that period would be heard (ALSA's null device says at once, where the stream's
// latency at opening says 35 ms).
TEST(MovieSoundDevice, AFragmentedMoviesSoundIsAllPlayedWhereTheDeviceSaysItIsHeard) {
    if (qEnvironmentVariableIsEmpty("ALSA_CONFIG_PATH"))
        GTEST_SKIP() << "run by its own entry, on ALSA's null device";
    for (const int keyframeEvery : {60, 250}) {
        SCOPED_TRACE(testing::Message() << "a fragment every " << keyframeEvery << " frames");
        const QString path = testsupport::MadeMovie(QString("fragmented-%1.mp4").arg(keyframeEvery),
                                                    {"-f",
                                                     "lavfi",
                                                     "-i",
                                                     "testsrc=duration=10:size=160x120:rate=30",
                                                     "-f",
                                                     "lavfi",
                                                     "-i",
                                                     "sine=frequency=1000:duration=10",
                                                     "-c:v",
                                                     "libx264",
                                                     "-g",
                                                     QString::number(keyframeEvery),
                                                     "-keyint_min",
                                                     QString::number(keyframeEvery),
                                                     "-sc_threshold",
                                                     "0",
                                                     "-pix_fmt",
                                                     "yuv420p",
                                                     "-c:a",
                                                     "aac",
                                                     "-movflags",
                                                     "frag_keyframe+empty_moov"});
        ASSERT_FALSE(path.isEmpty());
        {
            Heard& heard = HeardSound();
            std::lock_guard guard(heard.lock);
            heard.milliseconds.assign(heard.milliseconds.size(), false);
            heard.placements.clear();
            heard.lastEnd = -1;
        }
        platform::ReplaceSoundTap(&NoteHeard);
        platform::MovieView view;
        ASSERT_TRUE(LoadedWithSound(view, path));
        view.SetPosition(0.5);
        view.Play();
        // The clock as the window hears it, sampled while it moves.
        std::vector<std::pair<long long, double>> clock;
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
        ASSERT_TRUE(played);
        view.SetMovie(platform::Movie());
        ASSERT_TRUE(platform::moviechores::WaitUntilIdle(testsupport::kSlowFactMs));

        Heard& heard = HeardSound();
        std::lock_guard guard(heard.lock);
        // From a little after the start (the first sound is read as the play begins) to where
        // it stood at the last look.
        int unheard = 0;
        for (int ms = 700; ms < 4600; ++ms) unheard += heard.milliseconds[ms] ? 0 : 1;
        EXPECT_EQ(unheard, 0) << "milliseconds of the movie between 0.7 and 4.6 s never heard";
        // Each placement against the clock at the moment the device said it is heard, where the
        // window's samples of the clock surround it.
        int checked = 0;
        for (const Placement& placement : heard.placements) {
            const auto after = std::lower_bound(
                clock.begin(), clock.end(), placement.heardNs,
                [](const auto& sample, long long ns) { return sample.first < ns; });
            if (after == clock.begin() || after == clock.end() || after->second < 0.8) continue;
            const auto& before = *(after - 1);
            const double expected = before.second + (placement.heardNs - before.first) / 1e9;
            EXPECT_NEAR(placement.firstSeconds, expected, 0.003)
                << "a placement " << (placement.firstSeconds - expected) * 1000
                << " ms from the clock at its heard time";
            if (++checked >= 200) break;
        }
        EXPECT_GT(checked, 0) << "no placement while the clock was sampled";
    }
}
