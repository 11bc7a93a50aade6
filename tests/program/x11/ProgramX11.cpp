// The built program on a real X display under a real window manager (openbox under Xvfb), driven
// only by xdotool's clicks and typing, as a user connects it: the console popover from its strip
// to a fake console, then the OBS popover to tests/common/fake_obs.py, which asks for a password.
// Click positions are the windows' design positions, taken from the edges they are locked to.
#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QHostAddress>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTest>
#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>

#include "mainwindow/winMainWindow.h"
#include "platform/Application.h"
#include "prefs/Preferences.h"
#include "tests/common/FakeConsole.h"
#include "tests/common/TestSupport.h"
#include "tests/mainwindow/FakeOBSPeer.h"

namespace {

// A loaded machine starts X programs slowly.
constexpr int kWaitMs = 60000;

// xdotool's or xprop's standard output, or nothing when it failed.
std::optional<QString> Tool(const QString& program, const QStringList& arguments) {
    QProcess process;
    process.start(program, arguments);
    if (!process.waitForFinished(kWaitMs)) {
        process.kill();
        process.waitForFinished();
        return std::nullopt;
    }
    if (process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0)
        return std::nullopt;
    return QString::fromUtf8(process.readAllStandardOutput()).trimmed();
}

bool XDo(const QStringList& arguments) { return Tool("xdotool", arguments).has_value(); }

struct Window {
    QString id;
    int width = 0, height = 0;
};

// The visible windows of the process with that title, newest last.
std::vector<QString> WindowsNamed(qint64 pid, const QString& title) {
    const auto found = Tool("xdotool", {"search", "--onlyvisible", "--pid", QString::number(pid),
                                        "--name", "^" + title + "$"});
    std::vector<QString> ids;
    if (found)
        for (const QString& id : found->split('\n', Qt::SkipEmptyParts)) ids.push_back(id);
    return ids;
}

std::optional<Window> Geometry(const QString& id) {
    const auto shell = Tool("xdotool", {"getwindowgeometry", "--shell", id});
    if (!shell) return std::nullopt;
    Window window{id};
    for (const QString& line : shell->split('\n')) {
        if (line.startsWith("WIDTH=")) window.width = line.mid(6).toInt();
        if (line.startsWith("HEIGHT=")) window.height = line.mid(7).toInt();
    }
    return window;
}

// The window manager has taken the window in and made it the active one: clicks and keys go
// to it.
bool ManagedAndActive(const QString& id) {
    const auto clients = Tool("xprop", {"-root", "_NET_CLIENT_LIST"});
    const auto active = Tool("xdotool", {"getactivewindow"});
    if (!clients || !active || *active != id) return false;
    const QString hex = "0x" + QString::number(id.toULongLong(), 16);
    return clients->contains(hex);
}

// Waits for the one visible, managed, active window of the process with that title whose width
// is at least minimumWidth.
std::optional<Window> WaitForWindow(qint64 pid, const QString& title, int minimumWidth,
                                    int maximumWidth) {
    std::optional<Window> window;
    testsupport::WaitFor(
        [&] {
            for (const QString& id : WindowsNamed(pid, title)) {
                const auto candidate = Geometry(id);
                if (candidate && candidate->width >= minimumWidth &&
                    candidate->width <= maximumWidth && ManagedAndActive(id)) {
                    window = candidate;
                    return true;
                }
            }
            return false;
        },
        kWaitMs);
    return window;
}

// A click at a point of the window's client area.
bool ClickAt(const Window& window, int x, int y) {
    return XDo({"mousemove", "--window", window.id, QString::number(x), QString::number(y)}) &&
           XDo({"click", "1"});
}

// Replaces the focused field's text as a user would: select all, then type.
bool TypeOver(const QString& text) {
    return XDo({"key", "--clearmodifiers", "ctrl+a"}) &&
           XDo({"type", "--delay", "20", "--clearmodifiers", text});
}

// The program started on the display with its Preferences folder in `config`; more of the
// environment as given.
void StartOnDisplay(QProcess& program, const testsupport::TempFolder& config,
                    const QProcessEnvironment& more = {}) {
    auto env = QProcessEnvironment::systemEnvironment();
    env.insert("QT_QPA_PLATFORM", "xcb");
    env.insert("XDG_CONFIG_HOME", QString::fromStdString(config.Path().string()));
    // No desktop keychain: the password must not reach the user's own.
    env.remove("DBUS_SESSION_BUS_ADDRESS");
    env.insert(more);
    program.setProcessEnvironment(env);
    program.start(ZEVRIN_PROGRAM, {});
}

// Settings that connect nothing at the start: the popovers connect by the user's clicks alone.
void WriteUnconnectedPrefs(const testsupport::TempFolder& config) {
    // Length prefix stored: the framing reaches the SLIP-only console only by the click on it.
    std::ofstream prefs(config.Path() / Preferences::kFileName);
    prefs << R"({"EOSIP": "10.9.9.9", "EOSUser": 1, "EOSUseSLIP": false,)"
          << R"( "OBSIP": "10.9.9.9", "OBSPort": 1})";
}

// The program's visible windows, by id.
std::vector<QString> VisibleWindows(qint64 pid) {
    const auto found = Tool("xdotool", {"search", "--all", "--onlyvisible", "--pid",
                                        QString::number(pid), "--name", ""});
    std::vector<QString> ids;
    if (found)
        for (const QString& id : found->split('\n', Qt::SkipEmptyParts)) ids.push_back(id);
    return ids;
}

}  // namespace

namespace {

// Connects the console popover to `console` and the OBS popover to `obs` by clicks and typing,
// as a user does, and waits until each peer has heard the program; the OBS popover stays open.
void ConnectBothByClicks(qint64 pid, fakeconsole::FakeConsole& console, FakeOBSPeer& obs,
                         const QString& password) {
    const QString consoleAddress = console.Address().toString();
    const auto main = WaitForWindow(pid, "Zevrin", 300, 100000);
    ASSERT_TRUE(main) << "the main window was never shown and managed";
    // The strips are locked to the window's right and bottom edges (design 1000 x 600).
    const auto clickStrip = [&](int designCentreX) {
        return ClickAt(*main, main->width - (1000 - designCentreX), main->height - 24);
    };

    // The console strip; its popover is 300 x 180, Connect locked to the right and bottom.
    ASSERT_TRUE(clickStrip(730 + 135 / 2));
    const auto consolePopover = WaitForWindow(pid, "Untitled", 300, 300);
    ASSERT_TRUE(consolePopover) << "the console popover did not open";
    ASSERT_TRUE(ClickAt(*consolePopover, 197, 32));
    ASSERT_TRUE(TypeOver(consoleAddress));
    ASSERT_TRUE(ClickAt(*consolePopover, 197, 64));
    ASSERT_TRUE(TypeOver("7"));
    ASSERT_TRUE(ClickAt(*consolePopover, 160, 120));  // "TCP v1.1 SLIP"
    ASSERT_TRUE(ClickAt(*consolePopover, consolePopover->width - 61, consolePopover->height - 31));
    EXPECT_TRUE(testsupport::WaitFor(
        [&] {
            return console.CountRequests("/eos/user i:7") > 0 &&
                   console.CountRequests("/eos/get/cue/1/count") > 0 &&
                   console.CountRequests("/eos/get/macro/count") > 0;
        },
        kWaitMs))
        << "the console received: " << console.Requests().size() << " requests";

    // The OBS strip; its popover is 308 wide (taller with a long status), Connect locked to the
    // right and bottom.
    ASSERT_TRUE(clickStrip(864 + 135 / 2));
    const auto obsPopover = WaitForWindow(pid, "Untitled", 308, 308);
    ASSERT_TRUE(obsPopover) << "the OBS popover did not open";
    ASSERT_TRUE(ClickAt(*obsPopover, 201, 32));
    ASSERT_TRUE(TypeOver("127.0.0.1"));
    ASSERT_TRUE(ClickAt(*obsPopover, 201, 64));
    ASSERT_TRUE(TypeOver(QString::number(obs.Port())));
    ASSERT_TRUE(ClickAt(*obsPopover, 201, 96));
    ASSERT_TRUE(TypeOver(password));
    ASSERT_TRUE(ClickAt(*obsPopover, obsPopover->width - 61, obsPopover->height - 31));
    // Requests come only once the peer has identified the client by its password.
    EXPECT_TRUE(testsupport::WaitFor([&] { return !obs.Requests().empty(); }, kWaitMs))
        << obs.Output();
}

}  // namespace

TEST(ProgramX11, ConnectsTheConsoleAndOBSByClicksAndTypingOnly) {
    testsupport::TempFolder config;
    WriteUnconnectedPrefs(config);
    // The console popover's fixed port; a loopback address of its own keeps it apart.
    auto console = fakeconsole::FakeConsole::OnFreeLoopbackAddress(
        fakeconsole::FakeConsole::Framing::SLIP, fakeconsole::Show::Make(3, "x11"), 3032);
    ASSERT_NE(console, nullptr) << "no 127.0.0.N address is free on port 3032";
    FakeOBSPeer obs({"--password"});
    ASSERT_GT(obs.Port(), 0) << obs.Output();

    QProcess program;
    program.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    StartOnDisplay(program, config);
    ASSERT_TRUE(program.waitForStarted(kWaitMs));
    ASSERT_NO_FATAL_FAILURE(ConnectBothByClicks(program.processId(), *console, obs, "secret"));
    // Matched whole: the fake's port can hold these digits too.
    EXPECT_EQ(obs.Output().find("CLOSED / 4009"), std::string::npos) << obs.Output();

    program.terminate();
    if (!program.waitForFinished(kWaitMs)) program.kill();
}

// Ctrl+Q, typed while the console popover is in front, quits the program.
TEST(ProgramX11, CtrlQQuitsWithTheConsolePopoverInFront) {
    testsupport::TempFolder config;
    WriteUnconnectedPrefs(config);
    QProcess program;
    program.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    StartOnDisplay(program, config);
    ASSERT_TRUE(program.waitForStarted(kWaitMs));
    const qint64 pid = program.processId();
    const auto main = WaitForWindow(pid, "Zevrin", 300, 100000);
    ASSERT_TRUE(main) << "the main window was never shown and managed";
    ASSERT_TRUE(ClickAt(*main, main->width - (1000 - (730 + 135 / 2)), main->height - 24));
    const auto popover = WaitForWindow(pid, "Untitled", 300, 300);
    ASSERT_TRUE(popover) << "the console popover did not open";
    ASSERT_TRUE(XDo({"key", "--clearmodifiers", "ctrl+q"}));
    // Nothing waits for the disk: the quit's bound and a second at most.
    const auto bound = platform::Application::kQuitBound + std::chrono::seconds(1);
    const bool ended = program.waitForFinished(static_cast<int>(bound.count()));
    if (!ended) program.kill();
    ASSERT_TRUE(ended) << "Ctrl+Q in the popover did not quit";
    EXPECT_EQ(program.exitCode(), 0);
}

// Ctrl+Q with the settings changed (both links connected by the popovers) on a disk whose syncs
// never return, and nobody there: once the quit's bound has passed, the only window of the
// program on screen is the box that tells what was not done, both peers have seen their
// connections close, and the process ends by itself within the bound and the box's time, with
// the settings' state on standard error.
TEST(ProgramX11, AQuitNobodyAnswersOnAStuckDiskEndsByItselfWithOnlyItsBoxOnScreen) {
    testsupport::TempFolder config;
    WriteUnconnectedPrefs(config);
    auto console = fakeconsole::FakeConsole::OnFreeLoopbackAddress(
        fakeconsole::FakeConsole::Framing::SLIP, fakeconsole::Show::Make(3, "x11"), 3032);
    ASSERT_NE(console, nullptr) << "no 127.0.0.N address is free on port 3032";
    FakeOBSPeer obs({"--password"});
    ASSERT_GT(obs.Port(), 0) << obs.Output();

    const std::filesystem::path hold = config.Path() / "hold-syncs";
    QProcessEnvironment more;
    more.insert("LD_PRELOAD", ZEVRIN_HELD_SYNC_PRELOAD);
    more.insert("ZEVRIN_TEST_HOLD_SYNCS", QString::fromStdString(hold.string()));
    QProcess program;
    StartOnDisplay(program, config, more);
    ASSERT_TRUE(program.waitForStarted(kWaitMs));
    const qint64 pid = program.processId();
    ASSERT_NO_FATAL_FAILURE(ConnectBothByClicks(pid, *console, obs, "secret"));
    const auto main = WaitForWindow(pid, "Zevrin", 300, 100000);
    ASSERT_TRUE(main);
    ASSERT_TRUE(console->HasClient());

    std::ofstream(hold) << "from now on";
    // The OBS popover is in front.
    ASSERT_TRUE(XDo({"key", "--clearmodifiers", "ctrl+q"}));
    QElapsedTimer sinceQuit;
    sinceQuit.start();

    // The box is a window of its own: not the main window, and alone on screen.
    std::vector<QString> shown;
    testsupport::WaitFor(
        [&] {
            shown = VisibleWindows(pid);
            return shown.size() == 1 && shown[0] != main->id;
        },
        kWaitMs);
    const qint64 boxAfterMs = sinceQuit.elapsed();
    const auto describe = [&] {
        std::string text;
        for (const QString& id : shown) {
            const auto name = Tool("xdotool", {"getwindowname", id});
            const auto size = Geometry(id);
            text += " [" + (name ? name->toStdString() : "?") + " " +
                    std::to_string(size ? size->width : 0) + "x" +
                    std::to_string(size ? size->height : 0) + "]";
        }
        return text;
    };
    ASSERT_EQ(shown.size(), 1u) << "windows on screen:" << describe() << " after " << boxAfterMs
                                << " ms; the program "
                                << (program.state() == QProcess::Running ? "runs" : "ended");
    EXPECT_NE(shown[0], main->id) << "the main window stayed on screen";
    const auto bound = platform::Application::kQuitBound + std::chrono::seconds(1);
    EXPECT_LE(boxAfterMs, bound.count()) << "the box came " << boxAfterMs << " ms after Ctrl+Q";
    // The peers hear their connections' ends as this process turns its loop.
    EXPECT_TRUE(testsupport::WaitFor([&] { return !console->HasClient(); }, 2000))
        << "the console's connection stayed open";
    EXPECT_TRUE(testsupport::WaitFor(
        [&] { return obs.Output().find("CLOSED") != std::string::npos; }, 2000))
        << obs.Output();

    const auto allowed = bound + winMainWindow::kEndBoxReadMs;
    // Waited for with the loop turning, so that the peers of this process go on answering.
    const bool ended = testsupport::WaitFor(
        [&] { return program.state() == QProcess::NotRunning; },
        static_cast<int>(std::max<qint64>(0, allowed.count() - sinceQuit.elapsed())) + 30000,
        "the program's end");
    const qint64 tookMs = sinceQuit.elapsed();
    if (!ended) program.kill();
    ASSERT_TRUE(ended) << "the program still ran 30 s after the bound and the box's time";
    EXPECT_LE(tookMs, allowed.count()) << "the program ended " << tookMs << " ms after Ctrl+Q";
    EXPECT_EQ(program.exitCode(), 0);
    const std::string errors = program.readAllStandardError().toStdString();
    EXPECT_NE(errors.find("The settings were not saved"), std::string::npos) << errors;
}
