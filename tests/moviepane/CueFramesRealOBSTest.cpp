// A real OBS 29 records a show through the program, each cue fired at a phase of OBS's frame of
// its own, stepping by a twentieth of a frame from an arbitrary start; the movie is then reviewed
// in a pane. The cue search and following the console must each land on every cue's own first
// frame, the first OBS drew at or after the cue's moment, as the recording's own colours tell it
// (tests/common/CueFramesShow). Runs as its own CTest entry, alone: it records for about 15 s.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <string>

#include "tests/common/CueFramesShow.h"
#include "tests/common/RealOBSHelper.h"
#include "tests/common/RecordedFrames.h"
#include "tests/common/TestSupport.h"

namespace {

constexpr int kCues = 24;
// Cues more for the twentieths a late fire missed, and shows more where the program read no grid
// or a starved OBS put a jump off its frame.
constexpr int kMostRefires = 8;
constexpr int kMostShows = 3;
// Without a grid the pane's clock starts at OBS's Started and shows the first frame from a
// quarter of a frame before a cue's moment: the shown frame is that one, give or take the frame
// a seek settles on.
constexpr long kStartedRuleFrames = 1;

}  // namespace

TEST(CueFramesRealOBS, EveryJumpLandsOnTheCuesOwnFirstFrameWhateverOBSsPhase) {
    testsupport::TempFolder config;
    const std::string previousConfig = std::getenv("XDG_CONFIG_HOME");
    setenv("XDG_CONFIG_HOME", config.Path().c_str(), 1);
    {
        testsupport::RealOBSHelper obs;
        cueframes::Stage stage(obs, kMostShows * (kCues + kMostRefires));
        ASSERT_EQ(stage.Failure(), "");
        int fellBack = 0;
        for (int show = 0; show < kMostShows; ++show) {
            SCOPED_TRACE("show " + std::to_string(show + 1));
            cueframes::Plan plan;
            plan.firstCue = 1 + show * (kCues + kMostRefires);
            plan.cues = kCues;
            plan.refires = kMostRefires;
            const cueframes::Result result = stage.Run(plan);
            ASSERT_EQ(result.failure, "");
            const double frame = result.frameSeconds;
            std::string context = "; " + result.obsFrames;
            for (const std::string& late : result.drawnLate) context += "; " + late;
            const int fired = static_cast<int>(result.search.size());
            RecordProperty("refired_cues", result.refired);

            // The recording pins its own frames to well within a frame.
            ASSERT_LT(result.gridSpreadSeconds, frame / 4) << context;
            int phasesHeld = 0;
            for (int twentieth = 0; twentieth < 20; ++twentieth)
                phasesHeld += std::any_of(
                    result.phases.begin(), result.phases.end(),
                    [&](double p) { return std::abs(p * 20 - twentieth - 0.5) <= 1.5; });
            RecordProperty("phases_held", phasesHeld);

            if (!result.gridRead) {
                // A starved OBS (frames skipped, colours drawn late) can leave the program no
                // grid to read, as designed: then it places the cues by the Started rule.
                ASSERT_TRUE(result.obsSkipped > 0 || !result.drawnLate.empty())
                    << "no grid read, though OBS skipped no frame and drew no colour late"
                    << context;
                ++fellBack;
                std::printf(
                    "Show %d: OBS skipped %ld frames and the program read no grid; its "
                    "cues are held to the Started rule's placing%s\n",
                    show + 1, result.obsSkipped, context.c_str());
                for (const auto* jumps : {&result.search, &result.follow})
                    for (const cueframes::Jump& jump : *jumps)
                        EXPECT_LE(std::labs(jump.shown - jump.placedFrame), kStartedRuleFrames)
                            << "Q" << jump.number << " shows frame " << jump.shown
                            << ", its placing at " << jump.placedSeconds << " s gives "
                            << jump.placedFrame << context;
                continue;
            }

            // The program's own reading of OBS's counts: the same first frame, not a tick off.
            const double apart = result.programFrameZeroSeconds - result.recordingFrameZeroSeconds;
            RecordProperty("program_grid_from_recording_us", static_cast<int>(apart * 1e6));
            RecordProperty("recording_grid_spread_us",
                           static_cast<int>(result.gridSpreadSeconds * 1e6));
            EXPECT_LT(std::abs(apart), frame / 4) << context;

            // A cue within the reading's precision of a tick may land on the frame on its other
            // side; only as many cues as that span of the frame holds, and one more, may.
            const int mostNear = result.MostNearATick();
            const bool allLand =
                result.LandedSearches() == fired && result.LandedFollows() == fired &&
                result.SearchesNearATick() <= mostNear && result.FollowsNearATick() <= mostNear;
            // A starved OBS (frames skipped, by its own counts) gives its counts late, which can
            // put the program's grid some milliseconds after the recording's: such a show runs
            // again, and in the last one each jump is held to a frame either side of its own.
            if (!allLand && result.obsSkipped > 0) {
                if (show + 1 < kMostShows) {
                    std::printf(
                        "Show %d: OBS skipped %ld frames and a jump missed; the show "
                        "runs again%s\n%s\n",
                        show + 1, result.obsSkipped, context.c_str(), result.Misses().c_str());
                    continue;
                }
                std::printf(
                    "Show %d: OBS skipped %ld frames in every show: each jump is held "
                    "to a frame either side of its own%s\n",
                    show + 1, result.obsSkipped, context.c_str());
                for (const auto* jumps : {&result.search, &result.follow})
                    for (const cueframes::Jump& jump : *jumps)
                        EXPECT_TRUE(jump.shown >= jump.ownFirst - 1 &&
                                    jump.shown <= jump.ownLast + 1)
                            << result.Misses() << context;
                break;
            }
            EXPECT_EQ(result.LandedSearches(), fired) << result.Misses() << context;
            EXPECT_EQ(result.LandedFollows(), fired) << result.Misses() << context;
            EXPECT_LE(result.SearchesNearATick(), mostNear) << result.Misses() << context;
            EXPECT_LE(result.FollowsNearATick(), mostNear) << result.Misses() << context;
            RecordProperty("searches_near_a_tick", result.SearchesNearATick());
            RecordProperty("undecided_cues", result.undecided);
            break;
        }
        EXPECT_LT(fellBack, kMostShows)
            << "the program read no grid in any of " << kMostShows << " shows";
    }
    setenv("XDG_CONFIG_HOME", previousConfig.c_str(), 1);
}
