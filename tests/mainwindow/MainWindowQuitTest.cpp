// Quitting while the event log is waiting for the disk: the kept lines get one last attempt, and
// those that are lost are told.
#include <QApplication>
#include <QCloseEvent>
#include <QCoreApplication>
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>

#include "console/EOSOSC.h"
#include "log/LogWriteRecovery.h"
#include "log/UILogList.h"
#include "moviepane/UIMoviePlayer.h"
#include "platform/Application.h"
#include "platform/Clock.h"
#include "platform/Dialogs.h"
#include "playback/UIMediaPlayerController.h"
#include "show/ConnectionEvent.h"
#include "show/LogFiles.h"
#include "tests/common/FakeConsole.h"
#include "tests/common/LogLines.h"
#include "tests/common/TestSupport.h"
#include "tests/common/UserInput.h"
#include "tests/common/Watchdog.h"
#include "tests/common/WriterBounds.h"
#include "tests/mainwindow/MainWindowFixture.h"

namespace {

class QuitTest : public MainWindowTest {
protected:
    void SetUp() override {
        MainWindowTest::SetUp();
        // The warning of the first failed write is not what these tests look at.
        platform::Dialogs::Fake dialogs;
        dialogs.messageBox = [this](const std::string& text) { boxes.push_back(text); };
        dialogs.notice = [](const std::string&, const std::string&) {};
        dialogs.waitWhile = WaitsForTheDisk;
        platform::Dialogs::SetFake(dialogs);
        platform::Clock::SetNowSource([this] { return moment_.UtcNanoseconds(); });
    }
    void TearDown() override {
        MainWindowTest::TearDown();
        platform::Clock::SetNowSource(nullptr);
    }

    // A user who lets the quit's box wait for a busy disk: the box goes by itself.
    static bool WaitsForTheDisk(const std::function<std::optional<std::string>()>& standing,
                                const std::string&) {
        EXPECT_TRUE(testsupport::WaitFor([&] { return !standing(); }, testsupport::kSlowFactMs,
                                         "the quit's box to go by itself"));
        return false;
    }

    // Three events that the hour file, a folder for now, cannot take.
    void KeepThreeEvents(winMainWindow& window) {
        // Lines of the opening go elsewhere (the writer is done with them first); the hour file
        // becomes a folder.
        LogWritten(window);
        std::filesystem::remove(HourFile());
        std::filesystem::create_directory(HourFile());
        for (const char* text : {"one", "two", "three"})
            window.Log().AddConnectionEvent(std::make_shared<ConnectionEvent>(text, false, true));
        LogWritten(window);  // the turn ends: the log is written
        ASSERT_EQ(window.Log().KeptLogLines(), 3u);
    }

    // Quit through the menu item's shortcut in the front window, standard error captured from
    // then on (the shortcut, not a click on the menu: an opening menu has Qt warn on standard
    // error about the offscreen platform).
    void ChooseQuit(winMainWindow& window) {
        window.activateWindow();
        ASSERT_TRUE(testsupport::WaitFor([&] { return QApplication::activeWindow() == &window; }));
        testing::internal::CaptureStderr();
        userinput::Key(&window, Qt::Key_Q, Qt::ControlModifier);
    }

    std::filesystem::path HourFile() const { return LogFilePath(moment_); }

    // The way the window system closes the window.
    static void CloseByUser(winMainWindow& window) {
        QCloseEvent close;
        QApplication::sendEvent(&window, &close);
    }

    platform::DateTime moment_{2026, 12, 17, 22, 15, 0};
};

const char* const kLostText =
    "3 events could not be written to the event log before quitting and are lost.";

}  // namespace

TEST_F(QuitTest, QuitFromTheMenuTellsOfLostLogLinesOnceInABoxAndOnStandardError) {
    winMainWindow& window = Open();
    KeepThreeEvents(window);
    ChooseQuit(window);
    const std::string errors =
        testsupport::watchdog::WithoutReports(testing::internal::GetCapturedStderr());
    EXPECT_EQ(boxes, std::vector<std::string>{kLostText});
    EXPECT_EQ(errors, std::string(kLostText) + "\n");
}

TEST_F(QuitTest, ClosingTheWindowTellsOfLostLogLinesAsQuitDoes) {
    winMainWindow& window = Open();
    KeepThreeEvents(window);
    testing::internal::CaptureStderr();
    CloseByUser(window);
    const std::string errors =
        testsupport::watchdog::WithoutReports(testing::internal::GetCapturedStderr());
    EXPECT_EQ(boxes, std::vector<std::string>{kLostText});
    EXPECT_EQ(errors, std::string(kLostText) + "\n");
}

TEST_F(QuitTest, ATerminationSignalTellsOfLostLogLinesOnStandardErrorOnly) {
    winMainWindow& window = Open();
    KeepThreeEvents(window);
    testing::internal::CaptureStderr();
    platform::Application::QuitOnSignal();
    const std::string errors =
        testsupport::watchdog::WithoutReports(testing::internal::GetCapturedStderr());
    EXPECT_TRUE(boxes.empty());
    EXPECT_EQ(errors, std::string(kLostText) + "\n");
}

TEST_F(QuitTest, TheConsoleIsNoLongerHeardOnceQuittingHasBegun) {
    winMainWindow& window = Open();
    fakeconsole::FakeConsole console(fakeconsole::FakeConsole::Framing::LengthPrefix,
                                     fakeconsole::Show::Make(2, "quit"));
    EOSOSC& link = window.SocketEOS();
    link.Port = console.Port();
    link.Address = "127.0.0.1";
    link.Connect();
    ASSERT_TRUE(testsupport::WaitFor([&] { return console.HasClient() && link.IsConnected(); }));
    // The window logs the connection as the link tells it, before the link subscribes: once the
    // console has the subscription, that line is written and is not one of the three.
    ASSERT_TRUE(
        testsupport::WaitFor([&] { return console.CountRequests("/eos/subscribe i:1") > 0; }));
    KeepThreeEvents(window);
    // The console goes on sending while the box waits for its answer.
    bool linkOpenAtTheBox = true;
    platform::Dialogs::Fake dialogs;
    dialogs.notice = [](const std::string&, const std::string&) {};
    dialogs.waitWhile = WaitsForTheDisk;
    dialogs.messageBox = [&](const std::string& text) {
        boxes.push_back(text);
        linkOpenAtTheBox = link.IsConnected();
        for (int i = 0; i < 5; ++i) console.Send("/eos/out/event/cue/1/1/fire", {});
        testsupport::RunQueuedWork();
    };
    platform::Dialogs::SetFake(dialogs);
    ChooseQuit(window);
    const std::string errors =
        testsupport::watchdog::WithoutReports(testing::internal::GetCapturedStderr());
    EXPECT_FALSE(linkOpenAtTheBox);
    EXPECT_EQ(boxes, std::vector<std::string>{kLostText});
    EXPECT_EQ(errors, std::string(kLostText) + "\n");
    EXPECT_EQ(window.Log().KeptLogLines(), 3u);
}

// What the console sent before the quit and the link has not read yet (its reading held, as
// behind a stalled disk) is read and logged before the link closes: none of it is lost.
TEST_F(QuitTest, TheConsolesLinesStillInItsSocketAreLoggedBeforeItsLinkCloses) {
    winMainWindow& window = Open();
    fakeconsole::FakeConsole console(fakeconsole::FakeConsole::Framing::LengthPrefix,
                                     fakeconsole::Show::Make(2, "quit"));
    // The console's own resent line on connecting, which is state, not an execution.
    console.SendOnConnect("/eos/out/user/6/cmd", {fakeconsole::S("LIVE: ")});
    EOSOSC& link = window.SocketEOS();
    window.ActiveUserID = 6;
    link.Port = console.Port();
    link.Address = "127.0.0.1";
    link.Connect();
    ASSERT_TRUE(testsupport::WaitFor(
        [&] { return link.IsConnected() && link.SyncBuffer.empty() && console.Idle(); },
        testsupport::kSlowFactMs, "the console connected and synchronised"));
    LogWritten(window);
    link.HoldReading(true);
    const int count = 300;
    const std::string address = "/eos/out/user/6/cmd";
    const auto padded = [](std::size_t text) { return (text + 1 + 3) / 4 * 4; };
    std::size_t bytes = 0;
    for (int n = 0; n < count; ++n) {
        const std::string text = "LIVE: Chan " + std::to_string(n) + " #";
        console.Send(address, {fakeconsole::S(text)});
        // Length prefix, address, type tag and text, each padded.
        bytes += 4 + padded(address.size()) + 4 + padded(text.size());
    }
    ASSERT_TRUE(testsupport::WaitFor([&] { return link.BytesWaiting() >= bytes; },
                                     testsupport::kSlowFactMs, "the lines in the link's socket"));
    ChooseQuit(window);
    const std::string errors =
        testsupport::watchdog::WithoutReports(testing::internal::GetCapturedStderr());
    EXPECT_TRUE(boxes.empty()) << testing::PrintToString(boxes);
    EXPECT_EQ(errors, "");
    std::vector<std::string> logged;
    for (const auto& entry : testsupport::LogLinesInFolder(Folder()))
        if (entry.EventType() == "CommandLine") logged.push_back(entry.Text(entry.fields.Command));
    ASSERT_EQ(logged.size(), static_cast<std::size_t>(count));
    for (int n = 0; n < count; ++n)
        EXPECT_EQ(logged[static_cast<std::size_t>(n)], "LIVE: Chan " + std::to_string(n) + " #");
}

// Lines dropped past the keep limit mid-show (the test's, far below the program's), told as lost
// as they were dropped, are told at quit as lost earlier, apart from what the quit itself loses.
TEST_F(QuitTest, ALossToldMidShowIsToldAtQuitAsOneThatCameEarlier) {
    const struct {
        const char* name;
        std::size_t keptAtQuit;
        const char* told;
    } kCases[] = {
        {"nothing more lost", 0,
         "3 events could not be written to the event log and were lost earlier."},
        {"more kept at the quit", 2,
         "2 events could not be written to the event log before quitting and are lost; 3 more "
         "were lost earlier."},
    };
    constexpr std::size_t kLimit = 2000;
    testsupport::ScopedWriterBounds bounds(testsupport::KeepingAtMost(kLimit));
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        winMainWindow& window = Open();
        LogWritten(window);
        std::filesystem::remove(HourFile());
        std::filesystem::create_directory(HourFile());
        for (std::size_t i = 0; i < kLimit + 3; ++i)
            window.Log().AddConnectionEvent(std::make_shared<ConnectionEvent>("x", false, true));
        LogWritten(window);
        ASSERT_EQ(window.Log().KeptLogLines(), kLimit);
        ASSERT_EQ(window.Log().Writes().DroppedToldCount(), 3u) << "told as they were dropped";
        std::filesystem::remove(HourFile());
        ASSERT_TRUE(testsupport::WaitFor(
            [&] { return window.Log().KeptLogLines() == 0 && !window.Log().Writes().Failing(); },
            testsupport::kSlowFactMs, "the writer's own retry"));
        if (c.keptAtQuit > 0) {
            std::filesystem::rename(HourFile(), HourFile().string() + ".moved");
            std::filesystem::create_directory(HourFile());
            for (std::size_t i = 0; i < c.keptAtQuit; ++i)
                window.Log().AddConnectionEvent(
                    std::make_shared<ConnectionEvent>("y", false, true));
            LogWritten(window);
            ASSERT_EQ(window.Log().KeptLogLines(), c.keptAtQuit);
        }
        boxes.clear();
        ChooseQuit(window);
        const std::string errors =
            testsupport::watchdog::WithoutReports(testing::internal::GetCapturedStderr());
        EXPECT_EQ(boxes, std::vector<std::string>{c.told});
        EXPECT_EQ(errors, std::string(c.told) + "\n");
        std::filesystem::remove(HourFile());
        std::filesystem::remove(HourFile().string() + ".moved");
        Restart();
    }
}

TEST_F(QuitTest, KeptLogLinesAreWrittenWhenTheDiskTakesThemAtQuit) {
    winMainWindow& window = Open();
    KeepThreeEvents(window);
    std::filesystem::remove(HourFile());
    ChooseQuit(window);
    const std::string errors =
        testsupport::watchdog::WithoutReports(testing::internal::GetCapturedStderr());
    EXPECT_TRUE(boxes.empty());
    EXPECT_EQ(errors, "");
    EXPECT_EQ(window.Log().KeptLogLines(), 0u);
    std::ifstream file(HourFile());
    std::vector<std::string> lines;
    for (std::string line; std::getline(file, line);) lines.push_back(line);
    ASSERT_EQ(lines.size(), 4u);
    EXPECT_NE(lines[0].find("FileCreated"), std::string::npos);
    EXPECT_NE(lines[1].find("\"one\""), std::string::npos);
    EXPECT_NE(lines[3].find("\"three\""), std::string::npos);
}

namespace {

// The windows a user may have in front when quitting, each opened the user's way.
struct FrontWindowCase {
    const char* name;
    std::function<void(winMainWindow&)> open;
};

const FrontWindowCase kFrontWindows[] = {
    {"console popover",
     [](winMainWindow& window) { userinput::Click(&window.ConnectionEOS(), QPoint(5, 5)); }},
    {"OBS popover",
     [](winMainWindow& window) { userinput::Click(&window.ConnectionOBS(), QPoint(5, 5)); }},
    {"cue search",
     [](winMainWindow& window) { userinput::Click(window.MP1().Controller->SearchButton); }},
    {"full screen", [](winMainWindow& window) { userinput::Key(&window, Qt::Key_F); }},
};

void PrintTo(const FrontWindowCase& c, std::ostream* out) { *out << c.name; }

class QuitFromEveryWindowTest : public QuitTest,
                                public testing::WithParamInterface<FrontWindowCase> {};

}  // namespace

// Ctrl+Q quits from whichever window of the program is in front, as from the main window: the
// quit's steps run and every window goes.
TEST_P(QuitFromEveryWindowTest, CtrlQQuitsAsFromTheMainWindow) {
    winMainWindow& window = Open();
    window.activateWindow();
    ASSERT_TRUE(testsupport::WaitFor([&] { return QApplication::activeWindow() == &window; }));
    GetParam().open(window);
    QWidget* front = nullptr;
    ASSERT_TRUE(testsupport::WaitFor(
        [&] {
            for (QWidget* shown : QApplication::topLevelWidgets())
                if (shown != &window && shown->isVisible() && !front) front = shown;
            if (front && QApplication::activeWindow() != front) front->activateWindow();
            return front && QApplication::activeWindow() == front;
        },
        testsupport::kSlowFactMs, "the window opened in front"));
    SCOPED_TRACE(front->metaObject()->className());
    KeepThreeEvents(window);
    testing::internal::CaptureStderr();
    userinput::Key(front, Qt::Key_Q, Qt::ControlModifier);
    const std::string errors =
        testsupport::watchdog::WithoutReports(testing::internal::GetCapturedStderr());
    EXPECT_EQ(boxes, std::vector<std::string>{kLostText});
    EXPECT_EQ(errors, std::string(kLostText) + "\n");
    for (QWidget* shown : QApplication::topLevelWidgets())
        EXPECT_FALSE(shown->isVisible()) << shown->metaObject()->className();
}

INSTANTIATE_TEST_SUITE_P(Windows, QuitFromEveryWindowTest, testing::ValuesIn(kFrontWindows),
                         [](const testing::TestParamInfo<FrontWindowCase>& info) {
                             std::string name = info.param.name;
                             std::replace(name.begin(), name.end(), ' ', '_');
                             return name;
                         });
