// The Opening: the strips' first texts, the OSC inputs and the playback method on both links,
// view 0, the remembered movies, and a step that fails.
#include <QApplication>
#include <QProcess>
#include <QStandardPaths>
#include <QTimer>

#include "console/EOSOSC.h"
#include "console/ZevrinCommands.h"
#include "controls/UICommandLine.h"
#include "controls/UIConnection.h"
#include "devices/TimeCodeSocket.h"
#include "moviepane/UIMoviePlayer.h"
#include "osc/OSCUDPSocket.h"
#include "platform/Errors.h"
#include "tests/common/FakeConsole.h"
#include "tests/common/MovieClips.h"
#include "tests/common/Scoped.h"
#include "tests/mainwindow/MainWindowFixture.h"

namespace {

// Runs the external tool to its end, so consecutive calls send their messages one after another. A
// failed assertion here leaves only this helper: the failure is recorded and the calling test goes
// on.
void OscSend(int port, const char* address) {
    const QString tool = QStandardPaths::findExecutable("oscsend");
    ASSERT_FALSE(tool.isEmpty()) << "oscsend is missing (liblo-tools)";
    QProcess oscsend;
    // No type string or values follow the address, so the message carries no arguments.
    oscsend.start(tool, {"127.0.0.1", QString::number(port), address});
    ASSERT_TRUE(oscsend.waitForFinished(10000));
    ASSERT_EQ(oscsend.exitCode(), 0) << oscsend.readAllStandardError().toStdString();
}

// A copy of an ffmpeg-made clip: the pane opens only what is a movie.
std::filesystem::path MakeFile(const std::filesystem::path& folder, const char* name) {
    const auto path = folder / name;
    // Overwriting matters when one test asks for the same name twice in a folder; without it the
    // second copy would throw because the target exists.
    std::filesystem::copy_file(testsupport::ClipFile(testsupport::Clip::TenSecondMp4), path,
                               std::filesystem::copy_options::overwrite_existing);
    return path;
}

}  // namespace

TEST_F(MainWindowTest, OpeningShowsTheDisconnectedStripsAndOpensOnlyTheCommandPort) {
    winMainWindow& window = Open();
    EXPECT_TRUE(window.isVisible());
    EXPECT_EQ(window.CommandLn().leader->Text(), ":");
    EXPECT_EQ(window.CommandLn().command->Text(), "Not Connected!");
    EXPECT_EQ(window.ConnectionEOS().leader->Text(), "EOS Disconnected");
    EXPECT_EQ(window.ConnectionOBS().leader->Text(), "OBS Disconnected");
    // State 4: red text on a red frame.
    for (UIConnection* strip : {&window.ConnectionEOS(), &window.ConnectionOBS()}) {
        EXPECT_EQ(strip->leader->TextColour(), platform::Colour(0xFF0000));
        EXPECT_EQ(Pixel(strip->grab().toImage(), 2, 15), 0xFF0000u);
    }
    EXPECT_EQ(Pixel(window.CommandLn().grab().toImage(), 2, 15), 0xFF0000u);

    EXPECT_TRUE(window.GenericOSC().IsBound());
    EXPECT_EQ(window.GenericOSC().DestinationPort, 8899);
    EXPECT_FALSE(window.D3().IsBound());
    EXPECT_FALSE(window.TimeCode().IsBound());
    EXPECT_FALSE(window.SocketEOS().IsConnected());
    EXPECT_TRUE(reports.empty());
    // The Opening runs once: showing the window again repeats nothing.
    window.hide();
    // 1 differs from the 8899 checked above, so an Opening that set the port a second time would
    // show in the last check.
    window.GenericOSC().DestinationPort = 1;
    window.show();
    EXPECT_EQ(window.GenericOSC().DestinationPort, 1);
}

TEST_F(MainWindowTest, PlaybackCommandsGoToTheDelegateOnTheCommandPort) {
    winMainWindow& window = Open();
    // Declared before the hook, which captures it by reference, so the hook is gone before the
    // list is destroyed.
    std::vector<std::string> reached;
    const testsupport::ScopedHook onMethodInvoked(
        window.GenericOSC().MethodInvoked,
        [&](const std::string& address, const auto&, const std::string&, std::int64_t) {
            reached.push_back(address);
        });
    // The port is read back from the bound socket rather than assumed, as the sender must hit the
    // one really in use.
    const int port = window.GenericOSC().BoundPort();
    OscSend(port, "/zevrin/playback/Left/Play");
    OscSend(port, "/zevrin/playback");
    // Sent last as the marker: once it arrives, a playback message that had slipped past the
    // delegate should already be in the list, and the exact comparison below would fail.
    OscSend(port, "/zevrin/Other");
    ASSERT_TRUE(testsupport::WaitFor([&] { return !reached.empty(); }));
    EXPECT_EQ(reached, std::vector<std::string>{"/zevrin/Other"});
}

TEST_F(MainWindowTest, PlaybackCommandsGoToTheDelegateOnTheConsoleLink) {
    winMainWindow& window = Open();
    fakeconsole::FakeConsole console(fakeconsole::FakeConsole::Framing::LengthPrefix, {});
    std::vector<std::string> reached;
    // The link hands what no delegate took on to the program's own command handler.
    const testsupport::ScopedRegistration handler(
        ZevrinCommandHandlers,
        [&](const std::string& address, const auto&) { reached.push_back(address); });
    // Address and port are set before Connect, and the wait for a client keeps the sends from
    // starting before anyone is there to receive them.
    window.SocketEOS().Address = "127.0.0.1";
    window.SocketEOS().Port = console.Port();
    window.SocketEOS().Connect();
    ASSERT_TRUE(testsupport::WaitFor([&] { return console.HasClient(); }));
    console.Send("/zevrin/playback/Right/Stop", {});
    console.Send("/zevrin/Other", {});
    ASSERT_TRUE(testsupport::WaitFor([&] { return !reached.empty(); }));
    EXPECT_EQ(reached, std::vector<std::string>{"/zevrin/Other"});
}

// `left` and `right` say whether a path is written to the preferences. `leftExists` decides
// separately whether the left file is on disk, while `right` also creates its file. `sameFile`
// makes the second path repeat the first, and the last two fields are the expected outcome.
struct MoviesCase {
    const char* name;
    bool left, leftExists, right, sameFile;
    bool leftOpens, rightOpens;
};

TEST_F(MainWindowTest, RememberedMoviesReopenWhenTheirFilesExist) {
    constexpr MoviesCase kCases[] = {
        {"left deleted, right present", true, false, true, false, false, true},
        {"only right", false, false, true, false, false, true},
        {"both the same file", true, true, true, true, true, true},
        {"none on a first start", false, false, false, false, false, false},
    };
    for (const MoviesCase& c : kCases) {
        SCOPED_TRACE(c.name);
        // The framework has already run SetUp for the first pass and will run TearDown after the
        // last, so each pass tears down first and sets up again, which keeps the two paired.
        TearDown();
        // Leftovers would leak into the next case: the last one writes no preferences and would
        // otherwise find the paths of the case before it.
        for (const char* name : {Preferences::kFileName, "left.mov", "right.mov"}) {
            std::filesystem::remove(Folder() / name);
        }
        SetUp();
        const auto leftFile = Folder() / "left.mov";
        const auto rightFile = c.sameFile ? leftFile : Folder() / "right.mov";
        if (c.leftExists) MakeFile(Folder(), "left.mov");
        // With `sameFile` this copies left.mov a second time over itself, which relies on MakeFile
        // overwriting.
        if (c.right) MakeFile(Folder(), c.sameFile ? "left.mov" : "right.mov");
        // "only right" gives an object with FileLocation2 alone; the comma is added only when both
        // entries are present. Paths go in unescaped, so the folder's path must hold no quote or
        // backslash.
        std::string json = "{";
        if (c.left) json += "\"FileLocation1\": \"" + leftFile.string() + "\"";
        if (c.left && c.right) json += ", ";
        if (c.right) json += "\"FileLocation2\": \"" + rightFile.string() + "\"";
        json += "}";
        // Written before the window opens, because the remembered paths are taken up during the
        // Opening. With neither path there is no file at all, as on a first start.
        if (c.left || c.right) WritePrefs(json);

        winMainWindow& window = Open();
        EXPECT_EQ(window.MP1().Recordings->SelectedFile, c.leftOpens ? leftFile.string() : "");
        EXPECT_EQ(window.MP2().Recordings->SelectedFile, c.rightOpens ? rightFile.string() : "");
        EXPECT_TRUE(reports.empty());
    }
}

TEST_F(MainWindowTest, AFailingOpeningStepIsReportedOnceAndTheLaterStepsRun) {
    const auto left = MakeFile(Folder(), "left.mov");
    const auto right = MakeFile(Folder(), "right.mov");
    WritePrefs("{\"FileLocation1\": \"" + left.string() + "\", \"FileLocation2\": \"" +
               right.string() + "\"}");
    // The window start-up shows is this one; its left pane fails to take its movie.
    winMainWindow& window = winMainWindow::Instance(kAnyPorts);
    // The throwing handler has to be in place before Open, since reopening the remembered left
    // movie is what triggers it.
    window.MP1().MovieLoaded.Set(
        [](const std::filesystem::path&) { throw platform::RuntimeException("bad movie"); });
    Open();
    // Comparing the whole list proves both that the exception's text was reported and that it was
    // reported once; the right pane's file then shows that the later step still ran.
    EXPECT_EQ(reports, std::vector<std::string>{"bad movie"});
    EXPECT_EQ(window.MP2().Recordings->SelectedFile, right.string());
}

TEST_F(MainWindowTest, ClosingTheWindowQuitsTheProgram) {
    winMainWindow& window = Open();
    // The zero timer holds the close back until exec runs the event loop; quitting before that
    // would have no effect on it.
    QTimer::singleShot(0, [&] { window.close(); });
    // A window that does not quit fails here rather than hanging the run.
    QTimer watchdog;
    watchdog.setSingleShot(true);
    QObject::connect(&watchdog, &QTimer::timeout, [] { QCoreApplication::exit(7); });
    watchdog.start(30000);
    // A normal quit returns 0, while the watchdog makes exec return 7 after 30 seconds, so the two
    // endings can be told apart.
    EXPECT_EQ(QApplication::exec(), 0);
}
