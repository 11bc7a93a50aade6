// What the window tells about the console around a connection: an attempt under way and given
// up, a console that never answers, one that falls silent mid-show, one that answers only pings,
// a slow console in small fragments, and the console's current lines resent on a reconnect.
// The link's clocks run on replaced ticks, its watch driven by the test.
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QLocale>
#include <algorithm>
#include <chrono>
#include <functional>
#include <map>

#include "app/App.h"
#include "console/EOSOSC.h"
#include "controls/UICommandLine.h"
#include "controls/UIConnection.h"
#include "cues/UICueList.h"
#include "cues/UICueListCue.h"
#include "cues/UICueStatusBar.h"
#include "log/UILogList.h"
#include "log/uiLogItemConsole.h"
#include "osc/OSCStreamFramer.h"
#include "platform/Clock.h"
#include "platform/DateTimeNames.h"
#include "platform/ProgressBar.h"
#include "show/CommandLineEvent.h"
#include "show/ConnectionEvent.h"
#include "show/EOSTargetCue.h"
#include "show/LogEventList.h"
#include "show/MacroEvent.h"
#include "tests/common/FakeConsole.h"
#include "tests/common/LogLines.h"
#include "tests/common/StallingPeer.h"
#include "tests/mainwindow/MainWindowCuesFixture.h"

using fakeconsole::FakeConsole;
using testsupport::WaitFor;

namespace {

const std::string kNoReplyRow =
    "The console does not answer. Check that its OSC settings send and receive strings over TCP "
    "in the chosen format.";

// The link's ticks, moved by the test.
class FakeTicks {
public:
    FakeTicks() {
        platform::Clock::SetTicksSource([this] { return now; });
    }
    ~FakeTicks() { platform::Clock::SetTicksSource({}); }
    void AdvanceMs(double ms) { now += ms * 60.0 / 1000.0; }
    double now = 100000;
};

struct Row {
    std::string message;
    bool error = false;
    bool operator==(const Row&) const = default;
};

std::ostream& operator<<(std::ostream& out, const Row& row) {
    return out << '{' << row.message << (row.error ? " error" : "") << '}';
}

std::vector<Row> ConnectionRows(const UILogList& list) {
    std::vector<Row> rows;
    for (const auto& event : list.Log().EventList->LogEvents) {
        if (auto connection = std::dynamic_pointer_cast<ConnectionEvent>(event))
            rows.push_back({connection->Message, connection->Error});
    }
    return rows;
}

template <typename Event>
int RowsOf(const UILogList& list) {
    int rows = 0;
    for (const auto& event : list.Log().EventList->LogEvents)
        rows += !!dynamic_cast<Event*>(event.get());
    return rows;
}

// Lines of every hour file in the folder whose record holds the text.
int HourFileLinesWith(const std::filesystem::path& folder, const std::string& text) {
    int lines = 0;
    for (const auto& line : testsupport::LogLinesInFolder(folder))
        lines += line.text.find(text) != std::string::npos;
    return lines;
}

// As the console popover does: framing, port, address, then Connect.
void ConnectTo(winMainWindow& window, quint16 port,
               FakeConsole::Framing framing = FakeConsole::Framing::LengthPrefix) {
    EOSOSC& link = window.SocketEOS();
    link.UseSLIP = framing == FakeConsole::Framing::SLIP;
    link.Port = port;
    link.Address = "127.0.0.1";
    link.Connect();
}

// A blip of the link: the console drops the connection, and the window connects again asking
// for `asked`. What the console greets with has come once a macro sent after it has.
void Reconnect(winMainWindow& window, FakeConsole& console, std::int64_t asked, int macro) {
    EOSOSC& link = window.SocketEOS();
    if (link.IsConnected()) {
        console.DropClient();
        ASSERT_TRUE(WaitFor([&] { return !link.IsConnected(); }));
    }
    window.ActiveUserID = asked;
    ConnectTo(window, console.Port());
    ASSERT_TRUE(WaitFor([&] { return console.HasClient(); }));
    const int before = RowsOf<MacroEvent>(window.LogList());
    console.Send("/eos/out/event/macro/" + std::to_string(macro), {});
    ASSERT_TRUE(WaitFor([&] { return RowsOf<MacroEvent>(window.LogList()) == before + 1; }));
}

// Connects (again, after a blip when connected), and waits until the console's greeting and its
// answer to the window's /eos/user are handled: the console has answered the link's first count
// request, which comes after /eos/user, and a macro sent after that is logged.
void ConnectAndSettle(winMainWindow& window, FakeConsole& console, int macro) {
    EOSOSC& link = window.SocketEOS();
    if (link.IsConnected()) {
        console.DropClient();
        ASSERT_TRUE(WaitFor([&] { return !link.IsConnected(); }));
    }
    const std::size_t counts = console.CountRequests("/eos/get/cue/1/count");
    ConnectTo(window, console.Port());
    ASSERT_TRUE(WaitFor([&] { return console.CountRequests("/eos/get/cue/1/count") > counts; }));
    const int before = RowsOf<MacroEvent>(window.LogList());
    console.Send("/eos/out/event/macro/" + std::to_string(macro), {});
    ASSERT_TRUE(WaitFor([&] { return RowsOf<MacroEvent>(window.LogList()) == before + 1; }));
}

// A listener on 127.0.0.1 whose accept queue is full: the next SYN gets no answer.
class FullListener {
public:
    FullListener() {
        listener_ = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address);
        listen(listener_, 0);
        socklen_t length = sizeof address;
        getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length);
        port = ntohs(address.sin_port);
        // Connections nobody accepts until one no longer completes.
        for (int i = 0; i < 8; ++i) {
            const int fd = socket(AF_INET, SOCK_STREAM, 0);
            fcntl(fd, F_SETFL, O_NONBLOCK);
            connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
            fillers_.push_back(fd);
        }
    }
    ~FullListener() {
        for (int fd : fillers_) close(fd);
        close(listener_);
    }
    quint16 port = 0;

private:
    int listener_ = -1;
    std::vector<int> fillers_;
};

// A cue of an earlier console's show, which stays until the new console says otherwise.
void AddStaleCue(std::int64_t id) {
    auto stale = std::make_shared<EOSTargetCue>();
    stale->ID = id;
    stale->CueList = 1;
    App().Cues().push_back(stale);
}

}  // namespace

class MainWindowConsoleWatch : public MainWindowTest {};

TEST_F(MainWindowConsoleWatch, AnAttemptThatNeverCompletesIsGivenUpAfterTenSeconds) {
    FakeTicks ticks;
    winMainWindow& window = Open();
    FullListener listener;
    window.ConnectionEOS().SetValue(QStringLiteral("EOS Disconnected"));
    ConnectTo(window, listener.port);
    EOSOSC& link = window.SocketEOS();
    EXPECT_EQ(window.ConnectionEOS().leader->Text(), "EOS Connecting…");
    // An attempt under way is neither up nor down: the strip's Unknown grey.
    EXPECT_EQ(StateOf(window.ConnectionEOS()), 0);

    ticks.AdvanceMs(EOSOSC::kConnectTimeoutMs - 100);
    link.WatchTimer->RunAction();
    EXPECT_TRUE(ConnectionRows(window.LogList()).empty());
    EXPECT_EQ(window.ConnectionEOS().leader->Text(), "EOS Connecting…");

    ticks.AdvanceMs(100);
    link.WatchTimer->RunAction();
    EXPECT_EQ(ConnectionRows(window.LogList()), (std::vector<Row>{{"Connection Error", true}}));
    EXPECT_EQ(StateOf(window.ConnectionEOS()), 4);
    EXPECT_EQ(window.ConnectionEOS().leader->Text(), "EOS Disconnected");
    EXPECT_FALSE(link.WatchTimer->IsRunning());
    EXPECT_TRUE(reports.empty());
}

TEST_F(MainWindowConsoleWatch, AConsoleThatNeverAnswersIsReportedOnceAndStaysConnected) {
    FakeTicks ticks;
    winMainWindow& window = Open();
    AddStaleCue(77);
    FakeConsole console(FakeConsole::Framing::LengthPrefix, fakeconsole::Show::Make(3, "quiet"));
    console.SetAnswering(false);
    ConnectTo(window, console.Port());
    EOSOSC& link = window.SocketEOS();
    ASSERT_TRUE(WaitFor([&] { return console.CountRequests("/eos/subscribe i:1") == 1; }));
    EXPECT_EQ(StateOf(window.ConnectionEOS()), 3);

    ticks.AdvanceMs(EOSOSC::kNoReplyTimeoutMs - 100);
    link.WatchTimer->RunAction();
    link.IndexReplyTimer->RunAction();
    EXPECT_EQ(ConnectionRows(window.LogList()),
              (std::vector<Row>{{"Connected to 127.0.0.1", false}}));

    ticks.AdvanceMs(100);
    link.WatchTimer->RunAction();
    link.IndexReplyTimer->RunAction();
    const std::vector<Row> reported{{"Connected to 127.0.0.1", false}, {kNoReplyRow, true}};
    EXPECT_EQ(ConnectionRows(window.LogList()), reported);
    EXPECT_EQ(window.ConnectionEOS().leader->Text(), "EOS No Reply");
    // Not the Connected green: the link is of no use while the console does not answer.
    EXPECT_EQ(StateOf(window.ConnectionEOS()), 4);
    // The unanswered counts have ended the pass without removing anything.
    EXPECT_FALSE(link.IndexReplyTimer->IsRunning());
    EXPECT_EQ(App().Cues().size(), 1u);

    // Once per connection, and the connection stays open.
    for (int i = 0; i < 8; ++i) {
        ticks.AdvanceMs(EOSOSC::kNoReplyTimeoutMs);
        link.WatchTimer->RunAction();
    }
    EXPECT_EQ(ConnectionRows(window.LogList()), reported);
    EXPECT_TRUE(link.IsConnected());
    EXPECT_TRUE(console.HasClient());
    EXPECT_EQ(console.CountRequests("/eos/ping"), 0u);
    LogWritten(window);  // the turn ends: the log is written
    EXPECT_EQ(HourFileLinesWith(Folder(), "The console does not answer."), 1);

    // The user fixes the console: its first reply clears the word; a late count still queues.
    console.SetAnswering(true);
    console.Send("/eos/out/user", {fakeconsole::I(4)});
    ASSERT_TRUE(WaitFor([&] { return window.ConnectionEOS().leader->Text() == "EOS User 4"; }));
    EXPECT_EQ(StateOf(window.ConnectionEOS()), 3);
    console.Send("/eos/out/get/cue/1/count", {fakeconsole::I(3)});
    ASSERT_TRUE(WaitFor(
        [&] { return App().GetCueByNumber(console.CurrentShow().cues[2].number, 0) != nullptr; }));
    EXPECT_TRUE(reports.empty());
}

TEST_F(MainWindowConsoleWatch, AConsoleThatFallsSilentIsPingedThenShownLost) {
    FakeTicks ticks;
    winMainWindow& window = Open();
    FakeConsole console(FakeConsole::Framing::SLIP, fakeconsole::Show::Make(3, "mid-show"));
    console.SendOnConnect("/eos/out/user", {fakeconsole::I(2)});
    ConnectTo(window, console.Port(), FakeConsole::Framing::SLIP);
    EOSOSC& link = window.SocketEOS();
    const auto& show = console.CurrentShow();
    ASSERT_TRUE(WaitFor([&] {
        return App().Cues().size() == show.cues.size() && link.SyncBuffer.empty() && console.Idle();
    }));
    ASSERT_EQ(window.ConnectionEOS().leader->Text(), "EOS User 2");

    // A console that answers only pings stays connected however long the show is quiet.
    console.SetAnswering(false);
    console.SetAnsweringPings(true);
    for (int round = 1; round <= 3; ++round) {
        SCOPED_TRACE(round);
        // Everything the console sent is read first: bytes still waiting are the console
        // talking, and a slow loop would take them for that and never ping.
        ASSERT_TRUE(WaitFor([&] { return console.Idle() && link.BytesWaiting() == 0; }));
        const std::uint64_t before = link.BytesRead();
        ticks.AdvanceMs(EOSOSC::kSilenceBeforePingMs);
        link.WatchTimer->RunAction();
        ASSERT_TRUE(WaitFor(
            [&] { return console.CountRequests("/eos/ping") == static_cast<std::size_t>(round); }));
        ASSERT_TRUE(WaitFor([&] { return link.BytesRead() > before; }));
        // The answer is taken note of now, not at a later look with the ticks moved on.
        link.WatchTimer->RunAction();
        ticks.AdvanceMs(EOSOSC::kSilenceAfterPingMs - 100);
        link.WatchTimer->RunAction();
        EXPECT_TRUE(link.IsConnected());
    }

    // Then it hangs: a ping goes unanswered.
    console.SetAnsweringPings(false);
    const std::size_t pingsBefore = console.CountRequests("/eos/ping");
    ticks.AdvanceMs(100);
    link.WatchTimer->RunAction();

    // Bytes that came while the event loop was busy and are not read yet are no silence.
    {
        const std::uint64_t before = link.BytesRead();
        console.Send("/eos/out/user", {fakeconsole::I(2)});
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (link.BytesWaiting() == 0 && std::chrono::steady_clock::now() < deadline)
            QCoreApplication::processEvents(QEventLoop::ExcludeSocketNotifiers);
        ASSERT_GT(link.BytesWaiting(), 0u);
        ASSERT_EQ(link.BytesRead(), before);
        ticks.AdvanceMs(EOSOSC::kSilenceAfterPingMs + 1000);
        link.WatchTimer->RunAction();
        EXPECT_TRUE(link.IsConnected());
        ASSERT_TRUE(WaitFor([&] { return link.BytesRead() > before; }));
    }

    // The connection is shown lost after 10 s with nothing read, within 15 s.
    const double lastRead = link.LastReadTicks();
    const auto silentMs = [&] { return (ticks.now - lastRead) * 1000.0 / 60.0; };
    while (link.IsConnected() && silentMs() < 20000) {
        ticks.AdvanceMs(250);
        link.WatchTimer->RunAction();
        if (link.IsConnected()) {
            EXPECT_LT(silentMs(), 15000);
        }
        // The ping goes out, and a loss shows, through the event loop.
        const std::size_t pings = console.CountRequests("/eos/ping");
        testsupport::LookFor(
            [&] { return console.CountRequests("/eos/ping") > pings || !link.IsConnected(); }, 20);
    }
    EXPECT_FALSE(link.IsConnected());
    EXPECT_GE(silentMs(), EOSOSC::kSilenceBeforePingMs + EOSOSC::kSilenceAfterPingMs);
    EXPECT_LE(silentMs(), 15000);
    EXPECT_GT(console.CountRequests("/eos/ping"), pingsBefore);
    EXPECT_EQ(ConnectionRows(window.LogList()),
              (std::vector<Row>{{"Connected to 127.0.0.1", false}, {"Connection Error", true}}));
    EXPECT_EQ(StateOf(window.ConnectionEOS()), 4);
    EXPECT_EQ(window.ConnectionEOS().leader->Text(), "EOS User 2");
    EXPECT_TRUE(window.SocketEOS().SyncBuffer.empty());
    EXPECT_TRUE(reports.empty());
}

// The watch as the window runs it, on the link's own timer: a console that stops answering
// anything mid-show, pings included, is pinged and then shown lost, in the strip, the log and
// the hour file.
TEST_F(MainWindowConsoleWatch, AConsoleThatStopsAnsweringIsShownLostByTheLinksOwnWatch) {
    FakeTicks ticks;
    winMainWindow& window = Open();
    FakeConsole console(FakeConsole::Framing::LengthPrefix, fakeconsole::Show::Make(2, "gone"));
    ConnectTo(window, console.Port());
    EOSOSC& link = window.SocketEOS();
    ASSERT_TRUE(WaitFor(
        [&] { return App().Cues().size() == 2 && link.SyncBuffer.empty() && console.Idle(); }));
    ASSERT_TRUE(link.WatchTimer->IsRunning());
    console.SetAnswering(false);
    // What the console still had on its way is read before the silence starts.
    std::uint64_t read = link.BytesRead();
    for (int look = 0;
         look < 50 && testsupport::LookFor([&] { return link.BytesRead() != read; }, 300); ++look)
        read = link.BytesRead();

    // The link's time moves on by the given step, then a second at a time while the timer,
    // looking four times a second, has not seen it happen (a reply still under way when the
    // console stopped counts from its arrival); ten seconds more of it at most.
    const auto watchUntil = [&](const std::function<bool()>& happened, double stepMs) {
        ticks.AdvanceMs(stepMs);
        for (int second = 0; second <= 10; ++second) {
            if (testsupport::LookFor(happened, 1000)) return true;
            ticks.AdvanceMs(1000);
        }
        return false;
    };
    ASSERT_TRUE(watchUntil([&] { return console.CountRequests("/eos/ping") == 1; },
                           EOSOSC::kSilenceBeforePingMs))
        << "no ping went out after the console's silence";
    EXPECT_TRUE(link.IsConnected());
    ASSERT_TRUE(watchUntil([&] { return !link.IsConnected(); }, EOSOSC::kSilenceAfterPingMs))
        << "the unanswered ping never ended the connection";
    EXPECT_EQ(ConnectionRows(window.LogList()),
              (std::vector<Row>{{"Connected to 127.0.0.1", false}, {"Connection Error", true}}));
    EXPECT_EQ(StateOf(window.ConnectionEOS()), 4);
    window.Log().WriteKeptLogLines();
    EXPECT_EQ(HourFileLinesWith(Folder(), "Connection Error"), 1);
    EXPECT_TRUE(reports.empty());
}

// What the console sends while the window thread is busy is dated by its arrival, not by when
// the window gets round to it: a cue fired and a line executed during a hold of two seconds reach
// the hour file, and the line's row shows, the moment the console sent them.
TEST_F(MainWindowConsoleWatch, ACueFiredWhileTheWindowIsHeldIsLoggedWhenTheConsoleSentIt) {
    using namespace std::chrono_literals;
    FakeTicks ticks;
    winMainWindow& window = Open();
    window.ActiveUserID = 1;
    testsupport::StallingPeer console;
    ConnectTo(window, console.Port());
    ASSERT_TRUE(console.Accept());
    EOSOSC& link = window.SocketEOS();
    ASSERT_TRUE(WaitFor([&] { return link.IsConnected(); }));
    // Past the connection's resent line: the line below is an execution.
    ticks.AdvanceMs(winMainWindow::kResentLineWindowMs + 1000);
    const auto frame = [](const std::string& address, const std::vector<fakeconsole::Arg>& args) {
        return ObrelOSC::OSCStreamFramer::Frame(fakeconsole::EncodeMessage(address, args), false);
    };
    const std::string line = "LIVE: Cue 5 : Go #";
    const auto stall =
        console.SendWhileStalled({frame("/eos/out/event/cue/1/5/fire", {}),
                                  frame("/eos/out/user/1/cmd", {fakeconsole::S(line)})},
                                 200ms, 2000ms);
    ASSERT_TRUE(WaitFor([&] { return RowsOf<CommandLineEvent>(window.LogList()) == 1; }));

    // In the hour file: not before the send, and long before the hold ended.
    window.Log().WriteKeptLogLines();
    std::vector<double> stamps;
    for (const auto& logged : testsupport::LogLinesInFolder(Folder())) {
        if (logged.text.find("\"Cue\"") != std::string::npos ||
            logged.text.find(line) != std::string::npos)
            stamps.push_back(logged.stamp);
    }
    ASSERT_EQ(stamps.size(), 2u);
    for (std::size_t n = 0; n < stamps.size(); ++n) {
        SCOPED_TRACE(n == 0 ? "the cue" : "the line");
        const double sent = static_cast<double>(stall.sentUtcNs[n]) / 1e9;
        EXPECT_GE(stamps[n], sent - 0.001);
        EXPECT_LT(stamps[n], sent + 1.0);
    }

    // The row shows a tenth of a second within a second of the send (the bound above), not the
    // end of the hold two seconds later.
    const uiLogItemConsole* row = nullptr;
    ASSERT_TRUE(WaitFor([&] {
        for (const auto& event : window.Log().EventList->LogEvents) {
            if (dynamic_cast<CommandLineEvent*>(event.get()) && event->LogItem)
                row = dynamic_cast<uiLogItemConsole*>(RowOf(event->LogItem.get()));
        }
        return row != nullptr;
    })) << "the line's row was never placed";
    const auto shown = [&](std::int64_t utcNs) {
        return platform::DateTime::FromUtcNanoseconds(utcNs).Format(
            App().TimeStampFormat(), platform::DateTimeNames(QLocale::system()));
    };
    const std::string rowTime = row->TimeStampLabel()->Text().toStdString();
    bool nearTheSend = false;
    for (int tenths = 0; tenths <= 10; ++tenths)
        nearTheSend |= rowTime == shown(stall.sentUtcNs[1] + tenths * 100'000'000LL);
    EXPECT_TRUE(nearTheSend) << rowTime << " for a line sent at " << shown(stall.sentUtcNs[1])
                             << ", the hold ending " << shown(stall.endUtcNs);
    EXPECT_TRUE(reports.empty());
}

TEST_F(MainWindowConsoleWatch, ASlowFragmentedConsoleFinishesItsPassWithExactTables) {
    FakeTicks ticks;
    winMainWindow& window = Open();
    AddStaleCue(777);
    FakeConsole console(FakeConsole::Framing::LengthPrefix, fakeconsole::Show::Make(50, "slow"));
    // Replies in 7-byte pieces, 1 ms apart: the answers fall far behind the requests.
    console.SetChunkSize(7);
    console.SetChunkIntervalMs(1);
    ConnectTo(window, console.Port());
    EOSOSC& link = window.SocketEOS();
    const auto& show = console.CurrentShow();
    const std::size_t items = show.cues.size() + show.targets.size();
    ASSERT_TRUE(WaitFor([&] { return link.SyncSize > 0 && link.SyncBuffer.empty(); }));
    ASSERT_FALSE(console.Idle()) << "the console was not slow enough to test anything";

    // Every request was sent more than 5 s ago, but the console is still answering.
    ticks.AdvanceMs(EOSOSC::kIndexReplyTimeoutMs + 1000);
    const std::uint64_t before = link.BytesRead();
    ASSERT_TRUE(WaitFor([&] { return link.BytesRead() > before; }));
    link.IndexReplyTimer->RunAction();

    // The console's pace is the case's own, and a busy machine slows its timer: waited for as
    // long as it still sends, a piece at a time.
    const auto done = [&] { return console.Idle() && !link.IndexReplyTimer->IsRunning(); };
    const auto sendingEnds =
        std::chrono::steady_clock::now() + std::chrono::milliseconds(testsupport::kSlowFactMs);
    while (!done()) {
        const std::size_t left = console.BytesToWrite();
        ASSERT_TRUE(WaitFor([&] { return done() || console.BytesToWrite() < left; },
                            testsupport::kPromptFactMs,
                            "the slow console's next piece, or the pass's end after its last"));
        ASSERT_LT(std::chrono::steady_clock::now(), sendingEnds)
            << "the slow console still sending after 120 s";
    }
    EXPECT_EQ(App().Cues().size(), show.cues.size());
    EXPECT_EQ(App().Cues().size() + App().Palettes().size(), items);
    EXPECT_EQ(App().GetCueByNumber(777, 0), nullptr);
    EXPECT_TRUE(reports.empty());
    // The answers that came after the last request went out are laid out too.
    auto& list = window.CueList();
    EXPECT_TRUE(WaitFor([&] {
        return list.ScrollMax() == std::max(0, list.Event_GetListHeight() - list.height());
    }));
}

// A slow console in small pieces answers for seconds after the last request went out: the sync
// bar shows the answers coming in, and goes when the last one is in; for a show load's pass too.
TEST_F(MainWindowConsoleWatch, TheSyncBarStaysUntilASlowConsolesLastAnswer) {
    FakeTicks ticks;
    winMainWindow& window = Open();
    EOSOSC& link = window.SocketEOS();
    const platform::ProgressBar& bar = window.SyncProg();
    for (FakeConsole::Framing framing :
         {FakeConsole::Framing::LengthPrefix, FakeConsole::Framing::SLIP}) {
        SCOPED_TRACE(framing == FakeConsole::Framing::SLIP ? "SLIP" : "length prefix");
        FakeConsole console(framing, fakeconsole::Show::Make(10, "slow"));
        console.SetChunkSize(7);
        console.SetChunkIntervalMs(1);
        ConnectTo(window, console.Port(), framing);
        for (const char* pass : {"connection", "show load"}) {
            SCOPED_TRACE(pass);
            const std::size_t firstRequest = console.Requests().size();
            if (std::string(pass) == "show load") {
                console.CurrentShow() = fakeconsole::Show::Make(12, "loaded");
                console.Send("/eos/out/event/show/loaded", {});
            }
            const auto& show = console.CurrentShow();
            const std::size_t items = show.cues.size() + show.targets.size();
            const auto asked = [&] {
                std::size_t count = 0;
                for (std::size_t i = firstRequest; i < console.Requests().size(); ++i)
                    count += console.Requests()[i].find("/index/") != std::string::npos;
                return count;
            };
            ASSERT_TRUE(WaitFor([&] { return asked() == items; }));
            ASSERT_FALSE(console.Idle()) << "the console was not slow enough to test anything";
            EXPECT_FALSE(bar.isHidden());
            EXPECT_LT(bar.Value(), bar.MaximumValue());

            // The bar moves on with the answers and goes with the last one.
            std::vector<double> values;
            EXPECT_TRUE(WaitFor([&] {
                if (bar.isHidden()) return true;
                if (values.empty() || values.back() != bar.Value()) values.push_back(bar.Value());
                return false;
            }));
            EXPECT_TRUE(std::is_sorted(values.begin(), values.end()));
            EXPECT_GT(values.size(), 1u);
            EXPECT_EQ(App().Cues().size(), show.cues.size());
            EXPECT_EQ(App().Cues().size() + App().Palettes().size(), items);
            EXPECT_FALSE(link.IndexReplyTimer->IsRunning());
            ASSERT_TRUE(WaitFor([&] { return console.Idle(); }));
            EXPECT_TRUE(bar.isHidden());
        }
        link.Close();
    }
    EXPECT_TRUE(reports.empty());
}

// The console resends a user's current line on every connection, executed who knows when:
// neither a row nor an hour-file line, on the run's first connection as after a blip, and no
// GoToCue; the same line executed afterwards is. While OBS records.
TEST_F(MainWindowCues, AResentExecutedLineIsNotANewExecution) {
    FakeTicks ticks;
    const std::string current = "LIVE: Go To Cue 5 #";
    FakeConsole console(FakeConsole::Framing::LengthPrefix, fakeconsole::Show::Make(3, "lines"));
    console.SendOnConnect("/eos/out/user", {fakeconsole::I(1)});
    console.SendOnConnect("/eos/out/user/1/cmd", {fakeconsole::S(current)});
    winMainWindow& window = Connected();
    window.ActiveUserID = 1;
    Record(true);
    const auto lines = [&] { return RowsOf<CommandLineEvent>(window.LogList()); };
    const auto macros = [&] { return RowsOf<MacroEvent>(window.LogList()); };
    const auto hourLines = [&](const std::string& text) {
        LogOnDisk(window);
        return HourFileLinesWith(Folder(), text);
    };
    // The console's resent line has come once a macro sent after it has.
    const auto connect = [&] {
        const int before = macros();
        ConnectTo(window, console.Port());
        ASSERT_TRUE(WaitFor([&] { return console.HasClient(); }));
        console.Send("/eos/out/event/macro/9", {});
        ASSERT_TRUE(WaitFor([&] { return macros() == before + 1; }));
    };

    // A program started mid-show: the line is on the strip, and nothing else.
    connect();
    EXPECT_EQ(window.CommandLn().command->Text(), QStringLiteral("Go To Cue 5 #"));
    EXPECT_EQ(window.PreviousCommandLines[1], "Go To Cue 5 #");
    EXPECT_EQ(lines(), 0);
    EXPECT_EQ(hourLines("Go To Cue 5"), 0);
    ExpectOutcome(Outcome::Nothing, "");

    // Executed again 5 s later: an execution, logged and asking.
    ticks.AdvanceMs(5000);
    console.Send("/eos/out/user/1/cmd", {fakeconsole::S(current)});
    ASSERT_TRUE(WaitFor([&] { return lines() == 1; }));
    EXPECT_EQ(hourLines("Go To Cue 5"), 1);
    ExpectOutcome(Outcome::Prompt, kGoToCueQuestion);

    // A link blip: the console resends another line, executed while the link was down.
    console.DropClient();
    ASSERT_TRUE(WaitFor([&] { return !window.SocketEOS().IsConnected(); }));
    console.ForgetOnConnect();
    console.SendOnConnect("/eos/out/user", {fakeconsole::I(1)});
    console.SendOnConnect("/eos/out/user/1/cmd", {fakeconsole::S("LIVE: Go To Cue 3 #")});
    connect();
    EXPECT_EQ(window.CommandLn().command->Text(), QStringLiteral("Go To Cue 3 #"));
    EXPECT_EQ(window.PreviousCommandLines[1], "Go To Cue 3 #");
    EXPECT_EQ(lines(), 1);
    EXPECT_EQ(hourLines("Go To Cue 3"), 0);
    ExpectOutcome(Outcome::Nothing, "");

    ticks.AdvanceMs(5000);
    console.Send("/eos/out/user/1/cmd", {fakeconsole::S("LIVE: Go To Cue 3 #")});
    ASSERT_TRUE(WaitFor([&] { return lines() == 2; }));
    EXPECT_EQ(hourLines("Go To Cue 3"), 1);
    ExpectOutcome(Outcome::Prompt, kGoToCueQuestion);
    EXPECT_TRUE(reports.empty());
}

// A console with no current line to resend (nothing typed since it started): the connection's
// own user's first line seconds later is an execution, logged and asking, on the first
// connection and after a blip.
TEST_F(MainWindowCues, AFirstLineSecondsAfterTheConnectionIsAnExecution) {
    FakeTicks ticks;
    FakeConsole console(FakeConsole::Framing::LengthPrefix, fakeconsole::Show::Make(3, "fresh"));
    winMainWindow& window = Connected();
    window.ActiveUserID = 1;
    Record(true);
    const std::string line = "LIVE: Go To Cue 2 #";
    const auto lines = [&] { return RowsOf<CommandLineEvent>(window.LogList()); };
    const auto macros = [&] { return RowsOf<MacroEvent>(window.LogList()); };
    for (int connection = 1; connection <= 2; ++connection) {
        SCOPED_TRACE(connection == 1 ? "the first connection" : "after a blip");
        if (window.SocketEOS().IsConnected()) {
            console.DropClient();
            ASSERT_TRUE(WaitFor([&] { return !window.SocketEOS().IsConnected(); }));
        }
        const int before = macros();
        ConnectTo(window, console.Port());
        ASSERT_TRUE(WaitFor([&] { return console.HasClient(); }));
        console.Send("/eos/out/event/macro/1", {});
        ASSERT_TRUE(WaitFor([&] { return macros() == before + 1; }));

        ticks.AdvanceMs(5000);
        console.Send("/eos/out/user/1/cmd", {fakeconsole::S(line)});
        ASSERT_TRUE(WaitFor([&] { return lines() == connection; }))
            << "the line was taken for the console's resent one";
        ExpectOutcome(Outcome::Prompt, kGoToCueQuestion);
        LogOnDisk(window);
        EXPECT_EQ(HourFileLinesWith(Folder(), line), connection);
    }
    EXPECT_TRUE(reports.empty());
}

// The console resends its user's line right after naming that user, as it connects: any user's
// first line later on is an execution, logged and checked for a GoToCue, whichever user the
// connection asked for (-1: the console's own choice).
TEST_F(MainWindowCues, OnlyTheLinesRightAfterAConnectionAreTakenAsResent) {
    FakeTicks ticks;
    winMainWindow& window = Connected();
    EOSOSC& link = window.SocketEOS();
    const auto lines = [&] { return RowsOf<CommandLineEvent>(window.LogList()); };
    const auto hourLines = [&](const std::string& text) {
        LogOnDisk(window);
        return HourFileLinesWith(Folder(), text);
    };
    struct Case {
        std::int64_t asked;  // the user the connection asks for
        int resent, other, third;
    };
    for (const Case c : {Case{1, 1, 2, 3}, Case{-1, 4, 5, 6}}) {
        SCOPED_TRACE("asked for user " + std::to_string(c.asked));
        const auto cmd = [](int user) { return "/eos/out/user/" + std::to_string(user) + "/cmd"; };
        const std::string resentLine = "LIVE: Go To Cue 5 #";
        const std::string otherLine = "LIVE: Chan " + std::to_string(c.other) + " At 30 #";
        const std::string goToCue = "LIVE: Go To Cue 3 #";
        FakeConsole console(FakeConsole::Framing::LengthPrefix, fakeconsole::Show::Make(3, "r"));
        console.SendOnConnect("/eos/out/user", {fakeconsole::I(c.resent)});
        console.SendOnConnect(cmd(c.resent), {fakeconsole::S(resentLine)});
        int macro = 0;
        const auto reconnect = [&] { Reconnect(window, console, c.asked, ++macro); };
        const auto execute = [&](int user, const std::string& text) {
            const int before = lines();
            console.Send(cmd(user), {fakeconsole::S(text)});
            ASSERT_TRUE(WaitFor([&] { return lines() == before + 1; }));
        };

        // Started mid-show: the current line is not logged and is no GoToCue.
        Record(true);
        const int first = lines();
        reconnect();
        EXPECT_EQ(lines(), first);
        ExpectOutcome(Outcome::Nothing, "");
        const int resentLogged = hourLines(resentLine);
        ticks.AdvanceMs(10000);
        execute(c.other, otherLine);
        ExpectOutcome(Outcome::Nothing, "");

        // Right after a blip the resent line is neither logged again nor asks.
        reconnect();
        EXPECT_EQ(lines(), first + 1);
        ExpectOutcome(Outcome::Nothing, "");
        EXPECT_EQ(hourLines(resentLine), resentLogged);

        // Another user's first line just after the window asks; one re-executed 25 s after the
        // blip is logged again.
        ticks.AdvanceMs(winMainWindow::kResentLineWindowMs + 100);
        execute(c.third, goToCue);
        ExpectOutcome(Outcome::Prompt, kGoToCueQuestion);
        ticks.AdvanceMs(25000);
        execute(c.other, otherLine);
        EXPECT_EQ(hourLines(otherLine), 2);

        // A minute after the next blip, the same user's same line asks again.
        reconnect();
        ticks.AdvanceMs(60000);
        execute(c.third, goToCue);
        ExpectOutcome(Outcome::Prompt, kGoToCueQuestion);
        execute(c.resent, resentLine);
        ExpectOutcome(Outcome::Prompt, kGoToCueQuestion);
        link.Close();
    }
    EXPECT_TRUE(reports.empty());
}

// A line right after /eos/out/user is the resend only of the user named, and only while the
// connection is new: another user's line there, at once, and the named user's own once the
// resend's time is over, are executions, each logged.
TEST_F(MainWindowCues, ALineAfterAUserIsNamedIsResentOnlyForThatUserWhileTheConnectionIsNew) {
    FakeTicks ticks;
    winMainWindow& window = Connected();
    const auto lines = [&] { return RowsOf<CommandLineEvent>(window.LogList()); };
    const auto cmd = [](int user) { return "/eos/out/user/" + std::to_string(user) + "/cmd"; };
    FakeConsole console(FakeConsole::Framing::LengthPrefix, fakeconsole::Show::Make(3, "named"));
    console.SendOnConnect("/eos/out/user", {fakeconsole::I(1)});
    console.SendOnConnect(cmd(1), {fakeconsole::S("LIVE: Go To Cue 5 #")});
    const struct {
        const char* name;
        int afterMs;  // since the connection
        int named, user;
        const char* line;
    } kCases[] = {
        {"another user's line at once", 0, 3, 5, "LIVE: Chan 5 At 30 #"},
        {"the named user's line past the resend's time", winMainWindow::kResentLineWindowMs + 100,
         1, 1, "LIVE: Chan 1 At 50 #"},
    };
    int macro = 0;
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        Reconnect(window, console, 1, ++macro);
        ticks.AdvanceMs(c.afterMs);
        const int before = lines();
        console.Send("/eos/out/user", {fakeconsole::I(c.named)});
        console.Send(cmd(c.user), {fakeconsole::S(c.line)});
        EXPECT_TRUE(WaitFor([&] { return lines() == before + 1; }, testsupport::kPromptFactMs,
                            "the line logged"));
        LogOnDisk(window);
        EXPECT_EQ(HourFileLinesWith(Folder(), c.line), 1);
    }
    EXPECT_TRUE(reports.empty());
}

// After a blip, a line that does not come right after its user was named is an execution:
// other users' at once, and then the console's own user's, inside the resend's time, each logged
// and asking while OBS records.
TEST_F(MainWindowCues, OtherUsersLinesRightAfterAReconnectAreExecutions) {
    FakeTicks ticks;
    winMainWindow& window = Connected();
    EOSOSC& link = window.SocketEOS();
    const auto lines = [&] { return RowsOf<CommandLineEvent>(window.LogList()); };
    const auto hourLines = [&](const std::string& text) {
        LogOnDisk(window);
        return HourFileLinesWith(Folder(), text);
    };
    const auto cmd = [](int user) { return "/eos/out/user/" + std::to_string(user) + "/cmd"; };
    struct Case {
        const char* name;
        std::int64_t asked;  // the user the connection asks for (-1: the console's own)
        int named;           // the user the console names as it connects (-1: none)
        int own;             // the console's own user
    };
    constexpr Case kCases[] = {
        {"the console names its user", -1, 1, 1},
        {"the console names no user", 4, -1, 4},
        {"the console names another user than asked", 4, 1, 1},
    };
    int cue = 200;
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        FakeConsole console(FakeConsole::Framing::LengthPrefix, fakeconsole::Show::Make(3, "u"));
        if (c.named >= 0) console.SendOnConnect("/eos/out/user", {fakeconsole::I(c.named)});
        int macro = 0;
        Record(true);
        Reconnect(window, console, c.asked, ++macro);
        ticks.AdvanceMs(60000);
        // The link drops and comes back; users 2 and 3 execute at once, then the console's own.
        Reconnect(window, console, c.asked, ++macro);
        double atMs = 0;
        for (const auto& [user, offsetMs] : {std::pair{2, 1500.0}, {3, 2000.0}, {c.own, 2500.0}}) {
            SCOPED_TRACE("user " + std::to_string(user));
            ticks.AdvanceMs(offsetMs - atMs);
            atMs = offsetMs;
            const std::string line = "LIVE: Go To Cue " + std::to_string(++cue) + " #";
            const int before = lines();
            console.Send(cmd(user), {fakeconsole::S(line)});
            ASSERT_TRUE(WaitFor([&] { return lines() == before + 1; }))
                << "the line was taken for the console's resent one";
            ExpectOutcome(Outcome::Prompt, kGoToCueQuestion);
            EXPECT_EQ(hourLines(line), 1);
        }
        link.Close();
    }
    EXPECT_TRUE(reports.empty());
}

// Whichever user the desk links as, a user's executed line after the connection is logged and
// asks while OBS records, at +0.5, +1.5 and +2.5 s, on a fresh connection and after a blip: only
// a line the console sends right after naming its user is its current line resent. The console
// greets with its own user 1 and that user's current line, and answers the window's /eos/user
// as each case says.
TEST_F(MainWindowCues, EveryExecutedLineAfterAConnectionIsLoggedWhicheverUserTheDeskLinksAs) {
    FakeTicks ticks;
    winMainWindow& window = Connected();
    EOSOSC& link = window.SocketEOS();
    const auto lines = [&] { return RowsOf<CommandLineEvent>(window.LogList()); };
    const auto hourLines = [&](const std::string& text) {
        LogOnDisk(window);
        return HourFileLinesWith(Folder(), text);
    };
    const auto cmd = [](int user) { return "/eos/out/user/" + std::to_string(user) + "/cmd"; };
    struct Case {
        const char* name;
        std::int64_t asked;  // the user the desk links as (-1: the console's own)
        bool greets;         // /eos/out/user 1 and user 1's current line as it connects
        bool answers;        // /eos/user answered with /eos/out/user
        bool answersLine;    // and that user's current line
    };
    constexpr Case kCases[] = {
        {"linked as the console's own user, answered with its line", 1, true, true, true},
        {"linked as user 2, answered with no line", 2, true, true, false},
        {"linked as user 2, answered with its line", 2, true, true, true},
        {"linked as the console's choice", -1, true, true, true},
        {"a console that names no user", 2, false, false, false},
    };
    const std::string current1 = "LIVE: Go To Cue 5 #";
    const std::string current2 = "LIVE: Go To Cue 9 #";
    int cue = 100;
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        FakeConsole console(FakeConsole::Framing::LengthPrefix, fakeconsole::Show::Make(3, "d"));
        if (c.greets) {
            console.SendOnConnect("/eos/out/user", {fakeconsole::I(1)});
            console.SendOnConnect(cmd(1), {fakeconsole::S(current1)});
        }
        if (c.answers) {
            std::map<int, std::string> currentLines;
            if (c.answersLine) currentLines = {{1, current1}, {2, current2}};
            console.AnswerUserRequests(1, currentLines);
        }
        window.ActiveUserID = c.asked;
        Record(true);
        int macro = 0;
        for (const bool blip : {false, true}) {
            SCOPED_TRACE(blip ? "after a blip" : "fresh");
            const int resent1 = hourLines("Go To Cue 5 #");
            const int resent2 = hourLines("Go To Cue 9 #");
            const int before = lines();
            ConnectAndSettle(window, console, ++macro);
            EXPECT_EQ(lines(), before) << "a resent line was logged";
            ExpectOutcome(Outcome::Nothing, "");
            if (c.asked == 2 && c.answersLine) {
                EXPECT_EQ(window.PreviousCommandLines[2], "Go To Cue 9 #");
            }
            double atMs = 0;
            for (const double offsetMs : {500.0, 1500.0, 2500.0}) {
                SCOPED_TRACE("at +" + std::to_string(static_cast<int>(offsetMs)) + " ms");
                ticks.AdvanceMs(offsetMs - atMs);
                atMs = offsetMs;
                const std::string line = "LIVE: Go To Cue " + std::to_string(++cue) + " #";
                const int logged = lines();
                console.Send(cmd(2), {fakeconsole::S(line)});
                ASSERT_TRUE(WaitFor([&] { return lines() == logged + 1; }))
                    << "the line was taken for the console's resent one";
                ExpectOutcome(Outcome::Prompt, kGoToCueQuestion);
                EXPECT_EQ(hourLines(line), 1);
            }
            EXPECT_EQ(hourLines("Go To Cue 5 #"), resent1);
            EXPECT_EQ(hourLines("Go To Cue 9 #"), resent2);
            ticks.AdvanceMs(60000);
        }
        link.Close();
    }
    EXPECT_TRUE(reports.empty());
}

TEST_F(MainWindowCues, NoCueIsActiveAfterAShowLoadOrAReconnectionUntilTheConsoleNamesOne) {
    FakeConsole console(FakeConsole::Framing::LengthPrefix, fakeconsole::Show::Make(3, "active"));
    winMainWindow& window = Connected();
    ConnectTo(window, console.Port());
    const auto& show = console.CurrentShow();
    ASSERT_TRUE(WaitFor([&] { return App().Cues().size() == show.cues.size() && console.Idle(); }));
    UICueList& list = window.CueList();
    UICueStatusBar& bar = window.CueStatusBar();
    const auto activeRows = [&] {
        return std::count_if(list.Rows().begin(), list.Rows().end(),
                             [](auto* row) { return static_cast<UICueListCue*>(row)->Active; });
    };
    const double first = show.cues[0].number;
    const double second = show.cues[1].number;

    enum class Change { ShowLoaded, Reconnected };
    for (Change change : {Change::ShowLoaded, Change::Reconnected}) {
        SCOPED_TRACE(change == Change::ShowLoaded ? "show loaded" : "reconnected");
        console.Send("/eos/out/active/cue/1/" + fakeconsole::NumberText(first),
                     {fakeconsole::F(1)});
        console.Send("/eos/out/active/cue/1/" + fakeconsole::NumberText(second),
                     {fakeconsole::F(0.4f)});
        console.Send("/eos/out/active/cue", {fakeconsole::F(0.4f)});
        console.Send("/eos/out/active/cue/text",
                     {fakeconsole::S("1/" + fakeconsole::NumberText(second) + " Two")});
        ASSERT_TRUE(
            WaitFor([&] { return bar.CueText() == fakeconsole::NumberText(second) + " Two"; }));
        ASSERT_EQ(list.ActiveCue, second);
        ASSERT_TRUE(WaitFor([&] { return activeRows() == 1; }));
        ASSERT_FALSE(bar.LabelPreviousCue()->Text().isEmpty());
        const std::string cueVariable = obs->Value("Cue");

        if (change == Change::ShowLoaded) {
            console.Send("/eos/out/event/show/loaded", {});
        } else {
            console.DropClient();
            ASSERT_TRUE(WaitFor([&] { return !window.SocketEOS().IsConnected(); }));
            ConnectTo(window, console.Port());
        }
        ASSERT_TRUE(WaitFor([&] { return list.ActiveCue == 0; }));
        EXPECT_EQ(activeRows(), 0);
        for (auto* row : list.Rows()) {
            EXPECT_FALSE(static_cast<UICueListCue*>(row)->RunTimer().IsRunning());
            EXPECT_EQ(static_cast<UICueListCue*>(row)->Elapsed, 0);
        }
        EXPECT_EQ(bar.ActiveCue(), 0);
        EXPECT_TRUE(bar.LabelCueState()->Text().isEmpty());
        EXPECT_TRUE(bar.LabelPreviousCue()->Text().isEmpty());
        bar.CueTimer_Action();
        EXPECT_TRUE(bar.LabelCueState()->Text().isEmpty());
        // What OBS records keeps its text through the blip.
        EXPECT_EQ(obs->Value("Cue"), cueVariable);
        ASSERT_TRUE(WaitFor([&] {
            return App().Cues().size() == show.cues.size() &&
                   window.SocketEOS().SyncBuffer.empty() && console.Idle();
        }));

        console.Send("/eos/out/active/cue/1/" + fakeconsole::NumberText(first),
                     {fakeconsole::F(0)});
        ASSERT_TRUE(WaitFor([&] { return list.ActiveCue == first; }));
        EXPECT_TRUE(WaitFor([&] { return activeRows() == 1; }));
        EXPECT_EQ(bar.LabelPreviousCue()->Text(), "Ready...");
    }
    EXPECT_TRUE(reports.empty());
}
