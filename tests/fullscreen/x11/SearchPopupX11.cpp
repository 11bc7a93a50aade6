// The cue search over the full-screen window on a real X display under openbox, which hands the
// activation back to the window a while after the popup has gone: the popup's own keys and a
// double click close only the popup.
#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QPointer>
#include <QProcess>
#include <QScreen>
#include <QTest>
#include <functional>

#include "EventSearchSupport.h"
#include "X11Tools.h"
#include "controls/UIIconButton.h"
#include "platform/FullScreen.h"
#include "platform/ListBox.h"
#include "playback/UIMediaPlayerController.h"
#include "playback/UITimeline.h"
#include "tests/common/UserInput.h"

using x11test::kWaitMs;

namespace {

const std::vector<searchtest::Firing> kFirings = {{1, 7, 0}, {1, 7, 12.5}, {1, 7, 30}};

class SearchPopupX11 : public searchtest::EventSearchTest {
protected:
    void SetUp() override {
        searchtest::EventSearchTest::SetUp();
        // The real request and the window manager's real report.
        platform::SetFullScreenRequest(nullptr);
    }

    // A full-screen window with the 60 s movie and the recording's events, covering the screen
    // and holding the activation.
    FullScreenVideo* OpenFullScreen() {
        auto* window = new FullScreenVideo();
        made.emplace_back(window);
        EXPECT_TRUE(fstest::LoadMovie(*window, fstest::SixtySecondMovie()));
        window->Timeline->SetEventList(Logged(kFirings));
        window->show();
        if (!testsupport::WaitFor([&] { return x11test::Managed(*window); }, kWaitMs)) {
            ADD_FAILURE() << "openbox never took the window in";
            return nullptr;
        }
        const bool covers = testsupport::WaitFor(
            [&] {
                return window->isFullScreen() && window->geometry() == window->screen()->geometry();
            },
            kWaitMs);
        if (!covers || !QTest::qWaitForWindowActive(window, kWaitMs)) {
            ADD_FAILURE() << "the window never covered the screen with the keyboard";
            return nullptr;
        }
        return window;
    }

    // Opens the search from the window's bar, waits until it has the keyboard and types cue 7.
    EventSearch* OpenSearch(FullScreenVideo& window) {
        userinput::Click(window.Controller->SearchButton);
        if (OpenPopups().size() != 1) {
            ADD_FAILURE() << OpenPopups().size() << " popups open";
            return nullptr;
        }
        EventSearch* popup = OpenPopups().front();
        // Qt counts a tool window active while its parent is, so ask the window manager: the
        // popup's own activation, sent once it is mapped, must be through before the user
        // turns to another program.
        const bool active = testsupport::WaitFor(
            [&] {
                return QGuiApplication::focusWindow() == popup->windowHandle() &&
                       x11test::ActiveWindow() == popup->winId();
            },
            kWaitMs);
        if (!active) {
            ADD_FAILURE() << "the popup never took the keyboard";
            return nullptr;
        }
        userinput::Type(popup, "7");
        return popup;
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
    FullScreenVideo* window = OpenFullScreen();
    ASSERT_NE(window, nullptr);
    QPointer<EventSearch> popup = OpenSearch(*window);
    ASSERT_FALSE(popup.isNull());
    QPointer<FullScreenVideo> watched = window;

    // Another program's small window, which the user brings forward.
    QProcess other;
    other.start("xmessage", {"-name", "zevrin-other-program", "another program"});
    ASSERT_TRUE(other.waitForStarted(kWaitMs));
    QString id;
    ASSERT_TRUE(testsupport::WaitFor(
        [&] {
            return x11test::RunTool(
                       "xdotool",
                       {"search", "--onlyvisible", "--classname", "zevrin-other-program"}, &id) &&
                   x11test::Managed(id.trimmed().section('\n', 0, 0).toULongLong(nullptr, 0));
        },
        kWaitMs));
    id = id.trimmed().section('\n', 0, 0);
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
