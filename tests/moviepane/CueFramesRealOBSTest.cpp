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
#include "tests/common/TestSupport.h"

TEST(CueFramesRealOBS, EveryJumpLandsOnTheCuesOwnFirstFrameWhateverOBSsPhase) {
    testsupport::TempFolder config;
    const std::string previousConfig = std::getenv("XDG_CONFIG_HOME");
    setenv("XDG_CONFIG_HOME", config.Path().c_str(), 1);
    {
        testsupport::RealOBSHelper obs;
        cueframes::Stage stage(obs, 24);
        ASSERT_EQ(stage.Failure(), "");
        cueframes::Plan plan;
        plan.cues = 24;
        const cueframes::Result result = stage.Run(plan);
        ASSERT_EQ(result.failure, "");
        const double frame = result.frameSeconds;
        std::string context = "; " + result.obsFrames;
        for (const std::string& late : result.drawnLate) context += "; " + late;

        // The recording pins its own frames to well within a frame, and every twentieth of a
        // frame holds a cue.
        ASSERT_LT(result.gridSpreadSeconds, frame / 4) << context;
        int phasesHeld = 0;
        for (int twentieth = 0; twentieth < 20; ++twentieth)
            phasesHeld += std::any_of(result.phases.begin(), result.phases.end(), [&](double p) {
                return std::abs(p * 20 - twentieth - 0.5) <= 1.5;
            });
        EXPECT_EQ(phasesHeld, 20) << context;

        // The program's own reading of OBS's counts: the same first frame, not a tick off.
        ASSERT_TRUE(result.gridRead) << context;
        const double apart = result.programFrameZeroSeconds - result.recordingFrameZeroSeconds;
        RecordProperty("program_grid_from_recording_us", static_cast<int>(apart * 1e6));
        RecordProperty("recording_grid_spread_us",
                       static_cast<int>(result.gridSpreadSeconds * 1e6));
        EXPECT_LT(std::abs(apart), frame / 4) << context;

        EXPECT_EQ(result.ExactSearches(), plan.cues) << result.Misses() << context;
        EXPECT_EQ(result.ExactFollows(), plan.cues) << result.Misses() << context;
        RecordProperty("undecided_cues", result.undecided);
    }
    setenv("XDG_CONFIG_HOME", previousConfig.c_str(), 1);
}
