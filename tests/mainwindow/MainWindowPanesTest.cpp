// The two panes together as the window coordinates them: links and their offsets, one linked pane
// playing at a time, remembered movies; and the window's own menu commands. The panes play
// ffmpeg-made clips on the real movie view.
#include <QApplication>
#include <QTest>
#include <cmath>
#include <fstream>
#include <limits>
#include <nlohmann/json.hpp>

#include "controls/UIIconButton.h"
#include "devices/LibLTC.h"
#include "devices/TimeCodeSocket.h"
#include "fullscreen/FullScreenVideo.h"
#include "media/MovieView.h"
#include "moviepane/UIMoviePlayer.h"
#include "playback/UIMediaPlayerController.h"
#include "tests/common/UserInput.h"
#include "tests/mainwindow/MainWindowFixture.h"
#include "tests/mainwindow/PaneMovies.h"

using mainwindowtest::Load;
using mainwindowtest::Movies;
using mainwindowtest::ShellPath;
using testsupport::WaitFor;

namespace {

constexpr double kSeekTolerance = 0.01;
// One frame of the clips: where a pane stands once the other stopped playing, at most a frame
// from what that one's bar showed last.
constexpr double kFrameSeconds = 1.0 / mainwindowtest::kClipFramesPerSecond;

class PanesTest : public MainWindowTest {
protected:
    // A new application and window over the same Preferences folder, as at the next start, with
    // the audio library of `audio`.
    void Restart() {
        app.reset();
        delete winMainWindow::Existing();
        AppFactories factories;
        factories.MakeAudioSystem = [this] { return std::make_unique<FakeAudio>(audio); };
        factories.MakeMainWindow = []() -> AppMainWindow {
            return &winMainWindow::Instance(kAnyPorts);
        };
        factories.Quit = [this] { ++quits; };
        app = std::make_unique<class App>(std::move(factories));
    }

    // The opened window with clip one in MP1 and clip two in MP2.
    winMainWindow& OpenWithMovies() {
        winMainWindow& window = Open();
        EXPECT_TRUE(Load(window.MP1(), Movies().one));
        EXPECT_TRUE(Load(window.MP2(), Movies().two));
        return window;
    }

    static void ClickLink(UIMoviePlayer& pane) {
        userinput::Click(pane.Controller->LinkButton, QPoint(10, 12));
    }
    // Starts a stopped pane or stops a playing one, as its play button does.
    static void ClickPlay(UIMoviePlayer& pane) {
        userinput::Click(pane.Controller->PlayPauseButton);
    }

    // Waits until a pane's position holds still over turns of the event loop with nothing
    // left queued.
    static void WaitUntilSettled(UIMoviePlayer& pane) {
        double before = 0;
        do {
            before = Position(pane);
            ASSERT_TRUE(testsupport::RunQueuedWork());
        } while (Position(pane) != before);
    }

    static bool Linked(UIMoviePlayer& pane) { return pane.Controller->LinkButton->Value(); }

    static double Position(UIMoviePlayer& pane) { return pane.Playback->Position(); }

    static bool Plays(UIMoviePlayer& pane) { return pane.Controller->IsPlaying(); }

    // The remembered movies as the preferences file holds them now.
    // As the writer leaves it once it is done with the saves handed over.
    nlohmann::json PrefsFile() const {
        EXPECT_TRUE(platform::FileWriter::Drain(std::chrono::seconds(60))) << "the saves";
        std::ifstream in(Folder() / Preferences::kFileName);
        return nlohmann::json::parse(in, nullptr, false);
    }

    std::shared_ptr<FakeAudioState> audio = std::make_shared<FakeAudioState>();
};

}  // namespace

TEST_F(PanesTest, LinkingEitherPaneLinksBothAndTheOtherKeepsItsDistance) {
    winMainWindow& window = OpenWithMovies();
    UIMoviePlayer& mp1 = window.MP1();
    UIMoviePlayer& mp2 = window.MP2();
    ASSERT_TRUE(mp1.Controller->LinkButton->isVisible());

    mp1.Controller->SetPosition(4);
    mp2.Controller->SetPosition(9);
    ClickLink(mp1);
    EXPECT_TRUE(Linked(mp1));
    EXPECT_TRUE(Linked(mp2));
    // Linking moves neither movie.
    EXPECT_DOUBLE_EQ(Position(mp1), 4);
    EXPECT_DOUBLE_EQ(Position(mp2), 9);

    struct Step {
        const char* name;
        UIMoviePlayer* moved;
        double to;
        double mp1, mp2;
    };
    const Step steps[] = {
        {"MP1 forward", &mp1, 10, 10, 15},
        {"past MP2's end", &mp1, 19, 19, mp2.Playback->Duration()},
        {"back in range", &mp1, 6, 6, 11},
        {"MP2 leads, past MP1's start", &mp2, 3, 0, 3},
        {"and back in range", &mp2, 12, 7, 12},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.name);
        step.moved->Controller->SetPosition(step.to);
        EXPECT_NEAR(Position(mp1), step.mp1, kSeekTolerance);
        EXPECT_NEAR(Position(mp2), step.mp2, kSeekTolerance);
    }

    // An offset that is no number moves nothing, also one that would clamp to an end.
    for (double offset : {std::nan(""), std::numeric_limits<double>::infinity(),
                          -std::numeric_limits<double>::infinity()}) {
        SCOPED_TRACE(offset);
        window.Pane_LinkOffset(mp1, offset);
        window.Pane_LinkOffset(mp2, offset);
        EXPECT_NEAR(Position(mp1), 7, kSeekTolerance);
        EXPECT_NEAR(Position(mp2), 12, kSeekTolerance);
    }

    // With MP2's own link off, MP1's offsets reach nothing.
    mp2.DisableLink();
    mp1.Controller->SetPosition(2);
    EXPECT_NEAR(Position(mp2), 12, kSeekTolerance);

    // Unlinking from either pane unlinks both; then nothing follows.
    mp2.EnableLink();
    ClickLink(mp2);
    EXPECT_FALSE(Linked(mp1));
    EXPECT_FALSE(Linked(mp2));
    mp1.Controller->SetPosition(8);
    mp2.Controller->SetPosition(3);
    EXPECT_NEAR(Position(mp1), 8, kSeekTolerance);
    EXPECT_NEAR(Position(mp2), 3, kSeekTolerance);
    EXPECT_TRUE(reports.empty());
}

TEST_F(PanesTest, StartingALinkedPaneStopsTheOtherWhichThenFollows) {
    winMainWindow& window = OpenWithMovies();
    UIMoviePlayer& mp1 = window.MP1();
    UIMoviePlayer& mp2 = window.MP2();
    mp1.Controller->SetPosition(1);
    mp2.Controller->SetPosition(6);
    ClickLink(mp1);

    ClickPlay(mp1);
    ASSERT_TRUE(WaitFor([&] { return Plays(mp1); }));
    EXPECT_FALSE(Plays(mp2));

    // The leader swaps: MP1 stops, and its stop restarts nothing.
    ClickPlay(mp2);
    ASSERT_TRUE(WaitFor([&] { return Plays(mp2) && !Plays(mp1); }));
    const double swapped = Position(mp2);
    ASSERT_TRUE(WaitFor([&] { return Position(mp2) > swapped + 1.5; }));
    EXPECT_TRUE(Plays(mp2));
    EXPECT_FALSE(Plays(mp1));

    // The stopped pane keeps the distance of the link, 5 s behind what the leader's bar shows.
    ClickPlay(mp2);
    ASSERT_TRUE(WaitFor([&] { return !Plays(mp2); }));
    WaitUntilSettled(mp1);
    EXPECT_NEAR(Position(mp1), mp2.Controller->Scrubber->Value() - 5, kFrameSeconds);
    mp2.Controller->SetPosition(12);
    EXPECT_NEAR(Position(mp1), 7, kSeekTolerance);
    EXPECT_TRUE(reports.empty());
}

TEST_F(PanesTest, OneLinkOnStopsNothingAndLinkingWhileBothPlayLeavesTheClickedOnePlaying) {
    winMainWindow& window = OpenWithMovies();
    UIMoviePlayer& mp1 = window.MP1();
    UIMoviePlayer& mp2 = window.MP2();
    mp2.Controller->SetPosition(4);

    // MP1's own link alone: both may play.
    mp1.EnableLink();
    ClickPlay(mp1);
    ClickPlay(mp2);
    ASSERT_TRUE(WaitFor([&] { return Plays(mp1) && Plays(mp2); }));
    mp1.DisableLink();

    // Read in the same turn of the event loop as the click, so no position report comes between.
    const double mp1AtLink = Position(mp1);
    const double mp2AtLink = Position(mp2);
    ClickLink(mp2);
    EXPECT_TRUE(Linked(mp1));
    EXPECT_TRUE(Linked(mp2));
    ASSERT_TRUE(WaitFor([&] { return !Plays(mp1); }));
    const double leader = Position(mp2);
    ASSERT_TRUE(WaitFor([&] { return Position(mp2) > leader + 1; }));
    EXPECT_TRUE(Plays(mp2));
    EXPECT_FALSE(Plays(mp1));
    // MP1 follows from where it stood when the link was made, about 4 s behind.
    ClickPlay(mp2);
    ASSERT_TRUE(WaitFor([&] { return !Plays(mp2); }));
    const double gap = mp2AtLink - mp1AtLink;
    EXPECT_GT(gap, 2);
    for (double leader : {10.0, 15.0}) {
        mp2.Controller->SetPosition(leader);
        EXPECT_NEAR(Position(mp1), leader - gap, kSeekTolerance) << leader;
    }
}

TEST_F(PanesTest, APaneWithoutAMovieLinksAndUnlinks) {
    winMainWindow& window = Open();
    UIMoviePlayer& mp1 = window.MP1();
    UIMoviePlayer& mp2 = window.MP2();
    ClickLink(mp1);
    EXPECT_TRUE(Linked(mp1));
    EXPECT_TRUE(Linked(mp2));
    // Starting and stopping an empty pane raises nothing for the other to answer.
    ClickPlay(mp1);
    ClickPlay(mp1);
    ClickLink(mp1);
    EXPECT_FALSE(Linked(mp1));
    EXPECT_FALSE(Linked(mp2));
    EXPECT_TRUE(reports.empty());
}

TEST_F(PanesTest, AnotherMovieInALinkedPaneKeepsTheLinkAndItsMoveIsMirrored) {
    winMainWindow& window = OpenWithMovies();
    UIMoviePlayer& mp1 = window.MP1();
    UIMoviePlayer& mp2 = window.MP2();
    mp1.Controller->SetPosition(4);
    mp2.Controller->SetPosition(9);
    ClickLink(mp1);

    // The new movie starts at 0: 4 s before MP1's anchor, so MP2 goes 4 s before its own.
    ASSERT_TRUE(Load(mp1, Movies().two));
    EXPECT_TRUE(Linked(mp1));
    EXPECT_TRUE(Linked(mp2));
    EXPECT_TRUE(WaitFor([&] { return std::abs(Position(mp2) - 5) < kSeekTolerance; }))
        << Position(mp2);
    mp1.Controller->SetPosition(6);
    EXPECT_NEAR(Position(mp2), 11, kSeekTolerance);
}

TEST_F(PanesTest, EachLoadIsRememberedAndWrittenAtOnce) {
    winMainWindow& window = Open();
    Preferences& prefs = *app->Prefs();
    window.MP1().OpenMovieFile(Movies().one);
    EXPECT_EQ(prefs.FileLocation1, Movies().one);
    EXPECT_FALSE(prefs.FileLocation2);
    EXPECT_EQ(PrefsFile().value("FileLocation1", ""), ShellPath(Movies().one));
    EXPECT_FALSE(PrefsFile().contains("FileLocation2"));

    window.MP2().OpenMovieFile(Movies().two);
    window.MP1().OpenMovieFile(Movies().two);
    EXPECT_EQ(prefs.FileLocation1, Movies().two);
    EXPECT_EQ(prefs.FileLocation2, Movies().two);
    EXPECT_EQ(PrefsFile().value("FileLocation1", ""), ShellPath(Movies().two));
    EXPECT_EQ(PrefsFile().value("FileLocation2", ""), ShellPath(Movies().two));
}

TEST_F(PanesTest, AFileThatGivesNoMovieIsNotRemembered) {
    winMainWindow& window = Open();
    ASSERT_TRUE(Load(window.MP1(), Movies().one));
    window.MP1().OpenMovieFile(Movies().text);
    EXPECT_EQ(app->Prefs()->FileLocation1, Movies().one);
    EXPECT_EQ(PrefsFile().value("FileLocation1", ""), ShellPath(Movies().one));
    EXPECT_EQ(window.MP1().File, Movies().one);
}

TEST_F(PanesTest, AFailedSaveKeepsTheMovieUntilTheNextSaveWritesIt) {
    winMainWindow& window = Open();
    window.MP1().OpenMovieFile(Movies().two);

    // A file where the Preferences folder should be: nothing can be written.
    const std::filesystem::path blocked = Folder() / "blocked";
    std::ofstream(blocked) << "in the way";
    setenv("XDG_CONFIG_HOME", blocked.c_str(), 1);
    window.MP1().OpenMovieFile(Movies().one);
    EXPECT_EQ(app->Prefs()->FileLocation1, Movies().one);
    EXPECT_TRUE(reports.empty());

    setenv("XDG_CONFIG_HOME", Folder().c_str(), 1);
    EXPECT_EQ(PrefsFile().value("FileLocation1", ""), ShellPath(Movies().two));
    window.MP2().OpenMovieFile(Movies().two);
    EXPECT_EQ(PrefsFile().value("FileLocation1", ""), ShellPath(Movies().one));
    EXPECT_EQ(PrefsFile().value("FileLocation2", ""), ShellPath(Movies().two));
}

TEST_F(PanesTest, TheNextStartReopensBothPanesMovies) {
    winMainWindow& first = Open();
    first.MP1().OpenMovieFile(Movies().two);
    first.MP2().OpenMovieFile(Movies().one);

    Restart();
    winMainWindow& window = Open();
    EXPECT_EQ(window.MP1().File, Movies().two);
    EXPECT_EQ(window.MP2().File, Movies().one);
    EXPECT_EQ(window.MP1().Playback->CurrentMovie().Path().toStdString(), Movies().two.string());
    EXPECT_EQ(window.MP2().Playback->CurrentMovie().Path().toStdString(), Movies().one.string());
    EXPECT_EQ(app->Prefs()->FileLocation1, Movies().two);
    EXPECT_EQ(app->Prefs()->FileLocation2, Movies().one);
    EXPECT_TRUE(reports.empty());
}

TEST_F(PanesTest, TheUDPTimeCodeSwitchWithoutAReaderOnlySetsTheMark) {
    // Before the application's start-up has run there is no reader.
    winMainWindow& window = winMainWindow::Instance(kAnyPorts);
    ASSERT_EQ(app->LTC(), nullptr);
    TimeCodeUDP()->SetHasCheckMark(false);
    EXPECT_TRUE(bar->WindowHandlers(&window).Invoke("TimeCodeUDP", -1));
    EXPECT_TRUE(TimeCodeUDP()->HasCheckMark());
    EXPECT_FALSE(window.TimeCode().IsBound());
}

TEST_F(PanesTest, TheUDPTimeCodeSwitchStopsTheAudioReader) {
    audio->devices = {{0, "Desk In", 2}, {1, "Mic", 1}};
    Restart();
    winMainWindow& window = Open();
    window.activateWindow();
    ASSERT_TRUE(WaitFor([&] { return QApplication::activeWindow() == &window; }));
    LibLTC& ltc = *app->LTC();
    ltc.OpenInput(audio->devices[0], 2);
    ASSERT_TRUE(ltc.Active());
    ASSERT_FALSE(TimeCodeUDP()->HasCheckMark());
    audio->calls.clear();

    for (const char* pass : {"while the input runs", "again while marked"}) {
        SCOPED_TRACE(pass);
        ASSERT_TRUE(userinput::ChooseFromMenuBar(&window,
                                                 {"TimeCode", "Response Gateway UDP (Port 5004)"}));
        EXPECT_TRUE(TimeCodeUDP()->HasCheckMark());
        EXPECT_FALSE(ltc.Active());
        EXPECT_FALSE(ltc.IsPolling());
        EXPECT_FALSE(ltc.SelectedDevice());
        EXPECT_EQ(ltc.SelectedChannelNumber(), -1);
        EXPECT_EQ(audio->calls, (std::vector<std::string>{"stop", "close"}));
        EXPECT_FALSE(window.TimeCode().IsBound());
    }

    // The next rebuild of the menu marks no audio input.
    ltc.PopulateMenu();
    auto menu = TimeCodeMenu();
    ASSERT_GT(menu->Count(), 2);
    for (int i = 2; i < menu->Count(); ++i) {
        auto item = menu->MenuAt(i);
        SCOPED_TRACE(item->Text());
        EXPECT_FALSE(item->HasCheckMark());
        for (const auto& channel : item->Children()) EXPECT_FALSE(channel->HasCheckMark());
    }
}

TEST_F(PanesTest, NextPaneDecidesByTheLeftPaneAndLeavesExactlyOneActive) {
    winMainWindow& window = winMainWindow::Instance(kAnyPorts);
    struct Case {
        bool mp1, mp2;
        bool afterMp1, afterMp2;
    };
    const Case cases[] = {
        {false, false, true, false},
        {true, true, false, true},
        {true, false, false, true},
        {false, true, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "from " << c.mp1 << c.mp2);
        window.MP1().SetActive(c.mp1);
        window.MP2().SetActive(c.mp2);
        EXPECT_TRUE(window.ViewNext_Action());
        EXPECT_EQ(window.MP1().Active(), c.afterMp1);
        EXPECT_EQ(window.MP2().Active(), c.afterMp2);
        // Twice in a row comes back.
        EXPECT_TRUE(window.ViewNext_Action());
        EXPECT_EQ(window.MP1().Active(), !c.afterMp1);
        EXPECT_EQ(window.MP2().Active(), !c.afterMp2);
    }
}

TEST_F(PanesTest, TheMenuItemAndATabPressEachHandTheRoleOnOnce) {
    winMainWindow& window = Open();
    window.activateWindow();
    ASSERT_TRUE(WaitFor([&] { return QApplication::activeWindow() == &window; }));
    window.MP1().SetActive(true);
    window.MP2().SetActive(false);

    auto next = bar->FindItem("ViewNext");
    ASSERT_TRUE(next);
    EXPECT_EQ(next->Shortcut(), "Tab");
    ASSERT_TRUE(userinput::ChooseFromMenuBar(&window, {"View", "Next Movie Player"}));
    EXPECT_FALSE(window.MP1().Active());
    EXPECT_TRUE(window.MP2().Active());

    userinput::Key(&window, Qt::Key_Tab);
    EXPECT_TRUE(window.MP1().Active());
    EXPECT_FALSE(window.MP2().Active());
    userinput::Key(&window, Qt::Key_Tab);
    EXPECT_FALSE(window.MP1().Active());
    EXPECT_TRUE(window.MP2().Active());
}

TEST_F(PanesTest, FullScreenWithNeitherPaneActiveDoesNothing) {
    winMainWindow& window = Open();
    window.MP1().SetActive(false);
    window.MP2().SetActive(false);
    EXPECT_TRUE(bar->WindowHandlers(&window).Invoke("ViewFullScreen", -1));
    EXPECT_EQ(app->FullScreenMediaPlayer(), nullptr);
    EXPECT_TRUE(reports.empty());
}

TEST_F(PanesTest, FullScreenTakesTheActivePaneLeftFirst) {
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
