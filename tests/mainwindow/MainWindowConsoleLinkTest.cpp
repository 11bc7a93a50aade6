// The window's side of the console connection against the fake console, connected the way the
// console popover connects it: what the console receives on each connection, the strip, the log
// rows and the hour files, the UDP inputs, a real synchronisation and lost links.
#include <QCoreApplication>
#include <QTcpServer>
#include <algorithm>
#include <limits>

#include "app/App.h"
#include "console/EOSOSC.h"
#include "controls/UICommandLine.h"
#include "controls/UIConnection.h"
#include "cues/UICueList.h"
#include "devices/TimeCodeSocket.h"
#include "log/UILogList.h"
#include "osc/OSCUDPSocket.h"
#include "platform/Clock.h"
#include "platform/ProgressBar.h"
#include "show/ConnectionEvent.h"
#include "show/EOSTargetCue.h"
#include "show/LogEventList.h"
#include "tests/common/FakeConsole.h"
#include "tests/common/LogLines.h"
#include "tests/common/Scoped.h"
#include "tests/mainwindow/MainWindowFixture.h"

using fakeconsole::FakeConsole;
using testsupport::WaitFor;

namespace {

const std::vector<std::string> kOneSynchronisation = {
    "/eos/get/cue/1/count", "/eos/get/ip/count",     "/eos/get/fp/count",    "/eos/get/cp/count",
    "/eos/get/bp/count",    "/eos/get/preset/count", "/eos/get/macro/count", "/eos/subscribe i:1",
};

struct Row {
    std::string message;
    bool error = false;
    bool success = false;
    bool operator==(const Row&) const = default;
};

std::ostream& operator<<(std::ostream& out, const Row& row) {
    return out << '{' << row.message << " error " << row.error << " success " << row.success << '}';
}

// The connection rows of the log list, in order.
std::vector<Row> ConnectionRows(const UILogList& list) {
    std::vector<Row> rows;
    for (const auto& event : list.Log().EventList->LogEvents) {
        if (auto connection = std::dynamic_pointer_cast<ConnectionEvent>(event))
            rows.push_back({connection->Message, connection->Error, connection->Success});
    }
    return rows;
}

// The connection lines of every hour file in the folder, read back from disk.
std::vector<Row> ConnectionLines(const std::filesystem::path& folder) {
    std::vector<Row> rows;
    for (const auto& line : testsupport::LogLinesInFolder(folder)) {
        if (line.EventType() != "Connection") continue;
        const platform::Json record = line.Record();
        rows.push_back({record.value("Message", ""), record.value("Error", false),
                        record.value("Success", false)});
    }
    return rows;
}

// A port on 127.0.0.1 that nothing listens on.
quint16 ClosedPort() {
    QTcpServer server;
    server.listen(QHostAddress::LocalHost, 0);
    return server.serverPort();
}

class MainWindowConsoleLink : public MainWindowTest {
protected:
    winMainWindow& OpenWithQuietSyncTimer() {
        winMainWindow& window = Open();
        // The synchronisation's ticks come from the test only.
        window.SocketEOS().SyncTimer->SetPeriod(24 * 3600 * 1000);
        return window;
    }

    // As the console popover does: framing, port, address, then Connect.
    static void ConnectTo(winMainWindow& window, const FakeConsole& console,
                          FakeConsole::Framing framing) {
        EOSOSC& link = window.SocketEOS();
        link.UseSLIP = framing == FakeConsole::Framing::SLIP;
        link.Port = console.Port();
        link.Address = "127.0.0.1";
        link.Connect();
    }
};

struct ConnectionCase {
    const char* name;
    FakeConsole::Framing framing;
    int chunkBytes;
    std::int64_t user;
    const char* userSent;
    bool timeCodeChecked;
};

const ConnectionCase kConnectionCases[] = {
    {"length prefix, no user", FakeConsole::Framing::LengthPrefix, 0, -1, "-1", true},
    {"SLIP, no user", FakeConsole::Framing::SLIP, 0, -1, "-1", false},
    {"length prefix in 3-byte chunks, user 5", FakeConsole::Framing::LengthPrefix, 3, 5, "5",
     false},
    {"SLIP in 1-byte chunks, user 5", FakeConsole::Framing::SLIP, 1, 5, "5", true},
    {"user beyond 32 bits", FakeConsole::Framing::LengthPrefix, 0,
     std::int64_t{std::numeric_limits<std::int32_t>::max()} + 1, "-1", true},
    {"most negative 32-bit user", FakeConsole::Framing::SLIP, 0,
     std::numeric_limits<std::int32_t>::min(), "-2147483648", false},
};

}  // namespace

TEST_F(MainWindowConsoleLink, EachConnectionSendsTheUserThenOneSynchronisation) {
    winMainWindow& window = OpenWithQuietSyncTimer();
    std::vector<Row> expectedRows;
    for (const ConnectionCase& c : kConnectionCases) {
        SCOPED_TRACE(c.name);
        FakeConsole console(c.framing, fakeconsole::Show::Make(3, c.name));
        console.SetChunkSize(c.chunkBytes);
        window.ActiveUserID = c.user;
        TimeCodeUDP()->SetHasCheckMark(c.timeCodeChecked);
        window.TimeCode().Close();
        window.D3().Close();
        window.ConnectionEOS().SetValue(QString::fromLatin1(c.name));
        // Left from an earlier show.
        window.PreviousActiveCue = 12;
        window.ActiveCueList = 2;

        ConnectTo(window, console, c.framing);
        ASSERT_TRUE(WaitFor([&] { return console.CountRequests("/eos/subscribe i:1") > 0; }));
        // The count replies have come back when the queue is full.
        const auto& show = console.CurrentShow();
        ASSERT_TRUE(WaitFor([&] {
            return window.SocketEOS().SyncSize ==
                   static_cast<std::int64_t>(show.cues.size() + show.targets.size());
        }));
        std::vector<std::string> expected{std::string("/eos/user i:") + c.userSent};
        expected.insert(expected.end(), kOneSynchronisation.begin(), kOneSynchronisation.end());
        EXPECT_EQ(console.Requests(), expected);

        EXPECT_EQ(StateOf(window.ConnectionEOS()), 3);
        EXPECT_EQ(window.ConnectionEOS().leader->Text(), QString::fromLatin1(c.name));
        expectedRows.push_back({"Connected to 127.0.0.1", false, true});
        EXPECT_EQ(ConnectionRows(window.LogList()), expectedRows);
        EXPECT_TRUE(window.D3().IsBound());
        EXPECT_EQ(window.TimeCode().IsBound(), c.timeCodeChecked);
        EXPECT_EQ(window.PreviousActiveCue, 0);
        EXPECT_EQ(window.ActiveCueList, 1);
    }
    LogWritten(window);
    EXPECT_EQ(ConnectionLines(Folder()), expectedRows);
    EXPECT_TRUE(reports.empty()) << reports.front();
}

TEST_F(MainWindowConsoleLink, ConnectingAgainDropsTheFirstConsoleAndItsQueue) {
    winMainWindow& window = OpenWithQuietSyncTimer();
    FakeConsole first(FakeConsole::Framing::LengthPrefix, fakeconsole::Show::Make(20, "first"));
    ConnectTo(window, first, FakeConsole::Framing::LengthPrefix);
    ASSERT_TRUE(WaitFor([&] { return window.SocketEOS().SyncBuffer.size() > 5; }));
    window.SocketEOS().SyncTimer->RunAction();
    ASSERT_TRUE(WaitFor([&] { return first.Requests().size() == 1 + 8 + 1; }));

    FakeConsole second(FakeConsole::Framing::SLIP, {});
    second.SetAnswering(false);
    window.ActiveUserID = 5;
    ConnectTo(window, second, FakeConsole::Framing::SLIP);
    ASSERT_TRUE(WaitFor([&] { return second.CountRequests("/eos/subscribe i:1") > 0; }));
    ASSERT_TRUE(WaitFor([&] { return !first.HasClient(); }));
    // Ticks now have nothing of the first connection left to send.
    for (int i = 0; i < 3; ++i) window.SocketEOS().SyncTimer->RunAction();
    ASSERT_TRUE(WaitFor([&] { return window.SocketEOS().IsConnected(); }));
    std::vector<std::string> expected{"/eos/user i:5"};
    expected.insert(expected.end(), kOneSynchronisation.begin(), kOneSynchronisation.end());
    EXPECT_EQ(second.Requests(), expected);
    EXPECT_EQ(first.Requests().size(), 1u + 8 + 1);
    const std::vector<Row> rows{{"Connected to 127.0.0.1", false, true},
                                {"Connected to 127.0.0.1", false, true}};
    EXPECT_EQ(ConnectionRows(window.LogList()), rows);
}

TEST_F(MainWindowConsoleLink, ALostLinkLogsOneErrorThenShowsTheLinkDown) {
    winMainWindow& window = OpenWithQuietSyncTimer();
    FakeConsole console(FakeConsole::Framing::SLIP, {});
    ConnectTo(window, console, FakeConsole::Framing::SLIP);
    ASSERT_TRUE(WaitFor([&] { return console.CountRequests("/eos/subscribe i:1") > 0; }));
    console.Send("/eos/out/user", {fakeconsole::I(7)});
    console.Send("/eos/out/event/state", {fakeconsole::I(1)});
    console.Send("/eos/out/user/7/cmd", {fakeconsole::S("LIVE: Cue 5 :")});
    ASSERT_TRUE(WaitFor([&] { return window.ActiveUserID == 7; }));
    window.SocketEOS().SyncProgress(0.5);
    // The strip is still Live when the error row is written.
    std::int64_t stateAtErrorRow = -1;
    const testsupport::ScopedHook onError(window.SocketEOS().Error, [&](int code) {
        stateAtErrorRow = StateOf(window.ConnectionEOS());
        window.SocketEOS_Error(code);
    });

    console.DropClient();
    ASSERT_TRUE(WaitFor([&] { return ConnectionRows(window.LogList()).size() == 2; }));
    const std::vector<Row> rows{{"Connected to 127.0.0.1", false, true},
                                {"Connection Error", true, false}};
    EXPECT_EQ(ConnectionRows(window.LogList()), rows);
    LogWritten(window);
    EXPECT_EQ(ConnectionLines(Folder()), rows);
    EXPECT_EQ(stateAtErrorRow, 1);
    EXPECT_EQ(StateOf(window.ConnectionEOS()), 4);
    EXPECT_EQ(window.ConnectionEOS().leader->Text(), "EOS User 7");
    EXPECT_EQ(window.CommandLn().command->Text(), "Not Connected!");
    EXPECT_EQ(window.CommandLn().rr->BorderColour(), platform::Colour(0xFF0000));
    EXPECT_TRUE(window.SyncProg().isHidden());
    // The inputs opened by the connection stay open.
    EXPECT_TRUE(window.D3().IsBound());
}

TEST_F(MainWindowConsoleLink, ARefusedFirstAttemptLogsOneErrorAndOpensNothing) {
    winMainWindow& window = OpenWithQuietSyncTimer();
    EOSOSC& link = window.SocketEOS();
    link.Port = ClosedPort();
    link.Address = "127.0.0.1";
    link.Connect();
    ASSERT_TRUE(WaitFor([&] { return !ConnectionRows(window.LogList()).empty(); }));
    const std::vector<Row> rows{{"Connection Error", true, false}};
    EXPECT_EQ(ConnectionRows(window.LogList()), rows);
    LogWritten(window);  // the turn ends: the log is written
    EXPECT_EQ(ConnectionLines(Folder()), rows);
    EXPECT_EQ(StateOf(window.ConnectionEOS()), 4);
    EXPECT_EQ(window.ConnectionEOS().leader->Text(), "EOS Disconnected");
    EXPECT_FALSE(window.D3().IsBound());
    EXPECT_FALSE(window.TimeCode().IsBound());
    EXPECT_FALSE(link.IsConnected());
}

TEST_F(MainWindowConsoleLink, ASynchronisationMovesTheBarAndFillsTheCueList) {
    winMainWindow& window = OpenWithQuietSyncTimer();
    FakeConsole console(FakeConsole::Framing::LengthPrefix, fakeconsole::Show::Make(60, "show"));
    console.SetChunkSize(7);
    ConnectTo(window, console, FakeConsole::Framing::LengthPrefix);
    EOSOSC& link = window.SocketEOS();
    const auto& show = console.CurrentShow();
    const auto total = static_cast<std::int64_t>(show.cues.size() + show.targets.size());
    ASSERT_TRUE(WaitFor([&] { return link.SyncSize == total; }));
    // The queue has just been filled: nothing sent yet, no bar.
    EXPECT_TRUE(window.SyncProg().isHidden());

    // Each tick waits for the answer to the one before, as the link's 20 ms ticks do against a
    // console on the network; the cues come first.
    const auto records = [] { return App().Cues().size() + App().Palettes().size(); };
    double largestShown = 0;
    while (!link.SyncBuffer.empty()) {
        const std::size_t before = records();
        link.SyncTimer->RunAction();
        ASSERT_TRUE(WaitFor([&] { return records() == before + 1; }));
        if (!window.SyncProg().isHidden())
            largestShown = std::max(largestShown, window.SyncProg().Value());
    }
    EXPECT_DOUBLE_EQ(largestShown, 1000.0 * static_cast<double>(total - 1) / total);
    // The last answer in: the bar goes and keeps its value.
    EXPECT_TRUE(window.SyncProg().isHidden());
    EXPECT_DOUBLE_EQ(window.SyncProg().Value(), largestShown);

    const auto cueCount = static_cast<std::size_t>(show.cues.size());
    ASSERT_TRUE(WaitFor([&] { return App().Cues().size() == cueCount && console.Idle(); }));
    // The last report's pass comes at the next turn of the loop.
    const int fullHeight = window.CueList().Event_GetListHeight();
    ASSERT_GT(fullHeight, window.CueList().height());
    ASSERT_TRUE(WaitFor(
        [&] { return window.CueList().ScrollMax() == fullHeight - window.CueList().height(); }));
    EXPECT_FALSE(window.CueList().Rows().empty());
    const int filledMax = window.CueList().ScrollMax();

    // A cue the console deletes leaves the list's height.
    const double deleted = show.cues[3].number;
    console.Send("/eos/out/get/cue/1/" + fakeconsole::NumberText(deleted), {});
    ASSERT_TRUE(WaitFor([&] {
        return std::none_of(App().Cues().begin(), App().Cues().end(),
                            [&](const auto& cue) { return cue->ID == deleted; });
    }));
    EXPECT_LT(window.CueList().ScrollMax(), filledMax);
    EXPECT_EQ(window.CueList().ScrollMax(),
              window.CueList().Event_GetListHeight() - window.CueList().height());
}

// The console's user and display state, and its going away, on the strips and the window.
TEST_F(MainWindowConsoleLink, UserAndDisplayStateShowOnTheStripsAndTheWindow) {
    winMainWindow& window = OpenWithQuietSyncTimer();
    FakeConsole console(FakeConsole::Framing::LengthPrefix, fakeconsole::Show::Make(3, "state"));
    ConnectTo(window, console, FakeConsole::Framing::LengthPrefix);
    EOSOSC& link = window.SocketEOS();
    ASSERT_TRUE(WaitFor([&] { return link.SyncSize > 0 && console.Idle(); }));
    for (int user : {0, -3, 7}) {
        SCOPED_TRACE(user);
        console.Send("/eos/out/user", {fakeconsole::I(user)});
        ASSERT_TRUE(WaitFor([&] { return window.ActiveUserID == user; }));
        EXPECT_EQ(window.ConnectionEOS().leader->Text(),
                  QString::fromStdString("EOS User " + std::to_string(user)));
        EXPECT_EQ(window.Log().ActiveUserID, user);
    }
    struct Look {
        const char* name;
        int state;
        platform::Colour strip, commandBorder;
        std::uint32_t background;
    };
    const Look kLooks[] = {
        {"blind", 0, platform::Colour(0x0082F2), platform::Colour(0x668EC9), 0x0E1923u},
        {"live", 1, platform::Colour(0xD09811), platform::Colour(0x986C0A), 0x131313u},
    };
    for (const Look& look : kLooks) {
        SCOPED_TRACE(look.name);
        console.Send("/eos/out/event/state", {fakeconsole::I(look.state)});
        ASSERT_TRUE(
            WaitFor([&] { return window.ConnectionEOS().leader->TextColour() == look.strip; }));
        EXPECT_EQ(window.CommandLn().rr->BorderColour(), look.commandBorder);
        EXPECT_EQ(Pixel(window.Content().grab().toImage(), window.Width() - 1, 30),
                  look.background);
    }

    // Gone mid-synchronisation, with a line on the command line: the link shows down.
    link.SyncTimer->RunAction();
    ASSERT_TRUE(WaitFor([&] { return !window.SyncProg().isHidden(); }));
    console.Send("/eos/out/user/7/cmd", {fakeconsole::S("LIVE: Cue 5")});
    ASSERT_TRUE(WaitFor([&] { return window.CommandLn().command->Text() == "Cue 5"; }));
    console.DropClient();
    ASSERT_TRUE(WaitFor([&] { return !link.IsConnected(); }));
    EXPECT_EQ(window.ConnectionEOS().leader->Text(), "EOS User 7");
    EXPECT_EQ(window.ConnectionEOS().leader->TextColour(), platform::Colour(0xFF0000));
    EXPECT_EQ(window.CommandLn().command->Text(), "Not Connected!");
    EXPECT_EQ(window.CommandLn().rr->BorderColour(), platform::Colour(0xFF0000));
    EXPECT_TRUE(window.SyncProg().isHidden());
}

// The bar through a synchronisation: hidden until the first answer, then at the share answered
// until the last. The cue list is laid out again at a later turn of the loop, once for all the
// answers one read brings (the window's ticks step past its tenth of a second between layouts).
TEST_F(MainWindowConsoleLink, SyncProgressShowsTheBarOnlyBetweenNoneAndAll) {
    double ticks = 100000;
    platform::Clock::SetTicksSource([&] { return ticks; });
    const testsupport::Undo restoreTicks([] { platform::Clock::SetTicksSource({}); });
    winMainWindow& window = OpenWithQuietSyncTimer();
    int layouts = 0;
    const testsupport::ScopedHook onGetListHeight(window.CueList().GetListHeight, [&] {
        ++layouts;
        return 0;
    });
    FakeConsole console(FakeConsole::Framing::LengthPrefix, fakeconsole::Show::Make(3, "bar"));
    ConnectTo(window, console, FakeConsole::Framing::LengthPrefix);
    EOSOSC& link = window.SocketEOS();
    const auto& show = console.CurrentShow();
    const auto total = static_cast<std::int64_t>(show.cues.size() + show.targets.size());
    ASSERT_TRUE(WaitFor([&] { return link.SyncSize == total && console.Idle(); }));
    EXPECT_TRUE(window.SyncProg().isHidden());

    const auto records = [] {
        return static_cast<std::int64_t>(App().Cues().size() + App().Palettes().size());
    };
    // Sends `requests` at once and waits for their answers and the layout after them.
    const auto answer = [&](int requests) {
        ticks += 12;
        layouts = 0;
        const std::int64_t before = records();
        for (int i = 0; i < requests; ++i) link.SyncTimer->RunAction();
        ASSERT_TRUE(WaitFor([&] { return records() == before + requests; }));
        ASSERT_TRUE(WaitFor([&] { return layouts > 0; }));
        ASSERT_TRUE(testsupport::RunQueuedWork());
        EXPECT_EQ(layouts, 1);
    };
    while (link.SyncBuffer.size() > 1) {
        const int requests = link.SyncBuffer.size() % 4 == 0 ? 3 : 1;
        answer(requests);
        SCOPED_TRACE(records());
        EXPECT_FALSE(window.SyncProg().isHidden());
        EXPECT_DOUBLE_EQ(window.SyncProg().Value(), 1000.0 * records() / total);
    }
    // The last answer: the bar goes, and the list is laid out for the whole show.
    layouts = 0;
    link.SyncTimer->RunAction();
    ASSERT_TRUE(WaitFor([&] { return records() == total && layouts > 0; }));
    EXPECT_TRUE(window.SyncProg().isHidden());
}

TEST_F(MainWindowConsoleLink, ALinkLostDuringASynchronisationLeavesTheBarHidden) {
    winMainWindow& window = OpenWithQuietSyncTimer();
    FakeConsole console(FakeConsole::Framing::SLIP, fakeconsole::Show::Make(10, "lost"));
    ConnectTo(window, console, FakeConsole::Framing::SLIP);
    EOSOSC& link = window.SocketEOS();
    ASSERT_TRUE(WaitFor([&] { return link.SyncBuffer.size() > 3; }));
    link.SyncTimer->RunAction();
    link.SyncTimer->RunAction();
    // The bar shows with the first answer.
    ASSERT_TRUE(WaitFor([&] { return !window.SyncProg().isHidden(); }));

    console.DropClient();
    ASSERT_TRUE(WaitFor([&] { return ConnectionRows(window.LogList()).size() == 2; }));
    link.SyncTimer->RunAction();
    EXPECT_TRUE(window.SyncProg().isHidden());
    // The deferred cue-list pass shows nothing again either.
    QCoreApplication::processEvents();
    EXPECT_TRUE(window.SyncProg().isHidden());
}
