// Interoperation with liblo's command-line tools, a real OSC peer.
#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QProcess>
#include <QStandardPaths>
#include <QTcpServer>
#include <QUdpSocket>
#include <functional>

#include "osc/OSCBundle.h"
#include "osc/OSCTCPSocket.h"
#include "osc/OSCUDPSocket.h"
#include "tests/common/TestSupport.h"
#include "tests/osc/OSCTestSupport.h"

using ObrelOSC::OSCParameter;
using osctest::Message;
using testsupport::WaitFor;
using Type = ObrelOSC::OSCParameterType;

namespace {

// How long a message may take to show in the dump before it is sent again, and how long the
// tool may take to listen at all.
constexpr int kRepeatMs = 500;
constexpr int kWaitMs = 20000;

QString Tool(const char* name) {
    const QString path = QStandardPaths::findExecutable(name);
    EXPECT_FALSE(path.isEmpty()) << name << " is missing (liblo-tools)";
    return path;
}

// A port the system had free a moment ago, for a tool that must be told its port.
quint16 FreeUdpPort() {
    QUdpSocket probe;
    probe.bind(QHostAddress::LocalHost, 0);
    return probe.localPort();
}

quint16 FreeTcpPort() {
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost, 0);
    return probe.serverPort();
}

class Dump {
public:
    explicit Dump(const QString& where) {
        process_.setProgram(Tool("oscdump"));
        process_.setArguments({"-L", where});
        process_.start();
        EXPECT_TRUE(process_.waitForStarted(10000));
    }
    ~Dump() {
        process_.terminate();
        if (!process_.waitForFinished(5000)) process_.kill();
        process_.waitForFinished(5000);
    }
    // Repeats the action until the dump holds the text: the tool may not listen yet, so what
    // is sent before it does is lost.
    bool WaitFor(const std::string& text, const std::function<void()>& action) {
        QElapsedTimer sinceAction;
        action();
        sinceAction.start();
        return testsupport::WaitFor(
            [&] {
                output_ += process_.readAllStandardOutput().toStdString();
                if (output_.find(text) != std::string::npos) return true;
                if (sinceAction.elapsed() >= kRepeatMs) {
                    action();
                    sinceAction.restart();
                }
                return false;
            },
            kWaitMs, "\"" + text + "\" from oscdump");
    }
    const std::string& Output() const { return output_; }

private:
    QProcess process_;
    std::string output_;
};

}  // namespace

TEST(Interop, OscsendReachesOurUdpSocketWithEveryType) {
    ObrelOSC::OSCUDPSocket socket;
    ASSERT_TRUE(socket.Bind(0));
    osctest::Recorder recorder;
    recorder.Attach(socket);
    QProcess oscsend;
    oscsend.start(Tool("oscsend"), {"127.0.0.1", QString::number(socket.BoundPort()),
                                    "/zevrin/interop", "ihfdsScmTFNI", "7", "-5000000000", "2.5",
                                    "8.25", "text with spaces", "sym", "A", "01903c7f"});
    ASSERT_TRUE(oscsend.waitForFinished(10000));
    EXPECT_EQ(oscsend.exitCode(), 0) << oscsend.readAllStandardError().toStdString();
    ASSERT_TRUE(WaitFor([&] { return recorder.dispatched == 1; }));
    // liblo puts the character in the last of its four bytes.
    EXPECT_EQ(recorder.log[0],
              "/zevrin/interop i:7 h:-5000000000 f:2.5 d:8.25 s:text with spaces S:sym c:A "
              "m:01 90 3c 7f T F N I");
}

TEST(Interop, OscdumpReceivesOurVersionReplyOverUdp) {
    const quint16 port = FreeUdpPort();
    Dump dump(QString::number(port));
    ObrelOSC::OSCUDPSocket socket;
    ASSERT_TRUE(socket.Bind(0));
    socket.DestinationIP = "127.0.0.1";
    socket.DestinationPort = port;
    QUdpSocket requester;
    const std::string request = Message("/obrelosc/version", {});
    EXPECT_TRUE(dump.WaitFor("/ObrelOSC/Version f 8.0", [&] {
        requester.writeDatagram(request.data(), static_cast<qint64>(request.size()),
                                QHostAddress::LocalHost, static_cast<quint16>(socket.BoundPort()));
    })) << dump.Output();
}

TEST(Interop, OscdumpReadsBothTcpFramings) {
    for (bool slip : {false, true}) {
        SCOPED_TRACE(slip ? "SLIP" : "length prefix");
        const quint16 port = FreeTcpPort();
        Dump dump("osc.tcp://:" + QString::number(port));
        ObrelOSC::OSCTCPSocket socket;
        socket.UseSLIP = slip;
        socket.Address = "127.0.0.1";
        socket.Port = port;
        // The bundle's bytes hold the SLIP special bytes C0 and DB.
        ObrelOSC::OSCBundle bundle;
        bundle.AddMethod("/eos/out/active/cue/1/2", {{Type::Float, 0.5}});
        bundle.AddMethod("/zevrin/tcp", {{Type::Int32, static_cast<std::int32_t>(0xC0DBC0DBu)},
                                         {Type::String, "label"}});
        EXPECT_TRUE(dump.WaitFor("/zevrin/tcp is -1059340069 \"label\"", [&] {
            if (!socket.IsConnected()) {
                socket.Connect();
                testsupport::LookFor([&] { return socket.IsConnected(); }, 200);
                return;
            }
            ObrelOSC::SendOSCMethod(&socket, "/eos/user", {{Type::Int64, 5}});
            socket.Send(bundle);
        })) << dump.Output();
        EXPECT_NE(dump.Output().find("/eos/user h 5"), std::string::npos) << dump.Output();
        EXPECT_NE(dump.Output().find("/eos/out/active/cue/1/2 f 0.5"), std::string::npos)
            << dump.Output();
        socket.Close();
    }
}
