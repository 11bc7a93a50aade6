// A real OBS 29 records a show while the program's link goes and a new link joins the recording,
// as when the program is killed and started again mid-take: each run writes its own record
// lines to the hour files, and the movie is then reviewed in a pane, read from those files. Every
// jump is graded by the recording's own colours (tests/common/CueFramesShow). One OBS and one
// program serve the suite, which runs as its own CTest entry, alone: it records for about 45 s.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "tests/common/CueFramesShow.h"
#include "tests/common/RealOBSHelper.h"
#include "tests/common/TestSupport.h"

namespace {

constexpr int kMostShows = 2;

class RejoinedTakeRealOBS : public testing::Test {
protected:
    static void SetUpTestSuite() {
        config_ = new testsupport::TempFolder;
        if (const char* previous = std::getenv("XDG_CONFIG_HOME")) previousConfig_ = previous;
        setenv("XDG_CONFIG_HOME", config_->Path().c_str(), 1);
        obs_ = new testsupport::RealOBSHelper;
        stage_ = new cueframes::Stage(*obs_, 12);
    }
    static void TearDownTestSuite() {
        delete stage_;
        delete obs_;
        setenv("XDG_CONFIG_HOME", previousConfig_.c_str(), 1);
        delete config_;
    }
    void SetUp() override { ASSERT_EQ(stage_->Failure(), ""); }

    // Runs the show and checks that every jump, by the cue search and by following the console,
    // lands on the frame it is to show. A starved OBS (frames skipped, by its own counts) gives
    // its counts late, which can put the program's grid some milliseconds after the recording's:
    // a show where it was, and a jump missed, runs again, and where OBS was starved in every
    // show, each jump is held to a frame either side of its own.
    void ExpectEveryJumpOnItsFrame(const cueframes::Plan& plan) {
        for (int show = 1; show <= kMostShows; ++show) {
            const cueframes::Result result = stage_->Run(plan);
            ASSERT_EQ(result.failure, "");
            std::string context = "; " + result.paneClock + "; " + result.obsFrames;
            for (const std::string& late : result.drawnLate) context += "; " + late;
            if (result.pauseTicksLate) {
                RecordProperty("pause_ticks_late", static_cast<int>(*result.pauseTicksLate));
                context += "; frames stop " + std::to_string(*result.pauseTicksLate) +
                           " ticks after the logged pause's";
            }
            if (result.resumeTicksLate) {
                RecordProperty("resume_ticks_late", static_cast<int>(*result.resumeTicksLate));
                context += "; frames start again " + std::to_string(*result.resumeTicksLate) +
                           " ticks after the logged resume's";
            }
            context += "; record lines:\n" + NewRecordLines();
            const bool starved = result.obsSkipped > 0;
            // Where the logged pause or resume came within what the grid reading can tell of
            // one of OBS's ticks, the jumps from the pause on may land a frame to either side of
            // their own.
            const auto eitherSide = [&](const cueframes::Jump& jump, bool starvedLeeway) {
                return (starvedLeeway ||
                        (result.pauseEdgeNearTick && jump.number >= result.firstCueFromPause)) &&
                       jump.shown >= jump.ownFirst - 1 && jump.shown <= jump.ownLast + 1;
            };
            // A cue within the reading's precision of a tick may land on the frame on its other
            // side; only as many cues as that span of the frame holds, and one more, may.
            const auto lands = [&](const cueframes::Jump& jump, bool starvedLeeway) {
                return jump.Lands() || eitherSide(jump, starvedLeeway);
            };
            const auto landed = [&](const std::vector<cueframes::Jump>& jumps, bool leeway) {
                return std::count_if(jumps.begin(), jumps.end(),
                                     [&](const cueframes::Jump& j) { return lands(j, leeway); });
            };
            const auto acrossATick = [&](const std::vector<cueframes::Jump>& jumps, bool leeway) {
                return std::count_if(jumps.begin(), jumps.end(), [&](const cueframes::Jump& j) {
                    return !j.Exact() && j.Lands() && !eitherSide(j, leeway);
                });
            };
            const int jumps = plan.cues + plan.cuesInPause;
            const int mostNear = result.MostNearATick();
            const bool allLand = landed(result.search, false) == jumps &&
                                 landed(result.follow, false) == jumps &&
                                 acrossATick(result.search, false) <= mostNear &&
                                 acrossATick(result.follow, false) <= mostNear;
            if (!allLand && starved && show < kMostShows) {
                std::printf(
                    "Show %d: OBS skipped %ld frames and a jump missed; the show runs "
                    "again%s\n%s\n",
                    show, result.obsSkipped, context.c_str(), result.Misses().c_str());
                continue;
            }
            if (result.pauseEdgeNearTick)
                std::printf(
                    "A pause's edge came near one of OBS's ticks: the jumps from the pause on "
                    "may land a frame to either side%s\n",
                    context.c_str());
            const bool leeway = !allLand && starved;
            if (leeway)
                std::printf(
                    "OBS skipped %ld frames in every show: each jump is held to a frame "
                    "either side of its own%s\n",
                    result.obsSkipped, context.c_str());
            RecordProperty("starved_shows", leeway ? show : show - 1);
            EXPECT_EQ(landed(result.search, leeway), jumps) << result.Misses() << context;
            EXPECT_EQ(landed(result.follow, leeway), jumps) << result.Misses() << context;
            EXPECT_LE(acrossATick(result.search, leeway), mostNear) << result.Misses() << context;
            EXPECT_LE(acrossATick(result.follow, leeway), mostNear) << result.Misses() << context;
            return;
        }
    }

    // The record lines the runs wrote to the hour files since the last call.
    static std::string NewRecordLines() {
        static std::set<std::string> told;
        std::vector<std::string> lines;
        std::error_code error;
        for (const auto& entry :
             std::filesystem::recursive_directory_iterator(config_->Path(), error)) {
            if (!entry.is_regular_file()) continue;
            std::ifstream in(entry.path());
            for (std::string line; std::getline(in, line);)
                if (line.find("\"RecordState\"") != std::string::npos && told.insert(line).second)
                    lines.push_back(line);
        }
        std::sort(lines.begin(), lines.end());
        std::string text;
        for (const std::string& line : lines) text += line + "\n";
        return text;
    }

    static testsupport::TempFolder* config_;
    static std::string previousConfig_;
    static testsupport::RealOBSHelper* obs_;
    static cueframes::Stage* stage_;
};

testsupport::TempFolder* RejoinedTakeRealOBS::config_ = nullptr;
std::string RejoinedTakeRealOBS::previousConfig_;
testsupport::RealOBSHelper* RejoinedTakeRealOBS::obs_ = nullptr;
cueframes::Stage* RejoinedTakeRealOBS::stage_ = nullptr;

}  // namespace

TEST_F(RejoinedTakeRealOBS, CuesAroundAPauseOnlyTheNewLinkSawLandOnTheirOwnFrames) {
    cueframes::Plan plan;
    plan.cues = 6;
    plan.pauseAfter = 3;
    plan.pauseMs = 10000;
    plan.rejoinBeforePause = true;
    ExpectEveryJumpOnItsFrame(plan);
}

TEST_F(RejoinedTakeRealOBS, CuesAroundAPauseTheLinkWentInLandOnTheirOwnFrames) {
    cueframes::Plan plan;
    plan.cues = 6;
    plan.pauseAfter = 3;
    plan.pauseMs = 10000;
    plan.rejoinInPause = true;
    ExpectEveryJumpOnItsFrame(plan);
}

TEST_F(RejoinedTakeRealOBS, CuesFiredInAPauseShowTheFirstFrameRecordedAfterTheResume) {
    cueframes::Plan plan;
    plan.cues = 8;
    plan.pauseAfter = 4;
    plan.pauseMs = 5000;
    plan.cuesInPause = 3;
    ExpectEveryJumpOnItsFrame(plan);
}
