// A file that gives no movie, clicked in the recordings list or dropped on the pane while a movie
// plays (one refused at once, or one whose length is known before it gives no picture): the movie
// before stays the pane's, picture, bar, cues and row alike, and stays playable; the alert sounds
// once. Hostile files dropped on a pane that shows a movie: one that fails leaves that movie, one
// that opens has a length its file can hold.
#include <gtest/gtest.h>

#include <QTest>
#include <algorithm>
#include <cmath>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "controls/UIIconButton.h"
#include "controls/UIScroller.h"
#include "log/LogFileWriter.h"
#include "media/MovieView.h"
#include "moviepane/UIMoviePlayer.h"
#include "platform/Beep.h"
#include "platform/FileTimes.h"
#include "platform/Label.h"
#include "platform/ListBox.h"
#include "playback/ClockText.h"
#include "playback/UIMediaPlayerController.h"
#include "playback/UITimeline.h"
#include "show/CueEvent.h"
#include "show/LogEventList.h"
#include "tests/common/DecodeHolder.h"
#include "tests/common/MovieClips.h"
#include "tests/common/TestSupport.h"
#include "tests/common/UserInput.h"
#include "tests/show/ShowFixtures.h"

using platform::DateTime;
using testsupport::Clip;
namespace fs = std::filesystem;

namespace {

enum class Road { ClickRow, Drop };

struct NoMovieCase {
    const char* name;
    Clip clip;
    Road road;
};

// A pane over a folder of the test's clips, each created when the test says and last written an
// hour ago, with the alert counted.
template <typename Case>
class PaneOfClips : public ::testing::TestWithParam<Case> {
protected:
    void SetUp() override {
        platform::SetBeepSource([this] { ++beeps; });
        platform::SetFileCreationTimeSource([this](const fs::path& file) {
            const auto found = created.find(file);
            return found == created.end() ? std::nullopt : std::optional(found->second);
        });
        pane = std::make_unique<UIMoviePlayer>();
        pane->resize(638, 250);
    }
    void TearDown() override {
        pane.reset();
        platform::SetBeepSource({});
        platform::SetFileCreationTimeSource({});
    }

    fs::path Copy(Clip clip, const char* name, const DateTime& at) {
        const fs::path file = folder.Path() / name;
        fs::copy_file(testsupport::ClipFile(clip), file);
        created[file] = at;
        testsupport::WrittenAnHourAgo(file);
        return file;
    }
    static void LogCue(double number, const DateTime& at) {
        auto cue = std::make_shared<CueEvent>(1, number, 1.0f);
        cue->EventTime = at;
        const LogEvent* events[] = {cue.get()};
        LogFileWriter::WriteLogs(events);
    }
    // The colour clip as show.mp4, created at `t0`, with cues 12 and 13 fired at its seconds 2
    // and 6.
    fs::path ShowWithCues(const DateTime& t0) {
        const fs::path movie = Copy(Clip::ColourSecondsMp4, "show.mp4", t0);
        LogCue(12, t0.AddSeconds(2));
        LogCue(13, t0.AddSeconds(6));
        return movie;
    }
    // The pane lists the folder, on show and active.
    bool ShowTheFolder() {
        pane->Recordings->Folder = folder.Path();
        pane->ShowFolderList = true;
        pane->RefreshFiles();
        pane->show();
        pane->activateWindow();
        return QTest::qWaitForWindowActive(pane.get());
    }
    int RowOf(const fs::path& file) const {
        for (int r = 0; r < pane->MovieList->RowCount(); ++r)
            if (pane->MovieList->RowTagAt(r).ToString() == file.string()) return r;
        return -1;
    }
    // The second of the colour clip that the view draws, read from its pixels.
    int SecondOnScreen() const {
        return testsupport::SecondShown(pane->Playback->grab().toImage());
    }
    bool Playing() const { return pane->Controller->IsPlaying(); }
    void PressPlayPause() { userinput::Click(pane->Controller->PlayPauseButton); }
    // Stopped, the picture and the bar both show where the movie stands.
    bool ShowsWhereItStands() const {
        const double position = pane->Playback->Position();
        // At the end the last frame, of second 9, stands.
        const int second = std::min(static_cast<int>(position), 9);
        return SecondOnScreen() == second &&
               pane->Controller->ElapsedTimer->Text().toStdString() == ClockText(position);
    }

    testsupport::ScopedTimeZone zone{"Europe/Berlin"};
    showtest::ScopedPreferences preferences;
    testsupport::TempFolder folder;
    std::map<fs::path, DateTime> created;
    int beeps = 0;
    std::vector<fs::path> loaded;
    std::unique_ptr<UIMoviePlayer> pane;
};

class MovieBefore : public PaneOfClips<NoMovieCase> {};

}  // namespace

TEST_P(MovieBefore, StaysThePanesPlayableMovie) {
    const NoMovieCase& c = GetParam();
    const DateTime t0(2026, 6, 12, 20, 0, 0);
    const fs::path movie = ShowWithCues(t0);
    const fs::path bad = Copy(c.clip, "bad.mp4", t0.AddSeconds(60));
    pane->MovieLoaded.Set([this](const fs::path& file) { loaded.push_back(file); });
    ASSERT_TRUE(ShowTheFolder());
    ASSERT_GE(RowOf(movie), 0);
    userinput::ClickRow(pane->MovieList, RowOf(movie));
    ASSERT_TRUE(testsupport::WaitFor(
        [&] {
            return pane->Timeline->Duration() > 9 && !pane->Timeline->EventList()->Reading &&
                   SecondOnScreen() == 0;
        },
        30000, "the movie's length, cues and first picture"));
    const double duration = pane->Playback->Duration();
    const auto cues = pane->Timeline->EventList();
    ASSERT_EQ(cues->LogEvents.size(), 2u);

    // Playing from 3.5 s when the file comes.
    pane->Controller->SetPosition(3.5);
    ASSERT_TRUE(
        testsupport::WaitFor([&] { return SecondOnScreen() == 3; }, 30000, "the picture of 3.5 s"));
    PressPlayPause();
    ASSERT_TRUE(testsupport::WaitFor([&] { return pane->Playback->Position() > 3.6; }, 30000,
                                     "play from 3.5 s"));
    if (c.road == Road::ClickRow) {
        userinput::ClickRow(pane->MovieList, RowOf(bad));
    } else {
        ASSERT_TRUE(userinput::DropFiles(pane->Playback, {QString::fromStdString(bad.string())}));
    }
    ASSERT_TRUE(testsupport::WaitFor(
        [&] { return beeps > 0 && pane->Playback->CurrentMovie().Path().toStdString() == movie; },
        30000, "the file refused and the movie before on show"));

    EXPECT_FALSE(pane->Playback->HasFailed());
    EXPECT_EQ(pane->File, movie);
    EXPECT_EQ(pane->Recordings->SelectedFile, movie.string());
    if (c.road == Road::ClickRow) {
        EXPECT_EQ(pane->MovieList->SelectedRowIndex(), RowOf(movie));
    }
    ASSERT_FALSE(loaded.empty());
    EXPECT_EQ(loaded.back(), movie);
    EXPECT_EQ(pane->Timeline->EventList(), cues);
    EXPECT_EQ(pane->Timeline->EventList()->LogEvents.size(), 2u);
    EXPECT_EQ(pane->Timeline->Duration(), duration);
    EXPECT_EQ(pane->Controller->Scrubber->MaximumValue(), duration);
    EXPECT_GE(pane->Playback->Position(), 3.5);

    // Stopped (or left playing, for a file refused at once), then played and stopped again: it is
    // still the movie before that moves, drawn where it stands with its own times.
    if (Playing()) PressPlayPause();
    ASSERT_TRUE(testsupport::WaitFor([&] { return !Playing() && ShowsWhereItStands(); }, 30000,
                                     "the movie before, stopped, drawn where it stands"));
    const double stoppedAt = pane->Playback->Position();
    EXPECT_EQ(pane->Controller->EndTimer->Text().toStdString(),
              "-" + ClockText(duration - pane->Controller->Scrubber->Value()));
    PressPlayPause();
    ASSERT_TRUE(testsupport::WaitFor(
        [&] { return Playing() && SecondOnScreen() > static_cast<int>(stoppedAt); }, 30000,
        "the movie before playing on", [&] { return pane->Playback->Describe(); }));
    EXPECT_EQ(pane->Playback->CurrentMovie().Path().toStdString(), movie);
    if (Playing()) PressPlayPause();
    ASSERT_TRUE(testsupport::WaitFor([&] { return !Playing() && ShowsWhereItStands(); }, 30000,
                                     "the movie before stopped again"));
    EXPECT_GE(SecondOnScreen(), 4);
    EXPECT_EQ(pane->Timeline->EventList(), cues);
    EXPECT_EQ(beeps, 1);
}

INSTANTIATE_TEST_SUITE_P(
    , MovieBefore,
    ::testing::Values(NoMovieCase{"TextClicked", Clip::TextNamedMp4, Road::ClickRow},
                      NoMovieCase{"TextDropped", Clip::TextNamedMp4, Road::Drop},
                      NoMovieCase{"TruncatedClicked", Clip::TruncatedMp4, Road::ClickRow},
                      NoMovieCase{"TruncatedDropped", Clip::TruncatedMp4, Road::Drop},
                      NoMovieCase{"NoPictureClicked", Clip::ZeroedMediaMp4, Road::ClickRow},
                      NoMovieCase{"NoPictureDropped", Clip::ZeroedMediaMp4, Road::Drop}),
    [](const auto& info) { return std::string(info.param.name); });

namespace {

class MovieBeforeManyLoads : public MovieBefore {};

}  // namespace

// Rows chosen faster than their movies show a frame, then a file that gives no movie: the view
// goes back to the movie that last showed one, past every load the pane keeps, and the pane takes
// that movie back with its own cues.
TEST_F(MovieBeforeManyLoads, TheMovieBeforeComesBackWithItsCuesPastEveryLoadKept) {
    const DateTime t0(2026, 6, 12, 20, 0, 0);
    const fs::path movie = ShowWithCues(t0);
    const std::vector<fs::path> quick = {
        Copy(Clip::ColourSecondsMp4, "second.mp4", t0.AddSeconds(60)),
        Copy(Clip::ColourSecondsMp4, "third.mp4", t0.AddSeconds(120)),
        Copy(Clip::ColourSecondsMp4, "fourth.mp4", t0.AddSeconds(180))};
    const fs::path bad = Copy(Clip::TruncatedMp4, "bad.mp4", t0.AddSeconds(240));
    ASSERT_TRUE(ShowTheFolder());
    userinput::ClickRow(pane->MovieList, RowOf(movie));
    ASSERT_TRUE(testsupport::WaitFor(
        [&] {
            return pane->Timeline->Duration() > 9 && !pane->Timeline->EventList()->Reading &&
                   SecondOnScreen() == 0;
        },
        testsupport::kSlowFactMs, "the movie's length, cues and first picture"));

    {
        // Their movies know their lengths but show no frame.
        testsupport::DecodeHolder held(platform::DecodeStep::CatchUp);
        for (const fs::path& file : quick) {
            userinput::ClickRow(pane->MovieList, RowOf(file));
            ASSERT_TRUE(testsupport::WaitFor(
                [&] {
                    return pane->Playback->CurrentMovie().Path().toStdString() == file &&
                           std::isfinite(pane->Playback->Duration());
                },
                testsupport::kSlowFactMs, "the length of " + file.filename().string(),
                [&] { return pane->Playback->Describe(); }));
        }
        userinput::ClickRow(pane->MovieList, RowOf(bad));
        ASSERT_TRUE(testsupport::WaitFor(
            [&] {
                return beeps > 0 && pane->Playback->CurrentMovie().Path().toStdString() == movie;
            },
            testsupport::kSlowFactMs, "the file refused and the first movie back on show",
            [&] { return pane->Playback->Describe(); }));
    }
    EXPECT_EQ(pane->File, movie);
    ASSERT_TRUE(testsupport::WaitFor(
        [&] {
            return !pane->Timeline->EventList()->Reading &&
                   pane->Timeline->EventList()->LogEvents.size() == 2;
        },
        testsupport::kSlowFactMs, "the first movie's two cues on its strip",
        [&] {
            return std::to_string(pane->Timeline->EventList()->LogEvents.size()) + " cues, " +
                   (pane->Timeline->EventList()->Reading ? "reading" : "read");
        }));
}

namespace {

struct DropCase {
    const char* name;
    Clip clip;
    // Seconds; 0: the file gives no movie.
    double length;
};

class HostileMovieDrop : public PaneOfClips<DropCase> {};

}  // namespace

// Dropped on a pane that shows a movie, stopped at 3.5 s: a file that fails leaves it as it stood,
// picture, bar and cues; one that opens shows its own picture with a length the file can hold.
TEST_P(HostileMovieDrop, FailsLeavingTheMovieBeforeOrOpensWithALengthTheFileCanHold) {
    const DropCase& c = GetParam();
    const DateTime t0(2026, 6, 12, 20, 0, 0);
    const fs::path movie = ShowWithCues(t0);
    const fs::path dropped = Copy(c.clip, "dropped.mp4", t0.AddSeconds(60));
    ASSERT_TRUE(ShowTheFolder());
    ASSERT_TRUE(userinput::DropFiles(pane->Playback, {QString::fromStdString(movie.string())}));
    ASSERT_TRUE(testsupport::WaitFor(
        [&] {
            return pane->Timeline->Duration() > 9 && !pane->Timeline->EventList()->Reading &&
                   SecondOnScreen() == 0;
        },
        testsupport::kSlowFactMs, "the movie before's length, cues and first picture",
        [&] { return pane->Playback->Describe(); }));
    pane->Controller->SetPosition(3.5);
    ASSERT_TRUE(testsupport::WaitFor([&] { return SecondOnScreen() == 3; },
                                     testsupport::kSlowFactMs, "the picture of 3.5 s",
                                     [&] { return pane->Playback->Describe(); }));
    const double duration = pane->Playback->Duration();
    const auto cues = pane->Timeline->EventList();
    ASSERT_EQ(cues->LogEvents.size(), 2u);
    int failures = 0;
    pane->Playback->Failed.Attach([&](platform::MovieView&) { ++failures; });

    ASSERT_TRUE(userinput::DropFiles(pane->Playback, {QString::fromStdString(dropped.string())}));
    if (c.length == 0) {
        ASSERT_TRUE(testsupport::WaitFor([&] { return failures == 1; }, testsupport::kSlowFactMs,
                                         "the dropped file refused",
                                         [&] { return pane->Playback->Describe(); }));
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
    ASSERT_TRUE(testsupport::WaitFor(
        [&] {
            return pane->Playback->CurrentMovie().Path().toStdString() == dropped &&
                   pane->Playback->CurrentFrame().size() == QSize(160, 120) &&
                   pane->Timeline->Duration() == pane->Playback->Duration();
        },
        testsupport::kSlowFactMs, "the dropped movie's picture and length",
        [&] { return pane->Playback->Describe(); }));
    EXPECT_EQ(failures, 0);
    EXPECT_EQ(pane->File, dropped);
    EXPECT_NEAR(pane->Playback->Duration(), c.length, 0.05);
    EXPECT_LE(pane->Playback->Duration(), static_cast<double>(fs::file_size(dropped)));
    EXPECT_EQ(pane->Controller->Scrubber->MaximumValue(), pane->Playback->Duration());
}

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
