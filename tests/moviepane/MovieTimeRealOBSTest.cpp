// A show recorded by a real OBS 29 through the program, paused in the middle, then played back
// in a pane: every cue must land on its own frames. OBS shows one full-frame colour source whose
// colour the test sets as it fires each cue through the fake console, so the picture tells which
// cue was the last before it. Runs as its own CTest entry, alone: it records for about 20 s.
#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QProcess>
#include <QTest>
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "app/App.h"
#include "console/EOSOSC.h"
#include "log/UILogList.h"
#include "mainwindow/winMainWindow.h"
#include "media/MovieView.h"
#include "menus/MainMenuBar.h"
#include "moviepane/UIMoviePlayer.h"
#include "platform/Anchors.h"
#include "platform/Clock.h"
#include "platform/DateTime.h"
#include "platform/Paths.h"
#include "playback/UIMediaPlayerController.h"
#include "playback/UITimeline.h"
#include "show/CueEvent.h"
#include "show/LogEventList.h"
#include "tests/common/FakeConsole.h"
#include "tests/common/ProgramStart.h"
#include "tests/common/RealOBSHelper.h"
#include "tests/common/RecordedFrames.h"
#include "tests/common/TestSupport.h"

namespace {

using fakeconsole::F;
using testsupport::NearColour;
using testsupport::WaitFor;

// The colours the cues show, in firing order; black before the first.
const std::vector<QRgb> kColours = {0xE02020, 0x20C020, 0x2040E0, 0xE0E020,
                                    0xE020E0, 0x20E0E0, 0xF08000, 0x808080};
constexpr std::size_t kPauseAfter = 4;  // cues fired before the pause

std::string Hex(QRgb colour) {
    char text[8];
    std::snprintf(text, sizeof text, "%06X", colour & 0xFFFFFFu);
    return text;
}

// What OBS drew after each paint: the moment the paint was asked for and the first moment a
// screenshot of the scene showed it, on the program's clock.
struct Painting {
    platform::DateTime asked;
    platform::DateTime shown;
};

// Beyond the measured lags: a frame and the seek's rounding.
constexpr double kFrameMarginSeconds = 0.25;
// Under load OBS's first frame comes a frame or two after its record-started event (and so
// after the start's stamp); more frames than this, and cues land visibly off.
constexpr double kMostFirstFrameLagFrames = 3;

// Seconds since a moment on the program's clock.
double SecondsSince(const platform::DateTime& moment) {
    return platform::Clock::Now().SecondsFrom1970() - moment.SecondsFrom1970();
}

// The movie seconds at which the recording first shows each colour in turn; empty when ffmpeg
// fails, short when a colour never shows.
std::vector<double> FirstShown(const std::filesystem::path& movie,
                               const std::vector<QRgb>& colours) {
    std::vector<double> shown;
    for (const auto& frame : testsupport::RecordedFrames(movie)) {
        if (shown.size() < colours.size() && NearColour(frame.colour, colours[shown.size()]))
            shown.push_back(frame.seconds);
    }
    return shown;
}

// Keeps the real time between cues: the recording is what is tested.
void Spend(int ms) {
    QElapsedTimer timer;
    timer.start();
    WaitFor([&] { return timer.elapsed() >= ms; }, ms + 60000);
}

fakeconsole::Show CueShow() {
    fakeconsole::Show show;
    for (std::size_t i = 1; i <= kColours.size(); ++i) {
        fakeconsole::Cue cue;
        cue.number = static_cast<double>(i);
        cue.uuid = "cue-" + std::to_string(i);
        cue.label = "Colour " + std::to_string(i);
        show.cues.push_back(cue);
    }
    return show;
}

}  // namespace

TEST(MovieTimeRealOBS, CuesLandOnTheirOwnFramesAlsoAfterAPause) {
    testsupport::TempFolder config;
    const std::string previousConfig = std::getenv("XDG_CONFIG_HOME");
    setenv("XDG_CONFIG_HOME", config.Path().c_str(), 1);

    testsupport::RealOBSHelper obs;
    int port = 0;
    char password[128] = {};
    ASSERT_EQ(std::sscanf(obs.Ready().c_str(), "READY %d %127s", &port, password), 2)
        << obs.Ready();
    ASSERT_EQ(obs.Ask("colour Cue colour"), "OK");
    fakeconsole::FakeConsole console(fakeconsole::FakeConsole::Framing::LengthPrefix, CueShow());
    ASSERT_TRUE(console.Listening());

    // As the program starts.
    auto app = testsupport::StartProgram();
    ASSERT_TRUE(app);
    winMainWindow& window = *winMainWindow::Existing();

    OBSSocket& link = *app->OBSLink();
    link.SetPassword(password);
    link.Connect("ws://127.0.0.1:" + std::to_string(port));
    ASSERT_TRUE(WaitFor([&] { return link.IsIdentified(); }, 30000));

    EOSOSC& socket = window.SocketEOS();
    socket.UseSLIP = false;
    socket.Port = console.Port();
    socket.Address = "127.0.0.1";
    socket.Connect();
    ASSERT_TRUE(WaitFor(
        [&] {
            auto cue = app->GetCueByNumber(static_cast<double>(kColours.size()), 0);
            return cue && console.Idle() && socket.SyncSize == 0;
        },
        30000));

    ASSERT_EQ(obs.Ask("paint Cue colour 000000"), "OK");
    // The program stamps the recording's start, pause and resume as it hears of them, up to a
    // round trip after OBS made them: movie times read from those stamps may be off by as much.
    // The start's stamp is late, so a movie time is early; a late pause is early, a late resume
    // late.
    const auto countsBefore = testsupport::ReadOBSFrameCounts(obs.Ask("stats"));
    const platform::DateTime startAsked = platform::Clock::Now();
    ASSERT_EQ(obs.Ask("start"), "OK");
    ASSERT_TRUE(WaitFor([&] { return app->Recording(); }, 30000));
    const double startLag = SecondsSince(startAsked);
    double pauseLag = 0;
    double resumeLag = 0;
    const auto spendBetweenColours = [&] {
        Spend(1500 + static_cast<int>((startLag + pauseLag + resumeLag) * 1000));
    };
    spendBetweenColours();
    const auto cuesLogged = [&] {
        std::size_t n = 0;
        for (const auto& event : window.Log().EventList->LogEvents)
            n += std::dynamic_pointer_cast<CueEvent>(event) != nullptr;
        return n;
    };
    // Each colour is asked for just before its cue fires. OBS on software GL may draw it well
    // after: the scene is watched until it shows the colour, and the next paint waits 1.5 s and
    // the stamps' lags from there, so every colour is on screen at least that long.
    std::vector<Painting> paintings;
    for (std::size_t i = 0; i < kColours.size(); ++i) {
        if (i == kPauseAfter) {
            const platform::DateTime pauseAsked = platform::Clock::Now();
            ASSERT_EQ(obs.Ask("pause"), "OK");
            pauseLag = SecondsSince(pauseAsked);
            Spend(5000);
            const platform::DateTime resumeAsked = platform::Clock::Now();
            ASSERT_EQ(obs.Ask("resume"), "OK");
            resumeLag = SecondsSince(resumeAsked);
            spendBetweenColours();
        }
        Painting painting{platform::Clock::Now(), {}};
        ASSERT_EQ(obs.Ask("paint Cue colour " + Hex(kColours[i])), "OK");
        const std::string number = std::to_string(i + 1);
        console.Send("/eos/out/event/cue/1/" + number + "/fire", {});
        console.Send("/eos/out/active/cue/1/" + number, {F(0)});
        ASSERT_TRUE(WaitFor([&] { return cuesLogged() == i + 1; }, 60000));
        ASSERT_EQ(obs.Ask("shows " + Hex(kColours[i])), "OK");
        painting.shown = platform::Clock::Now();
        paintings.push_back(painting);
        spendBetweenColours();
    }
    const std::string stopped = obs.Ask("stop");
    ASSERT_EQ(stopped.rfind("STOPPED ", 0), 0u) << stopped;
    const std::filesystem::path movie = stopped.substr(8);
    ASSERT_TRUE(WaitFor([&] { return !app->Recording(); }, 30000));
    const auto countsAfter = testsupport::ReadOBSFrameCounts(obs.Ask("stats"));
    // In frames of the movie at hand.
    const double framesPerSecond = testsupport::FramesPerSecond(movie);
    ASSERT_GT(framesPerSecond, 0) << movie;
    const double frameSeconds = 1 / framesPerSecond;

    // The recording in a pane of its own.
    UIMoviePlayer pane;
    platform::Anchors::SetSize(&pane, 640, 480);
    pane.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&pane));
    pane.OpenMovieFile(movie);
    ASSERT_TRUE(WaitFor(
        [&] {
            const auto& list = pane.Timeline->EventList();
            return list &&
                   list->SearchForCueEvents(1, static_cast<double>(kColours.size())).size() == 1;
        },
        30000));
    const LogEventList& list = *pane.Timeline->EventList();

    // How late the file began against the start's stamp, from where it first shows each colour
    // before the pause: each took effect after it was asked for and before OBS's screenshot
    // showed it, so a file that shows it earlier than our time of that began that much late.
    // The "before" checks allow for the most it can be.
    const std::vector<double> shownInFile = FirstShown(movie, kColours);
    ASSERT_EQ(shownInFile.size(), kColours.size()) << "ffmpeg finds not every colour in " << movie;
    double lagAtLeast = 0, lagAtMost = std::numeric_limits<double>::infinity();
    for (std::size_t i = 0; i < kPauseAfter; ++i) {
        const auto asked = list.MovieSeconds(paintings[i].asked);
        const auto shown = list.MovieSeconds(paintings[i].shown);
        ASSERT_TRUE(asked && shown);
        lagAtLeast = std::max(lagAtLeast, *asked - shownInFile[i]);
        lagAtMost = std::min(lagAtMost, *shown - shownInFile[i]);
    }
    const double firstFrameLag = std::max(0.0, lagAtMost);
    ::testing::Test::RecordProperty("first_frame_lag_ms",
                                    static_cast<int>(std::lround(firstFrameLag * 1000)));
    ASSERT_LE(lagAtLeast, kMostFirstFrameLagFrames * frameSeconds)
        << "the recording's first frame came at least " << lagAtLeast / frameSeconds
        << " frames after its Started (" << lagAtLeast << " s), or the start is stamped early; "
        << testsupport::DescribeOBSFrames(countsBefore, countsAfter);

    const QPoint centre = pane.Playback->geometry().center();
    const auto picture = [&] { return pane.grab().toImage().pixel(centre); };
    // Waits for the picture at the pane's position to show the colour.
    const auto shows = [&](QRgb colour) {
        QRgb last = 0;
        const bool ok = WaitFor(
            [&] {
                last = picture();
                return NearColour(last, colour);
            },
            60000);
        return ok ? ::testing::AssertionSuccess()
                  : ::testing::AssertionFailure()
                        << "shows " << Hex(last) << ", not " << Hex(colour) << " at "
                        << pane.Controller->Position() << " s";
    };
    for (std::size_t i = 0; i < kColours.size(); ++i) {
        SCOPED_TRACE("cue " + std::to_string(i + 1));
        const auto firings = list.SearchForCueEvents(1, static_cast<double>(i + 1));
        ASSERT_EQ(firings.size(), 1u);
        const auto at = list.MovieSeconds(*firings[0]->EventTime);
        const auto asked = list.MovieSeconds(paintings[i].asked);
        ASSERT_TRUE(at && asked);
        // How long after its cue OBS had drawn the colour, at the most.
        const double lag =
            paintings[i].shown.SecondsFrom1970() - firings[0]->EventTime->SecondsFrom1970();
        const bool resumed = i >= kPauseAfter;
        const double after = lag + startLag + (resumed ? resumeLag : 0) + kFrameMarginSeconds;
        const double beforeMargin = frameSeconds + firstFrameLag + (resumed ? pauseLag : 0);
        SCOPED_TRACE("drawn " + std::to_string(lag) + " s after the cue");
        const QRgb before = i == 0 ? 0x000000 : kColours[i - 1];
        // Each check waits up to a minute for its picture; the first that fails ends the case.
        pane.Controller->SetPosition(*at + after);
        ASSERT_TRUE(shows(kColours[i]));
        pane.Controller->SetPosition(*asked - beforeMargin);
        ASSERT_TRUE(shows(before));

        // As the console's active cue moves a pane.
        pane.Controller->SetPosition(0);
        pane.SetActiveCue(static_cast<double>(i + 1));
        pane.GoToActiveCue();
        ASSERT_NEAR(pane.Controller->Position(), *at, frameSeconds);
        pane.StepAmount(after);
        ASSERT_TRUE(shows(kColours[i]));
    }

    // A plain copy under another name, born and written now: it keeps only its length, which
    // finds its recording and the same cues, as long as the log holds no other of that length.
    testsupport::TempFolder copies;
    const std::filesystem::path copy = copies.Path() / "plain copy.mp4";
    std::filesystem::copy_file(movie, copy);
    UIMoviePlayer copyPane;
    copyPane.OpenMovieFile(copy);
    ASSERT_TRUE(WaitFor(
        [&] {
            const auto& copied = copyPane.Timeline->EventList();
            return copied && copied->Clock && !copied->Reading;
        },
        testsupport::kSlowFactMs, "the copy's recording and cues"));
    const LogEventList& copied = *copyPane.Timeline->EventList();
    EXPECT_EQ(copied.Clock->Origin(), list.Clock->Origin());
    EXPECT_EQ(copied.Clock->Pauses(), list.Clock->Pauses());
    EXPECT_EQ(copied.SearchForCueEvents(1, static_cast<double>(kColours.size())).size(), 1u);

    app.reset();
    delete winMainWindow::Existing();
    platform::SetApplicationMenuBar(nullptr);
    setenv("XDG_CONFIG_HOME", previousConfig.c_str(), 1);
}
