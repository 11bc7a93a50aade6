#include <gtest/gtest.h>

#include <QUdpSocket>

#include "platform/UdpSocket.h"
#include "tests/common/TestSupport.h"

TEST(UdpSocket, OneNotificationDrainsEveryWaitingDatagram) {
    platform::UdpSocket socket;
    ASSERT_TRUE(socket.Bind(0));
    std::vector<std::string> received;
    socket.DatagramReceived.Set(
        [&](const platform::Datagram& d) { received.push_back(d.Data.toStdString()); });
    QUdpSocket sender;
    for (const char* text : {"one", "two", "three"})
        sender.writeDatagram(text, qstrlen(text), QHostAddress::LocalHost, socket.BoundPort());
    testsupport::WaitFor([&] { return received.size() == 3; });
    EXPECT_EQ(received, (std::vector<std::string>{"one", "two", "three"}));
}

TEST(UdpSocket, MoreDatagramsThanOneNotificationReadAllArriveInOrder) {
    platform::UdpSocket socket;
    ASSERT_TRUE(socket.Bind(0));
    constexpr int kCount = 150;
    std::vector<int> received;
    socket.DatagramReceived.Set(
        [&](const platform::Datagram& d) { received.push_back(d.Data.toInt()); });
    QUdpSocket sender;
    std::vector<int> sent;
    for (int i = 0; i < kCount; ++i) {
        const QByteArray text = QByteArray::number(i);
        sender.writeDatagram(text, QHostAddress::LocalHost, socket.BoundPort());
        sent.push_back(i);
    }
    testsupport::WaitFor([&] { return received.size() == sent.size(); });
    EXPECT_EQ(received, sent);
}

TEST(UdpSocket, RefusesBadPortsAndAddresses) {
    platform::UdpSocket socket;
    int error = 0;
    socket.Error.Set([&](int code) { error = code; });
    EXPECT_FALSE(socket.Bind(70000));
    EXPECT_EQ(error, 107);
    EXPECT_FALSE(socket.Write("not an address", 9, "x"));
    EXPECT_FALSE(socket.Write("127.0.0.1", 0, "x"));
}
