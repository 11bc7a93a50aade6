// The timeline fed through the real log path: the writer's hour files, read back by the reader,
// across the night the clocks go back.
#include <gtest/gtest.h>

#include <filesystem>

#include "log/LogFileWriter.h"
#include "show/HourFileReader.h"
#include "show/LogFiles.h"
#include "tests/playback/TimelineSupport.h"
#include "tests/show/ShowFixtures.h"

using platform::DateTime;
using timelinetest::Near;
using timelinetest::Rgb;

TEST(TimelineFromLogFiles, DrawsEachCueWhereItsOffsetSays) {
    testsupport::ScopedTimeZone zone("Europe/Berlin");
    showtest::ScopedPreferences preferences;
    showtest::ScopedShow show;
    for (int number : {1, 2, 3, 4}) {
        auto cue = std::make_shared<EOSTargetCue>();
        cue->CueList = 1;
        cue->ID = number;
        cue->TimeUp = 4000;  // 4 s
        show.data.Cues.push_back(cue);
    }

    // 01:59 summer time; at 03:00 summer time the clock goes back to 02:00, so the hour file
    // "-02" holds two real hours.
    const DateTime start(2026, 10, 25, 1, 59, 0);
    ASSERT_EQ(start.OffsetSeconds(), 7200);
    const double offsets[] = {30, 90, 3690, 7290};  // 01:59:30, 02:00:30, 02:00:30, 03:00:30
    for (int i = 0; i < 4; ++i) {
        CueEvent cue(show.data, 1, i + 1, 1.0f);
        cue.EventTime = start.AddSeconds(offsets[i]);
        LogFileWriter::WriteLog(&cue);
    }
    EXPECT_TRUE(std::filesystem::exists(LogFilePath(start.AddSeconds(90))));
    EXPECT_EQ(LogFilePath(start.AddSeconds(90)), LogFilePath(start.AddSeconds(3690)));

    auto list = GetLogEvents(show.data, start, 7300);
    ASSERT_EQ(list->LogEvents.size(), 4u);

    auto timeline = timelinetest::MakeTimeline(486, 75, 30);  // 16.2 points per second
    timeline->SetDuration(7300);
    timeline->SetEventList(list);
    for (double offset : offsets) {
        SCOPED_TRACE(offset);
        // With the playhead 1 s before the cue, its 4-second block lies 16.2 to 81 points
        // right of the playhead at 243.
        timeline->SetPosition(offset - 1);
        const QImage image = timelinetest::PaintStrip(*timeline, 1);
        EXPECT_FALSE(Near(Rgb(image, 243 + 14, 20), timelinetest::kBody));
        EXPECT_TRUE(Near(Rgb(image, 243 + 18, 20), timelinetest::kBody));
        EXPECT_TRUE(Near(Rgb(image, 243 + 79, 20), timelinetest::kBody));
        EXPECT_FALSE(Near(Rgb(image, 243 + 84, 20), timelinetest::kBody));
        EXPECT_NE(timeline->ObjectAtXY(243 + 40, 12), nullptr);
    }
}
