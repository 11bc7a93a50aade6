// The OBS link's readings of OBS's counts against tests/common/fake_obs.py's /obs29grid, which
// counts on a real frame grid by this machine's clock: a joined recording's grid read again, and
// answers that do not bear each other out.
#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QProcess>
#include <algorithm>
#include <memory>

#include "prefs/Preferences.h"
#include "tests/common/RealOBSHelper.h"
#include "tests/common/RecordedFrames.h"
#include "tests/obs/FakeOBSSuite.h"
#include "tests/obs/OBSLinkFixture.h"
#include "tests/show/ShowFixtures.h"

using obstest::LinkWorld;
using testsupport::kSlowFactMs;
using testsupport::WaitFor;

namespace {

// Settings of the case's own, registered for as long as it runs however it ends.
struct RegisteredPreferences {
    RegisteredPreferences() { RegisteredPrefs.Set(&prefs); }
    ~RegisteredPreferences() { RegisteredPrefs.Clear(); }
    showtest::ScopedPreferences folder;
    Preferences prefs;
};

class OBSCounts : public obstest::FakeOBSSuite {
protected:
    void SetUp() override {
        FakeOBSSuite::SetUp();
        if (HasFatalFailure()) return;
        link().RecordStateChanged.Set([this](const RecordMark& mark) { marks_.push_back(mark); });
    }

    bool Connects(const std::string& query) {
        link().Connect(Url("/obs29grid?" + query));
        return WaitFor([&] { return link().IsIdentified(); }, kSlowFactMs, "identification");
    }

    // The link's readings are done, the retries of a grid included.
    bool ReadingsDone() {
        return WaitFor(
            [&] { return !link().ReadingCounts() && !link().GridRetryTimer().IsRunning(); },
            kSlowFactMs, "the end of the link's readings of OBS's counts");
    }

    const RecordMark* Mark(RecordStep step) const {
        const auto found = std::find_if(marks_.begin(), marks_.end(),
                                        [&](const RecordMark& mark) { return mark.step == step; });
        return found == marks_.end() ? nullptr : &*found;
    }

    OBSSocket& link() { return world_->link; }

    std::unique_ptr<LinkWorld> world_ = std::make_unique<LinkWorld>();
    std::vector<RecordMark> marks_;
};

constexpr double kFrameSeconds = 1.0 / 30;

}  // namespace

// OBS answers too late for its ticks to be told through the whole first reading: the recording
// is dated by its count less the lag in use, and a reading a while later reads its grid. A pause
// ends the retries: OBS's counts part then.
TEST_F(OBSCounts, AJoinedRecordingWhoseFirstReadingFindsOBSLateGetsItsGridFromALaterOne) {
    ASSERT_TRUE(Connects("joined=12.5&lag=0.9&slow=1.2"));
    ASSERT_TRUE(WaitFor([&] { return Mark(RecordStep::Grid) != nullptr; }, kSlowFactMs,
                        "the joined recording's grid"));
    ASSERT_TRUE(LastGrid());
    ASSERT_EQ(marks_.front().step, RecordStep::Started);
    EXPECT_NEAR(marks_.front().seconds, *LastGrid() + 0.9 - OBSSocket::kOBS29RecordStartLagSeconds,
                0.04);
    const RecordMark& grid = *Mark(RecordStep::Grid);
    ASSERT_TRUE(grid.grid);
    EXPECT_NEAR(grid.grid->frameZeroSeconds, *LastGrid(), kFrameSeconds / 4);
    EXPECT_EQ(grid.link, marks_.front().link);
    EXPECT_GE(grid.seconds, marks_.front().seconds + OBSSocket::kGridRetryMs / 1000.0)
        << "read by a later reading";
    EXPECT_FALSE(link().RecordGrid()) << "a joined recording teaches no lag";
    ASSERT_TRUE(ReadingsDone());
}

TEST_F(OBSCounts, AJoinedRecordingPausedBeforeItsGridIsReadIsNotReadAgain) {
    ASSERT_TRUE(Connects("joined=12.5&slow=1.2"));
    ASSERT_TRUE(WaitFor([&] { return !marks_.empty() && !link().ReadingCounts(); }, kSlowFactMs,
                        "the joined recording's start"));
    link().PauseRecord();
    ASSERT_TRUE(
        WaitFor([&] { return Mark(RecordStep::Paused) != nullptr; }, kSlowFactMs, "the pause"));
    EXPECT_FALSE(link().GridRetryTimer().IsRunning());
    link().GridRetryTimer().Action();
    EXPECT_FALSE(link().ReadingCounts());
    EXPECT_FALSE(Mark(RecordStep::Grid));
}

// A starved OBS 29.0.2 answered a record duration of 4.8 years beside 2,068 frames given out:
// the duration is not believed, and the frames date the recording. Nothing bears out a grid then.
TEST_F(OBSCounts, ARecordDurationBeyondOBSsFramesIsNotBelievedAndTheFramesDateTheTake) {
    ASSERT_TRUE(Connects("joined=68.93&count=150411058929"));
    ASSERT_TRUE(WaitFor([&] { return !marks_.empty(); }, kSlowFactMs, "the joined start"));
    ASSERT_TRUE(ReadingsDone());
    ASSERT_TRUE(LastGrid());
    EXPECT_EQ(marks_.front().step, RecordStep::Started);
    EXPECT_NEAR(marks_.front().seconds, *LastGrid(), 3 * kFrameSeconds);
    EXPECT_FALSE(Mark(RecordStep::Grid));
}

// Frames given out 15 fewer than OBS records would put the grid half a second after the start;
// no real OBS puts its first frame there. No grid is told, and no lag is learned without one.
TEST_F(OBSCounts, CountsTrailingOBSsFramesGiveNoGridAndTeachNoLag) {
    RegisteredPreferences settings;
    ASSERT_TRUE(Connects("trail=15&lag=0.9"));
    link().StartRecord();
    ASSERT_TRUE(WaitFor([&] { return Mark(RecordStep::Started) != nullptr; }, kSlowFactMs,
                        "the recording's start"));
    ASSERT_TRUE(ReadingsDone());
    EXPECT_FALSE(Mark(RecordStep::Grid));
    EXPECT_FALSE(link().RecordGrid());
    link().RecordLagTimer().Action();
    EXPECT_FALSE(link().ReadingCounts());
    EXPECT_TRUE(settings.prefs.OBSRecordStartLags.empty());
}

// What the check of a record count against the frames given out rests on: a real OBS goes on
// giving out frames through a pause, while its record count leaves the pause out, so the frames
// never hold fewer than the count.
TEST(RealOBSCounts, FramesGivenOutRunOnThroughAPause) {
    testsupport::RealOBSHelper obs;
    ASSERT_EQ(obs.Ready().rfind("READY ", 0), 0u) << obs.Ready();
    ASSERT_EQ(obs.Ask("start"), "OK");
    ASSERT_EQ(obs.Ask("recorded 1000"), "OK");
    ASSERT_EQ(obs.Ask("pause"), "OK");
    QElapsedTimer paused;
    paused.start();
    const auto before = testsupport::ReadOBSFrameCounts(obs.Ask("stats"));
    testsupport::LookFor([] { return false; }, 1500);
    const auto after = testsupport::ReadOBSFrameCounts(obs.Ask("stats"));
    const double pausedSeconds = static_cast<double>(paused.elapsed()) / 1000;
    EXPECT_EQ(obs.Ask("resume"), "OK");
    EXPECT_EQ(obs.Ask("stop").rfind("STOPPED ", 0), 0u);
    ASSERT_TRUE(before && after);
    // A starved OBS skips some of them; a count that held would not move at all.
    EXPECT_GE(static_cast<double>(after->output + after->outputSkipped - before->output -
                                  before->outputSkipped),
              0.25 * 30 * (pausedSeconds - 0.5))
        << testsupport::DescribeOBSFrames(before, after);
}
