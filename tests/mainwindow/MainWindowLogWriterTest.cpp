// The window and the hour files' writer: a full disk shown until writing works again, its notice
// kept above the window, the quit count of every line not on the disk, and the lines handed to
// the writer before anything is drawn.
#include <QAbstractButton>
#include <QApplication>
#include <QElapsedTimer>
#include <QFontMetrics>
#include <QMessageBox>
#include <QPointer>
#include <QTimer>
#include <algorithm>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "console/EOSOSC.h"
#include "log/LogWriteRecovery.h"
#include "log/ShowLog.h"
#include "log/UILogList.h"
#include "obs/OBSSocket.h"
#include "osc/OSCReceiveQueue.h"
#include "platform/Application.h"
#include "platform/Clock.h"
#include "platform/Dialogs.h"
#include "platform/FileWriter.h"
#include "platform/Label.h"
#include "prefs/Preferences.h"
#include "show/ConnectionEvent.h"
#include "show/LogFiles.h"
#include "tests/common/FakeConsole.h"
#include "tests/common/HeldSync.h"
#include "tests/common/LogLines.h"
#include "tests/common/Mounts.h"
#include "tests/common/RealSyncs.h"
#include "tests/common/TestSupport.h"
#include "tests/common/UserInput.h"
#include "tests/common/Watchdog.h"
#include "tests/common/WriterBounds.h"
#include "tests/mainwindow/FakeOBSPeer.h"
#include "tests/mainwindow/MainWindowFixture.h"

namespace {

const testsupport::RealSyncs kRealSyncs("LogWriterWindowTest");
// What the hour files' names hold and the settings file's does not.
const char* const kHourFileName = "com.obrelworks.zevrin.log.";
const char* const kSettingsNotSaved =
    "The settings were not saved: the disk had not finished writing them when Zevrin quit, and "
    "the settings file keeps what it held before.";

class LogWriterWindowTest : public MainWindowTest {
protected:
    void SetUp() override {
        MainWindowTest::SetUp();
        platform::Clock::SetNowSource([this] { return moment_.UtcNanoseconds(); });
    }
    void TearDown() override {
        MainWindowTest::TearDown();
        platform::Clock::SetNowSource(nullptr);
        platform::Clock::SetTicksSource({});
    }

    // From now on the clock's ticks are the test's (ticks_), for the sign's age and the quit's
    // bound.
    void ControlTicks() {
        platform::Clock::SetTicksSource([this] { return ticks_; });
    }

    // From now on the notices the program tells are kept, in order, rather than shown.
    const std::vector<std::string>& CollectNotices() {
        platform::Dialogs::Fake dialogs;
        dialogs.notice = [this](const std::string&, const std::string& text) {
            notices_.push_back(text);
        };
        platform::Dialogs::SetFake(dialogs);
        return notices_;
    }

    void AddLines(winMainWindow& window, std::size_t count) {
        for (std::size_t i = 0; i < count; ++i)
            window.Log().AddConnectionEvent(
                std::make_shared<ConnectionEvent>("line " + std::to_string(i), false, true));
    }

    // Opens the window with the message boxes kept in `boxes` and the notices dropped, and waits
    // for the opening's lines on the disk.
    winMainWindow& OpenKeepingBoxes() {
        platform::Dialogs::Fake dialogs;
        dialogs.messageBox = [this](const std::string& text) { boxes.push_back(text); };
        dialogs.notice = [](const std::string&, const std::string&) {};
        platform::Dialogs::SetFake(dialogs);
        winMainWindow& window = Open();
        LogWritten(window);
        EXPECT_TRUE(testsupport::WaitFor([&] { return window.Log().LinesNotOnDisk() == 0; },
                                         testsupport::kSlowFactMs,
                                         "the opening's lines on the disk"));
        return window;
    }

    // The lines AddLines made that stand in the hour file of `hour`.
    std::size_t AddedLinesIn(const platform::DateTime& hour) {
        std::size_t lines = 0;
        for (const auto& line : testsupport::LogLines(LogFilePath(hour)))
            lines += line.EventType() == "Connection";
        return lines;
    }

    // Quit through the menu item's shortcut in the front window, standard error captured.
    void ChooseQuit(winMainWindow& window) {
        window.activateWindow();
        ASSERT_TRUE(testsupport::WaitFor([&] { return QApplication::activeWindow() == &window; }));
        testing::internal::CaptureStderr();
        userinput::Key(&window, Qt::Key_Q, Qt::ControlModifier);
    }

    // Quits with `driver` looking at the quit's boxes every 20 ms, the wait's and the end's one
    // alike (the active modal one); a box still standing at the test's bound is closed. Gives
    // what the quit wrote to standard error.
    std::string QuitDrivingTheBox(winMainWindow& window, QTimer& driver) {
        driver.start(20);
        QTimer::singleShot(testsupport::kSlowFactMs, [&] {
            if (auto* box = QApplication::activeModalWidget()) box->close();
        });
        ChooseQuit(window);
        driver.stop();
        return testsupport::watchdog::WithoutReports(testing::internal::GetCapturedStderr());
    }

    // The newest row stands wholly above the sign over the log's foot.
    static void ExpectLastRowAboveTheSign(winMainWindow& window) {
        UILogList& list = window.LogList();
        list.RefreshView();
        ASSERT_FALSE(list.VisibleItems().empty());
        const QWidget* last = list.VisibleItems().back();
        ASSERT_NE(last, nullptr);
        const QRect row(last->mapTo(&list, QPoint(0, 0)), last->size());
        const QRect sign(window.LogWriteSign().mapTo(&list, QPoint(0, 0)),
                         window.LogWriteSign().size());
        EXPECT_LE(row.bottom(), sign.top())
            << "the last row ends at " << row.bottom() << ", the sign begins at " << sign.top();
        EXPECT_GE(row.top(), 0);
    }

    static std::string LostText(std::size_t count) {
        return std::to_string(count) +
               " events could not be written to the event log before quitting and are lost.";
    }

    platform::DateTime moment_{2026, 12, 17, 22, 15, 0};
    double ticks_ = 100000;
    std::vector<std::string> notices_;
};

}  // namespace

TEST_F(LogWriterWindowTest, AFullDiskIsShownUntilWritingWorksAgainWithItsNoticeAboveTheWindow) {
    ZEVRIN_MOUNT_TMPFS(disk, Folder(), "512k");
    winMainWindow& window = Open();
    LogWritten(window);
    EXPECT_FALSE(window.LogWriteSign().isVisible());

    testsupport::FillDiskLeaving(Folder() / "filler", 0);
    AddLines(window, 20);
    LogWritten(window);
    ASSERT_TRUE(window.LogWriteSign().isVisible());
    const ShowLog::NotOnDisk state = window.Log().DiskState();
    EXPECT_TRUE(state.failing);
    EXPECT_EQ(state.notWritten, 20u);
    EXPECT_EQ(window.LogWriteSign().Text().toStdString(), winMainWindow::LogWriteSignText(state));
    EXPECT_NE(window.LogWriteSign().Text().indexOf("No space left on device"), -1);
    EXPECT_TRUE(window.LogWriteSign().Text().startsWith("20 events wait"))
        << window.LogWriteSign().Text().toStdString();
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
    // Rows still come while the sign stands, and the newest is drawn above it.
    AddLines(window, 1);
    LogWritten(window);
    EXPECT_TRUE(window.LogWriteSign().isVisible());
    ExpectLastRowAboveTheSign(window);
    delete notice;
}

// Room comes back and no new event comes: the writer tries again on its own, the lines reach the
// file, and the sign goes; the lines dropped past the writer's limit (the test's, far below the
// program's) were told as they were dropped.
TEST_F(LogWriterWindowTest, AFullDiskThatGetsRoomBackIsWrittenWithNoNewEventAndTheLossTold) {
    ZEVRIN_MOUNT_TMPFS(disk, Folder(), "4m");
    constexpr std::size_t kLimit = 2000;
    testsupport::ScopedWriterBounds bounds(testsupport::KeepingAtMost(kLimit));
    const std::vector<std::string>& notices = CollectNotices();
    winMainWindow& window = Open();
    LogWritten(window);
    testsupport::FillDiskLeaving(Folder() / "filler", 0);
    const std::size_t dropped = 3;
    AddLines(window, kLimit + dropped);
    LogWritten(window);
    ASSERT_EQ(window.Log().KeptLogLines(), kLimit);
    ASSERT_TRUE(window.LogWriteSign().isVisible());
    EXPECT_TRUE(window.LogWriteSign().Text().startsWith("3 events were lost: "))
        << window.LogWriteSign().Text().toStdString();
    ASSERT_FALSE(notices.empty());
    EXPECT_NE(notices.back().find("3 events were lost: "), std::string::npos) << notices.back();
    const std::size_t noticesAtTheLoss = notices.size();

    std::filesystem::remove(Folder() / "filler");
    ASSERT_TRUE(testsupport::WaitFor([&] { return window.Log().KeptLogLines() == 0; },
                                     testsupport::kSlowFactMs, "the writer's own retry"));
    ASSERT_TRUE(testsupport::WaitFor([&] { return !window.LogWriteSign().isVisible(); },
                                     testsupport::kSlowFactMs, "the sign to go"));
    std::size_t logged = 0;
    for (const auto& entry : testsupport::LogLinesInFolder(Folder()))
        if (entry.EventType() == "Connection" &&
            entry.Text(entry.fields.Message).rfind("line ", 0) == 0)
            ++logged;
    EXPECT_EQ(logged, kLimit);
    EXPECT_EQ(notices.size(), noticesAtTheLoss) << "the loss was told as it came";
}

// The count at the end is of every line the hour files lack: those kept for a retry, those
// dropped past the keep limit, and those the writer has not written when the user quits at
// once; lines written but not yet confirmed on the disk are not lost. The settings the quit
// saves wait on the held disk too: the box says so, and the window tells they were not saved.
TEST_F(LogWriterWindowTest, QuitCountsKeptDroppedAndNotYetWritten) {
    platform::Dialogs::Fake dialogs;
    dialogs.messageBox = [this](const std::string& text) { boxes.push_back(text); };
    dialogs.notice = [](const std::string&, const std::string&) {};
    std::vector<std::string> waits;
    dialogs.waitWhile = [&](const auto& standing, const std::string& button) {
        waits.push_back(standing().value_or("") + " [" + button + "]");
        return true;  // quit at once
    };
    platform::Dialogs::SetFake(dialogs);
    constexpr std::size_t kLimit = 2000;
    testsupport::ScopedWriterBounds bounds(testsupport::KeepingAtMost(kLimit));
    winMainWindow& window = Open();
    LogWritten(window);
    // This hour's file is a folder: its lines are kept, the oldest dropped past the limit.
    std::filesystem::create_directory(LogFilePath(moment_.AddSeconds(3600)));
    moment_ = moment_.AddSeconds(3600);
    const std::size_t dropped = 7;
    AddLines(window, kLimit + dropped);
    LogWritten(window);
    ASSERT_EQ(window.Log().KeptLogLines(), kLimit);

    // The next hour's file can be written and is, but its sync is held; the hour after's write
    // is held.
    testsupport::HeldSync sync(testsupport::HeldSync::Mode::Held);
    moment_ = moment_.AddSeconds(3600);
    AddLines(window, 4);
    LogWritten(window);
    testsupport::HeldWrite writes(testsupport::HeldWrite::Mode::Held);
    moment_ = moment_.AddSeconds(3600);
    const std::size_t notWritten = 5;
    AddLines(window, notWritten);
    window.Log().WriteWaiting();
    ASSERT_TRUE(writes.WaitUntilAWriteIsHeld(std::chrono::seconds(60))) << "the last hour's write";

    ChooseQuit(window);
    const std::string errors =
        testsupport::watchdog::WithoutReports(testing::internal::GetCapturedStderr());
    ASSERT_EQ(waits.size(), 1u);
    EXPECT_EQ(waits[0],
              "Zevrin quits once the event log is on the disk. 4 events written, not yet "
              "confirmed on the disk; 5 events not yet written. The settings are not saved yet. "
              "[Quit Now]");
    // The dropped were told as they were dropped.
    const std::string text =
        std::to_string(kLimit + notWritten) +
        " events could not be written to the event log before quitting and are lost; " +
        std::to_string(dropped) + " more were lost earlier.";
    const std::string settings = kSettingsNotSaved;
    EXPECT_EQ(boxes, std::vector<std::string>{text + "\n\n" + settings});
    EXPECT_NE(errors.find(text + "\n" + settings + "\n"), std::string::npos) << errors;
    // The application's closing tells it no more.
    testing::internal::CaptureStderr();
    app->Event_Closing();
    EXPECT_EQ(testsupport::watchdog::WithoutReports(testing::internal::GetCapturedStderr()), "");
    // Once the program has told them lost, they are not written after all.
    writes.LetGo();
    sync.LetGo();
    EXPECT_TRUE(platform::FileWriter::Drain(std::chrono::seconds(60)));
    EXPECT_FALSE(std::filesystem::exists(LogFilePath(moment_)));
}

// Syncs held past the lateness bound: the sign shows how many events wait, the log's newest row
// stays above it, and it goes once the disk confirms them.
TEST_F(LogWriterWindowTest, TheSignShowsWhileSyncsAreHeldPastTheBoundWithTheNewestRowAboveIt) {
    ControlTicks();
    winMainWindow& window = Open();
    LogWritten(window);
    // Enough rows to fill the list: the newest is at its foot.
    AddLines(window, 40);
    LogWritten(window);
    ASSERT_TRUE(testsupport::WaitFor([&] { return window.Log().LinesNotConfirmed() == 0; },
                                     testsupport::kSlowFactMs, "the first lines confirmed"));

    testsupport::HeldSync sync(testsupport::HeldSync::Mode::Held);
    AddLines(window, 6);
    LogWritten(window);
    ASSERT_TRUE(sync.WaitUntilASyncIsHeld(std::chrono::seconds(60)));
    // Held, but not for long yet: no sign.
    ticks_ += (ShowLog::kLateMs - 100) * 60.0 / 1000.0;
    ASSERT_TRUE(testsupport::RunQueuedWork());
    EXPECT_FALSE(window.LogWriteSign().isVisible());
    ticks_ += 200 * 60.0 / 1000.0;
    ASSERT_TRUE(testsupport::WaitFor([&] { return window.LogWriteSign().isVisible(); },
                                     testsupport::kSlowFactMs, "the sign of a late disk"));
    EXPECT_EQ(window.LogWriteSign().Text().toStdString(),
              "6 events are not on the disk yet: the disk is slow (written, not yet confirmed).");
    EXPECT_EQ(window.LogList().FootHeight(), winMainWindow::kLogWriteSignHeight);
    ExpectLastRowAboveTheSign(window);
    // More come meanwhile: the count follows.
    AddLines(window, 2);
    LogWritten(window);
    ASSERT_TRUE(testsupport::WaitFor(
        [&] { return window.LogWriteSign().Text().startsWith("8 events are not"); },
        testsupport::kSlowFactMs, "the sign's count to follow"));
    ExpectLastRowAboveTheSign(window);

    sync.LetGo();
    ASSERT_TRUE(testsupport::WaitFor(
        [&] { return !window.LogWriteSign().isVisible() && window.Log().LinesNotOnDisk() == 0; },
        testsupport::kSlowFactMs, "the sign to go"));
    EXPECT_EQ(window.LogList().FootHeight(), 0);
}

// The window thread held up in one long turn while the writer writes and the disk confirms forty
// hand-overs: at its next turn the window hears all of that at once, and the sign, which would
// have read "The disk is slow" for what the window had not heard yet, never shows.
TEST_F(LogWriterWindowTest, AWindowThatWasBusyHearsAllTheDiskDidAndShowsNoSignOfASlowDisk) {
    ControlTicks();
    winMainWindow& window = Open();
    LogWritten(window);
    ASSERT_TRUE(testsupport::WaitFor([&] { return window.Log().LinesNotOnDisk() == 0; },
                                     testsupport::kSlowFactMs, "the opening's lines on the disk"));
    struct PaintWatch : QObject {
        bool eventFilter(QObject*, QEvent* event) override {
            paints += event->type() == QEvent::Paint;
            return false;
        }
        int paints = 0;
    } watch;
    window.LogWriteSign().installEventFilter(&watch);

    for (int turn = 0; turn < 40; ++turn) {
        AddLines(window, 5);
        window.Log().WriteWaiting();
        ASSERT_TRUE(platform::FileWriter::WaitUntilWritten(std::chrono::seconds(60),
                                                           platform::FileWriter::Until::OnDisk))
            << "hand-over " << turn << " on the disk";
    }
    ASSERT_EQ(window.Log().LinesNotWritten(), 200u) << "as far as the window has heard";
    // The turn took longer than the disk may take.
    ticks_ += (ShowLog::kLateMs + 1000) * 60.0 / 1000.0;
    ASSERT_TRUE(testsupport::RunQueuedWork());
    EXPECT_EQ(window.Log().LinesNotOnDisk(), 0u);
    // The sign's look comes round meanwhile.
    EXPECT_FALSE(testsupport::LookFor([&] { return watch.paints > 0; }, 4 * ShowLog::kLookMs));
    EXPECT_EQ(watch.paints, 0);
    EXPECT_FALSE(window.LogWriteSign().isVisible());
    window.LogWriteSign().removeEventFilter(&watch);
}

// A sync that fails, of a new hour file (whose folder's sync fails too) and of one whose earlier
// lines are confirmed: the sign says so at once, no line is told as on the disk, the lines stay
// in the file as written (nothing cut, nothing doubled), and the next good sync confirms them.
TEST_F(LogWriterWindowTest, AFailedSyncIsShownCutsNothingAndTheNextGoodSyncConfirmsItsLines) {
    const std::vector<std::string>& notices = CollectNotices();
    winMainWindow& window = Open();
    LogWritten(window);
    ASSERT_TRUE(testsupport::WaitFor([&] { return window.Log().LinesNotOnDisk() == 0; },
                                     testsupport::kSlowFactMs, "the opening's lines on the disk"));
    // The first round makes the next hour's file; the second adds to it once its lines are
    // confirmed.
    moment_ = moment_.AddSeconds(3600);
    const auto hourFile = LogFilePath(moment_);
    for (const bool newFile : {true, false}) {
        SCOPED_TRACE(newFile ? "a new hour file" : "an hour file with confirmed lines");
        ASSERT_EQ(std::filesystem::exists(hourFile), !newFile);
        const std::string before =
            newFile ? std::string() : *platform::ReadWholeFile(hourFile, 1 << 20);
        const std::size_t failedBefore = notices.size();
        testsupport::HeldSync sync(testsupport::HeldSync::Mode::Failed);
        AddLines(window, 3);
        LogWritten(window);
        // The sign hidden after the first round keeps its words: it is this failure's once shown.
        ASSERT_TRUE(testsupport::WaitFor(
            [&] {
                return window.LogWriteSign().isVisible() &&
                       window.LogWriteSign().Text().contains("Input/output error");
            },
            testsupport::kSlowFactMs, "the sign of the failed sync"))
            << window.LogWriteSign().Text().toStdString();
        EXPECT_NE(window.LogWriteSign().Text().indexOf("3 events"), -1)
            << window.LogWriteSign().Text().toStdString();
        EXPECT_EQ(window.Log().LinesNotConfirmed(), 3u);
        EXPECT_EQ(window.Log().LinesNotWritten(), 0u);
        ASSERT_GT(notices.size(), failedBefore);
        EXPECT_NE(notices.back().find("Input/output error"), std::string::npos) << notices.back();
        const std::string written = *platform::ReadWholeFile(hourFile, 1 << 20);
        EXPECT_EQ(written.substr(0, before.size()), before) << "nothing cut";

        sync.Set(testsupport::HeldSync::Mode::Real);
        ASSERT_TRUE(testsupport::WaitFor([&] { return window.Log().LinesNotConfirmed() == 0; },
                                         testsupport::kSlowFactMs, "the next good sync"));
        EXPECT_GE(sync.FailedSyncs(), 1);
        EXPECT_FALSE(window.LogWriteSign().isVisible());
        EXPECT_EQ(platform::ReadWholeFile(hourFile, 1 << 20), written);
        std::vector<std::string> lines;
        for (const auto& entry : testsupport::LogLines(hourFile))
            if (entry.EventType() == "Connection")
                lines.push_back(entry.Text(entry.fields.Message));
        const std::vector<std::string> round = {"line 0", "line 1", "line 2"};
        std::vector<std::string> expected = round;
        if (!newFile) expected.insert(expected.begin(), round.begin(), round.end());
        EXPECT_EQ(lines, expected);
    }
}

// What the sign says: the events not on the disk first, in the singular for one, then why, with
// each path of the reason cut to its file's name.
TEST(LogWriteSignText, PutsTheCountFirstAndTheReasonAfter) {
    struct Case {
        const char* name;
        std::size_t notWritten, notConfirmed;
        const char* failure;  // none: the disk is late
        bool behind;
        const char* text;
    };
    constexpr Case kCases[] = {
        {"writes held", 414, 0, nullptr, false,
         "414 events are not on the disk yet: the disk is slow (not yet written)."},
        {"one written, not confirmed", 0, 1, nullptr, false,
         "1 event is not on the disk yet: the disk is slow (written, not yet confirmed)."},
        {"both", 2, 5, nullptr, false,
         "7 events are not on the disk yet: the disk is slow (2 not yet written, 5 written and "
         "not yet confirmed)."},
        {"one on a failing disk", 1, 0, "cannot write /home/desk/.config/hour.txt: No space left",
         false,
         "1 event waits, and is written when writing works again: the event log cannot be "
         "written (cannot write hour.txt: No space left)."},
        {"a folder's sync", 0, 3, "cannot flush /home/desk/My Prefs/: Input/output error", false,
         "3 events wait, and are written when writing works again: the event log cannot be "
         "written (cannot flush My Prefs: Input/output error)."},
        {"a reason with no system words", 2, 0, "the sync of /tmp/x/hour.txt failed", false,
         "2 events wait, and are written when writing works again: the event log cannot be "
         "written (the sync of hour.txt failed)."},
        {"the console held back", 150000, 0, nullptr, true,
         "150000 events are not on the disk yet: the disk is slow (not yet written). The console "
         "is not read until the disk catches up."},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        ShowLog::NotOnDisk state;
        state.notWritten = c.notWritten;
        state.notConfirmed = c.notConfirmed;
        state.failing = c.failure != nullptr;
        state.failure = c.failure ? c.failure : "";
        state.late = !c.failure;
        state.behind = c.behind;
        EXPECT_EQ(winMainWindow::LogWriteSignText(state), c.text);
    }
}

// At the window's start-up size the sign reads its count first and shows all of it, on two lines
// at most, its rows above it: for writes held, a sync failing in a Preferences folder deep down
// (the path cut to the file's name), and one event.
TEST_F(LogWriterWindowTest, TheSignReadsItsCountFirstAndShowsAllOfItAtTheStartUpSize) {
    const std::filesystem::path deep = Folder() / "a folder with a long name of its own" /
                                       "and another one below it, as deep as a desk's can be" /
                                       "the Preferences folder of the production desk";
    std::filesystem::create_directories(deep);
    setenv("XDG_CONFIG_HOME", deep.c_str(), 1);
    CollectNotices();
    ControlTicks();
    winMainWindow& window = Open();
    LogWritten(window);
    ASSERT_TRUE(testsupport::WaitFor([&] { return window.Log().LinesNotOnDisk() == 0; },
                                     testsupport::kSlowFactMs, "the opening's lines on the disk"));
    // Rows enough to reach the sign, all on the disk before the disk is held: a sync still under
    // way would add its lines to the sign's count.
    AddLines(window, 40);
    LogWritten(window);
    ASSERT_TRUE(testsupport::WaitFor([&] { return window.Log().LinesNotOnDisk() == 0; },
                                     testsupport::kSlowFactMs, "the rows' lines on the disk"));
    platform::Label& sign = window.LogWriteSign();
    const auto expectAllShown = [&](const std::string& text) {
        ASSERT_TRUE(sign.isVisible());
        EXPECT_EQ(sign.Text().toStdString(), text);
        // What the label draws: the text whole, broken where it fits, on one or two lines.
        QString shown = sign.text();
        EXPECT_FALSE(sign.CutShort()) << shown.toStdString();
        EXPECT_FALSE(shown.contains(QChar(0x2026))) << shown.toStdString();
        EXPECT_LE(shown.count(QLatin1Char('\n')), 1) << shown.toStdString();
        EXPECT_EQ(shown.remove(QLatin1Char('\n')).remove(QLatin1Char(' ')),
                  QString::fromStdString(text).remove(QLatin1Char(' ')));
        const int lines = static_cast<int>(sign.text().count(QLatin1Char('\n'))) + 1;
        EXPECT_GE(sign.contentsRect().height(), lines * QFontMetrics(sign.font()).lineSpacing());
        EXPECT_EQ(sign.width(), window.LogList().width());
        EXPECT_EQ(sign.y() + sign.height(), window.LogList().height());
        EXPECT_EQ(window.LogList().FootHeight(), sign.height());
        ExpectLastRowAboveTheSign(window);
    };
    const auto signGoes = [&](const char* what) {
        ASSERT_TRUE(testsupport::WaitFor(
            [&] { return !sign.isVisible() && window.Log().LinesNotOnDisk() == 0; },
            testsupport::kSlowFactMs, what));
    };
    const std::string file = LogFilePath(moment_).filename().string();

    {
        SCOPED_TRACE("writes held");
        testsupport::HeldWrite writes(testsupport::HeldWrite::Mode::Held);
        AddLines(window, 414);
        window.Log().WriteWaiting();
        ASSERT_TRUE(writes.WaitUntilAWriteIsHeld(std::chrono::seconds(60)));
        ticks_ += (ShowLog::kLateMs + 100) * 60.0 / 1000.0;
        ASSERT_TRUE(testsupport::WaitFor([&] { return sign.isVisible(); }, testsupport::kSlowFactMs,
                                         "the sign of a late disk"));
        expectAllShown("414 events are not on the disk yet: the disk is slow (not yet written).");
        writes.LetGo();
        signGoes("the sign to go once the writes are let go");
    }
    for (const std::size_t count : {3, 1}) {
        SCOPED_TRACE("a failing sync, " + std::to_string(count) + " events");
        testsupport::HeldSync sync(testsupport::HeldSync::Mode::Failed);
        AddLines(window, count);
        LogWritten(window);
        ASSERT_TRUE(testsupport::WaitFor(
            [&] { return sign.isVisible() && sign.Text().contains("Input/output error"); },
            testsupport::kSlowFactMs, "the sign of the failed sync"));
        const std::string counted = count == 1 ? "1 event waits, and is" : "3 events wait, and are";
        expectAllShown(counted +
                       " written when writing works again: the event log cannot be written "
                       "(cannot flush " +
                       file + ": Input/output error).");
        sync.Set(testsupport::HeldSync::Mode::Real);
        signGoes("the sign to go after the next good sync");
    }
}

// A full disk's notice stays above the window while the events are kept; once room comes back
// and the writer has written them, it says the log is written again, and no other box comes.
TEST_F(LogWriterWindowTest, TheFullDisksNoticeSaysTheLogIsWrittenAgainOnceTheKeptEventsAre) {
    ZEVRIN_MOUNT_TMPFS(disk, Folder(), "512k");
    winMainWindow& window = Open();
    LogWritten(window);
    testsupport::FillDiskLeaving(Folder() / "filler", 0);
    AddLines(window, 20);
    LogWritten(window);
    ASSERT_EQ(window.Log().KeptLogLines(), 20u);
    const auto notices = window.findChildren<QMessageBox*>();
    ASSERT_EQ(notices.size(), 1);
    const QPointer<QMessageBox> notice = notices.front();
    EXPECT_TRUE(notice->isVisible());
    EXPECT_TRUE(notice->text().startsWith("The event log could not be written ("))
        << notice->text().toStdString();

    std::filesystem::remove(Folder() / "filler");
    ASSERT_TRUE(testsupport::WaitFor(
        [&] { return window.Log().KeptLogLines() == 0 && !window.LogWriteSign().isVisible(); },
        testsupport::kSlowFactMs, "the writer's own retry and the sign to go"));
    ASSERT_TRUE(notice);
    EXPECT_TRUE(notice->isVisible());
    EXPECT_EQ(notice->text().toStdString(), "The event log is written again.");
    EXPECT_EQ(window.findChildren<QMessageBox*>().size(), 1);
    delete notice.data();
}

// Quit while writes and syncs are held: the box counts down as they are let go one at a time,
// "Quit Now" ends the wait, and what is told lost is what the hour files lack.
TEST_F(LogWriterWindowTest, QuitWithWritesAndSyncsHeldCountsDownUntilTheUserQuitsAtOnce) {
    // The quit's bound is the test's: it does not pass while the test lets the disk go.
    ControlTicks();
    winMainWindow& window = OpenKeepingBoxes();
    ASSERT_FALSE(HasFailure());

    // Lines of three hours, one file each: a write and a sync for each file. The settings the
    // quit saves are not held.
    testsupport::HeldWrite writes(testsupport::HeldWrite::Mode::Held);
    testsupport::HeldSync sync(testsupport::HeldSync::Mode::Held);
    writes.OnlyFilesNamed(kHourFileName);
    sync.OnlyFilesNamed(kHourFileName);
    std::vector<platform::DateTime> hours;
    for (int hour = 0; hour < 3; ++hour) {
        moment_ = moment_.AddSeconds(3600);
        hours.push_back(moment_);
        AddLines(window, 4 + hour);
    }
    window.Log().WriteWaiting();
    ASSERT_TRUE(writes.WaitUntilAWriteIsHeld(std::chrono::seconds(60))) << "the first write";

    // What the box shows as the test lets the held calls go one at a time: a write (the first
    // hour's), its sync, the next write, and then "Quit Now". Until the settings' save is heard
    // of, the box says so after the counts. When the box has not moved two seconds after a call
    // was let go, the test lets the next one go.
    const std::string head = "Zevrin quits once the event log is on the disk. ";
    struct Step {
        const char* shown;
        testsupport::HeldCalls* letGo;  // what moves the box on; none: quit at once
    };
    testsupport::HeldCalls& heldWrites = writes.Calls();
    testsupport::HeldCalls& heldSyncs = sync.Calls();
    const std::vector<Step> steps = {
        {"0 events written, not yet confirmed on the disk; 15 events not yet written.",
         &heldWrites},
        {"4 events written, not yet confirmed on the disk; 11 events not yet written.", &heldSyncs},
        {"0 events written, not yet confirmed on the disk; 11 events not yet written.",
         &heldWrites},
        {"5 events written, not yet confirmed on the disk; 6 events not yet written.", nullptr}};
    std::vector<std::string> seen;
    std::size_t next = 0;
    std::size_t passedFor = steps.size();
    QElapsedTimer sincePass;
    QTimer driver;
    QObject::connect(&driver, &QTimer::timeout, [&] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (!box || next >= steps.size()) return;
        const std::string text = box->text().toStdString();
        if (seen.empty() || seen.back() != text) seen.push_back(text);
        const auto shows = [&](std::size_t step) {
            return text.rfind(head + steps[step].shown, 0) == 0;
        };
        if (next + 1 < steps.size() && shows(next + 1)) ++next;
        if (!shows(next)) return;
        if (!steps[next].letGo) {
            next = steps.size();
            ASSERT_EQ(box->buttons().size(), 1);
            userinput::Click(box->buttons().front());
            return;
        }
        // One at a time, and only to a call that waits without a pass yet.
        if (passedFor == next && sincePass.elapsed() < 2000) return;
        if (steps[next].letGo->Waiting() <= steps[next].letGo->Passes()) return;
        steps[next].letGo->LetOneGo();
        passedFor = next;
        sincePass.start();
    });
    const std::string errors = QuitDrivingTheBox(window, driver);
    ASSERT_EQ(next, steps.size()) << "the box showed: " << testing::PrintToString(seen);
    EXPECT_FALSE(window.isVisible());

    // Told lost: the last hour's six. Nothing of them is written later. The settings' save
    // shares the held syncs with the hour files, so whether its sync was among those let go
    // before "Quit Now" depends on the order they came in; the box says which.
    const std::string text = LostText(6);
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_TRUE(boxes[0] == text || boxes[0] == text + "\n\n" + kSettingsNotSaved) << boxes[0];
    EXPECT_NE(errors.find(text + "\n"), std::string::npos) << errors;
    writes.LetGo();
    sync.LetGo();
    EXPECT_TRUE(platform::FileWriter::Drain(std::chrono::seconds(60)));
    for (int hour = 0; hour < 3; ++hour)
        EXPECT_EQ(AddedLinesIn(hours[hour]), hour < 2 ? 4u + hour : 0u) << "hour " << hour;
}

// Quit with every line written and none confirmed: the box stands while the hour files' syncs
// are held, its count falls as they are let go one at a time, and "Quit Now" ends it. Lines
// written are not lost to the program's end, so none is told lost; the settings' save, which
// waits behind the held syncs, is told not done.
TEST_F(LogWriterWindowTest, QuitWithOnlySyncsHeldCountsDownTheUnconfirmedUntilTheUserQuits) {
    // The quit's bound is the test's: it does not pass while the test lets the disk go.
    ControlTicks();
    winMainWindow& window = OpenKeepingBoxes();
    ASSERT_FALSE(HasFailure());

    // Lines of three hours, a file each, all written; each file's sync is held.
    testsupport::HeldSync sync(testsupport::HeldSync::Mode::Held);
    sync.OnlyFilesNamed(kHourFileName);
    std::vector<platform::DateTime> hours;
    const std::vector<std::size_t> perHour = {4, 5, 6};
    for (const std::size_t count : perHour) {
        moment_ = moment_.AddSeconds(3600);
        hours.push_back(moment_);
        AddLines(window, count);
    }
    LogWritten(window);
    ASSERT_TRUE(sync.WaitUntilASyncIsHeld(std::chrono::seconds(60))) << "the first hour sync";
    ASSERT_EQ(window.Log().LinesNotWritten(), 0u);
    ASSERT_EQ(window.Log().LinesNotConfirmed(), 15u);

    // The counts the box shows as the syncs are let go one at a time, until it has shown three;
    // then "Quit Now", clicked where it stands. A sync is let go once the box has shown what the
    // last one did, or when that one confirmed nothing new (a file synced again) and the box has
    // stood on its count for two seconds since: each count is waited for, not each let-go.
    const std::string head = "Zevrin quits once the event log is on the disk. ";
    const std::string tail =
        " events written, not yet confirmed on the disk; 0 events not yet "
        "written.";
    testsupport::HeldCalls& syncs = sync.Calls();
    std::vector<std::string> seen;
    std::vector<std::size_t> counts;
    std::optional<std::size_t> countAtLetGo;
    QElapsedTimer sinceLetGo;
    bool clicked = false;
    QTimer driver;
    QObject::connect(&driver, &QTimer::timeout, [&] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (!box || clicked) return;
        const std::string text = box->text().toStdString();
        if (seen.empty() || seen.back() != text) seen.push_back(text);
        const std::size_t end = text.find(tail);
        if (text.rfind(head, 0) != 0 || end == std::string::npos) return;
        const std::size_t count = std::stoul(text.substr(head.size(), end - head.size()));
        if (counts.empty() || counts.back() != count) counts.push_back(count);
        if (counts.size() == 3) {
            clicked = true;
            ASSERT_EQ(box->buttons().size(), 1);
            userinput::Click(box->buttons().front());
            return;
        }
        // The last pass not taken yet, or no sync to let go.
        if (syncs.Passes() > 0 || syncs.Waiting() == 0) return;
        if (countAtLetGo == count && sinceLetGo.elapsed() < 2000) return;
        countAtLetGo = count;
        sinceLetGo.start();
        syncs.LetOneGo();
    });
    const std::string errors = QuitDrivingTheBox(window, driver);
    ASSERT_TRUE(clicked) << "the box showed: " << testing::PrintToString(seen);
    EXPECT_FALSE(window.isVisible());
    // It counts down from all the lines; each fall is what one sync confirmed, some or all of
    // one file's lines.
    ASSERT_EQ(counts.size(), 3u);
    EXPECT_EQ(counts[0], 15u);
    const std::size_t mostInAFile = *std::max_element(perHour.begin(), perHour.end());
    for (std::size_t at = 1; at < counts.size(); ++at) {
        EXPECT_GT(counts[at - 1], counts[at]) << testing::PrintToString(counts);
        EXPECT_LE(counts[at - 1] - counts[at], mostInAFile) << testing::PrintToString(counts);
    }

    EXPECT_EQ(boxes, std::vector<std::string>{kSettingsNotSaved});
    EXPECT_EQ(errors.find("could not be written to the event log"), std::string::npos) << errors;
    sync.LetGo();
    EXPECT_TRUE(platform::FileWriter::Drain(std::chrono::seconds(60)));
    for (std::size_t hour = 0; hour < hours.size(); ++hour)
        EXPECT_EQ(AddedLinesIn(hours[hour]), perHour[hour]) << "hour " << hour;
}

// The quit box's words on the log alone: while the syncs are held they count the lines written
// and not confirmed, falling by a file's lines as its sync is let go; once all are on the disk
// nothing is left to wait for. Settings still being saved are said after the count, or alone.
TEST_F(LogWriterWindowTest, TheQuitsWordsCountDownTheUnconfirmedAsEachFileIsConfirmed) {
    ShowLog log;
    testsupport::HeldSync sync(testsupport::HeldSync::Mode::Held);
    sync.OnlyFilesNamed(kHourFileName);
    for (const std::size_t count : {4, 5, 6}) {
        moment_ = moment_.AddSeconds(3600);
        for (std::size_t i = 0; i < count; ++i)
            log.AddConnectionEvent(std::make_shared<ConnectionEvent>("line", false, true));
    }
    ASSERT_TRUE(testsupport::LogWritten(log));
    const auto counted = [](std::size_t notConfirmed) {
        return "Zevrin quits once the event log is on the disk. " + std::to_string(notConfirmed) +
               " events written, not yet confirmed on the disk; 0 events not yet written.";
    };
    EXPECT_EQ(winMainWindow::QuittingText(log, false), counted(15));
    EXPECT_EQ(winMainWindow::QuittingText(log, true),
              counted(15) + " The settings are not saved yet.");

    std::size_t left = 15;
    std::vector<std::size_t> falls;
    for (int file = 0; file < 3; ++file) {
        SCOPED_TRACE("file " + std::to_string(file));
        ASSERT_TRUE(sync.WaitUntilASyncIsHeld(std::chrono::seconds(60)));
        sync.LetOneGo();
        ASSERT_TRUE(testsupport::WaitFor(
            [&] {
                platform::FileWriter::Drain(std::chrono::milliseconds(10));
                return log.DiskState().notConfirmed < left;
            },
            testsupport::kSlowFactMs, "a file's lines confirmed"));
        const std::size_t now = log.DiskState().notConfirmed;
        falls.push_back(left - now);
        left = now;
        if (left > 0) {
            EXPECT_EQ(winMainWindow::QuittingText(log, false), counted(left));
        }
    }
    std::sort(falls.begin(), falls.end());
    EXPECT_EQ(falls, (std::vector<std::size_t>{4, 5, 6}));
    EXPECT_EQ(winMainWindow::QuittingText(log, false), std::nullopt);
    EXPECT_EQ(winMainWindow::QuittingText(log, true), "Zevrin quits once the settings are saved.");
}

// A write held for ever: the quit's box stands until the bound less the last round for a write
// under way has passed, and then goes by itself, so that the quit ends within its bound; the
// lines not written are told lost.
TEST_F(LogWriterWindowTest, WithAWriteHeldForEverTheQuitsBoxLeavesTheLastRoundWithinTheBound) {
    ControlTicks();
    const auto advanceMs = [&](std::chrono::milliseconds ms) {
        ticks_ += static_cast<double>(ms.count()) * 60.0 / 1000.0;
    };
    winMainWindow& window = OpenKeepingBoxes();
    ASSERT_FALSE(HasFailure());
    testsupport::HeldWrite writes(testsupport::HeldWrite::Mode::Held);
    writes.OnlyFilesNamed(kHourFileName);
    AddLines(window, 3);
    window.Log().WriteWaiting();
    ASSERT_TRUE(writes.WaitUntilAWriteIsHeld(std::chrono::seconds(60))) << "the lines' write";

    // The bound starts with the quit, at the test's ticks.
    const std::chrono::milliseconds lastRound = winMainWindow::kLastRoundMs;
    const std::chrono::milliseconds margin(50);
    int phase = 0;
    QElapsedTimer sincePhase;
    QTimer driver;
    QObject::connect(&driver, &QTimer::timeout, [&] {
        const bool shown = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (phase == 0 && shown) {
            // All of the bound but the last round and a little more passes: the box stands.
            advanceMs(platform::Application::kQuitBound - lastRound - margin);
            phase = 1;
            sincePhase.start();
        } else if (phase == 1 && !shown) {
            phase = -1;  // it went too soon
        } else if (phase == 1 && sincePhase.elapsed() > 3 * platform::Dialogs::kWaitLookMs &&
                   !App().Prefs()->Saving()) {
            // The box has looked again, and the settings' save at the quit, which nothing holds,
            // is done (a busy machine takes its time over it); now what was left but the last
            // round passes.
            advanceMs(2 * margin);
            phase = 2;
        } else if (phase == 2 && !shown) {
            phase = 3;
        }
    });
    driver.start(20);
    bool standing = false;
    QTimer::singleShot(testsupport::kSlowFactMs, [&] {
        if (auto* box = QApplication::activeModalWidget()) {
            standing = true;
            box->close();
        }
    });
    ChooseQuit(window);
    driver.stop();
    const std::string errors =
        testsupport::watchdog::WithoutReports(testing::internal::GetCapturedStderr());
    EXPECT_FALSE(standing) << "the box stood on in phase " << phase;
    EXPECT_EQ(phase, 3) << "-1: the box went before the bound less the last round had passed; "
                           "1 or 2: it stood on";
    EXPECT_FALSE(window.isVisible());
    EXPECT_EQ(boxes, std::vector<std::string>{LostText(3)});
    EXPECT_NE(errors.find(LostText(3) + "\n"), std::string::npos) << errors;
    writes.LetGo();
    EXPECT_TRUE(platform::FileWriter::Drain(std::chrono::seconds(60)));
}

// Nobody answers a quit whose disk does not finish: once the bound's wait ends the links to the
// console and OBS are closed and every window of the program is hidden, the box that tells what
// was not done stands over no window and goes by itself after its time, and the quit goes on.
// What the box says is on standard error.
TEST_F(LogWriterWindowTest, AnUnansweredQuitLeavesOnlyItsEndsBoxOnScreenAndThatBoxGoesByItself) {
    FakeOBSPeer obs({});
    ASSERT_GT(obs.Port(), 0) << obs.Output();
    ControlTicks();
    const auto advanceMs = [&](std::chrono::milliseconds ms) {
        ticks_ += static_cast<double>(ms.count()) * 60.0 / 1000.0;
    };
    // The real boxes, which nobody answers.
    platform::Dialogs::Fake dialogs;
    dialogs.notice = [](const std::string&, const std::string&) {};
    platform::Dialogs::SetFake(dialogs);
    winMainWindow& window = Open();
    LogWritten(window);

    fakeconsole::FakeConsole console(fakeconsole::FakeConsole::Framing::LengthPrefix,
                                     fakeconsole::Show::Make(2, "quit"));
    EOSOSC& consoleLink = window.SocketEOS();
    consoleLink.Port = console.Port();
    consoleLink.Address = "127.0.0.1";
    consoleLink.Connect();
    OBSSocket& obsLink = *App().OBSLink();
    obsLink.Connect(obs.Url());
    ASSERT_TRUE(testsupport::WaitFor(
        [&] { return console.HasClient() && consoleLink.IsConnected() && obsLink.IsIdentified(); },
        testsupport::kSlowFactMs, "the console connected and OBS identified"));
    // A setting changed since the start, for the quit to save.
    App().Prefs()->InvertScrollDirection = !App().Prefs()->InvertScrollDirection;

    // Every sync held: this hour's lines are written and never confirmed; the next hour's write
    // is held too, so that its three lines are lost.
    testsupport::HeldSync sync(testsupport::HeldSync::Mode::Held);
    AddLines(window, 4);
    LogWritten(window);
    testsupport::HeldWrite writes(testsupport::HeldWrite::Mode::Held);
    writes.OnlyFilesNamed(kHourFileName);
    moment_ = moment_.AddSeconds(3600);
    AddLines(window, 3);
    window.Log().WriteWaiting();
    ASSERT_TRUE(writes.WaitUntilAWriteIsHeld(std::chrono::seconds(60))) << "the next hour's write";

    enum class Phase { Waiting, BoundPassed, EndBoxShown, BoxTimePassed };
    Phase phase = Phase::Waiting;
    QPointer<QMessageBox> endBox;
    std::vector<std::string> shownBesideTheBox;
    QWidget* boxParent = nullptr;
    QElapsedTimer sinceShown;
    bool stoodItsTime = false;
    QTimer driver;
    QObject::connect(&driver, &QTimer::timeout, [&] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        const std::string text = box ? box->text().toStdString() : "";
        if (phase == Phase::Waiting && text.rfind("Zevrin quits once", 0) == 0) {
            advanceMs(platform::Application::kQuitBound);
            phase = Phase::BoundPassed;
        } else if (phase == Phase::BoundPassed &&
                   text.find(kSettingsNotSaved) != std::string::npos) {
            endBox = box;
            boxParent = box->parentWidget();
            for (QWidget* shown : QApplication::topLevelWidgets())
                if (shown != box && shown->isVisible())
                    shownBesideTheBox.push_back(shown->windowTitle().toStdString() + " (" +
                                                shown->metaObject()->className() + ")");
            phase = Phase::EndBoxShown;
            sinceShown.start();
        } else if (phase == Phase::EndBoxShown && !console.HasClient() &&
                   obs.Output().find("CLOSED") != std::string::npos &&
                   sinceShown.elapsed() > 3 * platform::Dialogs::kWaitLookMs) {
            // Its time to read it has not passed: it stands. Then it passes.
            stoodItsTime = endBox && endBox->isVisible();
            advanceMs(winMainWindow::kEndBoxReadMs);
            phase = Phase::BoxTimePassed;
        }
    });
    const std::string errors = QuitDrivingTheBox(window, driver);
    ASSERT_EQ(phase, Phase::BoxTimePassed)
        << "0: the wait's box never showed; 1: no end's box; 2: the peers' connections stayed "
           "open (console "
        << console.HasClient() << ", OBS: " << obs.Output() << ")";
    EXPECT_TRUE(shownBesideTheBox.empty()) << testing::PrintToString(shownBesideTheBox);
    EXPECT_EQ(boxParent, nullptr);
    EXPECT_TRUE(stoodItsTime);
    EXPECT_TRUE(endBox.isNull()) << "the box stood on after its time";
    EXPECT_NE(errors.find(LostText(3) + "\n" + kSettingsNotSaved + "\n"), std::string::npos)
        << errors;
    writes.LetGo();
    sync.LetGo();
    EXPECT_TRUE(platform::FileWriter::Drain(std::chrono::seconds(60)));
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

// A console faster than a disk that holds its writes: the link stops reading at the writer's
// memory bound and the console keeps the rest, and the sign says the console is not read; the
// link's watch takes the unread bytes for the console talking, so it neither pings nor drops the
// connection; once the disk goes on, every line reaches the hour file in order.
TEST_F(LogWriterWindowTest, AFloodWaitsInTheConsoleWhileTheWriterIsBehind) {
    ControlTicks();
    const auto advanceMs = [&](int ms) { ticks_ += ms * 60.0 / 1000.0; };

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

    testsupport::HeldWrite writes(testsupport::HeldWrite::Mode::Held);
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
    ASSERT_TRUE(testsupport::WaitFor([&] { return window.LogWriteSign().isVisible(); },
                                     testsupport::kSlowFactMs, "the sign of the held console"));
    EXPECT_NE(window.LogWriteSign().Text().indexOf("The console is not read"), -1)
        << window.LogWriteSign().Text().toStdString();

    // Silence long enough to ping and then to give up, twice over: the unread bytes are talk.
    for (int look = 0; look < 4; ++look) {
        advanceMs(EOSOSC::kSilenceBeforePingMs + 100);
        link.WatchTimer->RunAction();
    }
    EXPECT_TRUE(link.IsConnected());
    EXPECT_EQ(window.Log().ShownCount() - rowsBefore, taken) << "nothing read while held";

    // The catch-up looks at each landed line's entry (and a header before one), not at every
    // entry still waiting at each of the writer's many reports.
    const std::uint64_t visitsBefore = window.Log().PlacingVisits();
    writes.LetGo();
    std::vector<std::string> logged;
    ASSERT_TRUE(testsupport::WaitFor(
        [&] {
            if (window.Log().ShownCount() - rowsBefore < static_cast<std::size_t>(count))
                return false;
            window.Log().WriteWaiting();
            if (!platform::FileWriter::Drain(std::chrono::seconds(1),
                                             platform::FileWriter::Until::Written))
                return false;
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
    EXPECT_LE(window.Log().PlacingVisits() - visitsBefore, 2 * window.Log().ShownCount())
        << "entries looked at to place " << count << " lines";
    // The log counts a line as behind until the syncer says it is synced, which on a busy disk
    // comes well after the line can be read back: the link reads again then.
    EXPECT_TRUE(testsupport::WaitFor([&] { return !link.ReadingHeld(); }, testsupport::kSlowFactMs,
                                     "the link reading again once the last lines were synced"));
    EXPECT_TRUE(link.IsConnected());
    // By now the console has read all that was sent to it, a ping during the hold among it.
    EXPECT_EQ(console.CountRequests("/eos/ping"), 0u);
    link.Close();
}
