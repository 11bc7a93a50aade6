// The window and the hour files' writer: a full disk shown until writing works again, its notice
// kept above the window, the quit count of every line not on the disk, and the lines handed to
// the writer before anything is drawn.
#include <QApplication>
#include <QMessageBox>
#include <filesystem>
#include <string>
#include <vector>

#include "console/EOSOSC.h"
#include "log/LogWriteRecovery.h"
#include "log/ShowLog.h"
#include "log/UILogList.h"
#include "osc/OSCReceiveQueue.h"
#include "platform/Clock.h"
#include "platform/Dialogs.h"
#include "platform/Label.h"
#include "show/ConnectionEvent.h"
#include "show/LogFiles.h"
#include "tests/common/FakeConsole.h"
#include "tests/common/HeldSync.h"
#include "tests/common/LogLines.h"
#include "tests/common/Mounts.h"
#include "tests/common/RealSyncs.h"
#include "tests/common/TestSupport.h"
#include "tests/common/UserInput.h"
#include "tests/mainwindow/MainWindowFixture.h"

namespace {

const testsupport::RealSyncs kRealSyncs("LogWriterWindowTest");

class LogWriterWindowTest : public MainWindowTest {
protected:
    void SetUp() override {
        MainWindowTest::SetUp();
        platform::Clock::SetNowSource([this] { return moment_.UtcNanoseconds(); });
    }
    void TearDown() override {
        MainWindowTest::TearDown();
        platform::Clock::SetNowSource(nullptr);
    }

    void AddLines(winMainWindow& window, std::size_t count) {
        for (std::size_t i = 0; i < count; ++i)
            window.Log().AddConnectionEvent(
                std::make_shared<ConnectionEvent>("line " + std::to_string(i), false, true));
    }

    // Quit through the menu item's shortcut in the front window, standard error captured.
    void ChooseQuit(winMainWindow& window) {
        window.activateWindow();
        ASSERT_TRUE(testsupport::WaitFor([&] { return QApplication::activeWindow() == &window; }));
        testing::internal::CaptureStderr();
        userinput::Key(&window, Qt::Key_Q, Qt::ControlModifier);
    }

    static std::string LostText(std::size_t count) {
        return std::to_string(count) +
               " events could not be written to the event log before quitting and are lost.";
    }

    platform::DateTime moment_{2026, 12, 17, 22, 15, 0};
};

}  // namespace

TEST_F(LogWriterWindowTest, AFullDiskIsShownUntilWritingWorksAgainWithItsNoticeAboveTheWindow) {
    ZEVRIN_MOUNT_TMPFS(disk, Folder(), "512k");
    winMainWindow& window = Open();
    LogWritten(window);
    EXPECT_FALSE(window.LogWriteSign().isVisible());
    EXPECT_EQ(window.LogWriteSign().Text().toStdString(), winMainWindow::kLogWriteSignText);

    testsupport::FillDiskLeaving(Folder() / "filler", 0);
    AddLines(window, 20);
    LogWritten(window);
    EXPECT_TRUE(window.LogWriteSign().isVisible());
    const auto notices = window.findChildren<QMessageBox*>();
    ASSERT_EQ(notices.size(), 1);
    QMessageBox* notice = notices.front();
    EXPECT_TRUE(notice->isVisible());
    EXPECT_TRUE(notice->isWindow());
    EXPECT_NE(notice->text().indexOf("No space left on device"), -1)
        << notice->text().toStdString();

    // A click on the window neither hides the sign nor takes the notice from the window.
    userinput::Click(&window.LogList(), QPoint(5, 5));
    EXPECT_TRUE(window.LogWriteSign().isVisible());
    EXPECT_TRUE(notice->isVisible());
    EXPECT_EQ(notice->parentWidget(), &window);
    // Rows still come while the sign stands.
    AddLines(window, 1);
    LogWritten(window);
    EXPECT_TRUE(window.LogWriteSign().isVisible());

    std::filesystem::remove(Folder() / "filler");
    AddLines(window, 1);
    LogWritten(window);
    EXPECT_FALSE(window.LogWriteSign().isVisible());
    EXPECT_EQ(window.Log().LinesNotOnDisk(), 0u);
    delete notice;
}

// Every line not on the disk at the end counts: those kept for a retry, those dropped past the
// keep limit, and those the writer still has while the disk holds a sync past the quit's bound.
TEST_F(LogWriterWindowTest, QuitCountsKeptDroppedAndStillWithTheWriter) {
    platform::Dialogs::Fake dialogs;
    dialogs.messageBox = [this](const std::string& text) { boxes.push_back(text); };
    dialogs.notice = [](const std::string&, const std::string&) {};
    platform::Dialogs::SetFake(dialogs);
    winMainWindow& window = Open();
    LogWritten(window);
    // This hour's file is a folder: its lines are kept, the oldest dropped past the limit.
    std::filesystem::create_directory(LogFilePath(moment_.AddSeconds(3600)));
    moment_ = moment_.AddSeconds(3600);
    const std::size_t dropped = 7;
    AddLines(window, LogWriteRecovery::kMaxKept + dropped);
    LogWritten(window);
    ASSERT_EQ(window.Log().KeptLogLines(), LogWriteRecovery::kMaxKept);

    // The next hour's file can be written, but the disk holds its sync.
    testsupport::HeldSync sync(testsupport::HeldSync::Mode::Held);
    moment_ = moment_.AddSeconds(3600);
    const std::size_t withTheWriter = 5;
    AddLines(window, withTheWriter);
    window.Log().WriteWaiting();
    ASSERT_TRUE(sync.WaitUntilASyncIsHeld(std::chrono::seconds(60))) << "the next hour's sync";

    ChooseQuit(window);
    const std::string errors = testing::internal::GetCapturedStderr();
    const std::string text = LostText(LogWriteRecovery::kMaxKept + dropped + withTheWriter);
    EXPECT_EQ(boxes, std::vector<std::string>{text});
    EXPECT_NE(errors.find(text + "\n"), std::string::npos) << errors;
    sync.LetGo();
    LogWritten(window);
}

// The window's own turn: the lines of a console's message are with the writer before the list
// that shows their rows is painted.
TEST_F(LogWriterWindowTest, AConsolesLinesAreWithTheWriterBeforeTheirRowsArePainted) {
    winMainWindow& window = Open();
    LogWritten(window);
    struct PaintWatch : QObject {
        explicit PaintWatch(winMainWindow& window) : window_(window) {}
        bool eventFilter(QObject* watched, QEvent* event) override {
            auto* widget = qobject_cast<QWidget*>(watched);
            if (event->type() == QEvent::Paint && widget &&
                (widget == &window_.LogList() || window_.LogList().isAncestorOf(widget)) &&
                window_.Log().ShownCount() > 0) {
                ++paints;
                waitingAtPaints += window_.Log().WaitingLogLines();
            }
            return false;
        }
        winMainWindow& window_;
        int paints = 0;
        std::size_t waitingAtPaints = 0;
    } watch(window);
    QApplication::instance()->installEventFilter(&watch);

    fakeconsole::FakeConsole console(fakeconsole::FakeConsole::Framing::LengthPrefix,
                                     fakeconsole::Show::Make(2, "paint"));
    EOSOSC& link = window.SocketEOS();
    link.Port = console.Port();
    link.Address = "127.0.0.1";
    link.Connect();
    ASSERT_TRUE(testsupport::WaitFor([&] { return watch.paints > 0; }, 60000))
        << "a paint of the list with the connection's row; rows: " << window.Log().ShownCount();
    QApplication::instance()->removeEventFilter(&watch);
    EXPECT_EQ(watch.waitingAtPaints, 0u);
    link.Close();
}

// A console faster than a disk that holds its syncs: the link stops reading at the writer's
// bound and the console keeps the rest; the link's watch takes the unread bytes for the console
// talking, so it neither pings nor drops the connection; once the disk goes on, every line
// reaches the hour file in order.
TEST_F(LogWriterWindowTest, AFloodWaitsInTheConsoleWhileTheWriterIsBehind) {
    double ticks = 100000;
    platform::Clock::SetTicksSource([&] { return ticks; });
    struct RealTicks {
        ~RealTicks() { platform::Clock::SetTicksSource({}); }
    } realTicks;
    const auto advanceMs = [&](int ms) { ticks += ms * 60.0 / 1000.0; };

    winMainWindow& window = Open();
    LogWritten(window);
    constexpr int kUser = 6;
    window.ActiveUserID = kUser;
    const std::string address = "/eos/out/user/" + std::to_string(kUser) + "/cmd";
    fakeconsole::FakeConsole console(fakeconsole::FakeConsole::Framing::LengthPrefix,
                                     fakeconsole::Show::Make(2, "flood"));
    console.SendOnConnect(address, {fakeconsole::S("LIVE: ")});
    EOSOSC& link = window.SocketEOS();
    link.Port = console.Port();
    link.Address = "127.0.0.1";
    link.Connect();
    ASSERT_TRUE(testsupport::WaitFor(
        [&] { return link.IsConnected() && link.SyncBuffer.empty() && console.Idle(); }, 60000))
        << "the console connected and synchronised";
    LogWritten(window);
    const std::size_t rowsBefore = window.Log().ShownCount();

    testsupport::HeldSync sync(testsupport::HeldSync::Mode::Held);
    const auto line = [](int n) { return "LIVE: Chan " + std::to_string(n) + " @ 50 #"; };
    // Well past what the bound, the link's queue and one read take together.
    const int count = static_cast<int>(
        2 * (ShowLog::kMostLinesWithWriter + ObrelOSC::OSCReceiveQueue::kMaxPackets + 6000));
    for (int n = 0; n < count; ++n) console.Send(address, {fakeconsole::S(line(n))});

    ASSERT_TRUE(testsupport::WaitFor(
        [&] { return link.ReadingHeld() && link.WaitingPackets() == 0; }, 120000))
        << "the link holding its reading with its queue handed on; rows: "
        << window.Log().ShownCount() - rowsBefore;
    // What the window took: up to the bound, then what the link had queued and one read.
    const std::size_t taken = window.Log().ShownCount() - rowsBefore;
    EXPECT_GE(window.Log().LinesNotOnDisk(), ShowLog::kMostLinesWithWriter);
    EXPECT_LE(window.Log().LinesNotOnDisk(),
              ShowLog::kMostLinesWithWriter + ObrelOSC::OSCReceiveQueue::kMaxPackets +
                  ObrelOSC::OSCReceiveQueue::kReadBytes / line(0).size());
    EXPECT_LT(taken, static_cast<std::size_t>(count) / 2);
    EXPECT_GT(link.BytesWaiting(), 0u) << "the rest waits in the sockets";

    // Silence long enough to ping and then to give up, twice over: the unread bytes are talk.
    for (int look = 0; look < 4; ++look) {
        advanceMs(EOSOSC::kSilenceBeforePingMs + 100);
        link.WatchTimer->RunAction();
    }
    EXPECT_TRUE(link.IsConnected());
    EXPECT_EQ(window.Log().ShownCount() - rowsBefore, taken) << "nothing read while held";

    sync.LetGo();
    std::vector<std::string> logged;
    ASSERT_TRUE(testsupport::WaitFor(
        [&] {
            if (window.Log().ShownCount() - rowsBefore < static_cast<std::size_t>(count))
                return false;
            window.Log().WriteWaiting();
            if (!platform::FileWriter::Drain(std::chrono::seconds(1))) return false;
            logged.clear();
            for (const auto& entry : testsupport::LogLinesInFolder(Folder())) {
                if (entry.EventType() != "CommandLine") continue;
                const std::string& text = entry.Text(entry.fields.Command);
                if (text.rfind("LIVE: Chan ", 0) == 0) logged.push_back(text);
            }
            return logged.size() >= static_cast<std::size_t>(count);
        },
        180000))
        << "every line in the hour file; rows " << window.Log().ShownCount() - rowsBefore << " of "
        << count << ", lines " << logged.size();
    ASSERT_EQ(logged.size(), static_cast<std::size_t>(count));
    for (int n = 0; n < count; ++n) ASSERT_EQ(logged[static_cast<std::size_t>(n)], line(n));
    EXPECT_FALSE(link.ReadingHeld());
    EXPECT_TRUE(link.IsConnected());
    // By now the console has read all that was sent to it, a ping during the hold among it.
    EXPECT_EQ(console.CountRequests("/eos/ping"), 0u);
    link.Close();
}
