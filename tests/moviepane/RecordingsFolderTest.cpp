// The recordings folder: which files are listed, the rescan's matching, sweep and reopen, the
// growth watch, and the list and single-file layouts.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <QAbstractItemModel>
#include <QLineEdit>
#include <QTest>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>

#include "PaneSupport.h"
#include "RecordingsSupport.h"
#include "media/MovieView.h"
#include "moviepane/MovieFolderItem.h"
#include "moviepane/UIMoviePlayer.h"
#include "platform/Anchors.h"
#include "platform/Beep.h"
#include "platform/Clock.h"
#include "platform/FileTimes.h"
#include "platform/ListBox.h"
#include "playback/UIMediaPlayerController.h"
#include "tests/common/Scoped.h"
#include "tests/common/UserInput.h"

namespace fs = std::filesystem;
using platform::DateTime;

TEST_F(RecordingsFolder, ListsPlainFilesWithMovieNamesWhateverTheirCaseAndNoLinks) {
    // Only the last extension counts, in any case: clip.mov.txt, clip.m4v and clip.mpeg4 stay out,
    // while the names with a leading dot, even .mov alone, are listed.
    for (const char* name : {"CLIP.MOV", "clip.Mp4", "clip.m4v", "clip.mov.txt", "clip.mpeg4",
                             "._clip.mov", ".mov", "target.mov"})
        Write(name, "data");
    // Named like movies but no files: a folder (with a movie in it), a link to a folder, a pipe.
    fs::create_directory(Path("x.mov"));
    // A movie one level down must not appear, as the listing does not descend into folders.
    Write("x.mov/inside.mov", "data");
    fs::create_symlink("x.mov", Path("folder link.mp4"));
    // A pipe carries a movie's name but has no stored contents, and opening one to read can block
    // until a writer comes.
    ASSERT_EQ(mkfifo(Path("pipe.mov").c_str(), 0600), 0);
    // Links, even to a file listed itself.
    fs::create_symlink("target.mov", Path("alias"));
    fs::create_symlink("target.mov", Path("alias.mov"));
    fs::create_symlink("nothing.mov", Path("dangling.mov"));
    ListFolder();
    const auto tags = Tags();
    // No creation times were given, so the order is left open and the tags are compared as sets.
    // The size check that follows catches a file listed twice, which a set would hide.
    EXPECT_EQ(std::set<std::string>(tags.begin(), tags.end()),
              (std::set<std::string>{Path("CLIP.MOV"), Path("clip.Mp4"), Path("._clip.mov"),
                                     Path(".mov"), Path("target.mov")}));
    EXPECT_EQ(tags.size(), 5u);
    const auto rows = Rows();
    // The row shows the name without its extension, so .mov alone gives an empty text.
    EXPECT_EQ(std::set<std::string>(rows.begin(), rows.end()),
              (std::set<std::string>{"CLIP", "clip", "._clip", "", "target"}));
    EXPECT_TRUE(loaded.empty());

    // The folder newest of all: a drop opens the newest file, and the folder stays unlisted.
    for (const auto& tag : tags) created[tag] = t0;
    // The folder at 100 seconds and the pipe at 90 are both newer than target.mov at 10, so a
    // choice by time alone would take one of them.
    created[Path("x.mov")] = t0.AddSeconds(100);
    created[Path("pipe.mov")] = t0.AddSeconds(90);
    created[Path("target.mov")] = t0.AddSeconds(10);
    EXPECT_EQ(pane.Recordings->NewestMovieIn(folder.Path()), Path("target.mov"));
}

TEST_F(RecordingsFolder, RenamingTheOpenFileOutsideReopensTheNewest) {
    const auto older = Movie("older.mov", t0);
    // The open file is a minute newer than the other, so it is the first row and the one a reopen
    // by age picks.
    const auto open = Movie("open.mov", t0.AddSeconds(60));
    ListFolder();
    pane.OpenMovieFile(open);
    pane.RefreshList();
    loaded.clear();

    // Newest under its new name: the same file is reopened.
    fs::rename(open, Path("renamed.mov"));
    // Creation times are injected by path, so the new name needs its own entry or the file would
    // have no time at all.
    created[Path("renamed.mov")] = t0.AddSeconds(60);
    Tick();
    EXPECT_EQ(Tags(), (std::vector<std::string>{Path("renamed.mov"), older.string()}));
    // The whole list is compared, so a second load of the same file in one rescan would fail here
    // too.
    EXPECT_EQ(loaded, std::vector<fs::path>{Path("renamed.mov")});
    EXPECT_EQ(pane.MovieList->SelectedRowIndex(), 0);

    // Renamed and no longer the newest: the newest remaining one opens.
    fs::rename(Path("renamed.mov"), Path("late.mov"));
    // Ten seconds before t0 puts the renamed file behind older.mov, which now becomes the newest.
    created[Path("late.mov")] = t0.AddSeconds(-10);
    Tick();
    EXPECT_EQ(loaded.back(), older);
    EXPECT_EQ(pane.Recordings->SelectedFile, older.string());
}

TEST_F(RecordingsFolder, DeletingTheOnlyOpenRecordingEmptiesTheListAndOpensNothing) {
    const auto only = Movie("only.mp4", t0);
    ListFolder();
    pane.OpenMovieFile(only);
    Tick();
    // Forgets the load made by opening the file, so that anything found later comes from the
    // rescan after the deletion.
    loaded.clear();
    fs::remove(only);
    Tick();
    EXPECT_EQ(pane.MovieList->RowCount(), 0);
    EXPECT_TRUE(pane.Recordings->MovieFiles.empty());
    EXPECT_TRUE(loaded.empty());
    // With nothing left to open, the pane goes on naming the removed file as open and as selected.
    EXPECT_EQ(pane.File, only);
    EXPECT_EQ(pane.Recordings->SelectedFile, only.string());
}

TEST_F(RecordingsFolder, AnUnchangedFolderCausesNoRebuildAndNoLoad) {
    Movie("a.mov", t0);
    Movie("b.mov", t0.AddSeconds(1));
    ListFolder();
    // Refilling the list inserts rows, so an unchanged count after two rescans shows that the rows
    // were left alone.
    const int built = inserts;
    Tick();
    Tick();
    EXPECT_EQ(inserts, built);
    EXPECT_TRUE(loaded.empty());

    // Removing one that is neither open nor selected rebuilds without opening anything.
    fs::remove(Path("a.mov"));
    // No file was opened or selected in this test, so the removal of a.mov concerns no open movie
    // and calls for no replacement.
    Tick();
    EXPECT_EQ(Tags(), std::vector<std::string>{Path("b.mov")});
    EXPECT_TRUE(loaded.empty());
}

TEST_F(RecordingsFolder, EqualCreationTimesReopenTheEarlierItem) {
    Movie("x.mov", t0.AddSeconds(5));
    Movie("y.mov", t0.AddSeconds(5));
    const auto open = Movie("z.mov", t0);
    ListFolder();
    pane.OpenMovieFile(open);
    // Equal times compare as 0, so the comparison does not decide which of x.mov and y.mov comes
    // first.
    EXPECT_EQ(
        UIMoviePlayer::SortMovies(pane.Recordings->MovieFiles[0], pane.Recordings->MovieFiles[1]),
        0);
    // The first item is read from the list instead of being assumed, and before the rescan changes
    // the list. It is the one that must open.
    const fs::path first = pane.Recordings->MovieFiles[0]->Path();
    fs::remove(open);
    Tick();
    EXPECT_EQ(loaded.back(), first);
}

TEST(SortMovies, NewestFirstAndMissingLast) {
    testsupport::TempFolder folder;
    std::map<fs::path, DateTime> times{{folder.Path() / "new", DateTime(2026, 1, 2, 0, 0, 0)},
                                       {folder.Path() / "old", DateTime(2026, 1, 1, 0, 0, 0)},
                                       {folder.Path() / "same", DateTime(2026, 1, 1, 0, 0, 0)}};
    // The source answers only while the three items are made. It is cleared before the
    // comparisons, and the files do not exist on disk, so the results must come from times the
    // items took at construction.
    platform::SetFileCreationTimeSource(
        [&](const fs::path& f) -> std::optional<DateTime> { return times.at(f); });
    const testsupport::Undo restoreCreationTimes([] { platform::SetFileCreationTimeSource({}); });
    auto item = [&](const char* name) {
        return std::make_shared<MovieFolderItem>(folder.Path() / name);
    };
    const auto newer = item("new"), older = item("old"), same = item("same");
    platform::SetFileCreationTimeSource({});
    // A positive result puts the first argument later, so a null item goes behind a real one from
    // either side.
    EXPECT_EQ(UIMoviePlayer::SortMovies(nullptr, newer), 1);
    EXPECT_EQ(UIMoviePlayer::SortMovies(newer, nullptr), -1);
    EXPECT_EQ(UIMoviePlayer::SortMovies(older, newer), 1);
    EXPECT_EQ(UIMoviePlayer::SortMovies(newer, older), -1);
    EXPECT_EQ(UIMoviePlayer::SortMovies(older, same), 0);
}

TEST_F(RecordingsFolder, NamesDifferingOnlyInCaseAreTwoRecordings) {
    const auto upper = Movie("Take1.mov", t0);
    // This needs a file system that tells case apart; on another one the second copy in Movie
    // would find its target present and throw.
    const auto lower = Movie("take1.mov", t0.AddSeconds(1));
    ListFolder();
    EXPECT_EQ(Tags(), (std::vector<std::string>{lower.string(), upper.string()}));
    ShowPane();
    // Row 1 is Take1.mov, the older by a second. Opening both in turn shows that neither press
    // takes the other name for the file already open.
    PressRow(1);
    EXPECT_EQ(pane.File, upper);
    PressRow(0);
    EXPECT_EQ(pane.File, lower);
    EXPECT_EQ(pane.MovieList->SelectedRowIndex(), 0);
    EXPECT_EQ(loaded, (std::vector<fs::path>{upper, lower}));
}

TEST_F(RecordingsFolder, AGrowingFileIsWatchedWithoutRebuildingTheList) {
    const auto done = Movie("done.mov", t0);
    const auto growing = Write("growing.mov", "1234");
    // A hundred seconds newer than done.mov, so the growing file is row 0 and the open one row 1.
    created[growing] = t0.AddSeconds(100);
    ListFolder();
    pane.OpenMovieFile(done);
    pane.RefreshList();
    // The reference is used across several rescans below, so it relies on a file that stays in the
    // folder keeping the same item object.
    MovieFolderItem& item = Item(growing);
    EXPECT_FALSE(item.Recording);
    EXPECT_FALSE(item.FileSizeCheckTimer().IsRunning());

    // The file goes from 4 bytes to 8. The rescan notices the difference in size, marks the item
    // as recording and starts its faster watch of 150 milliseconds.
    Append(growing, "5678");
    Tick();
    EXPECT_TRUE(item.Recording);
    EXPECT_TRUE(item.FileSizeCheckTimer().IsRunning());
    EXPECT_EQ(item.FileSizeCheckTimer().Period(), 150);
    EXPECT_EQ(item.LastObservedFileSize, 8u);

    // An open row editor survives growth and a new file; the rebuild waits for the edit.
    const int built = inserts;
    pane.MovieList->EditCellAt(1, 0);
    ASSERT_TRUE(pane.MovieList->IsEditing());
    Append(growing, "9");
    // Runs the watch by hand instead of waiting for its period; the ninth byte keeps the item
    // recording.
    item.FileSizeCheckTimer().RunAction();
    EXPECT_TRUE(item.Recording);
    Movie("new.mov", t0.AddSeconds(200));
    Tick();
    EXPECT_TRUE(pane.MovieList->IsEditing());
    // The rescan has met new.mov, but refilling now would destroy the open editor, so both the
    // insert count and the two rows stand still.
    EXPECT_EQ(inserts, built);
    EXPECT_EQ(pane.MovieList->RowCount(), 2);
    auto* editor = pane.MovieList->findChild<QLineEdit*>();
    ASSERT_NE(editor, nullptr);
    // Ending the edit lets the held rebuild run at once, with no further rescan, and the third row
    // appears.
    userinput::Key(editor, Qt::Key_Escape);
    EXPECT_FALSE(pane.MovieList->IsEditing());
    EXPECT_EQ(pane.MovieList->RowCount(), 3);

    // No growth: within a quiet second it still counts as recording (a recorder writes in
    // bursts); after it Recording clears and the watch stops, still without a rebuild.
    // Whole ticks, so that the steps below add up exactly.
    double ticks = 1000;
    platform::Clock::SetTicksSource([&] { return ticks; });
    const testsupport::Undo restoreTicks([] { platform::Clock::SetTicksSource({}); });
    Append(growing, "0");
    item.FileSizeCheckTimer().RunAction();
    // A new baseline, since the rebuild after the edit has raised the count above the earlier one.
    const int rebuilt = inserts;
    // The last growth was seen at tick 1000. One tick short of the quiet span the item still
    // records; the next step makes the span exactly full, and that already ends it.
    ticks += MovieFolderItem::kQuietTicks - 1;
    item.FileSizeCheckTimer().RunAction();
    EXPECT_TRUE(item.Recording);
    EXPECT_TRUE(item.FileSizeCheckTimer().IsRunning());
    ticks += 1;
    item.FileSizeCheckTimer().RunAction();
    platform::Clock::SetTicksSource({});
    EXPECT_FALSE(item.Recording);
    EXPECT_FALSE(item.FileSizeCheckTimer().IsRunning());
    EXPECT_EQ(inserts, rebuilt);
}

TEST_F(RecordingsFolder, AnItemThatLeavesTheListStopsWatchingAndIsReleased) {
    const auto growing = Write("growing.mov", "1");
    ListFolder();
    // A weak pointer does not keep the item alive, so it can show when the last owner has let go.
    std::weak_ptr<MovieFolderItem> item = pane.Recordings->MovieFiles.front();
    Append(growing, "2");
    Tick();
    ASSERT_TRUE(item.lock()->FileSizeCheckTimer().IsRunning());
    fs::remove(growing);
    Tick();
    // The watch was running when the file vanished, so this also shows that the timer does not
    // keep its item alive.
    EXPECT_TRUE(item.expired());
}

TEST_F(RecordingsFolder, AVanishedFolderFallsBackToSingleFileModeKeepingItsItems) {
    Movie("a.mov", t0);
    const fs::path dir = folder.Path();
    ListFolder();
    ASSERT_EQ(pane.Recordings->MovieFiles.size(), 1u);
    const fs::path aside = dir.parent_path() / (dir.filename().string() + "-aside");
    // Moving the folder aside makes its path vanish while the contents survive, so that it can be
    // put back at the end.
    fs::rename(dir, aside);
    Tick();
    EXPECT_TRUE(pane.MovieList->isHidden());
    EXPECT_FALSE(pane.Recordings->FolderRefresh.IsRunning());
    EXPECT_EQ(pane.Recordings->MovieFiles.size(), 1u);
    // The request for a list outlives the missing folder, although the list itself is hidden.
    EXPECT_TRUE(pane.ShowFolderList);
    fs::rename(aside, dir);
}

// The movie and the bar share one x and one width. In list mode x is 2 plus the list width,
// otherwise 2, and the width is what remains before a right margin of 2, but not less than 0. A
// list of 250 in a pane of 638 gives x 252 and width 384; a pane of 3 in single-file mode would
// give -1 and gets 0.
struct LayoutCase {
    const char* name;
    bool list;
    int paneWidth;
    int listWidth;
    int movieX, movieWidth;
};

TEST_F(RecordingsFolder, LayoutsPlaceTheMovieAndBarByMode) {
    Movie("a.mov", t0);
    // The cases run in this order on one pane, so each also tests the change from the layout
    // before it, such as going back to a single file while the list keeps its width of 250.
    const LayoutCase cases[] = {
        {"list", true, 638, 168, 170, 466},
        {"single file", false, 638, 168, 2, 634},
        {"widened list", true, 638, 250, 252, 384},
        {"back to single", false, 638, 250, 2, 634},
        {"pane narrower than the list", true, 170, 168, 170, 0},
        {"pane narrower than 4", false, 3, 168, 2, 0},
    };
    pane.Recordings->Folder = folder.Path();
    // Started by hand, so that the check in the loop shows RefreshFiles leaving a running rescan
    // alone.
    pane.Recordings->FolderRefresh.SetRunMode(platform::Timer::Mode::Multiple);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        platform::Anchors::SetSize(&pane, c.paneWidth, 250);
        platform::Anchors::SetWidth(pane.MovieList, c.listWidth);
        pane.ShowFolderList = c.list;
        pane.RefreshFiles();
        EXPECT_EQ(pane.Playback->x(), c.movieX);
        EXPECT_EQ(pane.Playback->width(), c.movieWidth);
        EXPECT_EQ(pane.Controller->x(), c.movieX);
        EXPECT_EQ(pane.Controller->width(), c.movieWidth);
        EXPECT_EQ(pane.MovieList->isHidden(), !c.list);
        EXPECT_EQ(pane.FolderButton->isHidden(), !c.list);
        EXPECT_EQ(pane.GoToFileButton->isHidden(), !c.list);
        EXPECT_EQ(pane.ListDragger->isHidden(), !c.list);
        // The bar shows its own folder button just when the pane's folder buttons are hidden, so
        // one of the two places offers it in either mode.
        EXPECT_EQ(pane.Controller->HasFolderButton, !c.list);
        EXPECT_EQ(pane.Controller->FolderButton->isHidden(), c.list);
        // A folder that is set keeps its rescan in both modes.
        EXPECT_TRUE(pane.Recordings->FolderRefresh.IsRunning());
        EXPECT_EQ(pane.MovieList->width(), c.listWidth);
    }
    // The last case was single-file mode, and the hidden list still holds its row.
    EXPECT_EQ(pane.MovieList->RowCount(), 1);

    // No folder, or a plain file as the folder: single-file mode and the rescan stops.
    for (const fs::path& notAFolder : {fs::path(), fs::path(Path("a.mov"))}) {
        pane.Recordings->Folder = notAFolder;
        // The list is asked for again with each path, so single-file mode can only come from the
        // path not being a folder.
        pane.ShowFolderList = true;
        pane.Recordings->FolderRefresh.SetRunMode(platform::Timer::Mode::Multiple);
        pane.RefreshFiles();
        EXPECT_TRUE(pane.MovieList->isHidden());
        EXPECT_FALSE(pane.Recordings->FolderRefresh.IsRunning());
        EXPECT_TRUE(pane.Controller->FolderButton->isEnabled());
    }
}
