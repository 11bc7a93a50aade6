// The status strips: presses open their connection popovers above them, the OBS strip follows
// the OBS link (against tests/common/fake_obs.py), the link's notices become log rows, and the
// console popover connects the window's console link.
#include <QApplication>
#include <QRadioButton>
#include <QTest>

#include "app/App.h"
#include "console/EOSOSC.h"
#include "controls/RecordingIndicator.h"
#include "controls/UICommandLine.h"
#include "controls/UIConnection.h"
#include "log/UILogList.h"
#include "obs/OBSSocket.h"
#include "platform/Menu.h"
#include "popovers/ConsoleConnectHost.h"
#include "popovers/winConsoleConnect.h"
#include "popovers/winOBSConnect.h"
#include "show/ConnectionEvent.h"
#include "show/LogEventList.h"
#include "tests/common/FakeConsole.h"
#include "tests/common/UserInput.h"
#include "tests/mainwindow/FakeOBSPeer.h"
#include "tests/mainwindow/MainWindowFixture.h"

using testsupport::WaitFor;

namespace {

// Picks the ConnectionEvent rows out of the log, in log order, as pairs of message and error flag,
// and passes over rows of other kinds. Callers compare the whole result, so a notice logged twice
// fails the test just as a missing one does.
std::vector<std::pair<std::string, bool>> ConnectionRows(const UILogList& list) {
    std::vector<std::pair<std::string, bool>> rows;
    for (const auto& event : list.Log().EventList->LogEvents) {
        if (auto connection = std::dynamic_pointer_cast<ConnectionEvent>(event))
            rows.emplace_back(connection->Message, connection->Error);
    }
    return rows;
}

// Counts the top-level widgets that are a T and not closed. OpenInstance hands back a single
// popover and would not reveal a second one open beside it, so the tests check both.
template <typename T>
int OpenWindowsOf() {
    int count = 0;
    // Qt still lists a closed window here until it is destroyed, hence the IsClosed check.
    for (QWidget* widget : QApplication::topLevelWidgets())
        count += dynamic_cast<T*>(widget) != nullptr && !static_cast<T*>(widget)->IsClosed();
    return count;
}

void Press(QWidget& widget) { userinput::Click(&widget, QPoint(5, 5)); }

// Looks each popover up afresh, so it can be called with neither, one or both of them open.
void CloseStripPopovers() {
    if (auto* open = platform::Popover::OpenInstance<winConsoleConnect>()) open->Close();
    if (auto* open = platform::Popover::OpenInstance<winOBSConnect>()) open->Close();
}

// The popover of kind T stands over the strip's label.
template <typename T>
void ExpectOpenAbove(UIConnection& strip) {
    // A failed ASSERT_NE ends only this helper, which keeps the null pointer from the checks
    // below; the calling test runs on.
    T* popover = platform::Popover::OpenInstance<T>();
    ASSERT_NE(popover, nullptr);
    EXPECT_TRUE(popover->isVisible());
    EXPECT_EQ(popover->Anchor(), strip.leader);
    // In global coordinates y grows downwards: the popover's lowest row must lie strictly above
    // the label's top row, so an overlap of one pixel fails.
    EXPECT_LT(popover->frameGeometry().bottom(), strip.leader->mapToGlobal(QPoint(0, 0)).y());
}

}  // namespace

TEST_F(MainWindowTest, APressOnAStripOpensItsOwnPopoverAboveItsLabel) {
    winMainWindow& window = Open();
    struct Case {
        const char* name;
        std::function<void()> linkState;
    };
    // The cases share one window and nothing here resets it, so the states add up: the EOS strip's
    // 3 from the second case is not undone for the third.
    const Case kCases[] = {
        {"disconnected", [] {}},
        {"connected", [&] { window.ConnectionEOS().SetState(3); }},
        {"recording", [&] { window.ConnectionOBS().SetState(5); }},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        c.linkState();
        Press(window.ConnectionEOS());
        ExpectOpenAbove<winConsoleConnect>(window.ConnectionEOS());
        auto* console = platform::Popover::OpenInstance<winConsoleConnect>();
        // A second press finds the open one.
        Press(window.ConnectionEOS());
        EXPECT_EQ(platform::Popover::OpenInstance<winConsoleConnect>(), console);
        EXPECT_EQ(OpenWindowsOf<winConsoleConnect>(), 1);
        // The OBS popover opened next can take the activation away from this one, which has to
        // stay open because the two pointers are compared below.
        console->SetClosesOnDeactivation(false);

        Press(window.ConnectionOBS());
        ExpectOpenAbove<winOBSConnect>(window.ConnectionOBS());
        auto* obs = platform::Popover::OpenInstance<winOBSConnect>();
        // The popovers are of different classes, so both pointers are converted to their common
        // base QWidget for the comparison.
        EXPECT_NE(static_cast<QWidget*>(obs), static_cast<QWidget*>(console));
        Press(window.ConnectionOBS());
        EXPECT_EQ(platform::Popover::OpenInstance<winOBSConnect>(), obs);
        EXPECT_EQ(OpenWindowsOf<winOBSConnect>(), 1);
        // Closed here so that the next case's first press has to open new popovers instead of
        // finding these.
        CloseStripPopovers();
    }
    // The press is left to the strip.
    EXPECT_FALSE(window.ConnectionEOS().MouseDown(1, 1));
    EXPECT_FALSE(window.ConnectionOBS().MouseDown(1, 1));
    CloseStripPopovers();

    // These two controls must open neither popover. That shows only because both were closed just
    // before.
    Press(window.CommandLn());
    Press(window.RecBottom());
    EXPECT_EQ(platform::Popover::OpenInstance<winConsoleConnect>(), nullptr);
    EXPECT_EQ(platform::Popover::OpenInstance<winOBSConnect>(), nullptr);
    // The message is streamed only when the check fails, so front() is not reached while reports
    // is empty.
    EXPECT_TRUE(reports.empty()) << reports.front();
}

// Follows the typed values from the popover to the console: the user must reach the window and its
// log, and must be the first request that the fake console receives.
TEST_F(MainWindowTest, TheConsolePopoverConnectsTheWindowsLinkForItsUser) {
    winMainWindow& window = Open();
    // The popover's port is fixed; a loopback address of its own keeps it apart.
    const auto peer = fakeconsole::FakeConsole::OnFreeLoopbackAddress(
        fakeconsole::FakeConsole::Framing::SLIP, {}, winConsoleConnect::kConsolePort);
    ASSERT_NE(peer, nullptr) << "no 127.0.0.N address is free on the console port";
    fakeconsole::FakeConsole& console = *peer;
    const QString address = console.Address().toString();
    // The period of 86,400,000 is far longer than the test runs, so the sync timer does not fire
    // among the requests counted below.
    window.SocketEOS().SyncTimer->SetPeriod(24 * 3600 * 1000);

    Press(window.ConnectionEOS());
    auto* popover = platform::Popover::OpenInstance<winConsoleConnect>();
    ASSERT_NE(popover, nullptr);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(popover));
    ASSERT_TRUE(userinput::TypeInto(popover->ConsoleIP, address));
    ASSERT_TRUE(userinput::TypeInto(popover->ConsoleUser, "5"));
    // A QRadioButton takes clicks on its indicator and label, not on empty width beside them, so
    // the click goes 8 px from the left at half height. The index is asserted before connecting
    // because the framing has to match the SLIP console.
    QRadioButton* slip = popover->TCPFormat->Item(1);
    userinput::Click(slip, QPoint(8, slip->height() / 2));
    ASSERT_EQ(popover->TCPFormat->SelectedIndex(), 1);
    userinput::Click(popover->btnConnect);

    // Checked before the test waits for the console: the user must be set by the click itself.
    EXPECT_EQ(window.ActiveUserID, 5);
    EXPECT_EQ(window.Log().ActiveUserID, 5);
    // Only the subscription is awaited. The user and the cue count must have arrived by then, as
    // the checks after it do not wait.
    ASSERT_TRUE(WaitFor([&] { return console.CountRequests("/eos/subscribe i:1") > 0; }));
    ASSERT_FALSE(console.Requests().empty());
    EXPECT_EQ(console.Requests().front(), "/eos/user i:5");
    EXPECT_EQ(console.CountRequests("/eos/get/cue/1/count"), 1u);
    const std::vector<std::pair<std::string, bool>> rows{
        {"Connected to " + address.toStdString(), false}};
    EXPECT_EQ(ConnectionRows(window.LogList()), rows);
    EXPECT_EQ(StateOf(window.ConnectionEOS()), 3);

    // A window that is gone is no longer the popover's host.
    delete &window;
    EXPECT_EQ(ConsoleConnectHost::Registered.Get(), nullptr);
}

// Starts one fake OBS before the first test of the suite and deletes it after the last. Tests
// added here share that peer and whatever state it keeps.
class MainWindowWithFakeOBS : public MainWindowTest {
protected:
    static void SetUpTestSuite() { peer_ = new FakeOBSPeer({}); }

    static void TearDownTestSuite() {
        delete peer_;
        peer_ = nullptr;
    }

    static inline FakeOBSPeer* peer_ = nullptr;
};

// Takes the link through identified, recording and closed, and expects the strip's state to go 3,
// 5, 4 with it.
TEST_F(MainWindowWithFakeOBS, TheOBSStripFollowsTheLinkAndItsNoticesAreLogged) {
    ASSERT_GT(peer_->Port(), 0) << "the fake OBS did not start: " << peer_->Output();
    winMainWindow& window = Open();
    OBSSocket& link = *App().OBSLink();
    UIConnection& strip = window.ConnectionOBS();

    link.Connect(peer_->Url("/v51"));
    ASSERT_TRUE(WaitFor([&] { return link.IsIdentified(); }));
    EXPECT_EQ(strip.leader->Text(), "OBS Connected");
    EXPECT_EQ(StateOf(strip), 3);

    link.StartRecord();
    // Link and strip are awaited separately, since OutputActive turning true does not prove that
    // the strip has been updated yet.
    ASSERT_TRUE(WaitFor([&] { return link.OutputActive(); }));
    ASSERT_TRUE(WaitFor([&] { return StateOf(strip) == 5; }));
    // The application shows the same state in the Video menu and in its own recording state.
    EXPECT_EQ(platform::ApplicationMenuItem("CameraOBSSettings")->Text(), "OBS Recording...");
    EXPECT_FALSE(platform::ApplicationMenuItem("CameraOBSRecord")->Enabled());
    EXPECT_TRUE(platform::ApplicationMenuItem("CameraOBSStop")->Enabled());
    EXPECT_TRUE(App().Recording());

    // OBS 5.1 knows no chapters: the link says so once, and the log shows it as an error.
    link.CreateRecordChapter("Q1");
    // The comparison below covers all connection rows, so connecting and starting the recording
    // must have logged none.
    ASSERT_TRUE(WaitFor([&] { return !ConnectionRows(window.LogList()).empty(); }));
    const std::vector<std::pair<std::string, bool>> rows{
        {"This OBS cannot create chapters: it needs a newer OBS", true}};
    EXPECT_EQ(ConnectionRows(window.LogList()), rows);

    link.Close();
    // Once the strip shows 4, the menu and the application's recording state must have changed
    // too: they are checked without a further wait.
    ASSERT_TRUE(WaitFor([&] { return StateOf(strip) == 4; }));
    EXPECT_EQ(platform::ApplicationMenuItem("CameraOBSSettings")->Text(), "OBS Disconnected...");
    EXPECT_FALSE(platform::ApplicationMenuItem("CameraOBSStop")->Enabled());
    EXPECT_FALSE(App().Recording());
    EXPECT_TRUE(reports.empty()) << reports.front();
}
