#include <gtest/gtest.h>

#include <QTcpServer>
#include <QTcpSocket>
#include <memory>

#include "platform/TcpSocket.h"
#include "tests/common/StallingPeer.h"
#include "tests/common/TestSupport.h"

using testsupport::WaitFor;

// A handler that closes or destroys its socket (a reconnect does) must leave Qt nothing freed
// to read, and nothing the old connection signals afterwards may reach the events.
TEST(TcpSocket, AHandlerMayCloseOrDestroyItsSocket) {
    enum class Where { DataAvailable, Error };
    for (Where where : {Where::DataAvailable, Where::Error}) {
        for (bool destroy : {false, true}) {
            SCOPED_TRACE(std::string(where == Where::Error ? "error, " : "data, ") +
                         (destroy ? "destroy" : "close"));
            QTcpServer server;
            ASSERT_TRUE(server.listen(QHostAddress::LocalHost, 0));
            auto socket = std::make_unique<platform::TcpSocket>();
            socket->Address = "127.0.0.1";
            socket->Port = server.serverPort();
            int events = 0;
            auto leave = [&] {
                ++events;
                if (destroy) {
                    socket.reset();
                } else {
                    socket->Close();
                }
            };
            socket->DataAvailable.Set([&] {
                if (where == Where::DataAvailable) leave();
            });
            socket->Error.Set([&](int) {
                if (where == Where::Error) leave();
            });
            socket->Connect();
            ASSERT_TRUE(WaitFor([&] { return server.hasPendingConnections(); }));
            std::unique_ptr<QTcpSocket> peer(server.nextPendingConnection());
            ASSERT_TRUE(WaitFor([&] { return socket && socket->IsConnected(); }));
            peer->write("hello");
            peer->flush();
            if (where == Where::Error) {
                ASSERT_TRUE(WaitFor([&] { return socket->BytesAvailable() > 0; }));
                peer->disconnectFromHost();
            }
            ASSERT_TRUE(WaitFor([&] { return events > 0; }));
            if (peer->state() == QAbstractSocket::ConnectedState) {
                // Sent at once, so the next turn of the loop would see them.
                peer->write("more");
                peer->flush();
                peer->disconnectFromHost();
            }
            ASSERT_TRUE(testsupport::RunQueuedWork());
            EXPECT_EQ(events, 1);
            EXPECT_EQ(socket == nullptr, destroy);
        }
    }
}

// A peer that holds a small write while its last is not acknowledged (OBS's server does) sends
// what follows a message at once once the socket has read that message: the socket acknowledges
// what it read without waiting for a reply of its own to carry the acknowledgement, so the next
// message is neither held up to 40 ms nor stamped that late.
TEST(TcpSocket, APeerHoldingWritesForOurAcknowledgementSendsOnceWeHaveRead) {
    testsupport::StallingPeer peer;
    platform::TcpSocket socket;
    socket.Address = "127.0.0.1";
    socket.Port = peer.Port();
    std::string read;
    bool replying = true;
    socket.DataAvailable.Set([&] {
        socket.ReadAllInto(read);
        if (replying) socket.Write("q");
    });
    socket.Connect();
    ASSERT_TRUE(peer.Accept());
    ASSERT_TRUE(WaitFor([&] { return socket.IsConnected(); }));
    peer.HoldSmallWrites();
    // A conversation, as requests and their answers go: the system comes to count on our
    // replies to carry its acknowledgements, and delays them.
    for (std::size_t i = 1; i <= 8; ++i) {
        ASSERT_TRUE(peer.Send("a"));
        ASSERT_TRUE(WaitFor([&] { return read.size() == i; }));
        ASSERT_FALSE(peer.ReadThrough("q", 30000).empty());
    }
    replying = false;
    ASSERT_TRUE(peer.Send("answer"));
    ASSERT_TRUE(WaitFor([&] { return read.ends_with("answer"); }));
    ASSERT_TRUE(peer.Send("event"));
    EXPECT_EQ(peer.BytesNotSent(), 0) << "the peer holds its next message for our acknowledgement";
    EXPECT_TRUE(WaitFor([&] { return read.ends_with("event"); }));
}
