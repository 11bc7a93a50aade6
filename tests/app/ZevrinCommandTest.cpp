// The program's own OSC commands: the command table, the name a command carries, ShowApp's
// choice of program, and the commands arriving from the console over TCP.
#include "AppFakes.h"
#include "AppFixture.h"
#include "console/EOSOSC.h"
#include "console/ZevrinCommands.h"
#include "tests/common/FakeConsole.h"

using ObrelOSC::OSCParameter;
using ObrelOSC::OSCParameterType;

namespace {

OSCParameter Str(const std::string& text) { return OSCParameter(OSCParameterType::String, text); }
OSCParameter Int(std::int32_t value) { return OSCParameter(OSCParameterType::Int32, value); }

// Puts a call log on one line for comparison: {"forward", "list"} becomes "forward|list", and an
// empty log becomes "".
std::string Joined(const std::vector<std::string>& items) {
    std::string out;
    for (const auto& item : items) out += (out.empty() ? "" : "|") + item;
    return out;
}

// Gives each case an opened application whose OBS link is a fake, and a fake desktop with two
// programs running. Commands go in as an address with arguments; the effects are read from
// obs->calls and desktop.log.
class ZevrinCommandTest : public AppTest {
protected:
    void SetUp() override {
        AppTest::SetUp();
        AppFactories factories = Factories();
        factories.MakeOBSLink = [this] { return obs; };
        MakeApp(std::move(factories)).Event_Opening();
        // With another program in front, a ShowApp command has to bring Zevrin forward first,
        // which is why the tables expect "forward" at the start.
        desktop.front = false;
        // The log counts programs from 1, so Filebrowse is "activate 1" and Zqvorntal 5 is
        // "activate 2".
        desktop.SetRunning({"Filebrowse", "Zqvorntal 5"});
    }

    // Made with the fixture, before SetUp hands it to the application. The fixture keeps its own
    // share, so the calls can still be read after the application is gone.
    std::shared_ptr<FakeOBSLink> obs = std::make_shared<FakeOBSLink>();
    FakeDesktop desktop;
};

}  // namespace

TEST_F(ZevrinCommandTest, CommandTable) {
    // Both logs are given for every row in the form Joined returns, and "" means no call at all,
    // so a command that also does something extra fails.
    struct Case {
        const char* address;
        std::vector<OSCParameter> arguments;
        const char* obsCalls;
        const char* desktopCalls;
    };
    // Fields are counted with the empty one before the first slash: "/zevrin/CreateChapter" has
    // three, "/zevrin/CreateChapter/Intro" four and "/zevrin/CreateChapter/Act/2" five. A trailing
    // slash adds an empty field, so "/zevrin/CreateChapter/" has four and its name is empty.
    const Case cases[] = {
        {"/zevrin/StartRecord", {}, "StartRecord", ""},
        {"/ZEVRIN/startrecording", {}, "StartRecord", ""},
        {"/Zevrin/PAUSERECORD", {}, "PauseRecord", ""},
        {"/zevrin/PauseRecording", {}, "PauseRecord", ""},
        {"/zevrin/resumerecord", {}, "ResumeRecord", ""},
        {"/zevrin/ResumeRecording", {}, "ResumeRecord", ""},
        {"/zevrin/StopRecord", {}, "StopRecord", ""},
        {"/zevrin/StopRecording/now", {Str("soon"), Int(3)}, "StopRecord", ""},
        {"/zevrin/SplitRecording", {}, "SplitRecording", ""},
        // Words match whole.
        {"/zevrin/SplitRecord", {}, "", ""},
        {"/zevrin/Start", {}, "", ""},
        {"/zevrin/StartRecordings", {}, "", ""},
        // The main window's views, never handled here.
        {"/zevrin/RecallView/2", {}, "", ""},
        {"/zevrin/SaveView/3", {}, "", ""},
        {"/eos/StartRecord", {}, "", ""},
        {"/zevrinx/StartRecord", {}, "", ""},
        {"/zevrin", {}, "", ""},
        {"/zevrin/", {}, "", ""},
        // Four fields: the fourth is the name, empty or not, and arguments are ignored.
        {"/zevrin/CreateChapter/Intro", {Str("Other")}, "CreateRecordChapter Intro", ""},
        {"/zevrin/createchapter/", {}, "CreateRecordChapter ", ""},
        {"/zevrin/CreateChapter/", {Str("Other")}, "CreateRecordChapter ", ""},
        // Three fields, or five and more: the first argument's text.
        {"/zevrin/CreateChapter", {Str("Act 1"), Str("ignored")}, "CreateRecordChapter Act 1", ""},
        {"/zevrin/CreateChapter", {Str("")}, "CreateRecordChapter ", ""},
        {"/zevrin/CreateChapter", {}, "", ""},
        {"/zevrin/CreateChapter/Act/2", {}, "", ""},
        {"/zevrin/CreateChapter/Act/2",
         {Str("Act 2/Scene 1")},
         "CreateRecordChapter Act 2/Scene 1",
         ""},
        // A number is read as text from its bytes, not written in decimal: 0x41424344 is "ABCD".
        {"/zevrin/CreateChapter", {Int(0x41424344)}, "CreateRecordChapter ABCD", ""},
        {"/zevrin/ShowApp/filebrowse", {}, "", "forward|list|activate 1"},
        {"/zevrin/ShowApp", {Str("zqvorntal")}, "", "forward|list|activate 2"},
        // An empty name does nothing at all, not even bring Zevrin forward.
        {"/zevrin/ShowApp/", {}, "", ""},
        {"/zevrin/ShowApp", {Str("")}, "", ""},
        {"/zevrin/ShowApp", {}, "", ""},
        {"/zevrin/ShowApp/Zqvorntal/5", {}, "", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.address);
        // One application and one pair of fakes serve all rows, so the logs must be emptied or a
        // row would see the calls of the one before.
        obs->calls.clear();
        desktop.log.clear();
        app->HandleZevrinCommand(c.address, c.arguments);
        EXPECT_EQ(Joined(obs->calls), c.obsCalls);
        EXPECT_EQ(Joined(desktop.log), c.desktopCalls);
    }
}

TEST_F(ZevrinCommandTest, ShowAppChoosesTheProgram) {
    struct Case {
        const char* name;
        std::vector<std::string> running;
        const char* wanted;
        // When true, the "forward" step is left out and the log starts with "list".
        bool zevrinInFront;
        const char* desktopCalls;
    };
    // An exact match anywhere in the list wins over a containing one, and letter case is ignored
    // in both. In the first row "Zqvorntal 5" contains the name, but "zqvorntal" equals it, so the
    // log ends in "activate 2". Within one kind of match the earliest program wins.
    const Case cases[] = {
        {"exact match beats an earlier containing one",
         {"Zqvorntal 5", "zqvorntal", "Webview"},
         "ZQVORNTAL",
         false,
         "forward|list|activate 2"},
        {"first of several exact matches",
         {"Xyvrel", "XYVREL"},
         "xyvrel",
         false,
         "forward|list|activate 1"},
        {"first of several containing matches",
         {"Zqvorntal 4", "Zqvorntal 5"},
         "zqvorntal",
         false,
         "forward|list|activate 1"},
        {"containing match ignores letter case",
         {"Webview", "Acme ZQVORNTAL Helper"},
         "zqvorntal",
         false,
         "forward|list|activate 2"},
        {"no match only brings Zevrin forward",
         {"Webview", "Shellpad"},
         "zqvorntal",
         false,
         "forward|list"},
        {"no programs listed", {}, "zqvorntal", false, "forward|list"},
        {"Zevrin already in front", {"zqvorntal"}, "zqvorntal", true, "list|activate 1"},
        {"an empty display name never matches",
         {"", "Webview"},
         "zqvorntal",
         false,
         "forward|list"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        desktop.SetRunning(c.running);
        desktop.front = c.zevrinInFront;
        desktop.log.clear();
        // The name travels as an argument here, so the rows can hold any text without regard to
        // slashes.
        app->HandleZevrinCommand("/zevrin/ShowApp", {Str(c.wanted)});
        EXPECT_EQ(Joined(desktop.log), c.desktopCalls);
    }
}

TEST_F(ZevrinCommandTest, WithoutAnOBSLinkRecordingCommandsDoNothing) {
    AppFactories factories = Factories();
    factories.MakeOBSLink = [] { return std::shared_ptr<OBSRecordControl>(); };
    // SetUp has already made an application with a link; this call replaces it, and the assertion
    // below confirms that app is now the one without.
    MakeApp(std::move(factories)).Event_Opening();
    ASSERT_EQ(app->OBS(), nullptr);
    for (const char* address :
         {"/zevrin/StartRecord", "/zevrin/PauseRecord", "/zevrin/ResumeRecord",
          "/zevrin/StopRecord", "/zevrin/SplitRecording", "/zevrin/CreateChapter/Intro"}) {
        app->HandleZevrinCommand(address, {});
    }
    // The fixture's fake belonged to the earlier application, so a call here would mean that the
    // old link is still in use. Nothing is reported either: a missing link is not an error.
    EXPECT_TRUE(obs->calls.empty());
    EXPECT_TRUE(reports.empty());
}

TEST_F(ZevrinCommandTest, CommandsStopReachingADestroyedApplication) {
    // Goes through HandleZevrinCommand without naming an application. This first call proves that
    // the route works, so the unchanged count after the reset shows that it was cut.
    HandleZevrinCommand("/zevrin/StartRecord", {});
    ASSERT_EQ(obs->calls.size(), 1u);
    app.reset();
    HandleZevrinCommand("/zevrin/StartRecord", {});
    EXPECT_EQ(obs->calls.size(), 1u);
}

TEST_F(ZevrinCommandTest, CommandsArriveFromTheConsoleOverTCP) {
    // Runs the same exchange with each framing, with a new console and a new link each time.
    for (auto framing : {fakeconsole::FakeConsole::Framing::LengthPrefix,
                         fakeconsole::FakeConsole::Framing::SLIP}) {
        SCOPED_TRACE(framing == fakeconsole::FakeConsole::Framing::SLIP ? "SLIP" : "length");
        obs->calls.clear();
        fakeconsole::FakeConsole console(framing, fakeconsole::Show{});
        EOSOSC link;
        // Set before Connect and equal to the console's framing, since both ends must agree on
        // where a packet ends.
        link.UseSLIP = framing == fakeconsole::FakeConsole::Framing::SLIP;
        link.Address = "127.0.0.1";
        link.Port = console.Port();
        link.Connect();
        // Nothing may be sent before the console has its client, or the commands would have no one
        // to go to.
        ASSERT_TRUE(testsupport::WaitFor([&] { return console.HasClient(); }));
        console.Send("/zevrin/CreateChapter/Intro", {});
        console.Send("/ZEVRIN/startrecording", {});
        // The commands arrive some time after Send, so the case waits for two calls. The exact
        // comparison then checks their order as well as their names: the chapter was sent first
        // and must come first.
        EXPECT_TRUE(testsupport::WaitFor([&] { return obs->calls.size() >= 2; }));
        EXPECT_EQ(Joined(obs->calls), "CreateRecordChapter Intro|StartRecord");
        // Ends this round's connection while its console still exists, before the next framing
        // starts.
        link.Close();
    }
}
