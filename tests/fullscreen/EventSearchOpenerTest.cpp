// Opening the cue search from a pane's and from the full-screen window's search button: the
// first row by the follow mode, the seek before the mark, the place above the bar, one popup at a
// time.
#include <QLineEdit>
#include <QTest>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "EventSearchSupport.h"
#include "controls/UIIconButton.h"
#include "media/MovieView.h"
#include "moviepane/UIMoviePlayer.h"
#include "platform/Anchors.h"
#include "platform/FileTimes.h"
#include "platform/ListBox.h"
#include "playback/UIMediaPlayerController.h"
#include "playback/UITimeline.h"
#include "show/LogEventList.h"
#include "show/LogFiles.h"
#include "tests/common/Scoped.h"
#include "tests/common/TestSupport.h"
#include "tests/common/UserInput.h"

using searchtest::EventSearchTest;
using searchtest::Origin;
using searchtest::Tags;
using searchtest::Texts;

namespace {

// Cue 7 at the recording's first moment, at 12.5 s and at 30 s; cue 9 once.
const std::vector<searchtest::Firing> kFirings = {{1, 7, 0}, {1, 7, 12.5}, {1, 7, 30}, {1, 9, 40}};

bool Searching(MoviePlayerControls& player) { return player.SearchWindowOpen(); }

}  // namespace

TEST_F(EventSearchTest, APaneNotFollowingOpensOnCancelAndStaysPut) {
    UIMoviePlayer& pane = MakePane(Logged(kFirings));
    pane.Controller->SetPosition(20);
    userinput::Click(pane.Controller->SearchButton);
    ASSERT_EQ(OpenPopups().size(), 1u);
    EventSearch& popup = *OpenPopups().front();
    EXPECT_EQ(Texts(popup), (std::vector<std::string>{"Follow Console", "Cancel..."}));
    EXPECT_EQ(popup.SearchResults->SelectedRowIndex(), 1);
    EXPECT_NEAR(pane.Controller->Position(), 20, 1e-3);
    EXPECT_NEAR(pane.Timeline->Position(), 20, 1e-3);
    EXPECT_NEAR(popup.OriginalPosition(), 20, 1e-3);
    EXPECT_TRUE(Searching(pane));
    EXPECT_EQ(popup.Events(), pane.Timeline->EventList());
    EXPECT_TRUE(popup.isVisible());
    // Right edge on the bar's right edge, bottom 2 px above it. The design frames put that at
    // (438, 152); a pane without a folder lays its bar out from x 2 to 636, so (436, 152).
    EXPECT_EQ(pane.Controller->geometry().right() + 1, 636);
    EXPECT_EQ(popup.geometry(), QRect(100 + 436, 200 + 152, 200, 70));
    EXPECT_TRUE(popup.CueSearch->hasFocus() || popup.focusWidget() == popup.CueSearch);
}

TEST_F(EventSearchTest, APaneFollowingSeeksToTheNearestFiringBeforeItIsMarked) {
    UIMoviePlayer& pane = MakePane(Logged(kFirings));
    pane.SetActiveCue(7);
    pane.SetFollowActiveCue(true);
    pane.Controller->SetPosition(26);
    userinput::Click(pane.Controller->SearchButton);
    ASSERT_EQ(OpenPopups().size(), 1u);
    EventSearch& popup = *OpenPopups().front();
    EXPECT_EQ(Texts(popup), (std::vector<std::string>{"Following Console", "Cancel..."}));
    EXPECT_EQ(popup.SearchResults->SelectedRowIndex(), 0);
    EXPECT_NEAR(pane.Controller->Position(), 30, 1e-3);
    EXPECT_NEAR(pane.Timeline->Position(), 30, 1e-3);
    EXPECT_TRUE(Searching(pane));
    // While open, a new active cue is stored but moves nothing.
    pane.SetActiveCue(9);
    EXPECT_NEAR(pane.Controller->Position(), 30, 1e-3);
    // Escape goes back to where the press found the movie.
    userinput::Key(popup.CueSearch, Qt::Key_Escape);
    EXPECT_NEAR(pane.Controller->Position(), 26, 1e-3);
    EXPECT_FALSE(Searching(pane));
    EXPECT_TRUE(pane.Controller->SearchButton->Value());
    EXPECT_TRUE(OpenPopups().empty());
}

TEST_F(EventSearchTest, TheBarRightOfTheRecordingsListPlacesThePopup) {
    UIMoviePlayer& pane = MakePane(Logged(kFirings));
    // A wider pane: the bar stretches and the popup follows its right end.
    platform::Anchors::SetBounds(&pane, 40, 60, 900, 300);
    const QRect bar = pane.Controller->geometry();
    userinput::Click(pane.Controller->SearchButton);
    ASSERT_EQ(OpenPopups().size(), 1u);
    EXPECT_EQ(OpenPopups().front()->geometry(),
              QRect(40 + bar.right() + 1 - 200, 60 + bar.top() - 72, 200, 70));
}

TEST_F(EventSearchTest, ASecondPressClosesTheFirstPopupAndKeepsTheMark) {
    UIMoviePlayer& pane = MakePane(Logged(kFirings));
    userinput::Click(pane.Controller->SearchButton);
    ASSERT_EQ(OpenPopups().size(), 1u);
    QPointer<EventSearch> first = OpenPopups().front();
    userinput::Click(pane.Controller->SearchButton);
    ASSERT_EQ(OpenPopups().size(), 1u);
    EXPECT_NE(OpenPopups().front(), first.data());
    EXPECT_TRUE(first.isNull() || first->IsClosed());
    EXPECT_TRUE(Searching(pane));
    OpenPopups().front()->KeyEvent(QString(QChar(27)));
    EXPECT_FALSE(Searching(pane));
}

TEST_F(EventSearchTest, WithoutAFactoryThePaneOpensNothing) {
    UIMoviePlayer& pane = MakePane(Logged(kFirings));
    EventSearchWindow::Factories.Clear();
    userinput::Click(pane.Controller->SearchButton);
    EXPECT_FALSE(Searching(pane));
}

TEST_F(EventSearchTest, WhileTheLogIsReadTheSearchSaysSoThenListsEveryFiring) {
    // A long evening's log, so that the read is still going when the user types; cue 7 fires
    // three times among it.
    {
        const platform::DateTime hour = Origin();
        std::ofstream out(LogFilePath(hour), std::ios::binary | std::ios::app);
        char line[256];
        for (int i = 0; i < 300000; ++i) {
            const double stamp = Origin().SecondsFrom1970() + 55.0 * i / 300000;
            std::snprintf(line, sizeof line,
                          "%.4f: {\"EventType\":\"CommandLine\",\"Command\":\"LIVE: Chan %d At "
                          "Full #\",\"UserID\":1,\"TimeStamp\":%.4f}\n",
                          stamp, i % 512, stamp);
            out << line;
        }
    }
    Logged(kFirings);
    platform::SetFileCreationTimeSource(
        [](const std::filesystem::path&) { return std::optional(Origin()); });
    const testsupport::Undo restoreCreationTimes(
        [] { platform::SetFileCreationTimeSource(nullptr); });
    auto* pane = new UIMoviePlayer();
    panes.emplace_back(pane);
    platform::Anchors::SetBounds(pane, 100, 200, 638, 250);
    pane->show();
    pane->OpenMovieFile(fstest::SixtySecondMovie().toStdString());
    // The read starts once the movie's length is known.
    ASSERT_TRUE(testsupport::WaitFor([&] { return pane->Timeline->EventList()->Reading; }));

    userinput::Click(pane->Controller->SearchButton);
    ASSERT_EQ(OpenPopups().size(), 1u);
    EventSearch& popup = *OpenPopups().front();
    EXPECT_EQ(Texts(popup), (std::vector<std::string>{"Follow Console", "Reading…"}));
    ASSERT_TRUE(userinput::TypeInto(popup.CueSearch, QStringLiteral("7")));
    ASSERT_TRUE(pane->Timeline->EventList()->Reading);
    EXPECT_EQ(Texts(popup), (std::vector<std::string>{"Follow Console", "Reading…"}));

    ASSERT_TRUE(testsupport::WaitFor([&] { return !pane->Timeline->EventList()->Reading; }));
    const std::vector<std::string> rows = Texts(popup);
    ASSERT_EQ(rows.size(), 5u);
    EXPECT_EQ(rows.front(), "Follow Console");
    EXPECT_EQ(rows.back(), "Cancel... (Esc)");
    EXPECT_EQ(Tags(popup)[2], "12.5");
}
