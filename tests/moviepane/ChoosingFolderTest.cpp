// How a pane gets its folder and its movie: the two folder buttons and drops.
#include <gtest/gtest.h>

#include <QDropEvent>
#include <QMimeData>
#include <QUrl>
#include <fstream>

#include "RecordingsSupport.h"
#include "controls/UIIconButton.h"
#include "media/MovieView.h"
#include "media/OverlayLayer.h"
#include "moviepane/CaptureOverlay.h"
#include "moviepane/UIMoviePlayer.h"
#include "platform/ListBox.h"
#include "playback/UIMediaPlayerController.h"
#include "tests/common/UserInput.h"

namespace fs = std::filesystem;

namespace {

QList<QUrl> Files(std::initializer_list<fs::path> paths) {
    QList<QUrl> urls;
    for (const auto& p : paths) urls << QUrl::fromLocalFile(QString::fromStdString(p.string()));
    return urls;
}

// Sends the drag's entry and its drop; true when the pane accepted the entry.
bool Drop(UIMoviePlayer& pane, const QList<QUrl>& urls) {
    QMimeData data;
    data.setUrls(urls);
    QDragEnterEvent enter(QPoint(300, 100), Qt::CopyAction, &data, Qt::LeftButton, {});
    QCoreApplication::sendEvent(&pane, &enter);
    QDropEvent drop(QPointF(300, 100), Qt::CopyAction, &data, Qt::LeftButton, {});
    QCoreApplication::sendEvent(&pane, &drop);
    return enter.isAccepted();
}

}  // namespace

TEST_F(RecordingsFolder, ToolbarFolderButtonCollapsesToTheSelectedRecording) {
    ShowPane();
    const auto a = Movie("a.mov", t0);
    const auto b = Movie("b.mov", t0.AddSeconds(1));
    // No row selected (nothing open is listed): nothing happens.
    ListFolder();
    ASSERT_EQ(pane.MovieList->SelectedRowIndex(), -1);
    userinput::Click(pane.FolderButton);
    EXPECT_TRUE(pane.ShowFolderList);

    // The recording chosen in the list opens; the button then only collapses the list to it.
    pane.OpenMovieFile(b);
    pane.RefreshList();
    loaded.clear();
    userinput::ClickRow(pane.MovieList, 1);
    ASSERT_EQ(pane.MovieList->SelectedRowIndex(), 1);
    EXPECT_EQ(loaded, std::vector<fs::path>{a});
    loaded.clear();
    userinput::Click(pane.FolderButton);
    EXPECT_FALSE(pane.ShowFolderList);
    EXPECT_EQ(pane.File, a);
    EXPECT_TRUE(loaded.empty());
    EXPECT_EQ(pane.Playback->CurrentMovie().Path().toStdString(), a.string());
    EXPECT_TRUE(pane.MovieList->isHidden());
    EXPECT_TRUE(pane.Recordings->FolderRefresh.IsRunning());
}

TEST_F(RecordingsFolder, BarFolderButtonListsTheOpenMoviesFolderOrSwitchesTheListBackOn) {
    ShowPane();
    const auto a = Movie("a.mov", t0);
    // Nothing open and no folder: nothing.
    userinput::Click(pane.Controller->FolderButton);
    EXPECT_FALSE(pane.ShowFolderList);
    EXPECT_TRUE(pane.Recordings->Folder.empty());

    // The open movie's folder is adopted, listed and rescanned.
    pane.OpenMovieFile(a);
    userinput::Click(pane.Controller->FolderButton);
    EXPECT_EQ(pane.Recordings->Folder, folder.Path());
    EXPECT_TRUE(pane.ShowFolderList);
    EXPECT_TRUE(pane.Recordings->FolderRefresh.IsRunning());
    EXPECT_FALSE(pane.MovieList->isHidden());
    EXPECT_EQ(Tags(), std::vector<std::string>{a.string()});
    EXPECT_EQ(pane.MovieList->SelectedRowIndex(), 0);

    // With a folder the button only flips the list; the timer is left alone.
    pane.Recordings->FolderRefresh.SetRunMode(platform::Timer::Mode::Off);
    pane.ShowFolderList = false;
    pane.RefreshFiles();
    userinput::Click(pane.Controller->FolderButton);
    EXPECT_TRUE(pane.ShowFolderList);
    EXPECT_FALSE(pane.Recordings->FolderRefresh.IsRunning());
    EXPECT_FALSE(pane.MovieList->isHidden());
}

TEST_F(RecordingsFolder, ADroppedFolderIsListedAndItsNewestMovieOpened) {
    Movie("old.mp4", t0);
    const auto newest = Movie("NEWEST.MOV", t0.AddSeconds(10));
    fs::create_directory(Path("newer-folder"));
    created[Path("newer-folder")] = t0.AddSeconds(20);
    created[Write("newer.txt", "x")] = t0.AddSeconds(30);
    pane.CaptureOverlay->Layer().SetOpacity(1);
    EXPECT_TRUE(Drop(pane, Files({folder.Path()})));
    EXPECT_EQ(loaded, std::vector<fs::path>{newest});
    EXPECT_EQ(pane.Recordings->Folder, folder.Path());
    EXPECT_TRUE(pane.ShowFolderList);
    EXPECT_TRUE(pane.Recordings->FolderRefresh.IsRunning());
    EXPECT_EQ(pane.CaptureOverlay->Layer().Opacity(), 0);
    EXPECT_EQ(pane.MovieList->RowCount(), 2);
    EXPECT_EQ(pane.MovieList->SelectedRowIndex(), 0);
}

// A newest file that gives no movie: a sparse 10 GB file of nothing, and one that begins as a
// movie and holds nothing after its first box. The alert sounds as for any file that is no movie,
// and the row the drop chose is shown selected.
TEST_F(RecordingsFolder, ADroppedFolderWhoseNewestGivesNoMovieSaysSoAndShowsItsRow) {
    ShowPane();
    struct Case {
        const char* name;
        std::string head;
    };
    const Case cases[] = {{"nothing", ""},
                          {"a box head", std::string("\0\0\0\x18", 4) + "ftypisom"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        testsupport::TempFolder dropped;
        const fs::path older = dropped.Path() / "older.mp4";
        fs::copy_file(testsupport::ClipFile(testsupport::Clip::TenSecondMp4), older);
        created[older] = t0;
        const fs::path sparse = dropped.Path() / "sparse.mp4";
        std::ofstream(sparse, std::ios::binary) << c.head;
        fs::resize_file(sparse, 10ull << 30);
        created[sparse] = t0.AddSeconds(60);
        testsupport::WrittenAnHourAgo(older);
        testsupport::WrittenAnHourAgo(sparse);
        beeps = 0;
        loaded.clear();
        ASSERT_TRUE(userinput::DropFiles(pane.Playback, {QString::fromStdString(dropped.Path())}));
        ASSERT_TRUE(testsupport::WaitFor([&] { return beeps > 0; }, testsupport::kSlowFactMs,
                                         "the alert for the file that gives no movie"));
        EXPECT_EQ(beeps, 1);
        EXPECT_EQ(pane.Recordings->Folder, dropped.Path());
        EXPECT_EQ(Tags(), (std::vector<std::string>{sparse.string(), older.string()}));
        EXPECT_EQ(pane.MovieList->SelectedRowIndex(), 0);
        // A click on that row tries it again.
        userinput::ClickRow(pane.MovieList, 0);
        ASSERT_TRUE(testsupport::WaitFor([&] { return beeps > 1; }, testsupport::kSlowFactMs,
                                         "the alert for the file tried again"));
        EXPECT_EQ(beeps, 2);
        EXPECT_EQ(pane.MovieList->SelectedRowIndex(), 0);
        EXPECT_EQ(std::count(loaded.begin(), loaded.end(), older), 0);
        // The other row still opens.
        userinput::ClickRow(pane.MovieList, 1);
        EXPECT_EQ(loaded.back(), older);
        EXPECT_EQ(pane.MovieList->SelectedRowIndex(), 1);
    }
}

TEST_F(RecordingsFolder, ADroppedFileOpensAloneAndKeepsItsFolderForTheBarButton) {
    ShowPane();
    const auto a = Movie("a.mov", t0);
    const auto b = Movie("b.mov", t0.AddSeconds(1));
    ListFolder();
    ASSERT_EQ(pane.MovieList->RowCount(), 2);
    pane.CaptureOverlay->Layer().SetOpacity(0.5);
    // Several items: only the first is used.
    EXPECT_TRUE(Drop(pane, Files({a, b})));
    EXPECT_EQ(loaded, std::vector<fs::path>{a});
    EXPECT_FALSE(pane.ShowFolderList);
    EXPECT_EQ(pane.Recordings->Folder, folder.Path());
    EXPECT_TRUE(pane.MovieList->isHidden());
    EXPECT_TRUE(pane.Recordings->FolderRefresh.IsRunning());
    EXPECT_EQ(pane.CaptureOverlay->Layer().Opacity(), 0);

    userinput::Click(pane.Controller->FolderButton);
    EXPECT_EQ(pane.MovieList->RowCount(), 2);
    EXPECT_EQ(pane.MovieList->RowTagAt(pane.MovieList->SelectedRowIndex()).ToString(), a.string());
}

TEST_F(RecordingsFolder, AFolderWithoutMoviesShowsNoOldRowsAndKeepsTheMovie) {
    const auto a = Movie("a.mov", t0);
    ListFolder();
    pane.OpenMovieFile(a);
    testsupport::TempFolder empty;
    loaded.clear();
    EXPECT_TRUE(Drop(pane, Files({empty.Path()})));
    EXPECT_TRUE(loaded.empty());
    EXPECT_EQ(pane.Recordings->Folder, empty.Path());
    EXPECT_TRUE(pane.ShowFolderList);
    EXPECT_EQ(pane.MovieList->RowCount(), 0);
    EXPECT_TRUE(pane.Recordings->FolderRefresh.IsRunning());
    EXPECT_EQ(pane.Playback->CurrentMovie().Path().toStdString(), a.string());
}

TEST_F(RecordingsFolder, ADragWithoutALocalFileChangesNothing) {
    ListFolder();
    EXPECT_FALSE(Drop(pane, {QUrl(QStringLiteral("https://example.com/a.mov"))}));
    EXPECT_FALSE(Drop(pane, {}));
    EXPECT_TRUE(pane.ShowFolderList);
    EXPECT_EQ(pane.Recordings->Folder, folder.Path());
    EXPECT_TRUE(loaded.empty());
}
