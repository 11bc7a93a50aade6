#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "platform/ArrivalWatch.h"
#include "platform/Clock.h"
#include "platform/TcpSocket.h"
#include "tests/common/StallingPeer.h"
#include "tests/common/TestSupport.h"

using testsupport::StallingPeer;
using testsupport::WaitFor;

namespace {

// Bytes sent apart are dated apart, each by the arrival that brought it, though nobody reads
// them; the watch knows nothing of bytes not come yet.
TEST(ArrivalWatch, DatesEachByteByTheArrivalThatBroughtIt) {
    StallingPeer peer;
    platform::TcpSocket socket;
    socket.Address = "127.0.0.1";
    socket.Port = peer.Port();
    socket.Connect();
    ASSERT_TRUE(peer.Accept());
    ASSERT_TRUE(WaitFor([&] { return socket.IsConnected(); }));

    const std::int64_t firstSent = platform::Clock::SteadyNanoseconds();
    ASSERT_TRUE(peer.Send("ab"));
    // Far enough apart that a busy machine still wakes the watch in between.
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    const std::int64_t secondSent = platform::Clock::SteadyNanoseconds();
    ASSERT_TRUE(peer.Send("c"));
    // Read only now, and all at once.
    std::string read;
    ASSERT_TRUE(WaitFor([&] {
        socket.ReadAllInto(read);
        return read.size() == 3;
    }));
    const std::int64_t readAt = platform::Clock::SteadyNanoseconds();

    const std::int64_t first = socket.ArrivalOf(2);
    const std::int64_t second = socket.ArrivalOf(3);
    EXPECT_GE(first, firstSent);
    EXPECT_LT(first, secondSent);
    EXPECT_GE(second, secondSent);
    EXPECT_LT(second, readAt);
}

// The watch holds a duplicate of the socket's descriptor: closing the socket still ends the
// connection at once, and the peer sees it.
TEST(ArrivalWatch, ClosingOrDestroyingTheSocketEndsTheConnection) {
    for (const bool destroy : {false, true}) {
        SCOPED_TRACE(destroy ? "destroy" : "close");
        StallingPeer peer;
        auto socket = std::make_unique<platform::TcpSocket>();
        socket->Address = "127.0.0.1";
        socket->Port = peer.Port();
        socket->Connect();
        ASSERT_TRUE(peer.Accept());
        ASSERT_TRUE(WaitFor([&] { return socket->IsConnected(); }));
        ASSERT_TRUE(peer.Send("x"));
        if (destroy) {
            socket.reset();
        } else {
            socket->Close();
        }
        EXPECT_TRUE(peer.SeesEnd(30000));
    }
}

}  // namespace
