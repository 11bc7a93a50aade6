// What OBS's answers tell of a recording, read from tables of answers that a model of OBS's
// counts gives: where its ticks lie and which drew the first frame, where a recording joined late
// began, how far its record count lags, and what of that is learned.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "obs/OBSRecordReading.h"

namespace {

using OBSProtocol::RecordState;

constexpr double kFrame = 1.0 / 30;
// OBS's tick 0, and the tick that drew the recording's first frame: 15 minutes after OBS began.
constexpr double kTickZero = 1'800'000'000.0123;
constexpr std::int64_t kZeroTick = 27'000;
const double kFrameZero = kTickZero + static_cast<double>(kZeroTick) * kFrame;
// The start's event arrived a little after the first frame was drawn.
const double kStarted = kFrameZero + 0.012;

// OBS's counts as the real one gives them (see OBSRecordReading.h), for changing one thing at a
// time.
struct OBSModel {
    // The given-out count steps this long after each tick.
    double givenAfterTickSeconds = 0.003;
    // Until then it still counts the frames since it last started (the last recording's, or
    // another output's); from then on it counts the recording's frames. None: it never starts
    // again (another output uses it).
    std::optional<double> givenRestartSeconds = kStarted - 0.005;
    // Ticks whose count stepped this much late.
    std::map<std::int64_t, double> lateTicks;
    // How many ticks before the recording's first frame it last started.
    std::int64_t lastStartTicksBefore = 40'000;
    double roundTripSeconds = 0.0012;
    // The record count: this far behind the first frame, less paused seconds.
    double lagSeconds = 0.83;
    double pausedSeconds = 0;
    // Or instead a share of the time since the start, or a fixed number of ms: for the answers
    // [first, last) of a reading, or all of them.
    std::optional<double> share;
    std::optional<double> fixedMs;
    std::optional<std::pair<int, int>> oddAnswers;
    double countFrame = kFrame;

    std::int64_t Drawn(double at) const {
        auto tick = static_cast<std::int64_t>(std::floor((at - kTickZero) / kFrame));
        if (auto late = lateTicks.find(tick);
            late != lateTicks.end() &&
            at < kTickZero + static_cast<double>(tick) * kFrame + late->second)
            --tick;
        return tick;
    }
    // A frame is given out once it is drawn: never before the drawn count steps.
    std::int64_t Given(double at) const {
        const auto ticks =
            std::min(Drawn(at), static_cast<std::int64_t>(
                                    std::floor((at - givenAfterTickSeconds - kTickZero) / kFrame)));
        const std::int64_t start = !givenRestartSeconds || at < *givenRestartSeconds
                                       ? kZeroTick - lastStartTicksBefore
                                       : kZeroTick;
        return std::max<std::int64_t>(0, ticks - start);
    }
    double RecordedSeconds(double at, int answer) const {
        const bool odd =
            !oddAnswers || (answer >= oddAnswers->first && answer < oddAnswers->second);
        if (odd && fixedMs) return *fixedMs / 1000;
        if (odd && share) return std::floor(*share * (at - kStarted) * 1000) / 1000;
        const double frames =
            std::max(0.0, std::floor((at - kFrameZero - lagSeconds - pausedSeconds) / countFrame));
        return std::floor(frames * countFrame * 1000) / 1000;
    }

    // A round of questions every `everySeconds` from `fromSeconds`, each up to a millisecond
    // late as a timer on a loaded machine is; OBS reads its counts half way through each round
    // trip.
    void Ask(OBSRecordReading& reading, double fromSeconds, int rounds, bool stats, bool counts,
             double everySeconds = 0.005) const {
        for (int i = 0; i < rounds; ++i) {
            const double late = everySeconds > 0 ? (i * 7919 % 1000) * 1e-6 : 0;
            const double sent = fromSeconds + i * everySeconds + late;
            const double read = sent + roundTripSeconds / 2;
            const double arrived = sent + roundTripSeconds;
            if (stats) reading.Add(OBSStatsAnswer{sent, arrived, Drawn(read), Given(read)});
            if (counts) {
                OBSProtocol::RecordStatus status;
                status.State = RecordState::Recording;
                status.RecordedSeconds = RecordedSeconds(read, i);
                reading.Add(OBSCountAnswer{sent, arrived, status});
            }
        }
    }
};

// About half a second of rounds, every 5 ms.
constexpr int kRounds = 100;

TEST(OBSRecordReading, PlacesARecordingSeenFromItsStartOnTheTickThatDrewItsFirstFrame) {
    struct Case {
        const char* name;
        std::function<void(OBSModel&)> change;
        bool found;
        // Answers all at one moment, as to a link whose clock stands still.
        bool oneMoment = false;
        bool frameKnown = true;
        // When the start's event arrived.
        double started = kStarted;
    };
    const Case cases[] = {
        {"a steady OBS", [](OBSModel&) {}, true},
        {"the first answers still give the last recording's total",
         [](OBSModel& obs) { obs.givenRestartSeconds = kStarted + 0.02; }, true},
        {"the given-out count trailing by most of a tick",
         [](OBSModel& obs) { obs.givenAfterTickSeconds = 0.030; }, true},
        {"two ticks counted late",
         [](OBSModel& obs) {
             obs.lateTicks = {{kZeroTick + 3, 0.006}, {kZeroTick + 9, 0.004}};
         },
         true},
        {"answers that took 6 ms", [](OBSModel& obs) { obs.roundTripSeconds = 0.006; }, false},
        {"answers all at one moment", [](OBSModel&) {}, false, true},
        {"no frame rate known", [](OBSModel&) {}, false, false, false},
        {"a given-out count that never starts again",
         [](OBSModel& obs) { obs.givenRestartSeconds.reset(); }, false},
        // As the program has seen it: the event comes up to a frame before the first frame.
        {"a first frame drawn after the start's event arrived",
         [](OBSModel& obs) { obs.givenRestartSeconds = kFrameZero - 0.031; }, true, false, true,
         kFrameZero - 0.026},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        OBSModel obs;
        c.change(obs);
        OBSRecordReading reading(c.started);
        if (c.frameKnown) reading.SetFrameSeconds(kFrame);
        obs.Ask(reading, c.started + 0.0004, kRounds, true, false, c.oneMoment ? 0 : 0.005);
        const std::optional<FrameGrid> grid = reading.GridFromStart();
        ASSERT_EQ(grid.has_value(), c.found);
        if (!grid) continue;
        EXPECT_DOUBLE_EQ(grid->frameSeconds, kFrame);
        // The answers pin OBS's ticks to within a millisecond or two.
        EXPECT_NEAR(grid->frameZeroSeconds, kFrameZero, 0.0005);
        const std::optional<OBSTickPhase> phase = reading.Phase();
        ASSERT_TRUE(phase);
        EXPECT_LE(phase->earliestSeconds, kTickZero);
        EXPECT_GE(phase->latestSeconds, kTickZero);
        EXPECT_LT(phase->latestSeconds - phase->earliestSeconds, 0.0025);
    }
}

TEST(OBSRecordReading, PlacesARecordingJoinedLateOnItsFramesOnlyWhereTheCountsAgree) {
    struct Case {
        const char* name;
        std::function<void(OBSModel&)> change;
        double lagInUse;
        bool found;
    };
    const Case cases[] = {
        {"its frames given out since its start", [](OBSModel&) {}, 0.96, true},
        {"a lag in use that a learning set", [](OBSModel&) {}, 0.83, true},
        {"paused for 3 s before the join", [](OBSModel& obs) { obs.pausedSeconds = 3; }, 0.96,
         false},
        {"paused for a second before the join", [](OBSModel& obs) { obs.pausedSeconds = 1; }, 0.96,
         false},
        {"frames given out for another output too",
         [](OBSModel& obs) { obs.givenRestartSeconds = kStarted + 3600; }, 0.96, false},
        {"a lag in use far from this OBS's", [](OBSModel&) {}, 2.0, false},
    };
    const double joined = kFrameZero + 754.3;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        OBSModel obs;
        c.change(obs);
        OBSRecordReading reading(joined);
        reading.SetFrameSeconds(kFrame);
        obs.Ask(reading, joined, kRounds, true, true);
        ASSERT_TRUE(reading.CountStartSeconds());
        EXPECT_NEAR(*reading.CountStartSeconds(), kFrameZero + obs.lagSeconds + obs.pausedSeconds,
                    0.006);
        const std::optional<FrameGrid> grid = reading.GridOfJoined(c.lagInUse);
        ASSERT_EQ(grid.has_value(), c.found);
        if (grid) {
            EXPECT_NEAR(grid->frameZeroSeconds, kFrameZero, 0.0005);
        }
        // On the grid, its first frame; else the count's start less the lag in use, which with a
        // pause is the origin of a clock that leaves the paused span out.
        const std::optional<OBSJoinedStart> start = reading.StartOfJoined(c.lagInUse);
        ASSERT_TRUE(start);
        EXPECT_EQ(start->grid, grid);
        EXPECT_NEAR(
            start->originSeconds,
            c.found ? kFrameZero : kFrameZero + obs.lagSeconds + obs.pausedSeconds - c.lagInUse,
            0.006);
    }

    // Only a stopped recording's count: no recording to date.
    OBSRecordReading stopped(joined);
    OBSCountAnswer answer{joined, joined + 0.001, {}};
    answer.status.State = RecordState::Stopped;
    answer.status.RecordedSeconds = 12.5;
    stopped.Add(answer);
    EXPECT_FALSE(stopped.StartOfJoined(0.96));
}

// The frames given out run on through a pause while the record count holds: a count holding more
// than three frames beyond them is not believed (a starved OBS once answered 4.8 years beside a
// minute of frames), and the frames date the recording, with no grid to bear out.
TEST(OBSRecordReading, ARecordCountBeyondTheFramesGivenOutIsNotBelieved) {
    struct Case {
        const char* name;
        std::function<void(OBSModel&)> change;
        bool believed;
    };
    const Case cases[] = {
        {"4.8 years beside a minute of frames",
         [](OBSModel& obs) { obs.fixedMs = 150'411'058'929; }, false},
        {"five frames beyond them", [](OBSModel& obs) { obs.lagSeconds = -5 * kFrame; }, false},
        {"two frames beyond them", [](OBSModel& obs) { obs.lagSeconds = -2 * kFrame; }, true},
        {"paused for 3 s before the join", [](OBSModel& obs) { obs.pausedSeconds = 3; }, true},
    };
    const double joined = kFrameZero + 68.9;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        OBSModel obs;
        c.change(obs);
        OBSRecordReading reading(joined);
        reading.SetFrameSeconds(kFrame);
        obs.Ask(reading, joined, kRounds, true, true);
        EXPECT_EQ(reading.CountStartSeconds().has_value(), c.believed);
        const std::optional<OBSJoinedStart> start = reading.StartOfJoined(0.96);
        ASSERT_TRUE(start);
        if (c.believed) continue;
        EXPECT_NEAR(start->originSeconds, kFrameZero, 0.0005);
        EXPECT_FALSE(start->grid);
    }
}

// Only a record count that moves as OBS's frames do tells its lag: the answers that came soonest
// after its steps, within a round of questions. Three readings a recording apart, each learned
// as the link learns it, leave the lag learned at what a real OBS shows.
TEST(OBSRecordReading, TellsTheRecordCountsLagOnlyFromCountsThatMoveWithTheFrames) {
    struct Case {
        const char* name;
        std::function<void(OBSModel&)> change;
        int rounds;
        std::optional<double> lag;
    };
    const auto oddThree = [](int first) {
        return [first](OBSModel& obs) {
            obs.share = 0.3;
            obs.oddAnswers = {first, first + 3};
        };
    };
    const Case cases[] = {
        {"OBS 29 on a quiet machine", [](OBSModel&) {}, kRounds, 0.83},
        {"OBS 29 loaded", [](OBSModel& obs) { obs.lagSeconds = 1.6; }, kRounds, 1.6},
        {"three answers claiming 30 % of the time since the start",
         [](OBSModel& obs) { obs.share = 0.3; }, 3, std::nullopt},
        {"three such answers first in a steady reading", oddThree(0), kRounds, std::nullopt},
        {"three such answers amid a steady reading", oddThree(kRounds / 2), kRounds, std::nullopt},
        {"three such answers last in a steady reading", oddThree(kRounds - 3), kRounds,
         std::nullopt},
        {"a whole reading claiming 30 %", [](OBSModel& obs) { obs.share = 0.3; }, kRounds,
         std::nullopt},
        {"a count stuck at 1 ms", [](OBSModel& obs) { obs.fixedMs = 1; }, kRounds, std::nullopt},
        {"a count in frames of 25 a second", [](OBSModel& obs) { obs.countFrame = 1.0 / 25; },
         kRounds, std::nullopt},
        {"a lag past 5 s", [](OBSModel& obs) { obs.lagSeconds = 5.5; }, kRounds, std::nullopt},
        {"two answers", [](OBSModel&) {}, 2, std::nullopt},
    };
    const double asked = kStarted + 5;
    constexpr double kLearned = 0.83;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        OBSModel obs;
        c.change(obs);
        std::map<std::string, double> learned{{"29.0.2", kLearned}};
        OBSStartLags lags;
        for (int i = 0; i < 3; ++i) {
            OBSRecordReading reading(asked + 10 * i);
            obs.Ask(reading, asked + 10 * i, c.rounds, false, true);
            const std::optional<double> lag = reading.LagBehind(FrameGrid{kFrameZero, kFrame});
            ASSERT_EQ(lag.has_value(), c.lag.has_value());
            if (!lag) continue;
            EXPECT_GE(*lag, *c.lag);
            EXPECT_LE(*lag, *c.lag + 0.0065);
            lags.Learn(learned, "29.0.2", *lag);
        }
        EXPECT_NEAR(learned["29.0.2"], c.lag.value_or(kLearned), 0.0065);
    }

    // A count that goes back is no count of one recording.
    OBSRecordReading reading(asked);
    OBSModel obs;
    obs.Ask(reading, asked, kRounds / 2, false, true);
    obs.lagSeconds = 0.9;
    obs.Ask(reading, asked + 0.25, kRounds / 2, false, true);
    EXPECT_FALSE(reading.LagBehind(FrameGrid{kFrameZero, kFrame}));
}

// A learned lag moves only on agreeing evidence: a version no settings key should hold and a
// single odd measurement leave it as it was; three measurements that agree replace it. A saved
// lag, read back after a restart, is the one a measurement is judged by.
TEST(OBSStartLags, ALearnedLagChangesOnlyOnAgreeingEvidence) {
    using Lags = std::map<std::string, double>;
    struct Step {
        std::string version;
        double lag;
        Lags after;
    };
    const std::string longVersion = "29." + std::string(100, '0');
    const Step steps[] = {
        // 2.5 s from OBS 29's first figure: held, and nothing agrees with it.
        {"29.0.2", 2.5, {}},
        {"29.0.2", 0.97, {{"29.0.2", 0.97}}},
        {"29.0.2", 1.01, {{"29.0.2", 0.97 + 0.25 * 0.04}}},
        {longVersion, 0.96, {{"29.0.2", 0.98}}},
        {"29.0\n2", 0.96, {{"29.0.2", 0.98}}},
        {"29.0.2", -0.1, {{"29.0.2", 0.98}}},
        {"29.0.2", 5.5, {{"29.0.2", 0.98}}},
        {"29.9.1", 1.5, {{"29.0.2", 0.98}}},
        {"29.9.2", 1.5, {{"29.0.2", 0.98}}},
        {"29.9.3", 1.5, {{"29.0.2", 0.98}}},
        {"29.0.2", 1.5, {{"29.0.2", 0.98}}},
        {"29.0.2", 1.55, {{"29.0.2", 0.98}}},
        {"29.0.2", 1.45, {{"29.0.2", 1.5}}},
        // A version with no figure of its own starts from nothing: a lag near 0 is taken.
        {"31.0.0", 0.2, {{"29.0.2", 1.5}, {"31.0.0", 0.2}}},
    };
    Lags learned;
    OBSStartLags lags;
    for (const Step& step : steps) {
        SCOPED_TRACE(step.version.substr(0, 10) + " lagging " + std::to_string(step.lag));
        lags.Learn(learned, step.version, step.lag);
        ASSERT_EQ(learned.size(), step.after.size());
        for (const auto& [version, lag] : step.after) EXPECT_NEAR(learned[version], lag, 1e-9);
    }

    // After a restart, with the saved figure: one far from it (though near OBS 29's first
    // figure) is held, and one near it moves it.
    Lags saved{{"29.0.2", 1.2}};
    OBSStartLags restarted;
    EXPECT_FALSE(restarted.Learn(saved, "29.0.2", 0.7));
    EXPECT_NEAR(saved["29.0.2"], 1.2, 1e-9);
    EXPECT_TRUE(restarted.Learn(saved, "29.0.2", 1.25));
    EXPECT_NEAR(saved["29.0.2"], 1.2 + 0.25 * 0.05, 1e-9);
    EXPECT_DOUBLE_EQ(OBSStartLags::InUse(saved, "29.0.2"), saved["29.0.2"]);
    EXPECT_DOUBLE_EQ(OBSStartLags::InUse({}, "29.1.3"), OBSStartLags::kOBS29Seconds);
    EXPECT_DOUBLE_EQ(OBSStartLags::InUse({}, "30.0.0"), 0);
}

}  // namespace
