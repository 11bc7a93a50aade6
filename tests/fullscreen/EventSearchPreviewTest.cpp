// The open cue search: the selected row previews in the opener, the keys the field and the list
// share, the four ways of closing and what each leaves behind, and the rows' colours.
#include <QImage>
#include <QLineEdit>
#include <QTest>
#include <QWindow>
#include <cmath>
#include <string>
#include <vector>

#include "EventSearchSupport.h"
#include "controls/UIIconButton.h"
#include "media/MovieView.h"
#include "moviepane/UIMoviePlayer.h"
#include "platform/ListBox.h"
#include "playback/UIMediaPlayerController.h"
#include "playback/UITimeline.h"
#include "tests/common/MovieClips.h"
#include "tests/common/UserInput.h"

using searchtest::EventSearchTest;
using searchtest::Texts;

namespace {

const std::vector<searchtest::Firing> kFirings = {{1, 7, 0}, {1, 7, 12.5}, {1, 7, 30}};
// The movie has 5 frames a second: the cue fired at 12.5 s, inside the frame that begins at
// 12.4 s, is first seen on the one that begins at 12.6 s, where its hit goes.
constexpr double kSecondHitFrame = 12.6;

class SearchPreview : public EventSearchTest {
protected:
    // Opens the pane's popup at 20 s with a click on the search button and types cue 7 into it.
    EventSearch& OpenAndType(UIMoviePlayer& pane, const char* typed = "7") {
        pane.Controller->SetPosition(20);
        userinput::Click(pane.Controller->SearchButton);
        EXPECT_FALSE(OpenPopups().empty());
        EventSearch& popup = *OpenPopups().back();
        userinput::Type(&popup, QString::fromLatin1(typed));
        return popup;
    }

    // Moves the selection by `rows` with the arrow keys, as a person previews the rows.
    static void Arrows(EventSearch& popup, int rows) {
        for (int i = 0; i < std::abs(rows); ++i)
            userinput::Key(&popup, rows > 0 ? Qt::Key_Down : Qt::Key_Up);
    }

    // Waits until the window system has placed the popup where it last put itself, so that a
    // point of a row is where the pointer finds it.
    static bool Placed(EventSearch& popup) {
        return QTest::qWaitForWindowExposed(&popup) && testsupport::WaitFor([&] {
                   return popup.windowHandle()->geometry() == popup.geometry();
               }) &&
               testsupport::RunQueuedWork();
    }

    static QPoint RowCentre(EventSearch& popup, int row) {
        return popup.SearchResults->visualItemRect(popup.SearchResults->item(row)).center();
    }
};

double At(UIMoviePlayer& pane) { return pane.Controller->Position(); }

// A movie view that counts the seeks asked of it.
class SeekCounter : public platform::MovieView {
public:
    using platform::MovieView::MovieView;
    void SetPosition(double seconds) override {
        ++seeks;
        platform::MovieView::SetPosition(seconds);
    }
    int seeks = 0;
};

}  // namespace

TEST_F(SearchPreview, TheSelectionPreviewsAndTheArrowsStopAtTheEnds) {
    UIMoviePlayer& pane = MakePane(Logged(kFirings));
    pane.SetActiveCue(7);
    EventSearch& popup = OpenAndType(pane);
    ASSERT_EQ(Texts(popup),
              (std::vector<std::string>{"Follow Console", "Q7  7:04pm  (0s)", "Q7  7:04pm  (12s)",
                                        "Q7  7:04pm  (30s)", "Cancel... (Esc)"}));
    // A cue fired at the recording's first moment previews 0 s, not the opening position.
    EXPECT_EQ(popup.SearchResults->SelectedRowIndex(), 1);
    EXPECT_NEAR(At(pane), 0, 1e-3);

    struct Step {
        const char* name;
        QWidget* target;
        Qt::Key key;
        int row;
        double position;
    };
    QWidget* field = popup.CueSearch;
    QWidget* list = popup.SearchResults;
    const Step steps[] = {
        {"down to a hit", field, Qt::Key_Down, 2, kSecondHitFrame},
        {"down in the list", list, Qt::Key_Down, 3, 30},
        {"down to cancel restores", field, Qt::Key_Down, 4, 20},
        {"down on the last row stays", field, Qt::Key_Down, 4, 20},
        {"up to a hit", list, Qt::Key_Up, 3, 30},
        {"up", field, Qt::Key_Up, 2, kSecondHitFrame},
        {"up", field, Qt::Key_Up, 1, 0},
        // Row 0 asks for the active cue, which the pane ignores while searching.
        {"up to follow", field, Qt::Key_Up, 0, 0},
        {"up on the first row stays", list, Qt::Key_Up, 0, 0},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.name);
        // The focus moves as a person moves it, with Tab and Shift+Tab.
        if (!s.target->hasFocus())
            userinput::Key(&popup, s.target == list ? Qt::Key_Tab : Qt::Key_Backtab,
                           s.target == list ? Qt::NoModifier : Qt::ShiftModifier);
        ASSERT_TRUE(s.target->hasFocus());
        userinput::Key(&popup, s.key);
        EXPECT_EQ(popup.SearchResults->SelectedRowIndex(), s.row);
        EXPECT_NEAR(At(pane), s.position, 1e-3);
        EXPECT_NEAR(pane.Timeline->Position(), At(pane), 1e-6);
        EXPECT_EQ(popup.CueSearch->text(), QStringLiteral("7"));
    }

    // An emptied selection restores; Down then selects row 0. A Command-click on the selected
    // row empties it.
    Arrows(popup, 2);
    ASSERT_EQ(popup.SearchResults->SelectedRowIndex(), 2);
    ASSERT_TRUE(Placed(popup));
    userinput::Click(popup.SearchResults->viewport(), RowCentre(popup, 2), Qt::LeftButton,
                     Qt::ControlModifier);
    ASSERT_EQ(popup.SearchResults->SelectedRowIndex(), -1);
    EXPECT_NEAR(At(pane), 20, 1e-3);
    userinput::Key(&popup, Qt::Key_Down);
    EXPECT_EQ(popup.SearchResults->SelectedRowIndex(), 0);

    // Every other key goes on to the field.
    for (const QString& key : {QString(QChar(28)), QString(QChar(29)), QString(QChar(9)),
                               QStringLiteral(" "), QStringLiteral("1"), QStringLiteral(".")}) {
        EXPECT_FALSE(popup.KeyEvent(key)) << key.toStdString();
    }
    if (!field->hasFocus()) userinput::Key(&popup, Qt::Key_Backtab, Qt::ShiftModifier);
    ASSERT_TRUE(field->hasFocus());
    userinput::Key(&popup, Qt::Key_Left);
    userinput::Type(&popup, QStringLiteral("1"));
    EXPECT_EQ(popup.CueSearch->text(), QStringLiteral("17"));
    EXPECT_FALSE(popup.IsClosed());
}

TEST_F(SearchPreview, AClickOnAHitSeeksTheMovieOnceAndTheBarAndTheTimelineFollow) {
    UIMoviePlayer& pane = MakePane(Logged(kFirings));
    auto* view = new SeekCounter(&pane);
    view->SetMovie(pane.Playback->CurrentMovie());
    pane.Playback = view;
    pane.Controller->MoviePlayer(view);
    ASSERT_TRUE(testsupport::WaitFor([&] {
        const double d = view->Duration();
        return std::isfinite(d) && d > 50;
    }));
    EventSearch& popup = OpenAndType(pane);
    ASSERT_EQ(popup.SearchResults->RowCount(), 5) << "the pane had lost the recording's list";

    ASSERT_TRUE(Placed(popup));
    const QPoint row = RowCentre(popup, 3);
    ASSERT_EQ(userinput::UnderPointer(popup.SearchResults->viewport(), row),
              popup.SearchResults->viewport());
    view->seeks = 0;
    userinput::Click(popup.SearchResults->viewport(), row);
    ASSERT_EQ(popup.SearchResults->SelectedRowIndex(), 3);
    EXPECT_EQ(view->seeks, 1);
    EXPECT_NEAR(view->Position(), 30, 1e-3);
    EXPECT_NEAR(pane.Controller->Scrubber->Value(), 30, 1e-3);
    EXPECT_NEAR(pane.Timeline->Position(), 30, 1e-3);
}

TEST_F(SearchPreview, EachWayOfClosingLeavesTheFollowFlagAndTheButton) {
    UIMoviePlayer& pane = MakePane(Logged(kFirings));
    pane.SetActiveCue(9);
    struct Case {
        const char* name;
        bool following;
        int row;
        Qt::Key key;  // Qt::Key_unknown: a double click on the row
        bool followingAfter;
        double position;
    };
    const Case cases[] = {
        {"return on the first row", false, 0, Qt::Key_Return, true, 0},
        {"enter on a hit", true, 2, Qt::Key_Enter, false, kSecondHitFrame},
        {"return on cancel", true, 4, Qt::Key_Return, false, 20},
        {"escape after a preview", true, 3, Qt::Key_Escape, true, 20},
        {"escape not following", false, 3, Qt::Key_Escape, false, 20},
        {"double click on a hit", false, 3, Qt::Key_unknown, false, 30},
        {"double click following", true, 2, Qt::Key_unknown, true, kSecondHitFrame},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        pane.SetFollowActiveCue(c.following);
        EventSearch& popup = OpenAndType(pane);
        QPointer<EventSearch> alive = &popup;
        if (c.key == Qt::Key_unknown) {
            ASSERT_TRUE(Placed(popup));
            QWidget* viewport = popup.SearchResults->viewport();
            const QPoint at = RowCentre(popup, c.row);
            userinput::Click(viewport, at);
            userinput::DoubleClick(viewport, at);
        } else {
            // Typing selected the first hit, row 1.
            Arrows(popup, c.row - 1);
            ASSERT_EQ(popup.SearchResults->SelectedRowIndex(), c.row);
            userinput::Key(&popup, c.key);
        }
        EXPECT_TRUE(alive.isNull() || alive->IsClosed());
        EXPECT_EQ(pane.FollowActiveCue(), c.followingAfter);
        EXPECT_EQ(pane.Controller->SearchButton->Value(), c.followingAfter);
        EXPECT_FALSE(static_cast<MoviePlayerControls&>(pane).SearchWindowOpen());
        // Return on the first row turns following on but does not seek while still open.
        if (c.row != 0) {
            EXPECT_NEAR(At(pane), c.position, 1e-3);
        }
    }
}

TEST_F(SearchPreview, AClickOnTheFieldsLeftEndUnderTheCaptionsBoxGivesTheFieldTheKeys) {
    UIMoviePlayer& pane = MakePane(Logged(kFirings));
    EventSearch& popup = OpenAndType(pane);
    ASSERT_TRUE(Placed(popup));
    userinput::Key(&popup, Qt::Key_Tab);
    ASSERT_TRUE(popup.SearchResults->hasFocus());

    // The "Cue" caption's box reaches over the field's left end and draws nothing there: a
    // person clicks the field they see, and the caption lets the press through to it.
    const QRect under = popup.CueSearch->geometry().intersected(popup.Label1->geometry());
    ASSERT_FALSE(under.isEmpty());
    const QPoint at = popup.CueSearch->mapFrom(&popup, under.center());
    EXPECT_EQ(userinput::UnderPointer(popup.CueSearch, at), popup.CueSearch);
    userinput::Click(popup.CueSearch, at);
    EXPECT_TRUE(popup.CueSearch->hasFocus());
    userinput::Key(&popup, Qt::Key_End);
    userinput::Type(&popup, QStringLiteral("1"));
    EXPECT_EQ(popup.CueSearch->text(), QStringLiteral("71"));
}

TEST_F(SearchPreview, LosingTheActivationClosesAndKeepsThePreview) {
    UIMoviePlayer& pane = MakePane(Logged(kFirings));
    EventSearch& popup = OpenAndType(pane);
    QPointer<EventSearch> alive = &popup;
    ASSERT_TRUE(QTest::qWaitForWindowActive(&popup));
    Arrows(popup, 2);
    ASSERT_EQ(popup.SearchResults->SelectedRowIndex(), 3);
    QWidget elsewhere;
    elsewhere.show();
    elsewhere.activateWindow();
    ASSERT_TRUE(testsupport::WaitFor([&] { return alive.isNull() || alive->IsClosed(); }));
    EXPECT_NEAR(At(pane), 30, 1e-3);
    EXPECT_FALSE(static_cast<MoviePlayerControls&>(pane).SearchWindowOpen());
    EXPECT_FALSE(pane.Controller->SearchButton->Value());
}

TEST_F(SearchPreview, TheSelectedRowIsGoldAndEveryRowHasGreyText) {
    UIMoviePlayer& pane = MakePane(Logged(kFirings));
    EventSearch& popup = OpenAndType(pane);
    Arrows(popup, 1);
    ASSERT_EQ(popup.SearchResults->SelectedRowIndex(), 2);
    const QImage image = popup.SearchResults->grab().toImage();
    const auto rowHas = [&](int row, QRgb colour) {
        for (int y = row * 20; y < row * 20 + 20; ++y)
            for (int x = 0; x < image.width(); ++x)
                if ((image.pixel(x, y) & 0xFFFFFF) == (colour & 0xFFFFFF)) return true;
        return false;
    };
    for (int row = 0; row < popup.SearchResults->RowCount(); ++row) {
        SCOPED_TRACE(row);
        const QRgb background = row == 2 ? 0x986C0A : 0x0F1924;
        EXPECT_EQ(image.pixel(image.width() - 3, row * 20 + 1) & 0xFFFFFF, background);
        EXPECT_TRUE(rowHas(row, 0xCCCCCC));
    }
}

TEST_F(SearchPreview, APopupWhoseOpenerIsGoneLeavesEverythingAlone) {
    // The pane inside a main window, which outlives it.
    QWidget mainWindow;
    mainWindow.resize(900, 600);
    UIMoviePlayer* pane = &MakePane(Logged(kFirings));
    pane->setParent(&mainWindow);
    mainWindow.show();
    EventSearch& popup = OpenAndType(*pane);
    ASSERT_EQ(popup.parentWidget(), &mainWindow);
    delete pane;
    EXPECT_EQ(popup.MoviePlayer(), nullptr);
    EXPECT_EQ(popup.Controller(), nullptr);
    QPointer<EventSearch> alive = &popup;
    Arrows(popup, 1);
    EXPECT_EQ(popup.SearchResults->SelectedRowIndex(), 2);
    userinput::Type(&popup, QStringLiteral("7"));
    userinput::Key(&popup, Qt::Key_Return);
    EXPECT_TRUE(alive.isNull() || alive->IsClosed());
}

// A cue is shown by its own first frame: fired a little before a frame begins (the console's
// change reaches the recording on the next frame), the jump shows the colour that begins there,
// never the one before. The movie is 10 frames a second, a colour a second.
TEST_F(SearchPreview, AJumpToACueShowsTheFrameTheCueFirstAppearsOn) {
    const std::vector<searchtest::Firing> firings = {{1, 7, 2.98}, {1, 7, 5.99}, {1, 8, 7.98}};
    UIMoviePlayer& pane = MakePane(
        Logged(firings), QString::fromStdString(
                             testsupport::ClipFile(testsupport::Clip::ColourSecondsMp4).string()));
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&pane));
    const auto shows = [&](int second) {
        return testsupport::WaitFor(
            [&] { return testsupport::SecondShown(pane.Playback->grab().toImage()) == second; },
            // A seek's picture under load comes in seconds.
            30000, "second " + std::to_string(second) + "'s colour",
            [&] {
                return "second " +
                       std::to_string(testsupport::SecondShown(pane.Playback->grab().toImage())) +
                       " on show; " + pane.Playback->Describe();
            });
    };

    // The search: cue 7 typed in, each hit chosen by the arrow keys.
    EventSearch& popup = OpenAndType(pane);
    // Follow Console, the two hits, Cancel; typing chose the first hit.
    ASSERT_EQ(Texts(popup).size(), 4u);
    for (int row = 1; row <= 2; ++row) {
        if (row > 1) Arrows(popup, 1);
        ASSERT_EQ(popup.SearchResults->SelectedRowIndex(), row);
        const platform::Variant tag = popup.SearchResults->RowTagAt(row);
        ASSERT_TRUE(tag.IsNumeric());
        EXPECT_TRUE(shows(row == 1 ? 3 : 6)) << "the hit at " << tag.ToDouble() << " s";
    }
    userinput::Key(&popup, Qt::Key_Escape);

    // Following the console: its cue 8 fired 20 ms before second 8 began.
    pane.SetFollowActiveCue(true);
    pane.SetActiveCue(8);
    EXPECT_TRUE(shows(8));
    // A place the user chooses is sought as it is: 5.99 s lies in second 5.
    pane.SetFollowActiveCue(false);
    pane.Controller->SetPosition(5.99);
    EXPECT_TRUE(shows(5));
}
