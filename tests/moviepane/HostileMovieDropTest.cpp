// Hostile movie files dropped on a pane that shows another movie, as a user drops them: one that
// fails leaves the movie before the pane's, picture, times and cues alike; one that opens has a
// length the file can hold.
#include <gtest/gtest.h>

#include <QTest>
#include <cmath>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>

#include "controls/UIScroller.h"
#include "log/LogFileWriter.h"
#include "media/MovieView.h"
#include "moviepane/UIMoviePlayer.h"
#include "platform/Beep.h"
#include "platform/FileTimes.h"
#include "platform/Label.h"
#include "playback/ClockText.h"
#include "playback/UIMediaPlayerController.h"
#include "playback/UITimeline.h"
#include "show/CueEvent.h"
#include "show/LogEventList.h"
#include "tests/common/MovieClips.h"
#include "tests/common/TestSupport.h"
#include "tests/common/UserInput.h"
#include "tests/show/ShowFixtures.h"

using platform::DateTime;
using testsupport::Clip;
namespace fs = std::filesystem;

namespace {

// One dropped file. The name becomes the end of the test's name, and the length picks the branch
// the test body checks: refused at 0, otherwise opened with about that many seconds.
struct DropCase {
    const char* name;
    Clip clip;
    // Seconds; 0: the file gives no movie.
    double length;
};

class HostileMovieDrop : public ::testing::TestWithParam<DropCase> {
protected:
    // Both sources stand before the pane is built, so nothing the pane does can reach the real
    // ones.
    void SetUp() override {
        platform::SetBeepSource([] {});
        // Copies are all made during the run, so their creation times come from the map; a path
        // that Copy never entered has none.
        platform::SetFileCreationTimeSource([this](const fs::path& file) {
            const auto found = created.find(file);
            return found == created.end() ? std::nullopt : std::optional(found->second);
        });
        pane = std::make_unique<UIMoviePlayer>();
        pane->resize(638, 250);
    }
    // The pane goes first, while the replaced sources still stand. The creation time source holds
    // this fixture's pointer, so it must be taken out before the fixture dies.
    void TearDown() override {
        pane.reset();
        platform::SetBeepSource({});
        platform::SetFileCreationTimeSource({});
    }

    // Each name serves once per test, since copy_file throws when the target exists. The time is
    // stored under the full path, which is the key the creation time source looks up.
    fs::path Copy(Clip clip, const char* name, const DateTime& at) {
        const fs::path file = folder.Path() / name;
        fs::copy_file(testsupport::ClipFile(clip), file);
        created[file] = at;
        testsupport::WrittenAnHourAgo(file);
        return file;
    }
    // Read from the drawn pixels, so it tells what the user sees even where the position says
    // something else.
    int SecondOnScreen() const {
        return testsupport::SecondShown(pane->Playback->grab().toImage());
    }
    std::string Describe() const { return pane->Playback->Describe(); }

    testsupport::ScopedTimeZone zone{"Europe/Berlin"};
    showtest::ScopedPreferences preferences;
    testsupport::TempFolder folder;
    std::map<fs::path, DateTime> created;
    // Declared last, so destroyed before the folder, preferences and time zone it works with.
    std::unique_ptr<UIMoviePlayer> pane;
};

}  // namespace

TEST_P(HostileMovieDrop, FailsLeavingTheMovieBeforeOrOpensWithALengthTheFileCanHold) {
    const DropCase& c = GetParam();
    const DateTime t0(2026, 6, 12, 20, 0, 0);
    const fs::path movie = Copy(Clip::ColourSecondsMp4, "show.mp4", t0);
    const fs::path dropped = Copy(c.clip, "dropped.mp4", t0.AddSeconds(60));
    // Logs cue 12 at 20:00:02 and cue 36 at 20:00:06, both within the first movie and before the
    // 20:01:00 at which the dropped file is created.
    for (const double cue : {2.0, 6.0}) {
        auto event = std::make_shared<CueEvent>(1, cue * 6, 1.0f);
        event->EventTime = t0.AddSeconds(cue);
        const LogEvent* events[] = {event.get()};
        LogFileWriter::WriteLogs(events);
    }
    pane->Recordings->Folder = folder.Path();
    pane->ShowFolderList = true;
    pane->RefreshFiles();
    pane->show();
    pane->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(pane.get()));
    ASSERT_TRUE(userinput::DropFiles(pane->Playback, {QString::fromStdString(movie.string())}));
    // Length, cues and picture are each waited for, as the values kept below for comparison must
    // be final.
    ASSERT_TRUE(testsupport::WaitFor(
        [&] {
            return pane->Timeline->Duration() > 9 && !pane->Timeline->EventList()->Reading &&
                   SecondOnScreen() == 0;
        },
        testsupport::kSlowFactMs, "the movie before's length, cues and first picture",
        [&] { return Describe(); }));
    // The middle of a second away from the start: a movie reopened from its beginning would show
    // second 0, not 3.
    pane->Controller->SetPosition(3.5);
    ASSERT_TRUE(testsupport::WaitFor([&] { return SecondOnScreen() == 3; },
                                     testsupport::kSlowFactMs, "the picture of 3.5 s",
                                     [&] { return Describe(); }));
    const double duration = pane->Playback->Duration();
    // Keeps the list's pointer, so the later comparison asks for the very same list; one read
    // again with equal cues would not pass.
    const auto cues = pane->Timeline->EventList();
    ASSERT_EQ(cues->LogEvents.size(), 2u);
    int failures = 0;
    // Attached only now, so the count covers the second drop alone.
    pane->Playback->Failed.Attach([&](platform::MovieView&) { ++failures; });

    ASSERT_TRUE(userinput::DropFiles(pane->Playback, {QString::fromStdString(dropped.string())}));
    if (c.length == 0) {
        ASSERT_TRUE(testsupport::WaitFor([&] { return failures == 1; }, testsupport::kSlowFactMs,
                                         "the dropped file refused", [&] { return Describe(); }));
        EXPECT_EQ(pane->Playback->CurrentMovie().Path().toStdString(), movie);
        EXPECT_FALSE(pane->Playback->HasFailed());
        EXPECT_EQ(pane->File, movie);
        EXPECT_EQ(SecondOnScreen(), 3);
        EXPECT_DOUBLE_EQ(pane->Playback->Position(), 3.5);
        EXPECT_EQ(pane->Controller->ElapsedTimer->Text().toStdString(), ClockText(3.5));
        EXPECT_EQ(pane->Playback->Duration(), duration);
        EXPECT_EQ(pane->Controller->Scrubber->MaximumValue(), duration);
        EXPECT_EQ(pane->Timeline->Duration(), duration);
        EXPECT_EQ(pane->Timeline->EventList(), cues);
        return;
    }
    // The path alone does not prove that the new movie is drawn or that the timeline has taken its
    // length.
    ASSERT_TRUE(testsupport::WaitFor(
        [&] {
            return pane->Playback->CurrentMovie().Path().toStdString() == dropped &&
                   pane->Playback->CurrentFrame().size() == QSize(160, 120) &&
                   pane->Timeline->Duration() == pane->Playback->Duration();
        },
        testsupport::kSlowFactMs, "the dropped movie's picture and length",
        [&] { return Describe(); }));
    EXPECT_EQ(failures, 0);
    EXPECT_EQ(pane->File, dropped);
    EXPECT_NEAR(pane->Playback->Duration(), c.length, 0.05);
    // Allows at most one second per byte. A length of a thousand years, over 30 billion seconds,
    // would need a file of over 30 GB.
    EXPECT_LE(pane->Playback->Duration(), static_cast<double>(fs::file_size(dropped)));
    EXPECT_EQ(pane->Controller->Scrubber->MaximumValue(), pane->Playback->Duration());
}

// With the prefix empty, tests are named by suite, test and case, so case names must be unique and
// made of letters, digits or underscores.
INSTANTIATE_TEST_SUITE_P(
    , HostileMovieDrop,
    ::testing::Values(
        // A faststart movie cut within its first two frames: a movie of one frame.
        DropCase{"CutInItsFirstTwoFrames", Clip::OneFrameCutMp4, 1.0 / 30},
        // A fragment thousands of years on, its bytes in the file: the frames before it count.
        DropCase{"AFragmentFarOn", Clip::FarFragmentMp4, 5.0},
        DropCase{"MillionsOfOneByteSamples", Clip::ManySamplesMp4, 0},
        DropCase{"FramesPastWhatTheFileCanHold", Clip::LateFramesMp4, 0}),
    [](const auto& info) { return std::string(info.param.name); });
