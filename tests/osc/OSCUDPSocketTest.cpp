/*
 * Exchanges real datagrams with an OSCUDPSocket over the loopback interface and checks which
 * events it raises and where its own messages go. In the UdpLink fixture, sender plays the remote
 * peer, destination stands for the configured reply target, and recorder logs what the socket
 * reports. Arrival is asynchronous, so a test sends, waits until a handler has noted the result,
 * and then compares. To show that something did not happen, a test sends a later datagram and
 * waits for that one.
 */
#include <gtest/gtest.h>

#include <QNetworkDatagram>
#include <QUdpSocket>

#include "osc/OSCMethod.h"
#include "osc/OSCUDPSocket.h"
#include "platform/Errors.h"
#include "platform/Guard.h"
#include "tests/common/TestSupport.h"
#include "tests/osc/OSCTestSupport.h"

using ObrelOSC::OSCParameter;
using ObrelOSC::OSCUDPSocket;
using osctest::Message;
using testsupport::ToHex;
using testsupport::WaitFor;
using Type = ObrelOSC::OSCParameterType;

namespace {

class UdpLink : public ::testing::Test {
protected:
    void SetUp() override {
        // Handlers go in before the socket is bound, so no datagram can arrive unrecorded. Port 0
        // lets the system pick free ports, which keeps parallel runs from colliding.
        recorder.Attach(socket);
        ASSERT_TRUE(socket.Bind(0));
        ASSERT_TRUE(sender.bind(QHostAddress::LocalHost, 0));
        ASSERT_TRUE(destination.bind(QHostAddress::LocalHost, 0));
    }
    // The handlers are global and may capture a test's locals by reference. TearDown also runs
    // after a failed ASSERT, so they don't outlive the test.
    void TearDown() override { platform::UnhandledExceptionHandlers.Clear(); }

    void SendToSocket(const std::string& bytes) {
        sender.writeDatagram(bytes.data(), static_cast<qint64>(bytes.size()),
                             QHostAddress::LocalHost, static_cast<quint16>(socket.BoundPort()));
    }
    // Takes the first waiting datagram. A timeout yields an empty string, which the callers see as
    // a mismatch with the message they expect.
    static std::string Receive(QUdpSocket& at) {
        std::string data;
        WaitFor([&] {
            if (!at.hasPendingDatagrams()) return false;
            data = at.receiveDatagram().data().toStdString();
            return true;
        });
        return data;
    }

    OSCUDPSocket socket;
    QUdpSocket sender;
    QUdpSocket destination;
    osctest::Recorder recorder;
};

}  // namespace

TEST_F(UdpLink, DispatchesWithTheSendersAddressAndPort) {
    std::string remote;
    std::int64_t port = 0;
    socket.MethodInvoked.Set([&](const std::string& address,
                                 const std::vector<OSCParameter>& parameters,
                                 const std::string& remoteAddress, std::int64_t remotePort) {
        recorder.log.push_back(address + " " + osctest::Describe(parameters));
        remote = remoteAddress;
        port = remotePort;
    });
    SendToSocket(Message("/zevrin/StartRecord", {{Type::String, "x"}}));
    // Has to be an ASSERT: log[0] below would read past the end of an empty log.
    ASSERT_TRUE(WaitFor([&] { return !recorder.log.empty(); }));
    EXPECT_EQ(recorder.log[0], "/zevrin/StartRecord s:x");
    EXPECT_EQ(remote, "127.0.0.1");
    EXPECT_EQ(port, sender.localPort());
}

TEST_F(UdpLink, QuestionableAndNonOSCDatagrams) {
    std::vector<std::string> nonOSC;
    socket.ReceivedNonOSCDatagram.Set(
        [&](const platform::Datagram& datagram) { nonOSC.push_back(datagram.Data.toStdString()); });
    // The message takes 12 bytes, four each for address, type tags and integer; two stray bytes
    // make 14, no longer a multiple of four.
    const std::string ten = Message("/a", {{Type::Int32, 1}}) + "xy";
    SendToSocket(ten);
    SendToSocket("abcd");
    SendToSocket("");
    // The odd-sized datagram went out first, so once both later ones are reported it has had its
    // turn, and the zero count below means it was dropped.
    ASSERT_TRUE(WaitFor([&] { return nonOSC.size() == 2; }));
    EXPECT_EQ(nonOSC, (std::vector<std::string>{"abcd", ""}));
    EXPECT_EQ(recorder.dispatched, 0);

    // Returning true lets the datagram be parsed after all; the stray bytes add nothing to the
    // result.
    socket.ReceivedQuestionableDatagram.Set([](const platform::Datagram&) { return true; });
    SendToSocket(ten);
    ASSERT_TRUE(WaitFor([&] { return recorder.dispatched == 1; }));
    EXPECT_EQ(recorder.log.back(), "/a i:1");
}

TEST_F(UdpLink, VersionReplyGoesToTheDestinationOnly) {
    socket.DestinationIP = "127.0.0.1";
    socket.DestinationPort = destination.localPort();
    // The different letter case still counts as the version request, which the socket answers
    // itself without raising MethodInvoked.
    SendToSocket(Message("/OBRELOSC/version", {}));
    EXPECT_EQ(ToHex(Receive(destination)),
              ToHex(Message("/ObrelOSC/Version", {{Type::Float, 8.0}})));
    EXPECT_FALSE(sender.hasPendingDatagrams());
    EXPECT_EQ(recorder.dispatched, 0);

    // No destination: the reply goes nowhere and nothing fails.
    socket.DestinationIP.clear();
    socket.DestinationPort = 0;
    SendToSocket(Message("/ObrelOSC/Version", {}));
    // Its dispatch shows that the socket keeps working after a reply that had nowhere to go.
    SendToSocket(Message("/after", {}));
    ASSERT_TRUE(WaitFor([&] { return recorder.dispatched == 1; }));
}

TEST_F(UdpLink, SendWithAnAddressLeavesTheDestinationAlone) {
    socket.DestinationIP = "127.0.0.1";
    // Differs from the port passed to Send, so the test would notice both a Send that ignored its
    // arguments and one that stored them.
    socket.DestinationPort = 9;
    socket.Send(ObrelOSC::OSCMethod("/to", {}), "127.0.0.1", destination.localPort());
    EXPECT_EQ(Receive(destination), Message("/to", {}));
    EXPECT_EQ(socket.DestinationPort, 9);
    EXPECT_EQ(socket.DestinationIP, "127.0.0.1");
}

TEST_F(UdpLink, AFailingHandlerEndsOnlyItsDatagram) {
    std::vector<std::string> reported;
    platform::UnhandledExceptionHandlers.Set(
        [&](std::exception_ptr error) { reported.push_back(platform::DescribeException(error)); });
    std::vector<std::string> seen;
    socket.MethodInvoked.Set([&](const std::string& address, auto&&...) {
        // Noted before the throw, so the failing call counts towards the two awaited below.
        seen.push_back(address);
        if (address == "/boom") throw platform::RuntimeException("boom");
    });
    SendToSocket(Message("/boom", {}));
    SendToSocket(Message("/after", {}));
    ASSERT_TRUE(WaitFor([&] { return seen.size() == 2; }));
    EXPECT_EQ(reported, std::vector<std::string>{"boom"});
}
