// The window under a busy console: the fake console sends executed command lines and cue fires
// at 1,000 a second for about 16 s over the real console link while a movie plays in a pane.
// Every event must reach the hour file, in order, and the movie must keep moving. Deadlines are
// loose and nothing is timed: a loaded machine may take longer, but nothing may be lost.
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>
#include <algorithm>
#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "console/EOSOSC.h"
#include "log/UILogList.h"
#include "media/MovieView.h"
#include "moviepane/UIMoviePlayer.h"
#include "platform/Clock.h"
#include "playback/UIMediaPlayerController.h"
#include "show/LogEventList.h"
#include "tests/common/FakeConsole.h"
#include "tests/common/LogLines.h"
#include "tests/common/UserInput.h"
#include "tests/mainwindow/MainWindowFixture.h"
#include "tests/mainwindow/PaneMovies.h"

using fakeconsole::FakeConsole;
using testsupport::WaitFor;

namespace {

constexpr int kEventsPerSecond = 1000;
constexpr int kEvents = 16 * kEventsPerSecond;
constexpr int kCueFireEvery = 10;
constexpr int kUser = 6;

// What the console sends as event i, and what its log line holds.
bool IsCueFire(int i) { return i % kCueFireEvery == kCueFireEvery - 1; }
int CueOf(int i) { return 1 + i / kCueFireEvery % 20; }
std::string CommandOf(int i) { return "LIVE: Chan " + std::to_string(i) + " @ 50 #"; }

// The console's events and the log lines of the hour files, each as "cue <n>" or the command.
std::vector<std::string> Expected() {
    std::vector<std::string> events;
    for (int i = 0; i < kEvents; ++i)
        events.push_back(IsCueFire(i) ? "cue " + std::to_string(CueOf(i)) : CommandOf(i));
    return events;
}

std::vector<std::string> Logged(const std::filesystem::path& folder) {
    std::vector<std::string> events;
    for (const auto& line : testsupport::LogLinesInFolder(folder)) {
        if (line.EventType() == "CommandLine") events.push_back(line.Text(line.fields.Command));
        if (line.EventType() == "Cue")
            events.push_back("cue " + std::to_string(static_cast<int>(line.fields.Number.number)));
    }
    return events;
}

class MainWindowBusyConsole : public MainWindowTest {};

}  // namespace

TEST_F(MainWindowBusyConsole, LogsEveryEventInOrderWhileAMovieKeepsPlaying) {
    winMainWindow& window = Open();
    FakeConsole console(FakeConsole::Framing::LengthPrefix, fakeconsole::Show::Make(20, "busy"));
    // As a console does on every connection: the user's current line, nothing typed yet.
    console.SendOnConnect("/eos/out/user/" + std::to_string(kUser) + "/cmd",
                          {fakeconsole::S("LIVE: ")});
    window.ActiveUserID = kUser;
    EOSOSC& link = window.SocketEOS();
    link.Port = console.Port();
    link.Address = "127.0.0.1";
    link.Connect();
    ASSERT_TRUE(WaitFor([&] { return console.HasClient() && link.IsConnected(); }));

    UIMoviePlayer& pane = window.MP1();
    ASSERT_TRUE(mainwindowtest::Load(pane, mainwindowtest::Movies().one));
    userinput::Click(pane.Controller->PlayPauseButton);
    ASSERT_TRUE(WaitFor([&] { return pane.Playback->Position() > 0; }));

    // The console's own schedule: every event due by now is sent, however busy the loop was.
    std::vector<double> positions;
    QElapsedTimer clock;
    clock.start();
    QEventLoop loop;
    QTimer pacer;
    pacer.setTimerType(Qt::PreciseTimer);
    pacer.setInterval(1);
    int sent = 0;
    qint64 nextSampleMs = 0;
    QObject::connect(&pacer, &QTimer::timeout, [&] {
        const qint64 due = std::min<qint64>(kEvents, clock.elapsed() * kEventsPerSecond / 1000);
        for (; sent < due; ++sent) {
            if (IsCueFire(sent))
                console.Send("/eos/out/event/cue/1/" + std::to_string(CueOf(sent)) + "/fire", {});
            else
                console.Send("/eos/out/user/" + std::to_string(kUser) + "/cmd",
                             {fakeconsole::S(CommandOf(sent))});
        }
        if (clock.elapsed() >= nextSampleMs) {
            nextSampleMs += 1000;
            positions.push_back(pane.Playback->Position());
        }
        if (sent >= kEvents) loop.quit();
    });
    pacer.start();
    loop.exec();
    pacer.stop();

    const auto expected = Expected();
    ASSERT_TRUE(WaitFor([&] { return Logged(Folder()).size() >= expected.size(); }, 120000));
    EXPECT_TRUE(Logged(Folder()) == expected);
    // The movie kept playing through the burst: it moved between the first and the last
    // seconds sampled, and its controller still plays it.
    ASSERT_GE(positions.size(), 3u);
    EXPECT_GT(positions[positions.size() - 2], positions[1]);
    EXPECT_TRUE(pane.Controller->IsPlaying());
    EXPECT_TRUE(reports.empty()) << reports.front();
}

// The console fires a cue and executes a line while the window thread is held: both are logged
// with the moment they reached the console's link, not the moment the window read them.
TEST_F(MainWindowBusyConsole, LinesReadLateAreLoggedAtTheirArrival) {
    winMainWindow& window = Open();
    FakeConsole console(FakeConsole::Framing::LengthPrefix, fakeconsole::Show::Make(3, "late"));
    console.SendOnConnect("/eos/out/user/" + std::to_string(kUser) + "/cmd",
                          {fakeconsole::S("LIVE: ")});
    window.ActiveUserID = kUser;
    EOSOSC& link = window.SocketEOS();
    link.Port = console.Port();
    link.Address = "127.0.0.1";
    link.Connect();
    ASSERT_TRUE(WaitFor([&] { return console.HasClient() && link.IsConnected(); }));

    const double sent = platform::Clock::NowUtcNanoseconds() / 1e9;
    console.Send("/eos/out/event/cue/1/2/fire", {});
    console.Send("/eos/out/user/" + std::to_string(kUser) + "/cmd", {fakeconsole::S(CommandOf(1))});
    // The event loop does not run while the window is held.
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    const double heldUntil = platform::Clock::NowUtcNanoseconds() / 1e9;

    const std::vector<std::string> expected = {"cue 2", CommandOf(1)};
    ASSERT_TRUE(WaitFor([&] { return Logged(Folder()) == expected; }, 30000))
        << "the fired cue and the line in the hour file";
    for (const auto& line : testsupport::LogLinesInFolder(Folder())) {
        if (line.EventType() != "Cue" && line.EventType() != "CommandLine") continue;
        SCOPED_TRACE(line.text);
        EXPECT_GE(line.stamp, sent - 0.001);
        EXPECT_LE(line.stamp, heldUntil - 0.4);
    }
    EXPECT_TRUE(reports.empty()) << reports.front();
}
