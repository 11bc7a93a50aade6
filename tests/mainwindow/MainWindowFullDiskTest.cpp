// The window and a full disk under a console that goes on: every line is kept and counted as
// waiting while memory lasts, past the log's bound the console is held and the sign says so, and
// once room comes back every line reaches the hour files once, in order, with no new event.
#include <QElapsedTimer>
#include <cstddef>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "console/EOSOSC.h"
#include "log/ShowLog.h"
#include "osc/OSCReceiveQueue.h"
#include "platform/Clock.h"
#include "platform/Dialogs.h"
#include "platform/FileWriter.h"
#include "platform/Label.h"
#include "tests/common/FakeConsole.h"
#include "tests/common/LogLines.h"
#include "tests/common/Mounts.h"
#include "tests/common/RealSyncs.h"
#include "tests/common/TestSupport.h"
#include "tests/common/WriterBounds.h"
#include "tests/mainwindow/MainWindowFixture.h"

namespace {

const testsupport::RealSyncs kRealSyncs("FullDiskWindowTest");
constexpr int kUser = 6;

std::string Line(int n) { return "LIVE: Chan " + std::to_string(n) + " @ 50 #"; }

class FullDiskWindowTest : public MainWindowTest {
protected:
    void SetUp() override {
        MainWindowTest::SetUp();
        // The case's own moment: its lines' hour files are the case's.
        platform::Clock::SetNowSource([this] { return moment_.UtcNanoseconds(); });
        platform::Dialogs::Fake dialogs;
        dialogs.messageBox = [this](const std::string& text) { boxes.push_back(text); };
        dialogs.notice = [this](const std::string&, const std::string& text) {
            notices.push_back(text);
        };
        platform::Dialogs::SetFake(dialogs);
    }
    void TearDown() override {
        console_.reset();
        MainWindowTest::TearDown();
        platform::Clock::SetNowSource(nullptr);
    }

    // The window opened and following a fake console, synchronised, with its lines on the disk.
    winMainWindow& OpenFollowingTheConsole() {
        winMainWindow& window = Open();
        window.ActiveUserID = kUser;
        console_ = std::make_unique<fakeconsole::FakeConsole>(
            fakeconsole::FakeConsole::Framing::LengthPrefix, fakeconsole::Show::Make(2, "disk"));
        console_->SendOnConnect(Address(), {fakeconsole::S("LIVE: ")});
        EOSOSC& link = window.SocketEOS();
        link.Port = console_->Port();
        link.Address = "127.0.0.1";
        link.Connect();
        EXPECT_TRUE(testsupport::WaitFor(
            [&] { return link.IsConnected() && link.SyncBuffer.empty() && console_->Idle(); },
            60000, "the console connected and synchronised"));
        LogWritten(window);
        EXPECT_TRUE(testsupport::WaitFor([&] { return window.Log().LinesNotOnDisk() == 0; },
                                         testsupport::kSlowFactMs,
                                         "the opening's lines on the disk"));
        return window;
    }

    // No room left, and the console's lines from now on go to an hour file of their own: the
    // last one's tail could take a few.
    void FillTheDisk() {
        testsupport::FillDiskLeaving(Folder() / "filler", 0);
        moment_ = moment_.AddSeconds(3600);
    }

    // How the log and the link stand, for a wait that ran out.
    std::string Standing(winMainWindow& window) const {
        EOSOSC& link = window.SocketEOS();
        return std::to_string(window.Log().DiskState().notWritten) + " not written (" +
               std::to_string(window.Log().KeptLogLines()) + " kept), reading held " +
               std::to_string(link.ReadingHeld()) + ", " + std::to_string(link.WaitingPackets()) +
               " packets and " + std::to_string(link.BytesWaiting()) + " bytes waiting, console " +
               (console_->Idle() ? "idle" : "sending") + ", " +
               std::to_string(window.Log().ShownCount()) + " rows";
    }

    static std::string Address() { return "/eos/out/user/" + std::to_string(kUser) + "/cmd"; }
    void Send(int count) {
        for (int n = 0; n < count; ++n) console_->Send(Address(), {fakeconsole::S(Line(n))});
    }

    // The console's lines in the hour files, in file order.
    std::vector<std::string> Logged() const {
        std::vector<std::string> logged;
        for (const auto& entry : testsupport::LogLinesInFolder(Folder())) {
            if (entry.EventType() != "CommandLine") continue;
            const std::string& text = entry.Text(entry.fields.Command);
            if (text.rfind("LIVE: Chan ", 0) == 0) logged.push_back(text);
        }
        return logged;
    }

    static void ExpectEachOnceInOrder(const std::vector<std::string>& logged, int count) {
        ASSERT_EQ(logged.size(), static_cast<std::size_t>(count));
        for (int n = 0; n < count; ++n) ASSERT_EQ(logged[static_cast<std::size_t>(n)], Line(n));
    }

    // What the sign said, each text once, while `done` was awaited.
    static bool WatchTheSign(winMainWindow& window, std::vector<std::string>& said,
                             const std::function<bool()>& done, int timeoutMs,
                             const std::string& what,
                             const std::function<std::string()>& state = {}) {
        return testsupport::WaitFor(
            [&] {
                if (window.LogWriteSign().isVisible()) {
                    const std::string text = window.LogWriteSign().Text().toStdString();
                    if (said.empty() || said.back() != text) said.push_back(text);
                }
                return done();
            },
            timeoutMs, what, state);
    }

    std::vector<std::string> notices;
    platform::DateTime moment_{2026, 12, 17, 22, 15, 0};
    std::unique_ptr<fakeconsole::FakeConsole> console_;
};

}  // namespace

// What the sign says once the writer has dropped lines: the lost first, apart from those that
// wait, which never count them.
TEST(LogWriteSignText, TellsTheLostApartFromTheWaiting) {
    struct Case {
        const char* name;
        std::size_t notWritten, dropped;
        bool behind;
        const char* text;
    };
    constexpr Case kCases[] = {
        {"many lost", 150000, 1540, false,
         "1540 events were lost: the event log cannot be written (cannot write hour.txt: No "
         "space left on device) and too many were waiting. 150000 events wait, and are written "
         "when writing works again."},
        {"one lost, one waits", 1, 1, false,
         "1 event was lost: the event log cannot be written (cannot write hour.txt: No space left "
         "on device) and too many were waiting. 1 event waits, and is written when writing works "
         "again."},
        {"the console held back", 150000, 3, true,
         "3 events were lost: the event log cannot be written (cannot write hour.txt: No space "
         "left on device) and too many were waiting. 150000 events wait, and are written when "
         "writing works again. The console is not read until the disk catches up."},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        ShowLog::NotOnDisk state;
        state.notWritten = c.notWritten;
        state.dropped = c.dropped;
        state.failing = true;
        state.failure = "cannot write /home/desk/.config/hour.txt: No space left on device";
        state.behind = c.behind;
        EXPECT_EQ(winMainWindow::LogWriteSignText(state), c.text);
    }
}

// Twice the lines the writer once kept arrive from the console while the disk is full: the sign
// counts every one as waiting and none as lost, and once room comes back, with no new event, the
// writer's own retry puts them all in the hour file within seconds.
TEST_F(FullDiskWindowTest, TwentyThousandLinesWaitOnAFullDiskAndAreWrittenOnceRoomComesBack) {
    ZEVRIN_MOUNT_TMPFS(disk, Folder(), "16m");
    winMainWindow& window = OpenFollowingTheConsole();
    EOSOSC& link = window.SocketEOS();
    FillTheDisk();

    constexpr int kCount = 20000;
    Send(kCount);
    std::vector<std::string> said;
    ASSERT_TRUE(WatchTheSign(
        window, said,
        [&] {
            window.Log().WriteWaiting();
            platform::FileWriter::Drain(std::chrono::milliseconds(20),
                                        platform::FileWriter::Until::Written);
            return console_->Idle() && link.WaitingPackets() == 0 &&
                   window.Log().KeptLogLines() >= static_cast<std::size_t>(kCount);
        },
        120000, "every line taken and kept", [&] { return Standing(window); }));
    LogWritten(window);
    const ShowLog::NotOnDisk state = window.Log().DiskState();
    EXPECT_TRUE(state.failing);
    EXPECT_EQ(state.notWritten, static_cast<std::size_t>(kCount));
    EXPECT_EQ(state.dropped, 0u);
    EXPECT_EQ(window.Log().Writes().DroppedCount(), 0u);
    EXPECT_FALSE(window.Log().WriterBehind());
    // The sign takes a new count a few times a second.
    const std::string waiting = "20000 events wait, and are written when writing works again: ";
    EXPECT_TRUE(WatchTheSign(
        window, said, [&] { return !said.empty() && said.back().rfind(waiting, 0) == 0; },
        testsupport::kSlowFactMs, "the sign counting every line as waiting"))
        << (said.empty() ? "" : said.back());
    for (const std::string& text : said) {
        EXPECT_EQ(text.find("lost"), std::string::npos) << text;
        EXPECT_NE(text.find(" wait"), std::string::npos) << text;
    }
    for (const std::string& text : notices) EXPECT_EQ(text.find("lost"), std::string::npos) << text;

    // Room comes back; nothing new comes.
    QElapsedTimer sinceRoom;
    std::filesystem::remove(Folder() / "filler");
    sinceRoom.start();
    ASSERT_TRUE(testsupport::WaitFor(
        [&] {
            platform::FileWriter::Drain(std::chrono::milliseconds(20),
                                        platform::FileWriter::Until::Written);
            return window.Log().DiskState().notWritten == 0;
        },
        5000, "every kept line written by the writer's own retry"));
    const qint64 writtenMs = sinceRoom.elapsed();
    ExpectEachOnceInOrder(Logged(), kCount);
    EXPECT_LE(writtenMs, 5000);
    ASSERT_TRUE(testsupport::WaitFor([&] { return !window.LogWriteSign().isVisible(); },
                                     testsupport::kSlowFactMs, "the sign to go"));
    link.Close();
}

// Past the log's bound on what waits for the writer (the test's, far below the program's) a full
// disk's kept lines hold the console back, as held writes do, and the sign says so; nothing is
// dropped, and once room comes back the console is read again and every line is logged once.
TEST_F(FullDiskWindowTest, PastTheBoundAFullDiskHoldsTheConsoleAndLosesNothing) {
    ZEVRIN_MOUNT_TMPFS(disk, Folder(), "32m");
    ShowLog::WriterBounds small = ShowLog::DefaultWriterBounds();
    small.lines = 3000;
    testsupport::ScopedWriterBounds bounds(small);
    winMainWindow& window = OpenFollowingTheConsole();
    EOSOSC& link = window.SocketEOS();
    FillTheDisk();

    // Well past what the bound, the link's queue and one read take together.
    const int count =
        static_cast<int>(2 * (small.lines + ObrelOSC::OSCReceiveQueue::kMaxPackets +
                              ObrelOSC::OSCReceiveQueue::kReadBytes / Line(0).size()));
    Send(count);
    std::vector<std::string> said;
    ASSERT_TRUE(WatchTheSign(
        window, said, [&] { return link.ReadingHeld() && link.WaitingPackets() == 0; }, 120000,
        "the link holding its reading with its queue handed on", [&] { return Standing(window); }));
    LogWritten(window);
    const ShowLog::NotOnDisk state = window.Log().DiskState();
    EXPECT_TRUE(state.failing);
    EXPECT_TRUE(state.behind);
    EXPECT_GT(state.notWritten, small.lines);
    EXPECT_LT(state.notWritten, static_cast<std::size_t>(count)) << "the rest wait in the sockets";
    EXPECT_EQ(window.Log().KeptLogLines(), state.notWritten);
    EXPECT_EQ(window.Log().Writes().DroppedCount(), 0u);
    ASSERT_TRUE(testsupport::WaitFor([&] { return window.LogWriteSign().isVisible(); },
                                     testsupport::kSlowFactMs, "the sign of the held console"));
    const std::string waiting = std::to_string(state.notWritten) + " events wait";
    EXPECT_TRUE(WatchTheSign(
        window, said,
        [&] {
            return !said.empty() && said.back().rfind(waiting, 0) == 0 &&
                   said.back().find("The console is not read") != std::string::npos;
        },
        testsupport::kSlowFactMs, "the sign counting every line as waiting, the console held"))
        << (said.empty() ? "" : said.back());
    for (const std::string& text : said) EXPECT_EQ(text.find("lost"), std::string::npos) << text;

    std::filesystem::remove(Folder() / "filler");
    std::vector<std::string> logged;
    ASSERT_TRUE(testsupport::WaitFor(
        [&] {
            window.Log().WriteWaiting();
            if (!platform::FileWriter::Drain(std::chrono::milliseconds(200),
                                             platform::FileWriter::Until::Written) ||
                window.Log().DiskState().notWritten > 0 || link.ReadingHeld() ||
                link.WaitingPackets() > 0 || link.BytesWaiting() > 0 || !console_->Idle())
                return false;
            logged = Logged();
            return logged.size() >= static_cast<std::size_t>(count);
        },
        180000, "every line in the hour file once the console is read again",
        [&] { return Standing(window) + ", " + std::to_string(logged.size()) + " logged"; }));
    ExpectEachOnceInOrder(logged, count);
    EXPECT_EQ(window.Log().Writes().DroppedCount(), 0u);
    EXPECT_TRUE(link.IsConnected());
    link.Close();
}
