#include <gtest/gtest.h>

#include <QTcpServer>
#include <QTcpSocket>
#include <memory>

#include "platform/TcpSocket.h"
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
