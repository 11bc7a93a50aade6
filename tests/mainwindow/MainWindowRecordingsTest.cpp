// The recordings lists of both panes as the window wires them: to the OBS link, against
// tests/common/fake_obs.py (the file OBS names as the one it records to), and to each other and
// the full-screen window (a rename in either list).
#include <QApplication>
#include <QLineEdit>
#include <QTest>
#include <cmath>
#include <fstream>
#include <map>

#include "app/App.h"
#include "fullscreen/FullScreenVideo.h"
#include "media/MovieView.h"
#include "moviepane/MovieFolderItem.h"
#include "moviepane/MovieSession.h"
#include "moviepane/UIMoviePlayer.h"
#include "obs/OBSSocket.h"
#include "platform/Beep.h"
#include "platform/Clock.h"
#include "platform/FileTimes.h"
#include "platform/ListBox.h"
#include "tests/common/RecordingRows.h"
#include "tests/common/UserInput.h"
#include "tests/mainwindow/FakeOBSPeer.h"
#include "tests/mainwindow/MainWindowFixture.h"
#include "tests/mainwindow/PaneMovies.h"

namespace fs = std::filesystem;
using testsupport::WaitFor;

namespace {

// The window shown, with a folder of recordings whose creation times the test gives, alerts
// counted and the rows read as they are drawn.
class RecordingsTest : public MainWindowTest {
protected:
    static void SetUpTestSuite() { peer_ = new FakeOBSPeer({}); }
    static void TearDownTestSuite() {
        delete peer_;
        peer_ = nullptr;
    }

    void SetUp() override {
        MainWindowTest::SetUp();
        platform::SetFileCreationTimeSource([this](const fs::path& file) {
            const auto found = created.find(file);
            return found == created.end() ? std::nullopt : std::optional(found->second);
        });
        platform::SetBeepSource([this] { ++beeps; });
    }
    void TearDown() override {
        platform::Clock::SetTicksSource({});
        platform::SetBeepSource({});
        platform::SetFileCreationTimeSource({});
        MainWindowTest::TearDown();
    }

    winMainWindow& OpenShown() {
        winMainWindow& window = Open();
        window.show();
        window.activateWindow();
        EXPECT_TRUE(QTest::qWaitForWindowActive(&window));
        return window;
    }
    // A finished recording of the folder, written an hour ago and created at `at`.
    fs::path Recording(const char* name, const platform::DateTime& at) {
        const fs::path file = folder.Path() / name;
        fs::copy_file(mainwindowtest::Movies().one, file);
        testsupport::WrittenAnHourAgo(file);
        created[file] = at;
        return file;
    }
    static int RowOf(UIMoviePlayer& pane, const fs::path& file) {
        return testsupport::RowOfFile(*pane.MovieList, file);
    }
    static bool DrawnRed(UIMoviePlayer& pane, const fs::path& file) {
        return testsupport::RowDrawnRed(*pane.MovieList, file);
    }
    bool Drop(UIMoviePlayer& pane, const fs::path& item) {
        return userinput::DropFiles(pane.Playback, {QString::fromStdString(item.string())});
    }

    static inline FakeOBSPeer* peer_ = nullptr;
    testsupport::TempFolder folder;
    std::map<fs::path, platform::DateTime> created;
    const platform::DateTime t0{2026, 12, 24, 18, 0, 0};
    int beeps = 0;
};

}  // namespace

// OBS names the file it records to; that file grows every 4 s, as OBS's mp4 writer does on a
// still picture. Its row is red in both panes and refused however long since it last grew, a
// dropped folder opens the newest recording before it, and once OBS stops a click opens it.
TEST_F(RecordingsTest, TheFileOBSRecordsToIsRedAndRefusedInBothPanesUntilOBSStops) {
    ASSERT_GT(peer_->Port(), 0) << "the fake OBS did not start: " << peer_->Output();
    winMainWindow& window = OpenShown();
    OBSSocket& link = *App().OBSLink();
    link.Connect(peer_->Url("/v51"));
    ASSERT_TRUE(WaitFor([&] { return link.IsIdentified(); }, testsupport::kSlowFactMs,
                        "the link identified by the fake OBS"));

    const fs::path earlier = Recording("2026-12-24 18-00-00.mp4", t0);
    const std::string whole = testsupport::FileBytes(mainwindowtest::Movies().one);
    const fs::path recorded = folder.Path() / "2026-12-24 18-11-32.mp4";
    std::size_t written = 64 * 1024;
    std::ofstream(recorded, std::ios::binary) << whole.substr(0, written);
    created[recorded] = t0.AddSeconds(692);
    peer_->Say("record on " + recorded.string());
    ASSERT_TRUE(WaitFor([&] { return window.MP2().Recordings->RecordedFile() == recorded; },
                        testsupport::kPromptFactMs, "the panes told the file OBS records to"));
    EXPECT_EQ(window.MP1().Recordings->RecordedFile(), recorded.string());

    for (UIMoviePlayer* pane : {&window.MP1(), &window.MP2()}) {
        ASSERT_TRUE(Drop(*pane, folder.Path()));
        EXPECT_EQ(pane->File, earlier);
        EXPECT_EQ(pane->MovieList->SelectedRowIndex(), RowOf(*pane, earlier));
    }

    // Growth every 4 s, a click in each pane between the steps, and then a span without growth
    // longer than the growth watch's quiet span; the watches' time moves as the test says.
    double ticks = platform::Clock::Ticks();
    platform::Clock::SetTicksSource([&] { return ticks; });
    int clicks = 0;
    for (int step = 0; step < 4; ++step) {
        SCOPED_TRACE(step);
        if (step < 3) {
            std::ofstream(recorded, std::ios::binary | std::ios::app)
                << whole.substr(written, 64 * 1024);
            written += 64 * 1024;
            ticks += 4 * 60;
        } else {
            ticks += MovieFolderItem::kQuietTicks + 60;
        }
        for (UIMoviePlayer* pane : {&window.MP1(), &window.MP2()}) {
            pane->Recordings->FolderRefresh.RunAction();
            ASSERT_TRUE(WaitFor([&] { return DrawnRed(*pane, recorded); },
                                testsupport::kPromptFactMs, "the recorded file's row drawn red"));
            userinput::ClickRow(pane->MovieList, RowOf(*pane, recorded));
            EXPECT_EQ(beeps, ++clicks);
            EXPECT_EQ(pane->File, earlier);
        }
    }

    // Stopped: the whole recording is there, and a click opens it at once.
    std::ofstream(recorded, std::ios::binary | std::ios::app) << whole.substr(written);
    for (UIMoviePlayer* pane : {&window.MP1(), &window.MP2()})
        pane->Recordings->FolderRefresh.RunAction();
    peer_->Say("record off");
    ASSERT_TRUE(WaitFor([&] { return window.MP1().Recordings->RecordedFile().empty(); },
                        testsupport::kPromptFactMs, "the panes told OBS stopped"));
    for (UIMoviePlayer* pane : {&window.MP1(), &window.MP2()}) {
        ASSERT_TRUE(WaitFor([&] { return !DrawnRed(*pane, recorded); }, testsupport::kPromptFactMs,
                            "the stopped recording's row drawn white"));
        userinput::ClickRow(pane->MovieList, RowOf(*pane, recorded));
        EXPECT_EQ(beeps, clicks);
        EXPECT_EQ(pane->File, recorded);
        EXPECT_TRUE(WaitFor([&] { return std::isfinite(pane->Playback->Duration()); },
                            testsupport::kSlowFactMs, "the stopped recording's length"));
    }
    link.Close();
    EXPECT_TRUE(reports.empty()) << reports.front();
}

// A recording the link joined late is named to neither list while it runs: its growth alone
// marks it. OBS's STOPPED names it, and the take, last written a second before, is finished at
// once in both panes: white and opened by one click in the pane that listed it, and opened by a
// drop of its folder in the other. The quiet span never passes here: only the stop can tell.
TEST_F(RecordingsTest, ATakeOfARecordingJoinedLateOpensAtOnceInBothPanesOnceOBSStops) {
    ASSERT_GT(peer_->Port(), 0) << "the fake OBS did not start: " << peer_->Output();
    winMainWindow& window = OpenShown();
    const fs::path earlier = Recording("2026-12-24 18-00-00.mp4", t0);
    const fs::path take = folder.Path() / "2026-12-24 18-11-32.mp4";
    fs::copy_file(mainwindowtest::Movies().one, take);
    created[take] = t0.AddSeconds(692);
    const double ticks = platform::Clock::Ticks();
    platform::Clock::SetTicksSource([&] { return ticks; });
    ASSERT_TRUE(Drop(window.MP1(), folder.Path()));
    EXPECT_EQ(window.MP1().File, earlier);
    ASSERT_TRUE(DrawnRed(window.MP1(), take));

    OBSSocket& link = *App().OBSLink();
    link.Connect(peer_->Url("/recording"));
    ASSERT_TRUE(WaitFor([&] { return App().Recording(); }, testsupport::kSlowFactMs,
                        "the link joining the recording"));
    EXPECT_TRUE(window.MP1().Recordings->RecordedFile().empty());
    fs::last_write_time(take, fs::file_time_type::clock::now() - std::chrono::seconds(1));
    peer_->Say("record off " + take.string());
    ASSERT_TRUE(
        WaitFor([&] { return !App().Recording(); }, testsupport::kSlowFactMs, "OBS's stop"));
    EXPECT_FALSE(DrawnRed(window.MP1(), take));
    userinput::ClickRow(window.MP1().MovieList, RowOf(window.MP1(), take));
    EXPECT_EQ(window.MP1().File, take);
    ASSERT_TRUE(Drop(window.MP2(), folder.Path()));
    EXPECT_EQ(window.MP2().File, take);
    EXPECT_EQ(window.MP2().MovieList->SelectedRowIndex(), RowOf(window.MP2(), take));
    EXPECT_FALSE(DrawnRed(window.MP2(), take));
    EXPECT_EQ(beeps, 0);
    link.Close();
    EXPECT_TRUE(reports.empty()) << reports.front();
}

namespace {

class RenameTest : public RecordingsTest {
protected:
    // Renames the pane's row of `file` as a user does: a right click on it, Rename File, the
    // name typed and Return; waits for the file's new name.
    void RenameFrom(UIMoviePlayer& pane, const fs::path& file, const QString& name) {
        const int row = RowOf(pane, file);
        ASSERT_GE(row, 0);
        userinput::RightClick(pane.MovieList->viewport(), userinput::RowPoint(pane.MovieList, row));
        ASSERT_TRUE(userinput::ChooseFromPopup("Rename File"));
        ASSERT_TRUE(WaitFor([&] { return pane.MovieList->IsEditing(); }, testsupport::kSlowFactMs,
                            "the row's editor"));
        auto* editor = pane.MovieList->findChild<QLineEdit*>();
        ASSERT_NE(editor, nullptr);
        ASSERT_TRUE(userinput::TypeInto(editor, name));
        userinput::Key(editor, Qt::Key_Return);
        const fs::path renamed = folder.Path() / (name.toStdString() + ".mp4");
        ASSERT_TRUE(WaitFor([&] { return fs::exists(renamed); }, testsupport::kSlowFactMs,
                            "the file's new name"));
    }
    // The pane still shows the movie it showed, now under its new name: its file, its list's
    // selected row, its session, and in its view the movie loaded before, not loaded again.
    static void ExpectFollowed(UIMoviePlayer& pane, const fs::path& now, const QString& shown) {
        EXPECT_EQ(pane.File, now);
        EXPECT_EQ(pane.Recordings->SelectedFile, now.string());
        ASSERT_GE(RowOf(pane, now), 0);
        EXPECT_EQ(pane.MovieList->SelectedRowIndex(), RowOf(pane, now));
        ASSERT_TRUE(pane.Session());
        EXPECT_EQ(pane.Session()->File(), now);
        EXPECT_EQ(pane.Playback->CurrentMovie().Path(), shown);
    }
};

}  // namespace

// Both panes on one recording; it is renamed from the left pane's list, then, while the right
// pane's movie is in full screen, again: every player that holds it follows, neither list
// reopens another movie at its rescan, and the next start reopens it under its last name.
TEST_F(RenameTest, ARenameFromEitherListFollowsInBothPanesFullScreenAndTheNextStart) {
    winMainWindow& window = OpenShown();
    const fs::path other = Recording("Take A.mp4", t0);
    const fs::path take = Recording("Take B.mp4", t0.AddSeconds(60));
    for (UIMoviePlayer* pane : {&window.MP1(), &window.MP2()}) {
        ASSERT_TRUE(Drop(*pane, folder.Path()));
        ASSERT_EQ(pane->File, take);
        ASSERT_TRUE(WaitFor([&] { return std::isfinite(pane->Playback->Duration()); },
                            testsupport::kSlowFactMs, "the recording's length"));
    }
    const QString shown = window.MP1().Playback->CurrentMovie().Path();
    RenameFrom(window.MP1(), take, "Scene Two");
    const fs::path sceneTwo = folder.Path() / "Scene Two.mp4";
    for (UIMoviePlayer* pane : {&window.MP1(), &window.MP2()}) {
        SCOPED_TRACE(pane->objectName().toStdString());
        // The rescans find the file under its new name: nothing is reopened.
        pane->Recordings->FolderRefresh.RunAction();
        pane->Recordings->FolderRefresh.RunAction();
        ExpectFollowed(*pane, sceneTwo, shown);
        EXPECT_EQ(pane->MovieList->CellTextAt(RowOf(*pane, sceneTwo)), QStringLiteral("Scene Two"));
        EXPECT_GE(RowOf(*pane, other), 0);
    }
    EXPECT_EQ(app->Prefs()->FileLocation1, sceneTwo);
    EXPECT_EQ(app->Prefs()->FileLocation2, sceneTwo);

    // The right pane's movie in full screen, by a double click on its row; renamed from the left
    // pane's list meanwhile, it comes back to the right pane under its new name.
    userinput::DoubleClick(
        window.MP2().MovieList->viewport(),
        userinput::RowPoint(window.MP2().MovieList, RowOf(window.MP2(), sceneTwo)));
    auto* full = dynamic_cast<FullScreenVideo*>(app->FullScreenMediaPlayer());
    ASSERT_NE(full, nullptr);
    ASSERT_EQ(full->Source(), &window.MP2());
    RenameFrom(window.MP1(), sceneTwo, "Scene Three");
    const fs::path sceneThree = folder.Path() / "Scene Three.mp4";
    ASSERT_TRUE(full->Session());
    EXPECT_EQ(full->Session()->File(), sceneThree);
    userinput::Key(full, Qt::Key_Escape);
    ASSERT_TRUE(WaitFor([&] { return app->FullScreenMediaPlayer() == nullptr; },
                        testsupport::kSlowFactMs, "the full-screen window closed"));
    for (UIMoviePlayer* pane : {&window.MP1(), &window.MP2()}) {
        SCOPED_TRACE(pane->objectName().toStdString());
        pane->Recordings->FolderRefresh.RunAction();
        ExpectFollowed(*pane, sceneThree, shown);
    }
    EXPECT_EQ(app->Prefs()->FileLocation1, sceneThree);
    EXPECT_EQ(app->Prefs()->FileLocation2, sceneThree);

    // From the right pane's list, once more: the left pane follows as the right one did.
    RenameFrom(window.MP2(), sceneThree, "Finale");
    const fs::path finale = folder.Path() / "Finale.mp4";
    for (UIMoviePlayer* pane : {&window.MP1(), &window.MP2()}) {
        SCOPED_TRACE(pane->objectName().toStdString());
        pane->Recordings->FolderRefresh.RunAction();
        ExpectFollowed(*pane, finale, shown);
    }
    LogWritten(window);

    Restart();
    winMainWindow& next = Open();
    EXPECT_EQ(next.MP1().File, finale);
    EXPECT_EQ(next.MP2().File, finale);
    EXPECT_EQ(next.MP2().Playback->CurrentMovie().Path().toStdString(), finale.string());
    EXPECT_TRUE(reports.empty()) << reports.front();
}
