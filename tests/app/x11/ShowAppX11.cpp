// ShowApp on a real X11 screen: the display and openbox come from run-under-x11.sh, the
// programs are two xmessage windows.
#include <QProcess>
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
    ~Processes() {
        for (auto it = started_.rbegin(); it != started_.rend(); ++it) {
            (*it)->terminate();
            if (!(*it)->waitForFinished(5000)) {
                (*it)->kill();
                (*it)->waitForFinished(5000);
            }
        }
    }
    QProcess& Start(const QString& program, const QStringList& arguments) {
        started_.push_back(std::make_unique<QProcess>());
        QProcess& process = *started_.back();
        process.start(program, arguments);
        return process;
    }

private:
    std::vector<std::unique_ptr<QProcess>> started_;
};

// The window numbers of a root window property, read by xprop.
std::vector<std::uint32_t> RootWindows(const QString& property) {
    QProcess xprop;
    xprop.start("xprop", {"-root", property});
    std::vector<std::uint32_t> windows;
    if (!xprop.waitForFinished(10000)) return windows;
    const QString out = QString::fromUtf8(xprop.readAllStandardOutput());
    const qsizetype hash = out.indexOf('#');
    if (hash < 0) return windows;
    auto matches = QRegularExpression("0x[0-9a-fA-F]+").globalMatch(out.mid(hash));
    while (matches.hasNext()) {
        const std::uint32_t window = matches.next().captured().toUInt(nullptr, 16);
        if (window != 0) windows.push_back(window);
    }
    return windows;
}

}  // namespace

TEST_F(AppTest, ShowAppActivatesTheFirstListedProgramOnX11) {
    ASSERT_NE(std::getenv("DISPLAY"), nullptr) << "run under run-under-x11.sh";
    for (const char* tool : {"xmessage", "xprop"}) {
        ASSERT_FALSE(QStandardPaths::findExecutable(tool).isEmpty()) << tool << " is missing";
    }
    ASSERT_TRUE(RootWindows("_NET_CLIENT_LIST").empty());
    Processes processes;
    QProcess& first = processes.Start("xmessage", {"first"});
    ASSERT_TRUE(
        testsupport::WaitFor([&] { return RootWindows("_NET_CLIENT_LIST").size() == 1; }, kWaitMs))
        << first.readAllStandardError().toStdString();
    processes.Start("xmessage", {"second"});
    std::vector<std::uint32_t> clients;
    ASSERT_TRUE(testsupport::WaitFor(
        [&] {
            clients = RootWindows("_NET_CLIENT_LIST");
            return clients.size() == 2 &&
                   RootWindows("_NET_ACTIVE_WINDOW") == std::vector<std::uint32_t>{clients[1]};
        },
        kWaitMs));

    // xmessage names no process, so each window is a program of its own.
    const auto running = platform::RunningApplications::Current().Applications();
    ASSERT_EQ(running.size(), 2u);
    EXPECT_EQ(running[0].Name, "Xmessage");
    EXPECT_EQ(running[0].Windows, std::vector<std::uint32_t>{clients[0]});
    EXPECT_EQ(running[1].Windows, std::vector<std::uint32_t>{clients[1]});

    MakeApp().HandleZevrinCommand("/zevrin/ShowApp/xmessage", {});
    EXPECT_TRUE(testsupport::WaitFor(
        [&] { return RootWindows("_NET_ACTIVE_WINDOW") == std::vector<std::uint32_t>{clients[0]}; },
        kWaitMs));
}
