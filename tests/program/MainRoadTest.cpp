// The main road, end to end: the program starts as it does for a user, connects to OBS and to a
// console from their strips' popovers by clicks and typing only, follows a short show and stops
// the recording from the prompt. The console is tests/console's fake, OBS is
// tests/common/fake_obs.py asking for a password.
#include <gtest/gtest.h>

#include <QHostAddress>
#include <QRadioButton>
#include <QTest>
#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/App.h"
#include "console/EOSOSC.h"
#include "controls/UIConnection.h"
#include "controls/winStopRecordingPopover.h"
#include "log/ShowLog.h"
#include "log/UILogList.h"
#include "mainwindow/winMainWindow.h"
#include "menus/MainMenuBar.h"
#include "platform/FileWriter.h"
#include "platform/NumberFormat.h"
#include "platform/Paths.h"
#include "popovers/winConsoleConnect.h"
#include "popovers/winOBSConnect.h"
#include "prefs/Preferences.h"
#include "show/LogEvent.h"
#include "show/LogFiles.h"
#include "tests/common/FakeConsole.h"
#include "tests/common/LogLines.h"
#include "tests/common/LogWritten.h"
#include "tests/common/ProgramStart.h"
#include "tests/common/TestSupport.h"
#include "tests/common/UserInput.h"
#include "tests/mainwindow/FakeOBSPeer.h"

namespace {

using fakeconsole::F;
using fakeconsole::I;
using fakeconsole::S;

fakeconsole::Show ShortShow() {
    fakeconsole::Show show;
    fakeconsole::Cue one;
    one.number = 1;
    one.uuid = "cue-1";
    one.label = "Open";
    fakeconsole::Cue two = one;
    two.number = 2;
    two.uuid = "cue-2";
    two.label = "Storm";
    two.scene = "Act 2";
    show.cues = {one, two};
    show.targets.push_back({"macro", 7, "macro-7", "Preshow||Check"});
    return show;
}

// The records of the hour files that hold the run's events, in order.
std::vector<platform::Json> LogRecords(const UILogList& list) {
    std::vector<std::filesystem::path> files;
    for (const auto& event : list.Log().EventList->LogEvents) {
        if (!event->EventTime) continue;
        const auto file = LogFilePath(*event->EventTime);
        if (std::find(files.begin(), files.end(), file) == files.end()) files.push_back(file);
    }
    std::vector<platform::Json> records;
    for (const auto& file : files) {
        for (const auto& line : testsupport::LogLines(file)) records.push_back(line.Record());
    }
    return records;
}

// One line per record of interest: "Connection <message>", "CommandLine <text>",
// "Cue <list>/<number> <label or -->", "Macro <value>".
std::vector<std::string> Summary(const std::vector<platform::Json>& records) {
    std::vector<std::string> lines;
    for (const auto& r : records) {
        const std::string kind = r.value("EventType", "");
        if (kind == "Connection") {
            lines.push_back("Connection " + r.value("Message", ""));
        } else if (kind == "CommandLine") {
            lines.push_back("CommandLine " + r.value("Command", ""));
        } else if (kind == "Cue") {
            const std::string label =
                r.contains("CueData") ? r["CueData"].value("Label", "") : std::string("--");
            lines.push_back("Cue " + r["List"].dump() + "/" +
                            platform::FormatNumber(r.value("Number", 0.0), "0.###") + " " + label);
        } else if (kind == "Macro") {
            lines.push_back("Macro " + r.value("Value", ""));
        }
    }
    return lines;
}

// Clicks into a field and types over its text through the window, as a user does.
void TypeInto(QLineEdit* field, const QString& text) {
    ASSERT_TRUE(userinput::TypeInto(field, text));
    EXPECT_EQ(field->text(), text);
}

}  // namespace

TEST(MainRoad, AShowFollowedFromTheConsoleIntoTheLogAndOBS) {
    testsupport::ScopedTimeZone utc("UTC");
    testsupport::TempFolder config;
    const std::string previousConfig = std::getenv("XDG_CONFIG_HOME");
    setenv("XDG_CONFIG_HOME", config.Path().c_str(), 1);

    FakeOBSPeer obs({"--newer", "--password", "zevrin:{{Cue}} {{CueLabel}}",
                     "zevrin:{{PreviousCue}}", "zevrin:{{ShowName}}"});
    ASSERT_GT(obs.Port(), 0) << obs.Output();
    // The console popover's port is fixed; a loopback address of its own keeps it apart.
    auto consolePeer = fakeconsole::FakeConsole::OnFreeLoopbackAddress(
        fakeconsole::FakeConsole::Framing::LengthPrefix, ShortShow(),
        winConsoleConnect::kConsolePort);
    ASSERT_NE(consolePeer, nullptr) << "no 127.0.0.N address is free on the console port";
    fakeconsole::FakeConsole& console = *consolePeer;
    const QString consoleAddress = console.Address().toString();
    // As a console does on every connection: the user's current line, nothing typed yet.
    console.SendOnConnect("/eos/out/user/5/cmd", {fakeconsole::S("LIVE: ")});
    {
        std::ofstream prefs(config.Path() / Preferences::kFileName);
        prefs << R"({"CreateChaptersForCues": true})";
    }

    // As the program starts.
    auto app = testsupport::StartProgram();
    ASSERT_TRUE(app);
    winMainWindow& window = *winMainWindow::Existing();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));

    // OBS: a click on the strip, the address, port and password typed, Connect clicked; the fake
    // then records.
    userinput::Click(&window.ConnectionOBS());
    winOBSConnect* popover = nullptr;
    ASSERT_TRUE(testsupport::WaitFor([&] {
        popover = platform::Popover::OpenInstance<winOBSConnect>();
        return popover && popover->isVisible();
    }));
    ASSERT_TRUE(QTest::qWaitForWindowExposed(popover));
    TypeInto(popover->OBSIP, "127.0.0.1");
    TypeInto(popover->OBSPort, QString::number(obs.Port()));
    TypeInto(popover->OBSPassword, "secret");
    userinput::Click(popover->btnConnect);
    OBSSocket& link = *app->OBSLink();
    ASSERT_TRUE(testsupport::WaitFor([&] { return link.IsIdentified(); })) << obs.Output();
    obs.Say("record on");
    ASSERT_TRUE(testsupport::WaitFor([&] { return app->Recording(); }));

    // The console: its strip, its address and user typed, the length-prefix framing clicked.
    userinput::Click(&window.ConnectionEOS());
    winConsoleConnect* consolePopover = nullptr;
    ASSERT_TRUE(testsupport::WaitFor([&] {
        consolePopover = platform::Popover::OpenInstance<winConsoleConnect>();
        return consolePopover && consolePopover->isVisible();
    }));
    ASSERT_TRUE(QTest::qWaitForWindowExposed(consolePopover));
    TypeInto(consolePopover->ConsoleIP, consoleAddress);
    TypeInto(consolePopover->ConsoleUser, "5");
    QRadioButton* lengthPrefix = consolePopover->TCPFormat->Item(0);
    ASSERT_EQ(lengthPrefix->text(), "TCP v1.0 PLH");
    userinput::Click(lengthPrefix, QPoint(8, lengthPrefix->height() / 2));
    ASSERT_TRUE(lengthPrefix->isChecked());
    userinput::Click(consolePopover->btnConnect);
    EOSOSC& socket = window.SocketEOS();
    ASSERT_TRUE(testsupport::WaitFor([&] {
        auto cue = app->GetCueByNumber(2, 0);
        auto macro = app->GetTargetByTypeAndNumber(EOS::ConsoleTarget::Macro, 7);
        return cue && cue->Scene == "Act 2" && macro && macro->Label == "Preshow||Check" &&
               console.Idle() && socket.SyncSize == 0;
    }));
    EXPECT_GT(console.CountRequests("/eos/user i:5"), 0u);

    const auto texts = [&] {
        std::vector<std::string> shown;
        for (const auto& request : obs.Requests())
            if (request.value("requestType", "") == "SetInputSettings")
                shown.push_back(request["requestData"]["inputSettings"].value("text", ""));
        return shown;
    };
    // Each text is waited for where the script makes it: a source shows its latest text, so a
    // text that is soon replaced may never be sent.
    const auto showed = [&](const std::string& text) {
        const auto shown = texts();
        return std::find(shown.begin(), shown.end(), text) != shown.end();
    };
    console.Send("/eos/out/user", {I(5)});
    console.Send("/eos/out/event/state", {I(1)});
    console.Send("/eos/out/show/name", {S("Spring Show")});
    ASSERT_TRUE(testsupport::WaitFor([&] { return showed("Spring Show"); }));
    console.Send("/eos/out/user/5/cmd", {S("LIVE: Cue 1 : Chan 1 At Full #")});
    console.Send("/eos/out/user/5/cmd", {S("LIVE: Cue 1 : Chan 2 At 50")});
    console.Send("/eos/out/user/5/cmd", {S("LIVE: Cue 1 : Chan 2 At 50 #")});
    console.Send("/eos/out/event/cue/1/1/fire", {});
    console.Send("/eos/out/active/cue/1/1", {F(0)});
    console.Send("/eos/out/event/cue/1/2/fire", {});
    console.Send("/eos/out/active/cue/1/2", {F(0)});
    // The new cue and its label, and the cue before it as the previous one.
    ASSERT_TRUE(testsupport::WaitFor([&] { return showed("1 / 2 Storm") && showed("1 / 1"); }));
    console.Send("/eos/out/event/macro/7/fire", {});
    console.Send("/eos/out/active/cue/2/1", {F(0)});
    // The list-2 cue has reached OBS (no label: list 1's table does not hold list 2).
    ASSERT_TRUE(testsupport::WaitFor([&] { return showed("2 / 1 "); }));
    EXPECT_EQ(app->StopRecordingPopover(), nullptr);

    console.Send("/eos/out/active/cue/1/1", {F(0)});
    ASSERT_TRUE(testsupport::WaitFor([&] {
        auto* prompt = app->StopRecordingPopover();
        return prompt && prompt->isVisible();
    }));
    const auto stops = [&] {
        int n = 0;
        for (const auto& request : obs.Requests()) n += Describe(request) == "StopRecord";
        return n;
    };
    EXPECT_EQ(stops(), 0);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(app->StopRecordingPopover()));
    userinput::Click(app->StopRecordingPopover()->btnStopRecord);
    ASSERT_TRUE(testsupport::WaitFor([&] { return !app->Recording(); }));
    EXPECT_EQ(stops(), 1);

    // The stop goes ahead of a chapter still waiting for OBS to answer the updates before it.
    std::vector<std::string> chapters;
    testsupport::WaitFor([&] {
        chapters.clear();
        for (const auto& request : obs.Requests())
            if (request.value("requestType", "") == "CreateRecordChapter")
                chapters.push_back(request["requestData"].value("chapterName", ""));
        return chapters.size() >= 4;
    });
    EXPECT_EQ(chapters, (std::vector<std::string>{"Cue 1 Open (Fired)", "Cue 2 Storm (Fired)",
                                                  "Scene: Act 2", "Cue 1 Open (Fired)"}));

    const std::vector<std::string> expected = {
        "Connection Connected to " + consoleAddress.toStdString(),
        "CommandLine LIVE: Cue 1 : Chan 1 At Full #",
        "CommandLine LIVE: Cue 1 : Chan 2 At 50 #",
        "Cue 1/1 Open",
        "Cue 1/2 Storm",
        "Macro FIRED MACRO 7: Preshow Check",
    };
    // The lines reach the hour files a moment after their events, later on a busy disk.
    ASSERT_TRUE(testsupport::LogWritten(window.Log(), "the show's lines in the hour files"));
    EXPECT_EQ(Summary(LogRecords(window.LogList())), expected);

    app.reset();
    delete winMainWindow::Existing();
    platform::SetApplicationMenuBar(nullptr);
    setenv("XDG_CONFIG_HOME", previousConfig.c_str(), 1);
}
