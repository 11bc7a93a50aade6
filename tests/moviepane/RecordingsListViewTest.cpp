// The recordings list view: rows, highlight and text colours, presses, double clicks and the
// keyboard focus.
#include <gtest/gtest.h>

#include <QImage>
#include <QLineEdit>
#include <QTest>

#include "RecordingsSupport.h"
#include "media/MovieView.h"
#include "moviepane/UIMoviePlayer.h"
#include "platform/ListBox.h"
#include "tests/common/UserInput.h"

namespace fs = std::filesystem;

namespace {

// Grabs the viewport alone, so pixel coordinates match the row positions without a border in
// between.
QImage ListImage(UIMoviePlayer& pane) { return pane.MovieList->viewport()->grab().toImage(); }

// Colours found along the middle line of a row.
std::set<QRgb> RowColours(const QImage& image, int row) {
    std::set<QRgb> colours;
    // Rows are 24 pixels high, so row 1 is read at y 36. This holds only while the list is not
    // scrolled.
    const int y = row * 24 + 12;
    // The set holds every colour met along the line, including the blends at the edges of letters,
    // so callers ask whether a colour is present and do not compare the whole set.
    for (int x = 0; x < image.width(); ++x) colours.insert(image.pixel(x, y) & 0xFFFFFFu);
    return colours;
}

}  // namespace

TEST_F(RecordingsFolder, AnEmptyFolderShowsABlackListWithNoRows) {
    ListFolder();
    EXPECT_EQ(pane.MovieList->RowCount(), 0);
    const QImage image = ListImage(pane);
    for (int y = 0; y < image.height(); y += 7)
        for (int x = 0; x < image.width(); x += 7) ASSERT_EQ(image.pixel(x, y) & 0xFFFFFFu, 0u);
}

TEST_F(RecordingsFolder, ReselectionHandsTheFocusToThePaneOnlyOnAMatch) {
    const auto a = Movie("a.mov", t0);
    ListFolder();
    ShowPane();
    pane.Playback->setFocus();
    // Selects a file that is not listed: the refresh finds no row for it, leaves nothing selected
    // and must not take the focus from the movie view.
    pane.Recordings->SelectedFile = Path("gone.mov");
    pane.RefreshList();
    EXPECT_EQ(pane.MovieList->SelectedRowIndex(), -1);
    EXPECT_TRUE(pane.Playback->hasFocus());
    pane.Recordings->SelectedFile = a.string();
    pane.RefreshList();
    EXPECT_EQ(pane.MovieList->SelectedRowIndex(), 0);
    // The match moves the focus from the movie view to the pane itself, and not to the list whose
    // row was selected.
    EXPECT_TRUE(pane.hasFocus());

    // The list never keeps the focus, however it gets it.
    pane.MovieList->setFocus();
    EXPECT_FALSE(pane.MovieList->hasFocus());
    PressRow(0);
    EXPECT_FALSE(pane.MovieList->hasFocus());
}

TEST_F(RecordingsFolder, APressOpensAnotherRowAndNeverReopensTheOpenOne) {
    const auto older = Movie("older.mov", t0);
    const auto newer = Movie("newer.mov", t0.AddSeconds(1));
    ListFolder();
    ShowPane();
    // Rows run newest first, so row 1 is older.mov. Nothing is open yet, so this press loads it.
    PressRow(1);
    EXPECT_EQ(loaded, std::vector<fs::path>{older});
    EXPECT_EQ(pane.MovieList->SelectedRowIndex(), 1);
    PressRow(1);
    // The second press lands on the open row: the count stays at 1 and the movie is not started
    // afresh.
    EXPECT_EQ(loaded.size(), 1u);
    PressRow(0);
    EXPECT_EQ(loaded.back(), newer);
    EXPECT_EQ(pane.Recordings->SelectedFile, newer.string());
    EXPECT_EQ(pane.MovieList->SelectedRowIndex(), 0);
    EXPECT_EQ(beeps, 0);
}

TEST_F(RecordingsFolder, GrowingAndUnopenableRowsAreRefusedWithOneAlert) {
    const auto open = Movie("open.mov", t0);
    const auto growing = Write("growing.mov", "1");
    // The times fix the rows: growing.mov at 0, junk.mov at 1 and the open movie at 2.
    created[growing] = t0.AddSeconds(2);
    const auto junk = Write("junk.mov", "not a movie");
    created[junk] = t0.AddSeconds(1);
    ListFolder();
    pane.OpenMovieFile(open);
    pane.RefreshList();
    // The added byte makes the rescan mark the file as recording, which is why its row is refused;
    // junk.mov is refused because it cannot be opened as a movie.
    Append(growing, "2");
    Tick();
    ASSERT_EQ(Tags(), (std::vector<std::string>{growing.string(), junk.string(), open.string()}));
    ShowPane();
    loaded.clear();
    for (int row : {0, 1}) {
        SCOPED_TRACE(row);
        // Reset for each row, so that exactly one alert is required per refusal and not two in
        // total.
        beeps = 0;
        PressRow(row);
        EXPECT_EQ(beeps, 1);
        // The press must leave the selection on the open movie's row, in step with SelectedFile
        // and the movie view.
        EXPECT_EQ(pane.MovieList->SelectedRowIndex(), 2);
        EXPECT_EQ(pane.Recordings->SelectedFile, open.string());
        EXPECT_EQ(pane.Playback->CurrentMovie().Path().toStdString(), open.string());
    }
    EXPECT_TRUE(loaded.empty());
}

TEST_F(RecordingsFolder, RowsAreAmberOrGreyWhenSelectedRedWhileGrowingAndEndInAnEllipsis) {
    const auto open = Movie("open.mov", t0);
    const auto other =
        Write("a name far too long to fit in the recordings list at its width.mov", "1");
    // One second older than the open movie, so the long name is row 1 and stays unselected.
    created[other] = t0.AddSeconds(-1);
    ListFolder();
    pane.OpenMovieFile(open);
    pane.RefreshList();
    ShowPane();
    // The open movie is itself still growing.
    Append(open, "more");
    Tick();
    ASSERT_TRUE(Item(open).Recording);

    for (bool active : {true, false}) {
        SCOPED_TRACE(active);
        // The pane's active state sets the ground of the selected row, amber or grey; the red of a
        // growing file must show on both.
        pane.SetActive(active);
        const QImage image = ListImage(pane);
        const auto selected = RowColours(image, 0);
        EXPECT_TRUE(selected.count(active ? 0xD09811u : 0x555555u));
        EXPECT_TRUE(selected.count(0xFF0000u));
        const auto plain = RowColours(image, 1);
        EXPECT_TRUE(plain.count(0x000000u));
        EXPECT_TRUE(plain.count(0xFFFFFFu));
        // Only the open movie grew, so the red must not spread to the other row.
        EXPECT_FALSE(plain.count(0xFF0000u));
    }

    // The long name stops short of the right inset: nothing is drawn in the last 4 pixels.
    const QImage image = ListImage(pane);
    // With a list 168 wide the columns 164 to 167 are checked, over the full height of row 1. The
    // smaller of the two widths is the limit, because the viewport can be narrower than the list.
    const int right = pane.MovieList->width();
    for (int y = 24; y < 48; ++y)
        for (int x = right - 4; x < std::min(right, image.width()); ++x)
            ASSERT_EQ(image.pixel(x, y) & 0xFFFFFFu, 0u) << x << "," << y;
    const QFontMetrics metrics(pane.MovieList->font());
    // The full text is wider than the list, so the black margin comes from shortening the name and
    // not from a name that happened to fit.
    EXPECT_GT(metrics.horizontalAdvance(pane.MovieList->CellTextAt(1)), right);
}

namespace {

class FullScreenSpy : public UIMoviePlayer {
public:
    // Must be set before a double click, as EnterFullScreen writes through it without a check.
    std::vector<std::string>* seen = nullptr;
    // Replaces the real change to full screen with a note. It includes SelectedFile to show which
    // file was selected by the time of the call.
    void EnterFullScreen() override { seen->push_back("full screen " + Recordings->SelectedFile); }
};

}  // namespace

TEST_F(RecordingsFolder, ADoubleClickOpensTheRowThenGoesFullScreen) {
    const auto a = Movie("a.mov", t0);
    // A pane of its own is needed for the override. The fixture's injected creation times apply to
    // it too, since they are set for the whole program.
    FullScreenSpy spy;
    std::vector<std::string> seen;
    spy.seen = &seen;
    spy.MovieLoaded.Set([&](const fs::path& f) { seen.push_back("loaded " + f.string()); });
    spy.Recordings->Folder = folder.Path();
    spy.ShowFolderList = true;
    spy.RefreshFiles();
    spy.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&spy));
    // The rectangle is taken after the window is shown, when the rows are laid out, and is in
    // viewport coordinates like the click.
    const QRect cell = spy.MovieList->visualItemRect(spy.MovieList->item(0));
    userinput::DoubleClick(spy.MovieList->viewport(), cell.center());
    // Both entries share one list, so their order is tested as well, and a second load by the
    // second click would fail the comparison.
    EXPECT_EQ(seen,
              (std::vector<std::string>{"loaded " + a.string(), "full screen " + a.string()}));
}
