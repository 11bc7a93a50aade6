// ShowApp on a real X11 screen: Xvfb, the openbox window manager and two xmessage windows.
#include <QProcess>
#include <QProcessEnvironment>
#include <QRegularExpression>
#include <QStandardPaths>
#include <memory>

#include "AppFixture.h"
#include "platform/RunningApplications.h"

namespace {

// A loaded machine starts X programs slowly.
constexpr int kWaitMs = 60000;

// Ends the processes it started, by their own ids, last started first.
class Processes {
public:
    // The reverse order matters: the message windows and openbox are clients of Xvfb, so the
    // server ends last.
    ~Processes() {
        for (auto it = started_.rbegin(); it != started_.rend(); ++it) {
            (*it)->terminate();
            // Also false at once for a process that has already ended; kill then does nothing.
            if (!(*it)->waitForFinished(5000)) {
                (*it)->kill();
                (*it)->waitForFinished(5000);
            }
        }
    }
    QProcess& Start(const QString& program, const QStringList& arguments,
                    const QString& display = {}) {
        // Each process is held by pointer, so a reference returned earlier stays valid when the
        // vector grows. Start does not wait: a program that fails to start shows up as a timeout
        // in the case.
        started_.push_back(std::make_unique<QProcess>());
        QProcess& process = *started_.back();
        auto env = QProcessEnvironment::systemEnvironment();
        // Xvfb is started without a display and inherits the environment as it is; its clients get
        // the new one.
        if (!display.isEmpty()) env.insert("DISPLAY", display);
        process.setProcessEnvironment(env);
        process.start(program, arguments);
        return process;
    }

private:
    std::vector<std::unique_ptr<QProcess>> started_;
};

// The window numbers of a root window property, read by xprop.
std::vector<std::uint32_t> RootWindows(const QString& display, const QString& property) {
    QProcess xprop;
    auto env = QProcessEnvironment::systemEnvironment();
    env.insert("DISPLAY", display);
    xprop.setProcessEnvironment(env);
    xprop.start("xprop", {"-root", property});
    std::vector<std::uint32_t> windows;
    // Every failure gives an empty list, so a caller polling with WaitFor simply tries again.
    if (!xprop.waitForFinished(10000)) return windows;
    const QString out = QString::fromUtf8(xprop.readAllStandardOutput());
    // xprop prints the numbers after a '#', as in "window id # 0x400006, 0x600006", which gives
    // two entries. A property that is not set has no '#' and gives none.
    const qsizetype hash = out.indexOf('#');
    if (hash < 0) return windows;
    auto matches = QRegularExpression("0x[0-9a-fA-F]+").globalMatch(out.mid(hash));
    while (matches.hasNext()) {
        const std::uint32_t window = matches.next().captured().toUInt(nullptr, 16);
        // Zero means no window, as when nothing is active, and must not count as an entry.
        if (window != 0) windows.push_back(window);
    }
    return windows;
}

// Points this process at another display for as long as the object lives, then puts the old value
// back, or removes the variable if there was none.
class ScopedDisplay {
public:
    explicit ScopedDisplay(const QString& display) {
        // Copied into a string, because the pointer from getenv may not survive the setenv below.
        if (const char* old = std::getenv("DISPLAY")) previous_ = old;
        setenv("DISPLAY", display.toUtf8().constData(), 1);
    }
    ~ScopedDisplay() {
        if (previous_) {
            setenv("DISPLAY", previous_->c_str(), 1);
        } else {
            unsetenv("DISPLAY");
        }
    }

private:
    std::optional<std::string> previous_;
};

}  // namespace

TEST_F(AppTest, ShowAppActivatesTheFirstListedProgramOnX11) {
    for (const char* tool : {"Xvfb", "openbox", "xmessage", "xprop"}) {
        ASSERT_FALSE(QStandardPaths::findExecutable(tool).isEmpty()) << tool << " is missing";
    }
    Processes processes;
    // Xvfb picks a free display number and writes it to the descriptor named.
    QProcess& xvfb = processes.Start(
        "Xvfb", {"-displayfd", "1", "-screen", "0", "640x480x24", "-nolisten", "tcp"});
    // Gathers the output over several polls, since the digits may arrive in pieces. The newline
    // shows that the number is complete: "9" and then "9\n" make display ":99".
    QString number;
    ASSERT_TRUE(testsupport::WaitFor([&] {
        number += QString::fromUtf8(xvfb.readAllStandardOutput());
        return number.endsWith('\n');
    })) << xvfb.readAllStandardError().toStdString();
    const QString display = ":" + number.trimmed();

    // Openbox announces itself before it manages new windows; its start-up command runs once it
    // does, and marks the root window.
    processes.Start("openbox",
                    {"--startup", "xprop -root -f ZEVRIN_WM_READY 32c -set ZEVRIN_WM_READY 1"},
                    display);
    // Polls until the mark reads 1; windows started earlier might not be managed.
    ASSERT_TRUE(testsupport::WaitFor(
        [&] {
            QProcess xprop;
            auto env = QProcessEnvironment::systemEnvironment();
            env.insert("DISPLAY", display);
            xprop.setProcessEnvironment(env);
            xprop.start("xprop", {"-root", "ZEVRIN_WM_READY"});
            return xprop.waitForFinished(10000) && xprop.readAllStandardOutput().contains("= 1");
        },
        kWaitMs));

    // Started alone and waited for, so that clients[0] is known to be this window and clients[1]
    // the second.
    QProcess& first = processes.Start("xmessage", {"first"}, display);
    ASSERT_TRUE(testsupport::WaitFor(
        [&] { return RootWindows(display, "_NET_CLIENT_LIST").size() == 1; }, kWaitMs))
        << "display " << display.toStdString() << ": "
        << first.readAllStandardError().toStdString();
    processes.Start("xmessage", {"second"}, display);
    std::vector<std::uint32_t> clients;
    ASSERT_TRUE(testsupport::WaitFor(
        [&] {
            // Assigned on each poll, so the list from the successful one remains for the checks
            // below. The second window must be active by then, or activating the first would prove
            // nothing.
            clients = RootWindows(display, "_NET_CLIENT_LIST");
            return clients.size() == 2 && RootWindows(display, "_NET_ACTIVE_WINDOW") ==
                                              std::vector<std::uint32_t>{clients[1]};
        },
        kWaitMs));

    // The children got their display through their own environments; this sets it for the lookups
    // made inside the test process.
    ScopedDisplay scoped(display);
    // xmessage names no process, so each window is a program of its own.
    const auto running = platform::RunningApplications::Current().Applications();
    ASSERT_EQ(running.size(), 2u);
    EXPECT_EQ(running[0].Name, "Xmessage");
    EXPECT_EQ(running[0].Windows, std::vector<std::uint32_t>{clients[0]});
    EXPECT_EQ(running[1].Windows, std::vector<std::uint32_t>{clients[1]});

    // Both windows are named Xmessage and match, so the first listed one must be activated. The
    // window manager acts in its own time, hence the wait.
    MakeApp().HandleZevrinCommand("/zevrin/ShowApp/xmessage", {});
    EXPECT_TRUE(testsupport::WaitFor(
        [&] {
            return RootWindows(display, "_NET_ACTIVE_WINDOW") ==
                   std::vector<std::uint32_t>{clients[0]};
        },
        kWaitMs));
}

TEST_F(AppTest, WithoutADisplayNoProgramsAreListed) {
    const char* old = std::getenv("DISPLAY");
    // Holds a copy, since the calls below change the variable. The checks are EXPECT, not ASSERT,
    // so a failure still reaches the code that restores it.
    const std::optional<std::string> previous =
        old ? std::optional<std::string>(old) : std::nullopt;
    unsetenv("DISPLAY");
    EXPECT_TRUE(platform::RunningApplications::Current().Applications().empty());
    // The second way to have no display: the variable is set, but names a screen that cannot be
    // opened.
    setenv("DISPLAY", ":99999", 1);
    EXPECT_TRUE(platform::RunningApplications::Current().Applications().empty());
    if (previous) {
        setenv("DISPLAY", previous->c_str(), 1);
    } else {
        unsetenv("DISPLAY");
    }
}
