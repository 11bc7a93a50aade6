// The cue search over the full-screen window on a real X display under openbox, which hands the
// activation back to the window a while after the popup has gone: the popup's own keys and a
// double click close only the popup.
#include <gtest/gtest.h>

#include <QPointer>
#include <QProcess>
#include <QTest>
#include <functional>

#include "EventSearchSupport.h"
#include "FullScreenOnX11.h"
#include "X11Tools.h"
#include "controls/UIIconButton.h"
#include "platform/ListBox.h"
#include "playback/UIMediaPlayerController.h"
#include "tests/common/UserInput.h"

using x11test::kWaitMs;

namespace {

const std::vector<searchtest::Firing> kFirings = {{1, 7, 0}, {1, 7, 12.5}, {1, 7, 30}};

class SearchPopupX11 : public x11test::FullScreenOnX11 {
protected:
    FullScreenVideo* OpenFullScreen() { return FullScreenOnX11::OpenFullScreen(kFirings); }

    EventSearch* OpenSearch(FullScreenVideo& window) {
        return FullScreenOnX11::OpenSearch(window, "7");
    }
};

}  // namespace

TEST_F(SearchPopupX11, ItsOwnKeysAndADoubleClickCloseOnlyThePopup) {
    FullScreenVideo* window = OpenFullScreen();
    ASSERT_NE(window, nullptr);
    struct Way {
        const char* name;
        std::function<void(EventSearch&)> close;
    };
    const Way kWays[] = {
        {"Escape", [](EventSearch& popup) { userinput::Key(&popup, Qt::Key_Escape); }},
        {"Return", [](EventSearch& popup) { userinput::Key(&popup, Qt::Key_Return); }},
        {"a double click on a hit",
         [](EventSearch& popup) {
             QWidget* rows = popup.SearchResults->viewport();
             userinput::DoubleClick(
                 rows, popup.SearchResults->visualItemRect(popup.SearchResults->item(1)).center());
         }},
    };
    for (const Way& way : kWays) {
        SCOPED_TRACE(way.name);
        QPointer<EventSearch> popup = OpenSearch(*window);
        ASSERT_FALSE(popup.isNull());
        way.close(*popup);
        EXPECT_TRUE(popup.isNull() || popup->IsClosed());
        // The window manager gives the window the keyboard again, in its own time; the window
        // is still there to take it.
        EXPECT_TRUE(QTest::qWaitForWindowActive(window, kWaitMs));
        ASSERT_EQ(app.player, window);
        EXPECT_TRUE(window->isVisible());
        EXPECT_TRUE(window->isFullScreen());
    }
    window->Close();
}

TEST_F(SearchPopupX11, AnotherProgramTakingTheActivationClosesThePopupAndFullScreen) {
    // Another program's small window, which the user brings forward; already running, since a
    // window that maps takes the activation.
    QProcess other;
    const QString id = ShowAnotherProgram(other);
    ASSERT_FALSE(id.isEmpty());
    FullScreenVideo* window = OpenFullScreen();
    ASSERT_NE(window, nullptr);
    QPointer<EventSearch> popup = OpenSearch(*window);
    ASSERT_FALSE(popup.isNull());
    QPointer<FullScreenVideo> watched = window;

    ASSERT_TRUE(!popup.isNull() && !popup->IsClosed()) << "the popup went before the user's step";
    ASSERT_TRUE(x11test::RunTool("xdotool", {"windowactivate", id}));

    EXPECT_TRUE(testsupport::WaitFor([&] { return popup.isNull() || popup->IsClosed(); }, kWaitMs))
        << "the popup stayed open";
    EXPECT_TRUE(
        testsupport::WaitFor([&] { return watched.isNull() || !watched->isVisible(); }, kWaitMs))
        << "full screen stayed open";
    EXPECT_EQ(app.player, nullptr);
    other.kill();
    other.waitForFinished(kWaitMs);
}
