// The built program on a real X display under a real window manager (openbox under Xvfb), driven
// only by xdotool's clicks and typing, as a user connects it: the console popover from its strip
// to a fake console, then the OBS popover to tests/common/fake_obs.py, which asks for a password.
// Click positions are the windows' design positions, taken from the edges they are locked to.
#include <gtest/gtest.h>

#include <QHostAddress>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTest>
#include <fstream>
#include <optional>
#include <string>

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

}  // namespace

TEST(ProgramX11, ConnectsTheConsoleAndOBSByClicksAndTypingOnly) {
    testsupport::TempFolder config;
    // Length prefix stored: the framing reaches the SLIP-only console only by the click on it.
    {
        std::ofstream prefs(config.Path() / Preferences::kFileName);
        prefs << R"({"EOSIP": "10.9.9.9", "EOSUser": 1, "EOSUseSLIP": false,)"
              << R"( "OBSIP": "10.9.9.9", "OBSPort": 1})";
    }
    // The console popover's fixed port; a loopback address of its own keeps it apart.
    auto console = fakeconsole::FakeConsole::OnFreeLoopbackAddress(
        fakeconsole::FakeConsole::Framing::SLIP, fakeconsole::Show::Make(3, "x11"), 3032);
    ASSERT_NE(console, nullptr) << "no 127.0.0.N address is free on port 3032";
    const QString consoleAddress = console->Address().toString();
    FakeOBSPeer obs({"--password"});
    ASSERT_GT(obs.Port(), 0) << obs.Output();

    QProcess program;
    auto env = QProcessEnvironment::systemEnvironment();
    env.insert("QT_QPA_PLATFORM", "xcb");
    env.insert("XDG_CONFIG_HOME", QString::fromStdString(config.Path().string()));
    // No desktop keychain: the password must not reach the user's own.
    env.remove("DBUS_SESSION_BUS_ADDRESS");
    program.setProcessEnvironment(env);
    program.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    program.start(ZEVRIN_PROGRAM, {});
    ASSERT_TRUE(program.waitForStarted(kWaitMs));
    const qint64 pid = program.processId();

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
            return console->CountRequests("/eos/user i:7") > 0 &&
                   console->CountRequests("/eos/get/cue/1/count") > 0 &&
                   console->CountRequests("/eos/get/macro/count") > 0;
        },
        kWaitMs))
        << "the console received: " << console->Requests().size() << " requests";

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
    ASSERT_TRUE(TypeOver("secret"));
    ASSERT_TRUE(ClickAt(*obsPopover, obsPopover->width - 61, obsPopover->height - 31));
    // Requests come only once the peer has identified the client by its password.
    EXPECT_TRUE(testsupport::WaitFor([&] { return !obs.Requests().empty(); }, kWaitMs))
        << obs.Output();
    // Matched whole: the fake's port can hold these digits too.
    EXPECT_EQ(obs.Output().find("CLOSED / 4009"), std::string::npos) << obs.Output();

    program.terminate();
    if (!program.waitForFinished(kWaitMs)) program.kill();
}
