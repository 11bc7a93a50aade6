// How a pane gets its folder and its movie: the two folder buttons and drops.
#include <gtest/gtest.h>

#include <QDropEvent>
#include <QFontMetrics>
#include <QMimeData>
#include <QUrl>
#include <algorithm>
#include <fstream>
#include <list>

#include "RecordingsSupport.h"
#include "controls/UIIconButton.h"
#include "media/MovieView.h"
#include "media/OverlayLayer.h"
#include "moviepane/CaptureOverlay.h"
#include "moviepane/UIMoviePlayer.h"
#include "platform/Label.h"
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

namespace {

struct Unreadable {
    const char* name;
    // Writes the file, which cannot be read as a movie, at the path.
    void (*make)(const fs::path& file);
    // A movie view already shows a movie of another folder.
    bool showing;
};

void WriteSparse(const fs::path& file, const std::string& head) {
    std::ofstream(file, std::ios::binary) << head;
    fs::resize_file(file, 10ull << 30);
}

// Refused at once: nothing of a movie at its start.
void Nothing(const fs::path& file) { WriteSparse(file, ""); }
// Opened, then refused: a movie's first box, and nothing after it.
void BoxHead(const fs::path& file) { WriteSparse(file, std::string("\0\0\0\x18", 4) + "ftypisom"); }
// Opened, then refused: ffmpeg's mp4 cut before its index, as OBS leaves one when it dies.
void CutBeforeIndex(const fs::path& file) {
    fs::copy_file(testsupport::ClipFile(testsupport::Clip::TruncatedMp4), file);
}

void PrintTo(const Unreadable& c, std::ostream* out) { *out << c.name; }

class UnreadableNewest : public RecordingsFolder,
                         public ::testing::WithParamInterface<Unreadable> {};

}  // namespace

// A dropped folder whose newest file cannot be read as a movie, beside a finished take: the alert
// sounds, the take opens and its row is lit, and the pane says in words which newer file it could
// not read. A click on that row tries it again and says so again, and the take stays on show with
// its row lit.
TEST_P(UnreadableNewest, ADroppedFolderOpensTheTakeBeforeItsUnreadableNewestAndNamesThatOne) {
    const Unreadable& c = GetParam();
    ShowPane();
    testsupport::TempFolder elsewhere;
    const fs::path shown = elsewhere.Path() / "shown.mp4";
    fs::copy_file(testsupport::ClipFile(testsupport::Clip::TenSecondMp4), shown);
    testsupport::WrittenAnHourAgo(shown);
    if (c.showing) {
        pane.OpenMovieFile(shown);
        ASSERT_TRUE(testsupport::WaitFor([&] { return !pane.Playback->CurrentFrame().isNull(); },
                                         testsupport::kSlowFactMs,
                                         "the other folder's movie on show"));
    }
    const fs::path older = Movie("older.mp4", t0);
    // Outside text: what looks like markup is shown as it is.
    const fs::path bad = folder.Path() / "<b>take 2.mp4";
    c.make(bad);
    created[bad] = t0.AddSeconds(60);
    testsupport::WrittenAnHourAgo(bad);
    const auto saysBad = [&] {
        return pane.FileNote->isVisible() &&
               pane.FileNote->Text() ==
                   QStringLiteral("The file \"<b>take 2.mp4\" cannot be read as a movie.");
    };
    const auto takeOnShow = [&](int alerts) {
        return testsupport::WaitFor(
            [&] {
                return beeps == alerts && saysBad() && pane.File == older &&
                       pane.Playback->CurrentMovie().Path().toStdString() == older.string() &&
                       !pane.Playback->HasFailed() && !pane.Playback->CurrentFrame().isNull();
            },
            testsupport::kSlowFactMs, "the alert, the words for the newest and the take on show",
            [&] { return pane.Playback->Describe(); });
    };

    ASSERT_TRUE(userinput::DropFiles(pane.Playback, {QString::fromStdString(folder.Path())}));
    ASSERT_TRUE(takeOnShow(1));
    EXPECT_EQ(pane.Recordings->Folder, folder.Path());
    EXPECT_EQ(Tags(), (std::vector<std::string>{bad.string(), older.string()}));
    EXPECT_EQ(pane.MovieList->SelectedRowIndex(), 1);
    EXPECT_EQ(loaded.back(), older);
    EXPECT_EQ(pane.FileNote->textFormat(), Qt::PlainText);
    EXPECT_EQ(pane.FileNote->geometry().topLeft(), pane.Playback->geometry().topLeft());
    EXPECT_EQ(pane.FileNote->width(), pane.Playback->width());

    // The words go in time; a click on the newest's row says them again, over the take.
    pane.FileNoteTimer.RunAction();
    ASSERT_FALSE(pane.FileNote->isVisible());
    PressRow(0);
    ASSERT_TRUE(takeOnShow(2));
    EXPECT_EQ(pane.MovieList->SelectedRowIndex(), 1);
}

INSTANTIATE_TEST_SUITE_P(
    , UnreadableNewest,
    ::testing::Values(Unreadable{"NothingOnAnEmptyPane", Nothing, false},
                      Unreadable{"NothingOverAnotherFoldersMovie", Nothing, true},
                      Unreadable{"BoxHeadOnAnEmptyPane", BoxHead, false},
                      Unreadable{"BoxHeadOverAnotherFoldersMovie", BoxHead, true},
                      Unreadable{"CutBeforeIndexOnAnEmptyPane", CutBeforeIndex, false},
                      Unreadable{"CutBeforeIndexOverAnotherFoldersMovie", CutBeforeIndex, true}),
    [](const auto& info) { return std::string(info.param.name); });

// The newest files of a dropped folder are tried one after the other, those refused at once as
// those the view refuses; the note names the newest of them whether or not a take opens.
TEST_F(RecordingsFolder, ADroppedFolderTriesItsMoviesNewestFirstUntilOneOpens) {
    struct File {
        const char* name;
        void (*make)(const fs::path& file);  // null: a finished take
        int seconds;
    };
    struct Case {
        const char* name;
        std::vector<File> files;
        const char* opens;  // null: none
    };
    const Case cases[] = {
        {"two unreadable before the take",
         {{"take 1.mp4", nullptr, 0},
          {"take 2.mp4", CutBeforeIndex, 10},
          {"take 3.mp4", Nothing, 20}},
         "take 1.mp4"},
        {"none readable",
         {{"take 1.mp4", Nothing, 0}, {"take 2.mp4", CutBeforeIndex, 10}},
         nullptr},
    };
    ShowPane();
    // Kept to the end: the last case's take stays on show through the next.
    std::list<testsupport::TempFolder> folders;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const testsupport::TempFolder& dropped = folders.emplace_back();
        std::string newest;
        for (const File& f : c.files) {
            const fs::path file = dropped.Path() / f.name;
            if (f.make)
                f.make(file);
            else
                fs::copy_file(testsupport::ClipFile(testsupport::Clip::TenSecondMp4), file);
            created[file] = t0.AddSeconds(f.seconds);
            testsupport::WrittenAnHourAgo(file);
            newest = f.name;
        }
        const int alertsBefore = beeps;
        // With none readable the movie on show before the drop stays: the last case's take.
        const fs::path before = pane.File;
        const auto unreadable = static_cast<int>(
            std::count_if(c.files.begin(), c.files.end(), [](const File& f) { return f.make; }));
        ASSERT_TRUE(userinput::DropFiles(pane.Playback, {QString::fromStdString(dropped.Path())}));
        const QString words =
            "The file \"" + QString::fromStdString(newest) + "\" cannot be read as a movie.";
        ASSERT_TRUE(testsupport::WaitFor(
            [&] {
                const bool settled =
                    c.opens ? !pane.Playback->CurrentFrame().isNull() &&
                                  pane.File == dropped.Path() / c.opens
                            : pane.Playback->CurrentMovie().Path().toStdString() == before.string();
                return settled && beeps - alertsBefore == unreadable &&
                       pane.FileNote->isVisible() && pane.FileNote->Text() == words;
            },
            testsupport::kSlowFactMs, "every unreadable one tried and the newest named",
            [&] { return pane.Playback->Describe(); }));
        const int lit = pane.MovieList->SelectedRowIndex();
        if (c.opens) {
            ASSERT_GE(lit, 0);
            EXPECT_EQ(pane.MovieList->RowTagAt(lit).ToString(),
                      (dropped.Path() / c.opens).string());
        } else {
            EXPECT_EQ(lit, -1);
        }
    }
}

// A name too long for the pane's width wraps onto as many lines as it needs, whole, and the note
// grows to hold them within the movie view; a wider pane takes fewer lines.
TEST_F(RecordingsFolder, TheNoteWrapsALongNameWholeWithinTheMovieView) {
    ShowPane();
    const std::string name = std::string(160, 'x') + "-take-that-OBS-left-without-its-index.mp4";
    const fs::path bad = folder.Path() / name;
    Nothing(bad);
    testsupport::WrittenAnHourAgo(bad);
    ASSERT_TRUE(userinput::DropFiles(pane.Playback, {QString::fromStdString(folder.Path())}));
    ASSERT_TRUE(pane.FileNote->isVisible());
    const auto fits = [&] {
        const int lineHeight = QFontMetrics(pane.FileNote->font()).lineSpacing();
        QString shown = pane.FileNote->text();
        shown.remove(QLatin1Char('\n'));
        EXPECT_FALSE(pane.FileNote->CutShort());
        EXPECT_TRUE(shown.contains(QString::fromStdString(name))) << shown.toStdString();
        EXPECT_GE(pane.FileNote->contentsRect().height(),
                  pane.FileNote->ShownLineCount() * lineHeight);
        EXPECT_LE(pane.FileNote->geometry().bottom(), pane.Playback->geometry().bottom());
        EXPECT_EQ(pane.FileNote->width(), pane.Playback->width());
        return pane.FileNote->ShownLineCount();
    };
    const int narrow = fits();
    EXPECT_GT(narrow, 1);
    pane.window()->resize(pane.window()->width() + 600, pane.window()->height());
    ASSERT_TRUE(testsupport::WaitFor([&] { return pane.FileNote->ShownLineCount() < narrow; },
                                     testsupport::kSlowFactMs, "fewer lines in a wider pane"));
    fits();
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
