// A take a real OBS 29 recorded while the program's link joined it late, in both panes' lists:
// OBS names the file only as it stops, and the take is finished at that moment. Runs as its own
// CTest entry, alone: it starts a real OBS and records for some seconds.
#include <gtest/gtest.h>

#include <QTest>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "app/App.h"
#include "mainwindow/winMainWindow.h"
#include "media/MovieView.h"
#include "moviepane/UIMoviePlayer.h"
#include "obs/OBSSocket.h"
#include "platform/Beep.h"
#include "platform/Clock.h"
#include "platform/ListBox.h"
#include "platform/Menu.h"
#include "tests/common/ProgramStart.h"
#include "tests/common/RealOBSHelper.h"
#include "tests/common/RecordingRows.h"
#include "tests/common/Scoped.h"
#include "tests/common/TestSupport.h"
#include "tests/common/UserInput.h"

namespace fs = std::filesystem;
using testsupport::WaitFor;

namespace {

bool Drop(UIMoviePlayer& pane, const fs::path& item) {
    return userinput::DropFiles(pane.Playback, {QString::fromStdString(item.string())});
}

// The recording folder's one movie file; empty while there is none.
fs::path OnlyMovieIn(const fs::path& folder) {
    fs::path found;
    for (const auto& entry : fs::directory_iterator(folder))
        if (entry.path().extension() == ".mp4") found = entry.path();
    return found;
}

}  // namespace

// The link joins the recording late, so OBS's record status names no file: the take is red by
// its growth alone in the pane that lists it. OBS's STOPPED names it, and at once, with the quiet
// span held from passing, it is white and opened by a click there, and a drop of its folder in
// the other pane opens it, a moment after its last write.
TEST(RecordingsRealOBS, ATakeJoinedLateIsFinishedInBothPanesAsOBSStops) {
    testsupport::TempFolder config;
    const std::string previousConfig = std::getenv("XDG_CONFIG_HOME");
    setenv("XDG_CONFIG_HOME", config.Path().c_str(), 1);
    int beeps = 0;
    platform::SetBeepSource([&] { ++beeps; });
    const testsupport::Undo restoreBeep([] { platform::SetBeepSource({}); });

    testsupport::RealOBSHelper obs;
    int port = 0;
    char password[128] = {};
    char recordings[1024] = {};
    ASSERT_EQ(
        std::sscanf(obs.Ready().c_str(), "READY %d %127s %1023[^\n]", &port, password, recordings),
        3)
        << obs.Ready();
    const fs::path folder = recordings;
    ASSERT_EQ(obs.Ask("colour Take colour"), "OK");
    auto app = testsupport::StartProgram();
    ASSERT_TRUE(app);
    winMainWindow& window = *winMainWindow::Existing();
    window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));

    ASSERT_EQ(obs.Ask("start"), "OK");
    fs::path take;
    ASSERT_TRUE(WaitFor([&] { return !(take = OnlyMovieIn(folder)).empty(); }, 30000,
                        "OBS's file in its folder"));
    ASSERT_TRUE(obs.Ask("paints Take colour 10").starts_with("PAINTED")) << "the take's pictures";
    ASSERT_TRUE(Drop(window.MP1(), folder));
    OBSSocket& link = *app->OBSLink();
    link.SetPassword(password);
    link.Connect("ws://127.0.0.1:" + std::to_string(port));
    ASSERT_TRUE(WaitFor([&] { return link.IsIdentified() && app->Recording(); }, 30000,
                        "the link joining the recording"));
    EXPECT_TRUE(link.RecordingFile().empty());
    ASSERT_EQ(obs.Ask("recorded 1000"), "OK");
    ASSERT_TRUE(testsupport::RowDrawnRed(*window.MP1().MovieList, take));

    const double ticks = platform::Clock::Ticks();
    platform::Clock::SetTicksSource([&] { return ticks; });
    const testsupport::Undo restoreTicks([] { platform::Clock::SetTicksSource({}); });
    const std::string stopped = obs.Ask("stop");
    ASSERT_EQ(stopped, "STOPPED " + take.string());
    ASSERT_TRUE(WaitFor([&] { return !app->Recording(); }, 30000, "the link told OBS stopped"));
    EXPECT_FALSE(testsupport::RowDrawnRed(*window.MP1().MovieList, take));
    userinput::ClickRow(window.MP1().MovieList,
                        testsupport::RowOfFile(*window.MP1().MovieList, take));
    EXPECT_EQ(window.MP1().File, take);
    ASSERT_TRUE(Drop(window.MP2(), folder));
    EXPECT_EQ(window.MP2().File, take);
    EXPECT_EQ(window.MP2().MovieList->SelectedRowIndex(),
              testsupport::RowOfFile(*window.MP2().MovieList, take));
    EXPECT_FALSE(testsupport::RowDrawnRed(*window.MP2().MovieList, take));
    EXPECT_EQ(beeps, 0);
    platform::Clock::SetTicksSource({});

    link.Close();
    app.reset();
    delete winMainWindow::Existing();
    platform::SetApplicationMenuBar(nullptr);
    platform::SetBeepSource({});
    setenv("XDG_CONFIG_HOME", previousConfig.c_str(), 1);
}
