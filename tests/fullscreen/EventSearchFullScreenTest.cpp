// The cue search opened from the full-screen window: its place over a wide screen, the key that
// presses the search button, the window's own timeline following the preview, and the window
// staying open under its popup.
#include <QLineEdit>
#include <QTest>
#include <string>
#include <vector>

#include "EventSearchSupport.h"
#include "controls/UIIconButton.h"
#include "media/MovieView.h"
#include "platform/Anchors.h"
#include "platform/ListBox.h"
#include "playback/UIMediaPlayerController.h"
#include "playback/UITimeline.h"
#include "tests/common/UserInput.h"

using searchtest::EventSearchTest;
using searchtest::Texts;

namespace {

const std::vector<searchtest::Firing> kFirings = {{1, 7, 0}, {1, 7, 12.5}, {1, 7, 30}};

class FullScreenSearch : public EventSearchTest {
protected:
    // A window over the whole of a 1920 px screen, with the 60 s movie and the recording's events.
    FullScreenVideo& MakeWindow() {
        auto* window = new FullScreenVideo();
        made.emplace_back(window);
        EXPECT_TRUE(fstest::LoadMovie(*window, fstest::SixtySecondMovie()));
        window->Timeline->SetEventList(Logged(kFirings));
        platform::Anchors::SetBounds(window, 0, 0, 1920, 1080);
        window->show();
        window->activateWindow();
        EXPECT_TRUE(QTest::qWaitForWindowActive(window));
        return *window;
    }
};

}  // namespace

TEST_F(FullScreenSearch, TheKeyOpensThePopupAboveTheBarWithoutFlippingTheButton) {
    FullScreenVideo& window = MakeWindow();
    window.Controller->SetPosition(20);
    window.Controller->SearchButton->SetValue(true);
    userinput::Key(&window, Qt::Key_Q);
    ASSERT_EQ(OpenPopups().size(), 1u);
    EventSearch& popup = *OpenPopups().front();
    EXPECT_TRUE(window.Controller->SearchButton->Value());
    EXPECT_TRUE(window.SearchWindowOpen());
    EXPECT_EQ(Texts(popup), (std::vector<std::string>{"Follow Console", "Cancel..."}));
    EXPECT_EQ(popup.SearchResults->SelectedRowIndex(), 1);
    // The bar runs from 3 to 1917: the popup's right edge meets it, 2 px above its top.
    const int barTop = window.Controller->mapToGlobal(QPoint(0, 0)).y();
    EXPECT_EQ(popup.geometry(), QRect(1717, barTop - 72, 200, 70));
    EXPECT_EQ(popup.parentWidget(), &window);

    // The preview moves the window's own timeline.
    userinput::Type(&popup, QStringLiteral("7"));
    userinput::Key(&popup, Qt::Key_Down);
    // At 5 frames a second the cue fired at 12.5 s is first seen on the frame that begins at
    // 12.6 s.
    EXPECT_NEAR(window.Controller->Position(), 12.6, 1e-3);
    EXPECT_NEAR(window.Timeline->Position(), window.Controller->Position(), 1e-6);
    // The height grows upward from the same bottom edge.
    EXPECT_EQ(popup.geometry(), QRect(1717, barTop - 132, 200, 130));

    userinput::Key(&popup, Qt::Key_Escape);
    EXPECT_NEAR(window.Controller->Position(), 20, 1e-3);
    EXPECT_FALSE(window.SearchWindowOpen());
    EXPECT_FALSE(window.Controller->SearchButton->Value());
}

TEST_F(FullScreenSearch, FollowingSeeksOnOpeningAndReturnKeepsFollowing) {
    FullScreenVideo& window = MakeWindow();
    window.SetActiveCue(7);
    window.SetFollowActiveCue(true);
    window.Controller->SetPosition(24);
    userinput::Click(window.Controller->SearchButton);
    ASSERT_EQ(OpenPopups().size(), 1u);
    EventSearch& popup = *OpenPopups().front();
    EXPECT_EQ(Texts(popup), (std::vector<std::string>{"Following Console", "Cancel..."}));
    EXPECT_NEAR(window.Controller->Position(), 30, 1e-3);
    EXPECT_NEAR(window.Timeline->Position(), 30, 1e-3);
    EXPECT_NEAR(popup.OriginalPosition(), 24, 1e-3);
    userinput::Key(&popup, Qt::Key_Return);
    EXPECT_TRUE(window.FollowActiveCue());
    EXPECT_TRUE(window.Controller->SearchButton->Value());
    EXPECT_FALSE(window.SearchWindowOpen());
}

TEST_F(FullScreenSearch, TheWindowStaysOpenUnderItsPopupAndClosesIt) {
    FullScreenVideo& window = MakeWindow();
    userinput::Click(window.Controller->SearchButton);
    ASSERT_EQ(OpenPopups().size(), 1u);
    QPointer<EventSearch> first = OpenPopups().front();
    ASSERT_TRUE(QTest::qWaitForWindowActive(first.data()));
    EXPECT_EQ(app.player, &window);

    // A second press leaves one popup, and the window still open under it.
    userinput::Click(window.Controller->SearchButton);
    ASSERT_EQ(OpenPopups().size(), 1u);
    QPointer<EventSearch> second = OpenPopups().front();
    EXPECT_NE(second, first);
    ASSERT_TRUE(QTest::qWaitForWindowActive(second.data()));
    EXPECT_TRUE(window.SearchWindowOpen());
    // The first popup's closing may have left deferred work: it must not take the window.
    ASSERT_TRUE(testsupport::RunQueuedWork());
    EXPECT_EQ(app.player, &window);
    EXPECT_EQ(window.SearchPopup(), second.data());

    window.Close();
    EXPECT_TRUE(second.isNull() || second->IsClosed());
    EXPECT_EQ(app.player, nullptr);
}
