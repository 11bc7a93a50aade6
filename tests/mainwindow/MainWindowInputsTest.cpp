// The window's inputs: MIDI time code on the status bar and in the log, d3's section hints,
// and the program's own OSC commands over UDP and from the console.
#include <gmock/gmock.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QHostAddress>
#include <QUdpSocket>
#include <cstdio>
#include <fstream>
#include <sstream>

#include "console/EOSOSC.h"
#include "console/ZevrinCommands.h"
#include "cues/UICueList.h"
#include "cues/UICueStatusBar.h"
#include "devices/TimeCodeSocket.h"
#include "log/UILogList.h"
#include "obs/OBSSocket.h"
#include "osc/OSCUDPSocket.h"
#include "platform/Clock.h"
#include "platform/Json.h"
#include "platform/Label.h"
#include "show/TimeCodeEvent.h"
#include "tests/common/FakeConsole.h"
#include "tests/common/LogLines.h"
#include "tests/mainwindow/FakeOBSPeer.h"
#include "tests/mainwindow/MainWindowFixture.h"

namespace {

using ObrelOSC::OSCParameter;
using ObrelOSC::OSCParameterType;

// 2026-12-17 10:00:00 UTC.
constexpr std::int64_t kTenOClock = 1797501600000000000;
// The clock and the event times count nanoseconds, so each offset in milliseconds is multiplied by
// this.
constexpr std::int64_t kMs = 1000000;

// A MIDI time-code full frame as the gateway writes it; rate bits 0 to 3 are 24, 25, 29.97 drop
// and 30 frames per second.
std::string FrameText(int hours, int minutes, int seconds, int frames, int rateBits) {
    // The text is 34 characters long, so the buffer has room to spare.
    char text[64];
    // The shift binds tighter than the or, so the rate lands in bits 5 and 6, above the hour's
    // five bits. Hour 1 at rate 2 gives 1 | 64 = 0x41, and 01:02:03:04 is sent as "MIDI f0 7f 7f
    // 01 01 41 02 03 04 f7".
    std::snprintf(text, sizeof text, "MIDI f0 7f 7f 01 01 %02x %02x %02x %02x f7",
                  hours | rateBits << 5, minutes, seconds, frames);
    return text;
}

// Sends plain bytes without any OSC packing. UDP gives no answer, so a caller has to wait for a
// visible effect before it checks anything.
void SendDatagram(int port, const std::string& bytes) {
    QUdpSocket sender;
    sender.writeDatagram(bytes.data(), static_cast<qint64>(bytes.size()), QHostAddress::LocalHost,
                         static_cast<quint16>(port));
}

// Keeps the order of the log list, so back() is the last time-code event in it. The shared
// pointers keep the events usable apart from the list.
std::vector<std::shared_ptr<TimeCodeEvent>> TimeCodeEvents(const UILogList& log) {
    std::vector<std::shared_ptr<TimeCodeEvent>> events;
    for (const auto& event : log.Log().EventList->LogEvents) {
        // The list mixes event types; the cast gives null for the others, which drops them.
        if (auto timeCode = std::dynamic_pointer_cast<TimeCodeEvent>(event)) {
            events.push_back(timeCode);
        }
    }
    return events;
}

// The time-code records of one hour file ("yyyy-MM-dd-HH").
std::vector<platform::Json> TimeCodeRecords(const std::filesystem::path& folder,
                                            const std::string& hour) {
    std::vector<platform::Json> records;
    for (const auto& line :
         testsupport::LogLines(folder / ("com.obrelworks.zevrin.log." + hour + ".txt"))) {
        // The hour file holds other kinds of records as well, so only the lines of this event type
        // are counted.
        if (line.EventType() == "TimeCode") records.push_back(line.Record());
    }
    return records;
}

// A file that can't be opened gives an empty string, the same as an empty file. Tests that care
// whether the file is there ask the file system instead.
std::string ReadFile(const std::filesystem::path& path) {
    std::ifstream file(path);
    std::stringstream text;
    text << file.rdbuf();
    return text.str();
}

QString LabelText(const platform::Label* label) { return label->Text(); }

// Connects the console link the way the console popover does and waits for the connection.
void ConnectConsole(winMainWindow& window, fakeconsole::FakeConsole& console) {
    // Has to match the console's framing: callers pass one built with LengthPrefix. The settings
    // are made before Connect so that this connection uses them.
    window.SocketEOS().UseSLIP = false;
    window.SocketEOS().Address = "127.0.0.1";
    window.SocketEOS().Port = console.Port();
    window.SocketEOS().Connect();
    // A failed ASSERT leaves only this helper; the calling test carries on with the failure
    // recorded.
    ASSERT_TRUE(testsupport::WaitFor([&] { return window.SocketEOS().IsConnected(); }));
}

}  // namespace

// Fixture with a clock that stands still until a test assigns a new value to now, and with a
// console to connect to. Event times can therefore be compared to the nanosecond.
class MainWindowInputsTest : public MainWindowTest {
protected:
    void SetUp() override {
        MainWindowTest::SetUp();
        // The lambda reads the member at each call, so assigning now is enough to move the time.
        // It holds a pointer to this fixture, which is why TearDown has to take it out again.
        platform::Clock::SetNowSource([this] { return now; });
    }

    void TearDown() override {
        // A test may have put in a handler that captures the fixture; it must not outlive it.
        ZevrinCommandHandlers.Clear();
        platform::Clock::SetNowSource({});
        MainWindowTest::TearDown();
    }

    // Connects the console, which opens the time-code socket, and keeps the real time-out away
    // while a test drives it by hand.
    TimeCodeSocket& ListeningTimeCode(winMainWindow& window) {
        ConnectConsole(window, console_);
        TimeCodeSocket& timeCode = window.TimeCode();
        EXPECT_TRUE(timeCode.IsBound());
        // At 30 frames per second 100000 frames last about 55 minutes, far longer than a test.
        // Tests that want the time-out call TimedOut() themselves or set a small count again.
        timeCode.TimeOutFrames = 100000;
        return timeCode;
    }

    // Sends one frame and waits until the status bar shows it.
    void SendFrame(winMainWindow& window, int hours, int minutes, int seconds, int frames,
                   int rateBits) {
        // The port is asked for at each call, as the socket may have been closed and opened again
        // since the last frame.
        SendDatagram(window.TimeCode().BoundPort(),
                     FrameText(hours, minutes, seconds, frames, rateBits));
        char shown[16];
        std::snprintf(shown, sizeof shown, "%02d:%02d:%02d:%02d", hours, minutes, seconds, frames);
        // Compares only the text, so a frame equal to the one already shown would pass before it
        // arrived. Use a time that differs from the last one.
        ASSERT_TRUE(testsupport::WaitFor([&] {
            return LabelText(window.CueStatusBar().LabelTimeCode()) == QLatin1String(shown);
        }));
    }

    // Log files are named by the hour and the tests expect UTC hours such as 2026-12-17-10;
    // another zone on the machine would change the names.
    testsupport::ScopedTimeZone zone_{"UTC"};
    fakeconsole::FakeConsole console_{fakeconsole::FakeConsole::Framing::LengthPrefix, {}};
    // SetUp does not put this back, so a test that calls SetUp again starts with the value it last
    // assigned.
    std::int64_t now = kTenOClock;
};

TEST_F(MainWindowInputsTest, ARunOfFramesShowsEveryFrameAndLogsOneStart) {
    winMainWindow& window = Open();
    ASSERT_TRUE(TimeCodeUDP()->HasCheckMark());
    ListeningTimeCode(window);
    for (int frame = 0; frame < 5; ++frame) {
        // The time is set before the frame goes out, so the event made on arrival carries it. Five
        // frames 33 ms apart end at 132 ms, while the logged start must still say exactly ten
        // o'clock.
        now = kTenOClock + frame * 33 * kMs;
        SendFrame(window, 1, 2, 3, frame, 2);
        EXPECT_EQ(LabelText(window.CueStatusBar().LabelFrameRate()), "29.97 fps");
    }
    auto events = TimeCodeEvents(window.LogList());
    // Five frames, one event: the first frame opens the run and the others only move the display.
    ASSERT_EQ(events.size(), 1u);
    EXPECT_TRUE(events[0]->Start);
    EXPECT_FALSE(events[0]->Stop);
    EXPECT_EQ(events[0]->Hours, 1);
    EXPECT_EQ(events[0]->Minutes, 2);
    EXPECT_EQ(events[0]->Seconds, 3);
    EXPECT_EQ(events[0]->Frames, 0);
    // The log carries the whole number 29 for the drop-frame rate, while the status bar shows
    // 29.97.
    EXPECT_EQ(events[0]->FrameRate, 29.0);
    EXPECT_EQ(events[0]->EventTime->UtcNanoseconds(), kTenOClock);
    EXPECT_TRUE(window.TimeCodeRunning);
    // The records are read from disk, so the log has to be written out first.
    LogWritten(window);
    const auto records = TimeCodeRecords(Folder(), "2026-12-17-10");
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0]["Start"], true);
    EXPECT_EQ(records[0]["FrameRate"], 29.0);

    // The frames stop; the next one begins a new run.
    now = kTenOClock + 2000 * kMs;
    // Puts a short count back in place of the helper's 100000, then calls the time-out directly
    // instead of waiting for the timer.
    window.TimeCode().TimeOutFrames = 4;
    window.TimeCode().TimedOut();
    EXPECT_FALSE(window.TimeCodeRunning);
    EXPECT_EQ(LabelText(window.CueStatusBar().LabelFrameRate()), "Idle");
    now = kTenOClock + 3000 * kMs;
    SendFrame(window, 1, 2, 5, 7, 3);
    events = TimeCodeEvents(window.LogList());
    ASSERT_EQ(events.size(), 3u);
    EXPECT_TRUE(events[1]->Stop);
    // The stop carries the last frame received, 01:02:03:04, not the first one of the run.
    EXPECT_EQ(events[1]->Frames, 4);
    EXPECT_TRUE(events[2]->Start);
    EXPECT_EQ(events[2]->Seconds, 5);
    EXPECT_EQ(events[2]->Frames, 7);
    EXPECT_EQ(events[2]->FrameRate, 30.0);
    EXPECT_EQ(events[2]->EventTime->UtcNanoseconds(), kTenOClock + 3000 * kMs);
    EXPECT_TRUE(reports.empty());
}

TEST_F(MainWindowInputsTest, TheStopIsDatedBackByTheTimeOutFrames) {
    // The set-back is four frame periods in whole nanoseconds with the rest cut off: 4000000000 /
    // 30 = 133333333 and 4000000000 / 24 = 166666666. The expected values depend on the time-out
    // count the window starts with, as this test never sets it.
    struct SetBackCase {
        int framesPerSecond;
        std::int64_t setBackNs;
    };
    // A rate of 0 or below never divides: the stop keeps the moment it was made.
    constexpr SetBackCase kCases[] = {
        {30, 133333333}, {24, 166666666}, {25, 160000000}, {29, 137931034}, {0, 0}, {-5, 0},
    };
    winMainWindow& window = Open();
    TimeCodeSocket& timeCode = window.TimeCode();
    // The fields are filled in by hand and the handler is called directly, so no console, socket
    // or frame is needed here.
    timeCode.Hours = 2;
    timeCode.Minutes = 30;
    timeCode.Seconds = 15;
    timeCode.Frames = 9;
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.framesPerSecond);
        timeCode.FramesPerSecond = c.framesPerSecond;
        now = kTenOClock + 1000 * kMs;
        window.TimeCode_TimedOut();
        // Each pass adds one stop to the same log, so the last event belongs to the current case.
        const auto stop = TimeCodeEvents(window.LogList()).back();
        EXPECT_TRUE(stop->Stop);
        EXPECT_FALSE(stop->Start);
        // With now at 10:00:01 and 30 frames per second the stop is dated 10:00:00.866666667.
        EXPECT_EQ(stop->EventTime->UtcNanoseconds(), now - c.setBackNs);
        EXPECT_EQ(stop->FrameRate, c.framesPerSecond);
        EXPECT_EQ(stop->Hours, 2);
        EXPECT_EQ(stop->Minutes, 30);
        EXPECT_EQ(stop->Seconds, 15);
        EXPECT_EQ(stop->Frames, 9);
    }
    // A stop without a start is logged all the same.
    EXPECT_EQ(TimeCodeEvents(window.LogList()).size(), std::size(kCases));
    EXPECT_EQ(LabelText(window.CueStatusBar().LabelFrameRate()), "Idle");
}

TEST_F(MainWindowInputsTest, AStopDatedBackAcrossTheHourGoesToThePreviousHoursFile) {
    winMainWindow& window = Open();
    window.TimeCode().FramesPerSecond = 30;
    // Four frames at 30 per second are 133.3 ms, more than the 100 ms since the hour began. The
    // stop is dated 09:59:59.966666667 and belongs to the file of hour 09.
    now = kTenOClock + 100 * kMs;
    window.TimeCode_TimedOut();
    LogWritten(window);  // the turn ends: the log is written
    // This check would also pass if nothing had been logged at all; the record found in the 09
    // file below is what proves the stop was written.
    EXPECT_TRUE(TimeCodeRecords(Folder(), "2026-12-17-10").empty());
    LogWritten(window);
    const auto records = TimeCodeRecords(Folder(), "2026-12-17-09");
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0]["Stop"], true);
}

TEST_F(MainWindowInputsTest, WithoutTheCheckMarkAFrameClosesTheSocket) {
    struct UncheckedCase {
        const char* name;
        bool running;  // a run is in progress when the mark goes
    };
    constexpr UncheckedCase kCases[] = {{"during a run", true}, {"before any frame", false}};
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        // Each case gets a fresh window. The framework has already called SetUp once and calls
        // TearDown once more at the end, so the pair has to run in this order to stay balanced.
        TearDown();
        SetUp();
        winMainWindow& window = Open();
        TimeCodeSocket& timeCode = ListeningTimeCode(window);
        if (c.running) SendFrame(window, 0, 0, 1, 0, 0);
        // Kept so the test can show that the frame sent without the mark leaves the display as it
        // was.
        const QString shown = LabelText(window.CueStatusBar().LabelTimeCode());

        TimeCodeUDP()->SetHasCheckMark(false);
        // Clearing the mark alone does not close the socket; the next frame to arrive does. As
        // that frame is not displayed, the closing is the sign that it came in.
        SendDatagram(timeCode.BoundPort(), FrameText(0, 0, 1, 1, 0));
        ASSERT_TRUE(testsupport::WaitFor([&] { return !timeCode.IsBound(); }));
        EXPECT_EQ(LabelText(window.CueStatusBar().LabelTimeCode()), shown);
        EXPECT_EQ(TimeCodeEvents(window.LogList()).size(), c.running ? 1u : 0u);
        // Closing the socket does not end the run: the flag stays as it was until the time-out.
        EXPECT_EQ(window.TimeCodeRunning, c.running);
        // The time-out still comes: idle, and the run's stop.
        EXPECT_TRUE(timeCode.TimeOutPending());
        timeCode.TimedOut();
        EXPECT_EQ(LabelText(window.CueStatusBar().LabelFrameRate()), "Idle");
        const auto events = TimeCodeEvents(window.LogList());
        ASSERT_FALSE(events.empty());
        EXPECT_TRUE(events.back()->Stop);
        EXPECT_EQ(events.back()->Seconds, 1);
        // This is the frame that closed the socket, 00:00:01:01. It was not shown, but its numbers
        // were still taken over, so the stop reports it.
        EXPECT_EQ(events.back()->Frames, 1);
        // Setting the mark again opens nothing; the next console connection does.
        TimeCodeUDP()->SetHasCheckMark(true);
        EXPECT_FALSE(timeCode.IsBound());
        fakeconsole::FakeConsole console(fakeconsole::FakeConsole::Framing::LengthPrefix, {});
        // The time-code socket is opened as part of connecting the console, so a new connection is
        // what brings it back.
        ConnectConsole(window, console);
        EXPECT_TRUE(timeCode.IsBound());
        timeCode.TimeOutFrames = 100000;
        SendFrame(window, 0, 0, 2, 0, 0);
        EXPECT_TRUE(TimeCodeEvents(window.LogList()).back()->Start);
    }
}

TEST_F(MainWindowInputsTest, ARealTimeOutFollowsFourFramePeriodsAt30Fps) {
    // Takes away the fixture's fixed time, since this test lets a real timer run.
    platform::Clock::SetNowSource({});
    winMainWindow& window = Open();
    TimeCodeSocket& timeCode = ListeningTimeCode(window);
    // Has to come after the helper, which sets 100000, and before the frame, which starts the
    // wait.
    timeCode.TimeOutFrames = 4;
    QElapsedTimer elapsed;
    elapsed.start();
    SendDatagram(timeCode.BoundPort(), FrameText(0, 0, 0, 0, 3));
    // Two events are the start made by the frame and the stop made by the timer.
    ASSERT_TRUE(testsupport::WaitFor([&] { return TimeCodeEvents(window.LogList()).size() == 2; }));
    // Loose: the timer's own slack and a busy machine only make it later.
    EXPECT_GE(elapsed.elapsed(), 120);
    EXPECT_TRUE(TimeCodeEvents(window.LogList()).back()->Stop);
    EXPECT_EQ(LabelText(window.CueStatusBar().LabelFrameRate()), "Idle");
}

namespace {

// View n of the test's preferences has a cue list 100 + 10 n wide, so a recall shows its number.
void StoreViews(Preferences& prefs) {
    // The other values are the same in every view, which leaves the cue list's width as the only
    // sign of which view was recalled.
    for (int n = 0; n < Preferences::kViewCount; ++n) {
        prefs.PositionX[n] = 100;
        prefs.PositionY[n] = 100;
        prefs.PositionWidth[n] = 900;
        prefs.PositionHeight[n] = 600;
        prefs.PositionCueListWidth[n] = 100 + 10 * n;
        prefs.PositionMoviePlayersX[n] = 0.5;
        prefs.PositionMoviePlayersY[n] = 0.4;
        prefs.PositionSelectedMP[n] = 1;
    }
}

// Undoes the formula of StoreViews: a width of 130 gives 3. The division cuts off the rest, so 130
// to 139 all read as view 3.
int RecalledView(winMainWindow& window) { return (window.CueList().width() - 100) / 10; }

// The second after the last view saved by a command is over: what waited is written.
void LetTheViewSaveSecondPass(winMainWindow& window) {
    while (window.CommandViewSaveTimer().IsRunning()) window.CommandViewSaveTimer().RunAction();
}

}  // namespace

// Adds a spy in place of the command set. A test sends its messages, calls Settle and then looks
// at commands, which holds just what was passed on and not what the window dealt with itself.
class OwnCommandsTest : public MainWindowInputsTest {
protected:
    // The application's command set as the test sees it: "address,argument count".
    void SpyOnCommandSet() {
        // Two arguments to StartRecord are noted as "/zevrin/StartRecord,2". Only the arguments of
        // the latest command are kept.
        ZevrinCommandHandlers.Set([this](const std::string& address, const auto& arguments) {
            commands.push_back(address + "," + std::to_string(arguments.size()));
            lastArguments = arguments;
        });
    }

    // Sends a message that reaches the command set after the ones before it, and waits for it.
    void Settle(int port) {
        // Many messages leave no trace, so there is nothing to wait for; this one always reaches
        // the spy. It must go to the same port as the messages under test and needs
        // SpyOnCommandSet first.
        OscSend(port, {"/zevrin/Sentinel"});
        ASSERT_TRUE(testsupport::WaitFor(
            [&] { return !commands.empty() && commands.back() == "/zevrin/Sentinel,0"; }));
        // Takes the sentinel out again, so commands shows only what the test itself caused.
        commands.pop_back();
    }

    std::filesystem::path PrefsFile() const { return Folder() / Preferences::kFileName; }

    std::vector<std::string> commands;
    std::vector<OSCParameter> lastArguments;
};

TEST_F(OwnCommandsTest, ViewCommandsOverUdp) {
    // Each message is checked for three effects: the view shown, the saved file and what reaches
    // the command set. A null command means that nothing may reach it.
    struct UdpCase {
        QStringList message;
        int recalled;  // -1: the view shown stays
        int saved;     // -1: the preferences file stays as it was
        const char* command;
    };
    // The number comes from the address alone, as plain digits: "03", "+3" and an argument of 3 do
    // nothing, while "3/4" counts as 3. View 0 can be recalled but not saved. A view command with
    // a bad number is dropped here and does not go on to the command set.
    const UdpCase kCases[] = {
        {{"/zevrin/RecallView/3"}, 3, -1, nullptr},
        {{"/ZEVRIN/recallview/3"}, 3, -1, nullptr},
        {{"/zevrin/RecallView/0"}, 0, -1, nullptr},
        {{"/zevrin/SaveView/0"}, -1, -1, nullptr},
        {{"/zevrin/SaveView/9"}, -1, 9, nullptr},
        {{"/zevrin/saveview/1"}, -1, 1, nullptr},
        {{"/zevrin/RecallView/10"}, -1, -1, nullptr},
        {{"/zevrin/SaveView/10"}, -1, -1, nullptr},
        {{"/zevrin/RecallView/03"}, -1, -1, nullptr},
        {{"/zevrin/RecallView/-1"}, -1, -1, nullptr},
        {{"/zevrin/RecallView/+3"}, -1, -1, nullptr},
        {{"/zevrin/RecallView/2.5"}, -1, -1, nullptr},
        {{"/zevrin/RecallView/3.0"}, -1, -1, nullptr},
        {{"/zevrin/RecallView/ 3"}, -1, -1, nullptr},
        {{"/zevrin/RecallView/99999999999999999999"}, -1, -1, nullptr},
        {{"/zevrin/RecallView/"}, -1, -1, nullptr},
        {{"/zevrin/RecallView"}, -1, -1, nullptr},
        {{"/zevrin/RecallView/3/4"}, 3, -1, nullptr},
        {{"/zevrin/RecallView", "i", "3"}, -1, -1, nullptr},
        {{"/zevrin/StartRecord", "si", "take", "2"}, -1, -1, "/zevrin/StartRecord,2"},
        {{"/zevrin"}, -1, -1, "/zevrin,0"},
        {{"/other/RecallView/3"}, -1, -1, nullptr},
        {{"/other/StartRecord"}, -1, -1, nullptr},
        {{"/zevrin/playback/x"}, -1, -1, nullptr},
    };
    winMainWindow& window = Open();
    StoreViews(*app->Prefs());
    SpyOnCommandSet();
    const int port = window.GenericOSC().BoundPort();
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.message.join(' ').toStdString());
        // Every case starts from view 1, so an ignored recall reads as 1 and a save stores a width
        // of 110.
        window.RecallViewPositions(1);
        // A save from the case before may have left its second running, which would hold back this
        // case's save. Running the timer out lets the next one be written at once.
        LetTheViewSaveSecondPass(window);
        ASSERT_TRUE(platform::FileWriter::Drain(std::chrono::seconds(60))) << "the saves";
        // Read only after the writer has finished, or a late write would look like an effect of
        // this case.
        const std::string fileBefore = ReadFile(PrefsFile());
        OscSend(port, c.message);
        Settle(port);
        EXPECT_EQ(RecalledView(window), c.recalled >= 0 ? c.recalled : 1);
        ASSERT_TRUE(platform::FileWriter::Drain(std::chrono::seconds(60))) << "the saves";
        if (c.saved >= 0) {
            // A new object reads the file, so this checks what is on disk and not the program's
            // copy in memory.
            Preferences readBack;
            // 110 is the width of view 1, the layout on screen. Slot 9 held 190 before, so the
            // value shows that the slot was really overwritten.
            EXPECT_EQ(readBack.PositionCueListWidth[c.saved], 110);
            EXPECT_EQ(readBack.PositionX[c.saved], window.Left());
            EXPECT_EQ(readBack.PositionWidth[c.saved], window.Width());
        } else {
            EXPECT_EQ(ReadFile(PrefsFile()), fileBefore);
        }
        EXPECT_EQ(commands,
                  c.command ? std::vector<std::string>{c.command} : std::vector<std::string>{});
        commands.clear();
    }
    EXPECT_TRUE(reports.empty());
}

TEST_F(OwnCommandsTest, ASaveViewFloodWritesThePreferencesAtMostOnceASecond) {
    winMainWindow& window = Open();
    StoreViews(*app->Prefs());
    SpyOnCommandSet();
    const int port = window.GenericOSC().BoundPort();
    window.RecallViewPositions(1);
    OscSend(port, {"/zevrin/SaveView/1"});
    Settle(port);
    // The first save starts the second during which later saves are held back.
    ASSERT_TRUE(window.CommandViewSaveTimer().IsRunning());
    // The first is written at once; the second is then a long way off, whatever the load.
    ASSERT_TRUE(platform::FileWriter::Drain(std::chrono::seconds(60))) << "the saves";
    EXPECT_EQ(Preferences().PositionCueListWidth[1], 110);
    // One hour in milliseconds: the timer can't fire by itself on a slow machine, and the test
    // runs its action by hand.
    window.CommandViewSaveTimer().SetPeriod(3600 * 1000);
    // With the file gone, any write shows up as the file being there again.
    std::filesystem::remove(PrefsFile());

    // View 3 is 130 wide, so slots 2 to 9 must all change to 130, apart from slot 3, which has
    // that width already.
    window.RecallViewPositions(3);
    for (int n = 2; n <= 9; ++n) OscSend(port, {"/zevrin/SaveView/" + QString::number(n)});
    Settle(port);
    ASSERT_TRUE(platform::FileWriter::Drain(std::chrono::seconds(60))) << "the saves";
    EXPECT_FALSE(std::filesystem::exists(PrefsFile()));
    // Stored in memory at once.
    for (int n = 2; n <= 9; ++n) EXPECT_EQ(app->Prefs()->PositionCueListWidth[n], 130) << n;

    // The second is over: one write with every slot.
    window.CommandViewSaveTimer().RunAction();
    ASSERT_TRUE(platform::FileWriter::Drain(std::chrono::seconds(60))) << "the saves";
    const Preferences readBack;
    // Slot 1 was saved earlier and its file deleted, so finding it here shows that the write holds
    // all slots and not only the changed ones.
    EXPECT_EQ(readBack.PositionCueListWidth[1], 110);
    for (int n = 2; n <= 9; ++n) EXPECT_EQ(readBack.PositionCueListWidth[n], 130) << n;
    // Nothing new: the next second writes nothing.
    std::filesystem::remove(PrefsFile());
    window.CommandViewSaveTimer().RunAction();
    ASSERT_TRUE(platform::FileWriter::Drain(std::chrono::seconds(60))) << "the saves";
    EXPECT_FALSE(std::filesystem::exists(PrefsFile()));
    EXPECT_TRUE(reports.empty());
}

TEST_F(OwnCommandsTest, ArgumentsAfterAnUndecodedOneArriveIntact) {
    winMainWindow& window = Open();
    SpyOnCommandSet();
    const int port = window.GenericOSC().BoundPort();
    // In OSC "h" and "d" carry eight bytes and "T" and "F" none. Skipping the wrong number of
    // bytes would garble the 7 that follows.
    const QStringList kMessages[] = {
        {"/zevrin/Probe", "hi", "1234567890123", "7"},
        {"/zevrin/Probe", "di", "2.5", "7"},
        {"/zevrin/Probe", "Ti", "7"},
        {"/zevrin/Probe", "Fi", "7"},
    };
    for (const auto& message : kMessages) {
        SCOPED_TRACE(message[1].toStdString());
        OscSend(port, message);
        ASSERT_TRUE(testsupport::WaitFor([&] { return !commands.empty(); }));
        EXPECT_EQ(commands, std::vector<std::string>{"/zevrin/Probe,2"});
        ASSERT_EQ(lastArguments.size(), 2u);
        // The argument that is not decoded keeps its place as an empty Nil, so the ones after it
        // keep their index.
        EXPECT_EQ(lastArguments[0].Type(), OSCParameterType::Nil);
        EXPECT_EQ(lastArguments[0].StringValue(), "");
        EXPECT_EQ(lastArguments[1].Type(), OSCParameterType::Int32);
        EXPECT_EQ(lastArguments[1].Int32Value(), 7);
        commands.clear();
    }
}

TEST_F(OwnCommandsTest, TheLibrarysVersionQueryReachesNoHandler) {
    winMainWindow& window = Open();
    // Spies in front of the window's handlers; the command set still sees what they pass on.
    std::vector<std::string> reached;
    for (ObrelOSC::OSCUDPSocket* socket : {&window.GenericOSC(), &window.D3()}) {
        // The loop variable is captured by value because it changes with each pass and is gone
        // when the handler runs.
        socket->MethodInvoked.Set([&, socket](const std::string& address, const auto& parameters,
                                              const std::string& remote, std::int64_t port) {
            reached.push_back(address);
            if (socket == &window.D3()) {
                window.D3_MethodInvoked(address, parameters, remote, port);
            } else {
                window.GenericOSC_MethodInvoked(address, parameters, remote, port);
            }
        });
    }
    SpyOnCommandSet();
    // The D3 socket is bound only once a console has connected, so its port can't be read before
    // this.
    ConnectConsole(window, console_);
    for (const int port : {window.GenericOSC().BoundPort(), window.D3().BoundPort()}) {
        OscSend(port, {"/ObrelOSC/Version"});
        OscSend(port, {"/ObrelOSC/Hello"});
    }
    // The hint and the sentinel are the last messages to their sockets. Once both have had their
    // effect, the queries sent before them have been handled too.
    OscSend(window.D3().BoundPort(), {"/d3/showcontrol/sectionhint", "s", "after"});
    Settle(window.GenericOSC().BoundPort());
    ASSERT_TRUE(testsupport::WaitFor(
        [&] { return LabelText(window.CueStatusBar().LabelD3SectionHint()) == "after"; }));
    // The two sockets are independent, so the order between them is not fixed.
    EXPECT_THAT(reached,
                testing::UnorderedElementsAre("/zevrin/Sentinel", "/d3/showcontrol/sectionhint"));
    EXPECT_TRUE(reports.empty());
}

TEST_F(OwnCommandsTest, FromTheConsoleViewsAreTakenAndTheRestGoesToTheCommandSet) {
    struct AnswerCase {
        const char* address;
        bool taken;
    };
    // False means the command is left for the command set. That includes view commands with a
    // number that is not accepted, which the UDP input drops instead.
    constexpr AnswerCase kCases[] = {
        {"/zevrin/SaveView/2", true},     {"/zevrin/RecallView/3", true},
        {"/zevrin/RecallView/0", true},   {"/zevrin/StartRecord", false},
        {"/zevrin/RecallView/12", false}, {"/zevrin/SaveView/0", false},
        {"/zevrin/SaveView/", false},     {"/zevrin", false},
    };
    winMainWindow& window = Open();
    StoreViews(*app->Prefs());
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.address);
        EXPECT_EQ(window.SocketEOS_ZevrinCommand(c.address, {}), c.taken);
    }

    // Over the wire, through the link.
    SpyOnCommandSet();
    // The direct calls above ended on view 0. Going back to view 1 gives the save below a width of
    // 110, which neither view 0 nor the stored view 2 has.
    window.RecallViewPositions(1);
    LetTheViewSaveSecondPass(window);
    fakeconsole::FakeConsole console(fakeconsole::FakeConsole::Framing::LengthPrefix, {});
    window.SocketEOS().Address = "127.0.0.1";
    window.SocketEOS().Port = console.Port();
    window.SocketEOS().Connect();
    ASSERT_TRUE(testsupport::WaitFor([&] { return console.HasClient(); }));
    console.Send("/zevrin/SaveView/2", {});
    console.Send("/zevrin/StartRecord", {fakeconsole::S("x")});
    console.Send("/zevrin/RecallView/12", {});
    // SaveView went first on the same connection, so once both later commands have arrived it has
    // been dealt with as well.
    ASSERT_TRUE(testsupport::WaitFor([&] { return commands.size() == 2; }));
    EXPECT_EQ(commands,
              (std::vector<std::string>{"/zevrin/StartRecord,1", "/zevrin/RecallView/12,0"}));
    ASSERT_TRUE(platform::FileWriter::Drain(std::chrono::seconds(60))) << "the saves";
    Preferences readBack;
    EXPECT_EQ(readBack.PositionCueListWidth[2], 110);
    EXPECT_TRUE(reports.empty());
}

TEST_F(OwnCommandsTest, RecordingCommandsFromBothInputsReachOBS) {
    FakeOBSPeer obs({});
    ASSERT_GT(obs.Port(), 0) << "the fake OBS did not start: " << obs.Output();
    // Searches all the peer's output so far for one line with both the request and the detail. An
    // empty detail is found in every line, so then the request type alone decides.
    const auto received = [&](const std::string& request, const std::string& detail) {
        std::istringstream lines(obs.Output());
        std::string line;
        while (std::getline(lines, line)) {
            if (line.find("\"requestType\":\"" + request + "\"") != std::string::npos &&
                line.find(detail) != std::string::npos)
                return true;
        }
        return false;
    };

    winMainWindow& window = Open();
    OBSSocket* link = app->OBSLink();
    ASSERT_NE(link, nullptr);
    link->Connect(obs.Url());
    // The link has to finish its handshake before a request can go out, so the command waits for
    // it.
    ASSERT_TRUE(testsupport::WaitFor([&] { return link->IsIdentified(); }));

    OscSend(window.GenericOSC().BoundPort(), {"/zevrin/SplitRecording"});
    EXPECT_TRUE(testsupport::WaitFor([&] { return received("SplitRecordFile", ""); }));

    // This console uses the SLIP framing, so the link's UseSLIP is set to match; the two have to
    // agree.
    fakeconsole::FakeConsole console(fakeconsole::FakeConsole::Framing::SLIP, {});
    window.SocketEOS().UseSLIP = true;
    window.SocketEOS().Address = "127.0.0.1";
    window.SocketEOS().Port = console.Port();
    window.SocketEOS().Connect();
    ASSERT_TRUE(testsupport::WaitFor([&] { return console.HasClient(); }));
    // The chapter's name is the last part of the address; the message has no arguments.
    console.Send("/zevrin/CreateChapter/Intro", {});
    EXPECT_TRUE(testsupport::WaitFor(
        [&] { return received("CreateRecordChapter", "\"chapterName\":\"Intro\""); }));

    EXPECT_TRUE(reports.empty());
}

TEST_F(MainWindowInputsTest, SectionHintsArriveOnceTheConsoleHasConnected) {
    winMainWindow& window = Open();
    platform::Label& hint = *window.CueStatusBar().LabelD3SectionHint();
    EXPECT_FALSE(window.D3().IsBound());
    fakeconsole::FakeConsole console(fakeconsole::FakeConsole::Framing::LengthPrefix, {});
    ConnectConsole(window, console);
    ASSERT_TRUE(window.D3().IsBound());
    OscSend(window.D3().BoundPort(), {"/D3/ShowControl/SectionHint", "s", "Act One"});
    ASSERT_TRUE(testsupport::WaitFor([&] { return hint.Text() == "Act One"; }));

    struct HintCase {
        QStringList message;
        const char* shown;  // nullptr: the label keeps its text
    };
    // Only the first argument counts. An "h" is not decoded and gives an empty text, even with a
    // string after it. An integer is read as its four bytes: 1094861636 is 0x41424344, which is
    // "ABCD". A trailing slash makes it a different address.
    const HintCase kCases[] = {
        {{"/d3/showcontrol/sectionhint", "s", "Zwölf"}, "Zwölf"},
        {{"/d3/showcontrol/sectionhint"}, nullptr},
        {{"/d3/showcontrol/sectionhint", "ss", "First", "Second"}, "First"},
        {{"/d3/showcontrol/sectionhint", "s", ""}, ""},
        {{"/d3/showcontrol/sectionhint/", "s", "x"}, nullptr},
        {{"/d3/showcontrol/cue", "s", "x"}, nullptr},
        {{"/d3/showcontrol/sectionhint", "hs", "5", "x"}, ""},
        {{"/d3/showcontrol/sectionhint", "i", "1094861636"}, "ABCD"},
    };
    // Counts what the window's handler receives, so a message that changes nothing is seen
    // to have arrived.
    int received = 0;
    window.D3().MethodInvoked.Set([&](const std::string& address, const auto& parameters,
                                      const std::string& remote, std::int64_t port) {
        // Counting and forwarding happen in the same call, so by the time the wait sees the new
        // count the label has been updated too.
        ++received;
        window.D3_MethodInvoked(address, parameters, remote, port);
    });
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.message.join(' ').toStdString());
        // A known text before each message tells a label that was left alone from one that was set
        // to an empty text.
        hint.SetText(std::string("before"));
        const int before = received;
        OscSend(window.D3().BoundPort(), c.message);
        ASSERT_TRUE(testsupport::WaitFor([&] { return received == before + 1; }));
        EXPECT_EQ(hint.Text(), QString::fromUtf8(c.shown ? c.shown : "before"));
    }
    EXPECT_TRUE(reports.empty());
}

TEST_F(MainWindowInputsTest, D3KeepsListeningAfterAnotherConnectionAndADisconnection) {
    winMainWindow& window = Open();
    platform::Label& hint = *window.CueStatusBar().LabelD3SectionHint();
    fakeconsole::FakeConsole first(fakeconsole::FakeConsole::Framing::LengthPrefix, {});
    ConnectConsole(window, first);
    fakeconsole::FakeConsole second(fakeconsole::FakeConsole::Framing::LengthPrefix, {});
    // Connects again while the first connection is still up; the D3 socket has to be bound and
    // receiving afterwards.
    ConnectConsole(window, second);
    ASSERT_TRUE(window.D3().IsBound());
    OscSend(window.D3().BoundPort(), {"/d3/showcontrol/sectionhint", "s", "Scene 2"});
    ASSERT_TRUE(testsupport::WaitFor([&] { return hint.Text() == "Scene 2"; }));

    // The console ends the connection, not the program, so the test waits until the link has
    // noticed.
    second.DropClient();
    ASSERT_TRUE(testsupport::WaitFor([&] { return !window.SocketEOS().IsConnected(); }));
    ASSERT_TRUE(window.D3().IsBound());
    // The text differs from the last hint, so the wait can't be met by what the label already
    // shows.
    OscSend(window.D3().BoundPort(), {"/d3/showcontrol/sectionhint", "s", "Scene 3"});
    ASSERT_TRUE(testsupport::WaitFor([&] { return hint.Text() == "Scene 3"; }));
}
