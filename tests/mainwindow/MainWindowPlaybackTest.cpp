// The "/zevrin/playback" commands on the real window: which player a message reaches and what
// each command does there, over panes that play ffmpeg-made clips.
#include <QTest>
#include <cmath>
#include <limits>

#include "controls/UIIconButton.h"
#include "fullscreen/FullScreenVideo.h"
#include "media/MovieView.h"
#include "media/OverlayLayer.h"
#include "moviepane/CaptureOverlay.h"
#include "moviepane/UIMoviePlayer.h"
#include "osc/OSCMethodDelegate.h"
#include "playback/UIMediaPlayerController.h"
#include "tests/common/LinkTestSupport.h"
#include "tests/mainwindow/MainWindowFixture.h"
#include "tests/mainwindow/PaneMovies.h"

using mainwindowtest::Load;
using mainwindowtest::Movies;
using ObrelOSC::OSCParameter;
using testsupport::WaitFor;

namespace {

using linktest::Bool;
using linktest::Dbl;
using linktest::Flt;
using linktest::Int;
using linktest::Str;

// Calls the window's playback handler directly, with no socket in between, and reads the outcome
// back from the panes or the full-screen window. Tests open the window with a clip in both panes,
// put the panes in a known state, send an address with optional arguments, and compare. Volume,
// position and opacity are compared as soon as the call returns, while starting and stopping is
// waited for. Each test ends by expecting that nothing was added to the fixture's reports.
constexpr double kSeekTolerance = 0.01;

class PlaybackTest : public MainWindowTest {
protected:
    // A gtest ASSERT needs a void function, so a clip that fails to load is only recorded here and
    // the test still goes on with the window.
    winMainWindow& OpenWithMovies() {
        winMainWindow& window = Open();
        EXPECT_TRUE(Load(window.MP1(), Movies().one));
        EXPECT_TRUE(Load(window.MP2(), Movies().two));
        return window;
    }

    // Looks the window up instead of taking it, so a test must open it first. The ASSERT leaves
    // only this helper: the test itself runs on after a failure.
    void Send(const std::string& address, const std::vector<OSCParameter>& parameters = {}) {
        winMainWindow* window = winMainWindow::Existing();
        ASSERT_NE(window, nullptr);
        window->PlaybackMethodInvoked(delegate_, address, parameters, "127.0.0.1", 9000, nullptr);
    }

    static double Position(UIMoviePlayer& pane) { return pane.Playback->Position(); }
    // Read from the overlay's layer, so a test sees the opacity that arrived there and not merely
    // the one asked of the pane.
    static double Opacity(UIMoviePlayer& pane) { return pane.CaptureOverlay->Layer().Opacity(); }
    // Null while no full-screen window is open. Toggling changes the answer, so fetch it again
    // after each FullScreen message.
    FullScreenVideo* FullScreen() const { return app->FullScreenVideoWindow(); }

    ObrelOSC::OSCMethodDelegate delegate_{"/zevrin/playback"};
};

}  // namespace

// A side word, in any case, wins over the active flags. Without one, and with no full-screen
// window open, the left pane is taken if it is active and the right one otherwise.
TEST_F(PlaybackTest, SideWordElseFullScreenElseActivePaneIsTheTarget) {
    winMainWindow& window = OpenWithMovies();
    UIMoviePlayer* const mp1 = &window.MP1();
    UIMoviePlayer* const mp2 = &window.MP2();
    struct Case {
        const char* name;
        const char* address;
        bool mp1Active, mp2Active;
        UIMoviePlayer* plays;
    };
    // The flags are set so that a wrong rule shows: "Left" has only the right pane active, and
    // "LEFT" has neither, which without a side word would mean the right pane.
    const Case cases[] = {
        {"Left", "/zevrin/playback/Left/Play", false, true, mp1},
        {"right in any case", "/zevrin/playback/RiGhT/Play", true, false, mp2},
        {"LEFT", "/zevrin/playback/LEFT/play", false, false, mp1},
        {"left active", "/zevrin/playback/Play", true, false, mp1},
        {"right active", "/zevrin/playback/Play", false, true, mp2},
        {"neither active", "/zevrin/playback/Play", false, false, mp2},
        {"both active", "/zevrin/playback/Play", true, true, mp1},
        {"address in capitals", "/ZEVRIN/Playback/play", true, false, mp1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        mp1->Stop();
        mp2->Stop();
        // A pane still playing from the case before would satisfy the check for the target, or
        // fail the one for the other pane.
        ASSERT_TRUE(WaitFor(
            [&] { return !mp1->Controller->IsPlaying() && !mp2->Controller->IsPlaying(); }));
        mp1->SetActive(c.mp1Active);
        mp2->SetActive(c.mp2Active);
        Send(c.address);
        UIMoviePlayer* const other = c.plays == mp1 ? mp2 : mp1;
        ASSERT_TRUE(WaitFor([&] { return c.plays->Controller->IsPlaying(); }));
        // Checked only once the target plays, when the message has visibly taken effect.
        EXPECT_FALSE(other->Controller->IsPlaying());
    }
    EXPECT_TRUE(reports.empty());
}

TEST_F(PlaybackTest, EmptyOrUnknownCommandsChangeNothing) {
    winMainWindow& window = OpenWithMovies();
    window.MP1().SetActive(true);
    window.MP1().Controller->SetPosition(5);
    window.MP1().SetVolume(40);
    // In turn: no command, a side without a command, an empty command before "Play", a word that
    // merely begins with a side, and an unknown command with a value.
    for (const char* address :
         {"/zevrin/playback", "/zevrin/playback/Left", "/zevrin/playback//Play",
          "/zevrin/playback/Lefty/Play", "/zevrin/playback/Jump/3"}) {
        SCOPED_TRACE(address);
        // 80 would be a valid volume or scrub step, so an address wrongly taken for either would
        // move the volume off 40 or the position off 5.
        Send(address, {Int(80)});
        EXPECT_FALSE(window.MP1().Controller->IsPlaying());
        EXPECT_NEAR(Position(window.MP1()), 5, kSeekTolerance);
        EXPECT_EQ(window.MP1().Volume(), 40);
    }
    EXPECT_TRUE(reports.empty());
}

TEST_F(PlaybackTest, VolumeIsTruncatedAndOutOfRangeOrUnusableValuesAreRefused) {
    winMainWindow& window = OpenWithMovies();
    UIMoviePlayer& mp2 = window.MP2();
    // 400 nines are beyond the largest double, about 1.8e308.
    const std::string huge(400, '9');
    struct Case {
        const char* name;
        std::string address;
        std::vector<OSCParameter> parameters;
        int volume;  // 33 where the message is refused
    };
    // The fraction is dropped before the range counts: 100.7 becomes 100 and -0.5 becomes 0, both
    // accepted, while 101 and -1 are refused. The first argument hides the field even when it is
    // no number, so the text "80" gives 0 and not the field's 10. A missing value also counts as
    // 0.
    const Case cases[] = {
        {"field", "/zevrin/playback/Right/Volume/50", {}, 50},
        {"command in lower case", "/zevrin/playback/Right/volume/50.9", {}, 50},
        {"above 100 by a fraction", "/zevrin/playback/Right/Volume/100.7", {}, 100},
        {"below 0 by a fraction", "/zevrin/playback/Right/Volume/-0.5", {}, 0},
        {"101", "/zevrin/playback/Right/Volume/101", {}, 33},
        {"-1", "/zevrin/playback/Right/Volume/-1", {}, 33},
        {"nothing", "/zevrin/playback/Right/Volume", {}, 0},
        {"argument before field", "/zevrin/playback/Right/Volume/10", {Int(80)}, 80},
        {"text argument", "/zevrin/playback/Right/Volume/10", {Str("80")}, 0},
        {"first of two", "/zevrin/playback/Right/Volume", {Int(30), Int(80)}, 30},
        {"NaN", "/zevrin/playback/Right/Volume", {Dbl(std::nan(""))}, 33},
        {"infinity",
         "/zevrin/playback/Right/Volume",
         {Dbl(std::numeric_limits<double>::infinity())},
         33},
        {"huge argument", "/zevrin/playback/Right/Volume", {Dbl(1e300)}, 33},
        {"400-digit field", "/zevrin/playback/Right/Volume/" + huge, {}, 33},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // No case sets 33 itself, so finding it afterwards means the message was refused, which 0
        // could not show.
        mp2.SetVolume(33);
        Send(c.address, c.parameters);
        EXPECT_EQ(mp2.Volume(), c.volume);
    }
    EXPECT_TRUE(reports.empty());
}

TEST_F(PlaybackTest, ScrubStepsAndOverlayTakesAPercentage) {
    winMainWindow& window = OpenWithMovies();
    UIMoviePlayer& mp1 = window.MP1();
    // Makes the left pane the target of the addresses below that name no side.
    mp1.SetActive(true);
    window.MP2().SetActive(false);
    struct ScrubCase {
        const char* name;
        std::string address;
        std::vector<OSCParameter> parameters;
        double from, to;
    };
    // The value is added to the current position: 12 with -10 gives 2. An argument again hides the
    // field, so -2.5 gives 9.5 although the field says 5. A finite step past the start is held at
    // 0 (4 - 100), but minus infinity is refused and leaves 12.
    const ScrubCase scrubs[] = {
        {"back", "/zevrin/playback/Scrub/-10", {}, 12, 2},
        {"fraction", "/zevrin/playback/Left/Scrub/0.5", {}, 12, 12.5},
        {"zero", "/zevrin/playback/Scrub/0", {}, 12, 12},
        {"field after the value is not read", "/zevrin/playback/Scrub/2/20", {}, 12, 14},
        {"no number", "/zevrin/playback/Scrub/abc", {}, 12, 12},
        {"argument", "/zevrin/playback/Scrub/5", {Dbl(-2.5)}, 12, 9.5},
        {"held at 0", "/zevrin/playback/Scrub/-100", {}, 4, 0},
        {"NaN", "/zevrin/playback/Scrub", {Dbl(std::nan(""))}, 12, 12},
        {"minus infinity",
         "/zevrin/playback/Scrub",
         {Dbl(-std::numeric_limits<double>::infinity())},
         12,
         12},
    };
    for (const ScrubCase& c : scrubs) {
        SCOPED_TRACE(c.name);
        // Steps are relative, so each case needs its own starting position.
        mp1.Controller->SetPosition(c.from);
        Send(c.address, c.parameters);
        EXPECT_NEAR(mp1.Controller->Position(), c.to, kSeekTolerance);
    }

    struct OverlayCase {
        std::string address;
        std::vector<OSCParameter> parameters;
        double opacity;  // 0.75 where the message is refused
    };
    // The percentage is divided by 100, so 12.5 gives 0.125. Unlike the volume it has no upper
    // limit at 100: 150 arrives as 1.5.
    const OverlayCase overlays[] = {
        {"/zevrin/playback/Overlay/0", {}, 0},
        {"/zevrin/playback/OVERLAY/100", {}, 1},
        {"/zevrin/playback/Overlay/25", {}, 0.25},
        {"/zevrin/playback/Overlay/12.5", {}, 0.125},
        {"/zevrin/playback/Overlay/150", {}, 1.5},
        {"/zevrin/playback/Overlay", {Dbl(std::nan(""))}, 0.75},
        {"/zevrin/playback/Overlay", {Dbl(std::numeric_limits<double>::infinity())}, 0.75},
    };
    for (const OverlayCase& c : overlays) {
        SCOPED_TRACE(c.address);
        mp1.SetOpacity(0.75);
        Send(c.address, c.parameters);
        EXPECT_DOUBLE_EQ(Opacity(mp1), c.opacity);
    }
    EXPECT_TRUE(reports.empty());
}

TEST_F(PlaybackTest, PlayPauseFollowsTheBarAndMuteToggles) {
    winMainWindow& window = OpenWithMovies();
    UIMoviePlayer& mp1 = window.MP1();
    Send("/zevrin/playback/Left/PLAYPAUSE");
    // PlayPause acts on the current state, so each step waits for the one before to show.
    ASSERT_TRUE(WaitFor([&] { return mp1.Controller->IsPlaying(); }));
    Send("/zevrin/playback/Left/Pause");
    ASSERT_TRUE(WaitFor([&] { return !mp1.Controller->IsPlaying(); }));
    Send("/zevrin/playback/Left/PlayPause");
    ASSERT_TRUE(WaitFor([&] { return mp1.Controller->IsPlaying(); }));
    Send("/zevrin/playback/Left/PlayPause");
    ASSERT_TRUE(WaitFor([&] { return !mp1.Controller->IsPlaying(); }));
    Send("/zevrin/playback/Left/Play");
    ASSERT_TRUE(WaitFor([&] { return mp1.Controller->IsPlaying(); }));
    Send("/zevrin/playback/Left/Stop");
    ASSERT_TRUE(WaitFor([&] { return !mp1.Controller->IsPlaying(); }));

    mp1.SetVolume(60);
    // The value is not read: 0 mutes here and 1 unmutes below. Muting remembers the 60 and the
    // second message restores it.
    Send("/zevrin/playback/Left/Mute/0");
    EXPECT_EQ(mp1.Volume(), 0);
    Send("/zevrin/playback/Left/mute", {Int(1)});
    EXPECT_EQ(mp1.Volume(), 60);
    EXPECT_TRUE(reports.empty());
}

TEST_F(PlaybackTest, SelectMakesThePaneTheOnlyActiveOneButLeavesFullScreenAlone) {
    winMainWindow& window = OpenWithMovies();
    UIMoviePlayer& mp1 = window.MP1();
    UIMoviePlayer& mp2 = window.MP2();
    struct Case {
        const char* name;
        const char* address;
        bool mp1Before, mp2Before;
        bool mp1After, mp2After;
    };
    // Without a side the pane is chosen as for Play: right when neither is active, left when both
    // are. The other pane is always made inactive.
    const Case cases[] = {
        {"left", "/zevrin/playback/Left/Select", false, true, true, false},
        {"right", "/zevrin/playback/Right/select", true, true, false, true},
        {"no side, neither active", "/zevrin/playback/Select", false, false, false, true},
        {"no side, both active", "/zevrin/playback/Select", true, true, true, false},
        {"no side, left active", "/zevrin/playback/Select", true, false, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        mp1.SetActive(c.mp1Before);
        mp2.SetActive(c.mp2Before);
        Send(c.address);
        EXPECT_EQ(mp1.Active(), c.mp1After);
        EXPECT_EQ(mp2.Active(), c.mp2After);
    }

    mp1.SetActive(false);
    mp2.SetActive(true);
    Send("/zevrin/playback/Right/FullScreen");
    ASSERT_NE(FullScreen(), nullptr);
    Send("/zevrin/playback/Select");
    EXPECT_FALSE(mp1.Active());
    EXPECT_TRUE(mp2.Active());
    // A side word reaches its pane even while the full-screen window is open.
    Send("/zevrin/playback/Left/Select");
    EXPECT_TRUE(mp1.Active());
    EXPECT_FALSE(mp2.Active());
    EXPECT_NE(FullScreen(), nullptr);
    // Select does not close the window, so the test has to.
    FullScreen()->Close();
    EXPECT_TRUE(reports.empty());
}

TEST_F(PlaybackTest, FullScreenTogglesAndAnyAddressClosesTheOpenWindow) {
    winMainWindow& window = OpenWithMovies();
    UIMoviePlayer& mp1 = window.MP1();
    UIMoviePlayer& mp2 = window.MP2();
    mp1.SetActive(true);
    mp2.SetActive(false);

    // No side: the left pane goes, and the same message brings it back.
    Send("/zevrin/playback/FullScreen/1");
    FullScreenVideo* full = FullScreen();
    ASSERT_NE(full, nullptr);
    EXPECT_EQ(full->Source(), &mp1);
    // While the window is open it is the target of messages without a side.
    Send("/zevrin/playback/Play");
    ASSERT_TRUE(WaitFor([&] { return full->Controller->IsPlaying(); }));
    EXPECT_FALSE(mp1.Controller->IsPlaying());
    Send("/zevrin/playback/FullScreen");
    // The window is no longer the current one as soon as the call returns. The pointer in full is
    // stale from here until it is fetched again.
    EXPECT_EQ(FullScreen(), nullptr);
    // The pane plays on as the window did.
    ASSERT_TRUE(WaitFor([&] { return mp1.Controller->IsPlaying(); }));
    // Ends the playback handed back to the left pane before the second half begins.
    mp1.Stop();

    // A window opened from the right pane closes on a message for the left one, which opens
    // nothing.
    Send("/zevrin/playback/Right/FullScreen");
    full = FullScreen();
    ASSERT_NE(full, nullptr);
    EXPECT_EQ(full->Source(), &mp2);
    // Set on the window alone, so finding 45 on the right pane later shows that closing hands the
    // volume to the source, not to the side the message named.
    full->SetVolume(45);
    Send("/zevrin/playback/Left/FullScreen");
    EXPECT_EQ(FullScreen(), nullptr);
    EXPECT_EQ(mp2.Volume(), 45);
    EXPECT_TRUE(reports.empty());
}

TEST_F(PlaybackTest, FollowConsoleTogglesAndGoToCueWithoutEventsMovesNothing) {
    winMainWindow& window = OpenWithMovies();
    UIMoviePlayer& mp2 = window.MP2();
    mp2.Controller->SetPosition(7);
    Send("/zevrin/playback/Right/FollowConsole/0");
    // The 0 is not read as "off": the first message turns following on, and the second, without a
    // value, turns it off.
    EXPECT_TRUE(mp2.FollowActiveCue());
    Send("/zevrin/playback/Right/followconsole");
    EXPECT_FALSE(mp2.FollowActiveCue());
    // No events are loaded, so cue 3 has no place to go to and the position stays at 7.
    Send("/zevrin/playback/Right/GoToCue/3");
    EXPECT_NEAR(mp2.Controller->Position(), 7, kSeekTolerance);
    EXPECT_TRUE(reports.empty());
}
