// A recording still being written, clicked in its row as it grows in chunks and once it is
// finished: refused while it grows whenever the growth check last ran and through the quiet span
// after, opened once it is done, and, when it was opened too early, opened again by one click on
// its own row.
#include <QTimer>
#include <cmath>

#include "RecordingsSupport.h"
#include "media/MovieView.h"
#include "platform/Clock.h"
#include "tests/common/RecordingRows.h"

namespace fs = std::filesystem;

namespace {

class GrowingRecording : public RecordingsFolder {
protected:
    void SetUp() override {
        RecordingsFolder::SetUp();
        whole = testsupport::FileBytes(testsupport::ClipFile(testsupport::Clip::TenSecondMp4));
        ListFolder();
        pane.OpenMovieFile(open);
        pane.RefreshList();
        ShowPane();
    }
    // Runs the event loop for a while, as the time between a user's steps.
    static void Pause(int ms) {
        QEventLoop loop;
        QTimer::singleShot(ms, &loop, &QEventLoop::quit);
        loop.exec();
    }
    int RowOf(const fs::path& file) const { return testsupport::RowOfFile(*pane.MovieList, file); }
    bool DrawnRed(const fs::path& file) { return testsupport::RowDrawnRed(*pane.MovieList, file); }
    void TearDown() override {
        platform::Clock::SetTicksSource({});
        RecordingsFolder::TearDown();
    }
    bool ShowsMovie(const fs::path& file) const {
        return pane.Playback->CurrentMovie().Path().toStdString() == file.string();
    }

    fs::path open = Movie("open.mov", t0);
    std::string whole;
};

}  // namespace

TEST_F(GrowingRecording, AClickWhileItGrowsIsRefusedAndOneAfterOpensIt) {
    const fs::path growing = Write("growing.mp4", whole.substr(0, 2000));
    created[growing] = t0.AddSeconds(60);
    Tick();
    ASSERT_LT(RowOf(growing), pane.MovieList->RowCount());
    loaded.clear();

    // Chunks at uneven moments, a click after each: between the watch's checks, right after a
    // chunk, and in a pause longer than the watch's period. The time the growth is judged by
    // moves as the pauses say, whatever the machine's load does to the real ones.
    double ticks = platform::Clock::Ticks();
    platform::Clock::SetTicksSource([&] { return ticks; });
    std::size_t written = 2000;
    const std::size_t chunk = (whole.size() - written) / 6;
    int clicks = 0;
    for (const int pause : {0, 40, 200, 400, 90, 300}) {
        SCOPED_TRACE(pause);
        Append(growing, whole.substr(written, chunk));
        written += chunk;
        Pause(pause);
        ticks += pause * 60.0 / 1000;
        PressRow(RowOf(growing));
        ++clicks;
        EXPECT_EQ(beeps, clicks);
        EXPECT_TRUE(loaded.empty());
        EXPECT_EQ(pane.Recordings->SelectedFile, open.string());
        EXPECT_TRUE(ShowsMovie(open));
        EXPECT_EQ(pane.MovieList->SelectedRowIndex(), RowOf(open));
        // What the click met is what the row shows once it has drawn.
        Pause(30);
        EXPECT_TRUE(DrawnRed(growing));
    }

    // Finished: red still while the quiet span lasts, then the row turns white by itself, and a
    // click opens it.
    Append(growing, whole.substr(written));
    Pause(300);
    ticks += MovieFolderItem::kQuietTicks - 30;
    Pause(300);
    EXPECT_TRUE(DrawnRed(growing));
    ASSERT_TRUE(testsupport::WaitFor(
        [&] {
            ticks += 1;  // the rest of the quiet span passes while the watch looks
            return !DrawnRed(growing);
        },
        testsupport::kSlowFactMs, "the finished recording's row turning white"));
    PressRow(RowOf(growing));
    EXPECT_EQ(beeps, clicks);
    EXPECT_EQ(loaded, std::vector<fs::path>{growing});
    EXPECT_EQ(pane.Recordings->SelectedFile, growing.string());
    EXPECT_TRUE(testsupport::WaitFor([&] {
        const double d = pane.Playback->Duration();
        return std::isfinite(d) && d > 9 && !pane.Playback->CurrentFrame().isNull();
    })) << "the finished recording's length";
}

TEST_F(GrowingRecording, ARecordingOpenedTooEarlyOpensAgainWithOneClickOnceFinished) {
    // Opened while only its start was written, as the reopen of the newest does when the open
    // movie goes.
    const fs::path early = Write("early.mp4", whole.substr(0, whole.size() / 3));
    created[early] = t0.AddSeconds(60);
    Tick();
    pane.OpenMovieFile(early);
    ASSERT_EQ(pane.Recordings->SelectedFile, early.string());
    // Its head holds no index yet, so it gives no movie, and a click on its row tries again.
    const auto failed = [&](const char* what) {
        return testsupport::WaitFor([&] { return pane.Playback->HasFailed(); },
                                    testsupport::kPromptFactMs, what);
    };
    ASSERT_TRUE(failed("the early open's failure"));
    const std::size_t before = loaded.size();
    PressRow(RowOf(early));
    EXPECT_EQ(loaded.size(), before + 1);
    EXPECT_EQ(loaded.back(), early);
    const std::size_t loads = loaded.size();
    ASSERT_TRUE(failed("the failure of the open the click made"));

    double ticks = platform::Clock::Ticks();
    platform::Clock::SetTicksSource([&] { return ticks; });
    Append(early, whole.substr(whole.size() / 3));
    ASSERT_TRUE(testsupport::WaitFor([&] { return DrawnRed(early); }, 10000))
        << "the rescan finding the growth";
    // The quiet span passes while the watch looks, from the last growth it saw.
    ticks += MovieFolderItem::kQuietTicks - 60;
    ASSERT_TRUE(testsupport::WaitFor(
        [&] {
            ticks += 1;
            return !DrawnRed(early);
        },
        testsupport::kSlowFactMs, "the finished recording's row turning white"));
    beeps = 0;
    PressRow(RowOf(early));
    EXPECT_EQ(beeps, 0);
    EXPECT_EQ(loaded.size(), loads + 1);
    EXPECT_EQ(loaded.back(), early);
    EXPECT_TRUE(testsupport::WaitFor([&] {
        const double d = pane.Playback->Duration();
        return std::isfinite(d) && d > 9 && !pane.Playback->CurrentFrame().isNull();
    })) << "the finished recording's length";

    // An unchanged open movie is not opened again by a click on its row.
    PressRow(RowOf(early));
    EXPECT_EQ(loaded.size(), loads + 1);

    // Changed again (rewritten in place) while open at 4 s: opened again there.
    pane.Playback->SetPosition(4.0);
    ASSERT_TRUE(testsupport::WaitFor([&] {
        return std::abs(pane.Playback->Position() - 4) < 0.05;
    })) << "the seek to 4 s";
    fs::last_write_time(early, fs::last_write_time(early) + std::chrono::seconds(5));
    PressRow(RowOf(early));
    EXPECT_EQ(loaded.size(), loads + 2);
    EXPECT_TRUE(testsupport::WaitFor([&] {
        return std::isfinite(pane.Playback->Duration()) &&
               !pane.Playback->CurrentFrame().isNull() &&
               std::abs(pane.Playback->Position() - 4) < 0.05;
    })) << "the reopened movie at 4 s";
}

// OBS's mp4 writer on a still picture adds a 64 KiB block every few seconds (here the clip comes
// in five blocks): its row stays red, and clicks are refused, between the blocks, and it opens
// once the quiet span has passed.
TEST_F(GrowingRecording, AWriterAddingABlockEveryFourSecondsStaysRedBetweenItsBlocks) {
    const std::size_t kBlock = whole.size() / 5 + 1;
    const fs::path quiet = Write("quiet.mp4", whole.substr(0, kBlock));
    created[quiet] = t0.AddSeconds(60);
    Tick();
    ASSERT_FALSE(DrawnRed(quiet));
    loaded.clear();
    double ticks = platform::Clock::Ticks();
    platform::Clock::SetTicksSource([&] { return ticks; });
    int clicks = 0;
    for (std::size_t written = kBlock; written < whole.size(); written += kBlock) {
        SCOPED_TRACE(written);
        Append(quiet, whole.substr(written, kBlock));
        // Four seconds to the next block, looked at by the rescan every second.
        for (int second = 0; second < 4; ++second) {
            Tick();
            ticks += 60;
            PressRow(RowOf(quiet));
            EXPECT_EQ(beeps, ++clicks);
            Pause(30);
            EXPECT_TRUE(DrawnRed(quiet));
        }
    }
    EXPECT_TRUE(loaded.empty());
    ticks += MovieFolderItem::kQuietTicks;
    Tick();
    ASSERT_TRUE(testsupport::WaitFor([&] { return !DrawnRed(quiet); }, testsupport::kSlowFactMs,
                                     "the finished recording's row turning white"));
    PressRow(RowOf(quiet));
    EXPECT_EQ(beeps, clicks);
    EXPECT_EQ(loaded, std::vector<fs::path>{quiet});
}

// The file OBS names as the one it records to is red and refused however long it has not grown,
// is not what a dropped folder opens, and opens at once when OBS no longer names it. Only the
// very file is named when OBS's path is one on this machine; a path of OBS's own machine names
// the listed file of its name.
TEST_F(GrowingRecording, TheFileOBSRecordsToIsRedAndRefusedUntilOBSStops) {
    const fs::path named = Movie("2026-06-12 20-05-00.mp4", t0.AddSeconds(300));
    Tick();
    ASSERT_FALSE(DrawnRed(named));
    testsupport::TempFolder elsewhere;
    const struct {
        const char* name;
        std::string obsPath;
        bool red;
    } kNamings[] = {
        {"its own path", named.string(), true},
        {"a path of OBS's machine", "D:\\OBS\\2026-06-12 20-05-00.mp4", true},
        {"a file of its name elsewhere here", (elsewhere.Path() / named.filename()).string(),
         false},
        {"another name", (folder.Path() / "2026-06-12 20-05-01.mp4").string(), false},
    };
    fs::copy_file(named, elsewhere.Path() / named.filename());
    for (const auto& naming : kNamings) {
        SCOPED_TRACE(naming.name);
        beeps = 0;
        loaded.clear();
        pane.Recordings->SetRecordedFile(naming.obsPath);
        // A quiet minute: the naming alone decides.
        Tick();
        Pause(30);
        EXPECT_EQ(DrawnRed(named), naming.red);
        if (!naming.red) continue;
        PressRow(RowOf(named));
        EXPECT_EQ(beeps, 1);
        EXPECT_TRUE(loaded.empty());
        EXPECT_TRUE(ShowsMovie(open));
        // A drop of the folder opens the newest that is not recorded.
        ASSERT_TRUE(userinput::DropFiles(pane.Playback, {QString::fromStdString(folder.Path())}));
        EXPECT_EQ(loaded, std::vector<fs::path>{open});
        EXPECT_EQ(pane.MovieList->SelectedRowIndex(), RowOf(open));
        Pause(30);
        EXPECT_TRUE(DrawnRed(named));
    }

    // OBS stopped: the row is white at once and a click opens it.
    pane.Recordings->SetRecordedFile(named.string());
    Pause(30);
    ASSERT_TRUE(DrawnRed(named));
    pane.Recordings->SetRecordedFile("");
    ASSERT_TRUE(testsupport::WaitFor([&] { return !DrawnRed(named); }, testsupport::kSlowFactMs,
                                     "the row turning white once OBS stopped"));
    beeps = 0;
    loaded.clear();
    PressRow(RowOf(named));
    EXPECT_EQ(beeps, 0);
    EXPECT_EQ(loaded, std::vector<fs::path>{named});
}

// A file written moments before the list first sees it counts as still being written: it is red,
// and a dropped folder opens the newest one written longer ago.
TEST_F(GrowingRecording, AFileWrittenMomentsBeforeItIsListedIsRedAndNotOpenedByADrop) {
    const fs::path fresh = folder.Path() / "fresh.mp4";
    fs::copy_file(testsupport::ClipFile(testsupport::Clip::TenSecondMp4), fresh);
    created[fresh] = t0.AddSeconds(600);
    double ticks = platform::Clock::Ticks();
    platform::Clock::SetTicksSource([&] { return ticks; });
    loaded.clear();
    ASSERT_TRUE(userinput::DropFiles(pane.Playback, {QString::fromStdString(folder.Path())}));
    EXPECT_EQ(loaded, std::vector<fs::path>{open});
    Pause(30);
    EXPECT_TRUE(DrawnRed(fresh));
    PressRow(RowOf(fresh));
    EXPECT_EQ(beeps, 1);
    ticks += MovieFolderItem::kQuietTicks;
    Tick();
    ASSERT_TRUE(testsupport::WaitFor([&] { return !DrawnRed(fresh); }, testsupport::kSlowFactMs,
                                     "the row turning white once the quiet span passed"));
    PressRow(RowOf(fresh));
    EXPECT_EQ(beeps, 1);
    EXPECT_EQ(loaded.back(), fresh);
}

// OBS's STOPPED finishes the take it names, however lately the take was written: white and
// opened by one click in the list that showed it red, and opened by a drop of its folder, which
// builds the list afresh a second after the take's last write. So for a take OBS named as it
// started, for one it never named (a recording the link joined late), and by a path of OBS's own
// machine. The quiet span never passes here: only the stop can tell. Written again, a take
// counts as growing again.
TEST_F(GrowingRecording, ATakeOBSStoppedOpensAtOnceHoweverLatelyItWasWritten) {
    const struct {
        const char* name;
        bool namedAsItStarted;
        bool pathOfOBSMachine;
    } kTakes[] = {
        {"named as it started", true, false},
        {"joined late", false, false},
        {"named by a path of OBS's machine", true, true},
    };
    const double ticks = platform::Clock::Ticks();
    platform::Clock::SetTicksSource([&] { return ticks; });
    fs::path take;
    for (const auto& c : kTakes) {
        SCOPED_TRACE(c.name);
        const std::string name = "take " + std::to_string(&c - kTakes) + ".mp4";
        take = folder.Path() / name;
        created[take] = t0.AddSeconds(600 + 60 * (&c - kTakes));
        const std::string obsPath = c.pathOfOBSMachine ? "D:\\OBS\\" + name : take.string();
        if (c.namedAsItStarted) pane.Recordings->SetRecordedFile(obsPath);
        std::ofstream(take, std::ios::binary) << whole.substr(0, whole.size() / 2);
        Tick();
        Append(take, whole.substr(whole.size() / 2));
        Tick();
        ASSERT_TRUE(DrawnRed(take));

        // As the main window hands on OBS's STOPPED: no file recorded to, and this one stopped.
        pane.Recordings->SetRecordedFile("");
        pane.Recordings->RecordingStopped(obsPath);
        fs::last_write_time(take, fs::file_time_type::clock::now() - std::chrono::seconds(1));
        EXPECT_FALSE(DrawnRed(take));
        beeps = 0;
        loaded.clear();
        PressRow(RowOf(take));
        EXPECT_EQ(beeps, 0);
        EXPECT_EQ(loaded, std::vector<fs::path>{take});

        ASSERT_TRUE(userinput::DropFiles(pane.Playback, {QString::fromStdString(folder.Path())}));
        EXPECT_EQ(loaded, (std::vector<fs::path>{take, take}));
        EXPECT_EQ(pane.MovieList->SelectedRowIndex(), RowOf(take));
        EXPECT_FALSE(DrawnRed(take));
        EXPECT_EQ(beeps, 0);
    }

    Append(take, whole.substr(0, 4096));
    Tick();
    EXPECT_TRUE(DrawnRed(take));
}
