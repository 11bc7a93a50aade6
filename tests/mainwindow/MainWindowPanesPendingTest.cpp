// Pane behaviour that rests on the pane refusing a file that is no movie, and on its full-screen
// window. Not built until both are in the pane.
#include <QApplication>
#include <fstream>
#include <nlohmann/json.hpp>

#include "fullscreen/FullScreenVideo.h"
#include "moviepane/UIMoviePlayer.h"
#include "platform/MovieView.h"
#include "tests/mainwindow/MainWindowFixture.h"
#include "tests/mainwindow/PaneMovies.h"

using mainwindowtest::Load;
using mainwindowtest::Movies;
using mainwindowtest::ShellPath;
using testsupport::WaitFor;

TEST_F(MainWindowTest, AFileThatGivesNoMovieIsNotRemembered) {
    winMainWindow& window = Open();
    ASSERT_TRUE(Load(window.MP1(), Movies().one));
    window.MP1().OpenMovieFile(Movies().text);
    EXPECT_EQ(app->Prefs()->FileLocation1, Movies().one);
    std::ifstream in(Folder() / Preferences::kFileName);
    const auto file = nlohmann::json::parse(in, nullptr, false);
    EXPECT_EQ(file.value("FileLocation1", ""), ShellPath(Movies().one));
    EXPECT_EQ(window.MP1().File, Movies().one);
}

TEST_F(MainWindowTest, FullScreenTakesTheActivePaneLeftFirst) {
    winMainWindow& window = Open();
    UIMoviePlayer* const mp1 = &window.MP1();
    UIMoviePlayer* const mp2 = &window.MP2();
    // The full-screen window that the command opened, from `pane`; closed again.
    const auto expectFullScreenFrom = [&](UIMoviePlayer* pane) {
        EXPECT_TRUE(bar->WindowHandlers(&window).Invoke("ViewFullScreen", -1));
        auto* full = dynamic_cast<FullScreenVideo*>(app->FullScreenMediaPlayer());
        ASSERT_NE(full, nullptr);
        EXPECT_EQ(full->Source(), pane);
        EXPECT_EQ(full->Playback->CurrentMovie(), pane->Playback->CurrentMovie());
        full->Close();
        ASSERT_TRUE(WaitFor([&] { return app->FullScreenMediaPlayer() == nullptr; }));
    };

    // A pane without a movie goes all the same.
    mp1->SetActive(false);
    mp2->SetActive(true);
    expectFullScreenFrom(mp2);

    ASSERT_TRUE(Load(*mp1, Movies().one));
    ASSERT_TRUE(Load(*mp2, Movies().two));
    struct Case {
        const char* name;
        bool mp1, mp2;
        UIMoviePlayer* goes;
    };
    const Case cases[] = {
        {"both active", true, true, mp1},
        {"MP2 alone", false, true, mp2},
        {"MP1 alone", true, false, mp1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        mp1->SetActive(c.mp1);
        mp2->SetActive(c.mp2);
        expectFullScreenFrom(c.goes);
    }
    EXPECT_TRUE(reports.empty());
}
