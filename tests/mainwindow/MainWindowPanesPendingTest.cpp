// Pane behaviour that rests on the pane refusing a file that is no movie. Not built until the
// pane does.
#include <QApplication>
#include <fstream>
#include <nlohmann/json.hpp>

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
