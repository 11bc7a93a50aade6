// Playback commands from real senders: liblo's oscsend to the window's UDP port, and the fake
// console over the console link in both framings. Neither reaches the program's own command
// handling nor the console link's dispatcher.

#include "console/EOSOSC.h"
#include "console/ZevrinCommands.h"
#include "fullscreen/FullScreenVideo.h"
#include "media/MovieView.h"
#include "moviepane/UIMoviePlayer.h"
#include "osc/OSCUDPSocket.h"
#include "playback/UIMediaPlayerController.h"
#include "tests/common/FakeConsole.h"
#include "tests/mainwindow/MainWindowFixture.h"
#include "tests/mainwindow/PaneMovies.h"

using mainwindowtest::Load;
using mainwindowtest::Movies;
using testsupport::WaitFor;

namespace {

constexpr double kSeekTolerance = 0.01;

class PlaybackPeersTest : public MainWindowTest {
protected:
    void SetUp() override {
        MainWindowTest::SetUp();
        ZevrinCommandHandlers.Set(
            [this](const std::string& address, const auto&) { commands.push_back(address); });
    }

    void TearDown() override {
        ZevrinCommandHandlers.Clear();
        MainWindowTest::TearDown();
    }

    // The window with both clips, a spy before its own UDP command handling and one on the
    // console link's own-command event, which the dispatcher raises first.
    winMainWindow& OpenWithSpies() {
        winMainWindow& window = Open();
        EXPECT_TRUE(Load(window.MP1(), Movies().one));
        EXPECT_TRUE(Load(window.MP2(), Movies().two));
        window.GenericOSC().MethodInvoked.Set(
            [this, &window](const std::string& address, const auto& parameters,
                            const std::string& remote, std::int64_t port) {
                udpFallback.push_back(address);
                window.GenericOSC_MethodInvoked(address, parameters, remote, port);
            });
        window.SocketEOS().ZevrinCommand.Set([this](const std::string& address, const auto&) {
            dispatched.push_back(address);
            return false;
        });
        return window;
    }

    // A sentinel sent after the others reaches the command set once they have been handled.
    void SettleUdp(winMainWindow& window) {
        OscSend(window.GenericOSC().BoundPort(), {"/zevrin/Sentinel"});
        ASSERT_TRUE(
            WaitFor([&] { return !commands.empty() && commands.back() == "/zevrin/Sentinel"; }));
        commands.pop_back();
    }

    std::vector<std::string> commands;
    std::vector<std::string> udpFallback;
    std::vector<std::string> dispatched;
};

}  // namespace

TEST_F(PlaybackPeersTest, OscsendSetsTheVolumeByArgumentTypeOverUdp) {
    winMainWindow& window = OpenWithSpies();
    UIMoviePlayer& mp1 = window.MP1();
    const int port = window.GenericOSC().BoundPort();
    struct Case {
        const char* name;
        QStringList arguments;
        int volume;  // 33 where the message is refused
    };
    const Case cases[] = {
        {"Int32", {"i", "80"}, 80},
        {"Float", {"f", "2.5"}, 2},
        // The UDP port decodes neither 64-bit type: they arrive as Nil, which is 0.
        {"Int64", {"h", "80"}, 0},
        {"Double", {"d", "2.5"}, 0},
        {"True", {"T"}, 0},
        {"text", {"s", "abc"}, 0},
        {"NaN", {"f", "nan"}, 33},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        mp1.SetVolume(33);
        OscSend(port, QStringList{"/zevrin/playback/Left/Volume"} + c.arguments);
        SettleUdp(window);
        EXPECT_EQ(mp1.Volume(), c.volume);
    }
    EXPECT_EQ(udpFallback, std::vector<std::string>(std::size(cases), "/zevrin/Sentinel"));
    EXPECT_TRUE(commands.empty());
    EXPECT_TRUE(reports.empty());
}

TEST_F(PlaybackPeersTest, TheConsoleScrubsByADoubleAndPlaysInBothFramings) {
    for (const auto framing : {fakeconsole::FakeConsole::Framing::LengthPrefix,
                               fakeconsole::FakeConsole::Framing::SLIP}) {
        SCOPED_TRACE(framing == fakeconsole::FakeConsole::Framing::SLIP ? "SLIP" : "length");
        winMainWindow& window =
            winMainWindow::Existing() ? *winMainWindow::Existing() : OpenWithSpies();
        UIMoviePlayer& mp1 = window.MP1();
        mp1.SetActive(true);
        window.MP2().SetActive(false);
        mp1.Stop();
        mp1.Controller->SetPosition(10);

        fakeconsole::FakeConsole console(framing, {});
        console.SetAnswering(false);
        window.SocketEOS().Close();
        window.SocketEOS().UseSLIP = framing == fakeconsole::FakeConsole::Framing::SLIP;
        window.SocketEOS().Address = "127.0.0.1";
        window.SocketEOS().Port = console.Port();
        window.SocketEOS().Connect();
        ASSERT_TRUE(
            WaitFor([&] { return window.SocketEOS().IsConnected() && console.HasClient(); }));
        dispatched.clear();

        console.Send("/zevrin/playback/Scrub", {fakeconsole::D(-2.5)});
        ASSERT_TRUE(
            WaitFor([&] { return std::abs(mp1.Controller->Position() - 7.5) < kSeekTolerance; }));
        console.Send("/zevrin/playback/Play", {});
        ASSERT_TRUE(WaitFor([&] { return mp1.Controller->IsPlaying(); }));
        // A message after them shows the dispatcher was reached only by it.
        console.Send("/zevrin/Sentinel", {});
        ASSERT_TRUE(WaitFor([&] { return !dispatched.empty(); }));
        EXPECT_EQ(dispatched, std::vector<std::string>{"/zevrin/Sentinel"});
        window.SocketEOS().Close();
    }
    EXPECT_EQ(commands, std::vector<std::string>(2, "/zevrin/Sentinel"));
    EXPECT_TRUE(udpFallback.empty());
    EXPECT_TRUE(reports.empty());
}

TEST_F(PlaybackPeersTest, FullScreenSentTwiceOpensClosesAndHandsBack) {
    winMainWindow& window = OpenWithSpies();
    UIMoviePlayer& mp2 = window.MP2();
    window.MP1().SetActive(false);
    mp2.SetActive(true);
    mp2.SetVolume(64);
    const int port = window.GenericOSC().BoundPort();
    OscSend(port, {"/zevrin/playback/FullScreen"});
    ASSERT_TRUE(WaitFor([&] { return app->FullScreenVideoWindow() != nullptr; }));
    QPointer<FullScreenVideo> full = app->FullScreenVideoWindow();
    EXPECT_EQ(full->Source(), &mp2);
    full->SetVolume(41);
    // The second closes the window that is itself the target.
    OscSend(port, {"/zevrin/playback/FullScreen"});
    ASSERT_TRUE(WaitFor([&] { return app->FullScreenVideoWindow() == nullptr; }));
    EXPECT_EQ(mp2.Volume(), 41);
    // Deleted later, on the event loop, never inside its close.
    ASSERT_TRUE(WaitFor([&] { return full.isNull(); }));
    SettleUdp(window);
    EXPECT_TRUE(reports.empty());
}
