#include <gtest/gtest.h>

#include <QTcpServer>
#include <QTcpSocket>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <fstream>
#include <sstream>
#include <thread>

#include "platform/ArrivalWatch.h"
#include "platform/Clock.h"
#include "platform/Guard.h"
#include "platform/TcpSocket.h"
#include "platform/ThreadSteps.h"
#include "tests/common/Scoped.h"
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

// Whether a TCP connection whose local port is `port` waits in CLOSE-WAIT: the peer closed
// and this side did not.
bool InCloseWait(int port) {
    std::ifstream table("/proc/net/tcp");
    std::string line;
    std::getline(table, line);
    while (std::getline(table, line)) {
        std::istringstream fields(line);
        std::string slot, local, remote, state;
        fields >> slot >> local >> remote >> state;
        const auto colon = local.find(':');
        if (colon == std::string::npos) continue;
        if (std::stoi(local.substr(colon + 1), nullptr, 16) == port && state == "08") return true;
    }
    return false;
}

// A peer that closes the connection: the socket's owner is told and does nothing, and the
// connection is closed on this side all the same. What came before the close keeps the moment
// it arrived, though it is read later.
TEST(ArrivalWatch, AConnectionThePeerClosesIsClosedOnThisSideToo) {
    QTcpServer server;
    ASSERT_TRUE(server.listen(QHostAddress::LocalHost));
    platform::TcpSocket socket;
    std::vector<int> errors;
    socket.Error.Set([&](int code) { errors.push_back(code); });
    socket.Address = "127.0.0.1";
    socket.Port = server.serverPort();
    socket.Connect();
    ASSERT_TRUE(WaitFor([&] { return server.hasPendingConnections() && socket.IsConnected(); }));
    std::unique_ptr<QTcpSocket> peer(server.nextPendingConnection());
    const int ourPort = peer->peerPort();

    const std::int64_t sent = platform::Clock::SteadyNanoseconds();
    peer->write("abc");
    ASSERT_TRUE(peer->waitForBytesWritten(5000));
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    const std::int64_t closed = platform::Clock::SteadyNanoseconds();
    peer->close();
    ASSERT_TRUE(WaitFor([&] { return !errors.empty(); })) << "the end was not reported";
    EXPECT_EQ(errors, std::vector<int>{platform::TcpSocket::kLostConnection});
    EXPECT_TRUE(WaitFor([&] { return !InCloseWait(ourPort); }))
        << "the connection stays half-open after the peer closed it";

    std::string read;
    socket.ReadAllInto(read);
    EXPECT_EQ(read, "abc");
    const std::int64_t arrived = socket.ArrivalOf(3);
    EXPECT_GE(arrived, sent);
    EXPECT_LT(arrived, closed);
}

// A wait of the watch's thread that fails is reported once, and the watch goes on dating what
// arrives.
TEST(ArrivalWatch, AFailedWaitIsReportedOnceAndTheWatchGoesOn) {
    std::vector<std::string> reports;
    platform::UnhandledExceptionHandlers.Set(
        [&](std::exception_ptr error) { reports.push_back(platform::DescribeException(error)); });
    const testsupport::Undo restoreHandlers([] { platform::UnhandledExceptionHandlers.Clear(); });
    StallingPeer peer;
    platform::TcpSocket socket;
    socket.Address = "127.0.0.1";
    socket.Port = peer.Port();
    socket.Connect();
    ASSERT_TRUE(peer.Accept());
    ASSERT_TRUE(WaitFor([&] { return socket.IsConnected(); }));

    platform::ArrivalWatch::FailNextWaitForTesting();
    ASSERT_TRUE(WaitFor([&] { return !reports.empty(); })) << "the failure was not reported";
    platform::ArrivalWatch::FailNextWaitForTesting();
    // Past the second failure's restart.
    std::this_thread::sleep_for(std::chrono::milliseconds(400));
    ASSERT_TRUE(testsupport::RunQueuedWork());
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_NE(reports[0].find("The arrival watch's wait failed"), std::string::npos) << reports[0];

    const std::int64_t sent = platform::Clock::SteadyNanoseconds();
    ASSERT_TRUE(peer.Send("xy"));
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    const std::int64_t readFrom = platform::Clock::SteadyNanoseconds();
    std::string read;
    ASSERT_TRUE(WaitFor([&] {
        socket.ReadAllInto(read);
        return read.size() == 2;
    }));
    const std::int64_t arrived = socket.ArrivalOf(2);
    EXPECT_GE(arrived, sent);
    EXPECT_LT(arrived, readFrom) << "dated when read, not when it arrived";
}

// A connected socket and its peer, for the cases that step into the watch's thread.
struct WatchedConnection {
    WatchedConnection() {
        socket.Address = "127.0.0.1";
        socket.Port = peer.Port();
        socket.Connect();
        connected = peer.Accept() && WaitFor([&] { return socket.IsConnected(); });
    }
    StallingPeer peer;
    platform::TcpSocket socket;
    bool connected = false;
};

// What the hook below does at the watch's next count, on the watch's own thread.
enum class AtCount { Nothing, SendMore, Throw };
std::atomic<AtCount> atCount{AtCount::Nothing};
std::thread::id windowThread;
StallingPeer* sender = nullptr;
std::atomic<std::int64_t> moreSentNs{0};
std::atomic<bool> moreDelivered{false};
std::atomic<bool> stepTaken{false};

// The watch misses an arrival that the loop has read before it looked (its wait finds nothing
// ready), so the cases keep the loop from reading until the watch has taken its step.
bool StepTaken() {
    const auto deadline =
        std::chrono::steady_clock::now() + std::chrono::milliseconds(testsupport::kSlowFactMs);
    while (!stepTaken) {
        if (std::chrono::steady_clock::now() >= deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

void StepIntoTheWatch(platform::ThreadStep step) {
    if (step != platform::ThreadStep::ArrivalCounted) return;
    if (std::this_thread::get_id() == windowThread) return;
    switch (atCount.exchange(AtCount::Nothing)) {
        case AtCount::Nothing:
            return;
        case AtCount::SendMore:
            // Between the count and the moment: these bytes come after the one and before the
            // other.
            moreSentNs = platform::Clock::SteadyNanoseconds();
            sender->Send("more");
            moreDelivered = sender->Delivered(30000);
            stepTaken = true;
            return;
        case AtCount::Throw:
            stepTaken = true;
            throw platform::RuntimeException("thrown inside the arrival watch");
    }
}

class ArrivalWatchSteps : public testing::Test {
protected:
    void SetUp() override {
        windowThread = std::this_thread::get_id();
        atCount = AtCount::Nothing;
        stepTaken = false;
        platform::ReplaceThreadStepHook(StepIntoTheWatch);
        platform::UnhandledExceptionHandlers.Set([this](std::exception_ptr error) {
            reports.push_back(platform::DescribeException(error));
        });
    }
    void TearDown() override {
        platform::ReplaceThreadStepHook(nullptr);
        platform::UnhandledExceptionHandlers.Clear();
        sender = nullptr;
    }
    std::vector<std::string> reports;
};

// The watch's thread is named, so a stack or a profile tells it from the others.
TEST_F(ArrivalWatchSteps, ItsThreadHasANameOfItsOwn) {
    WatchedConnection connection;
    ASSERT_TRUE(connection.connected);
    const auto names = testsupport::ThreadNames();
    EXPECT_EQ(std::count(names.begin(), names.end(), "arrival watch"), 1)
        << testing::PrintToString(names);
}

// Bytes that arrive while the watch is between a count and its moment are never dated by that
// moment's count: their stamp is no earlier than their send.
TEST_F(ArrivalWatchSteps, NoByteIsDatedBeforeItCame) {
    WatchedConnection connection;
    ASSERT_TRUE(connection.connected);
    sender = &connection.peer;
    moreDelivered = false;
    atCount = AtCount::SendMore;
    ASSERT_TRUE(connection.peer.Send("first"));
    ASSERT_TRUE(StepTaken()) << "the watch did not count the first bytes";
    ASSERT_TRUE(moreDelivered) << "the bytes sent between the count and the moment";
    std::string read;
    ASSERT_TRUE(WaitFor([&] {
        connection.socket.ReadAllInto(read);
        return read.size() == 9;
    })) << read;
    EXPECT_EQ(read, "firstmore");
    EXPECT_GE(connection.socket.ArrivalOf(9), moreSentNs.load());
}

// A round of the watch's thread that throws ends there: the fault is reported on the window
// thread, and the watch goes on dating what arrives.
TEST_F(ArrivalWatchSteps, AFaultInItsThreadIsReportedAndTheWatchGoesOn) {
    WatchedConnection connection;
    ASSERT_TRUE(connection.connected);
    const auto window = std::this_thread::get_id();
    bool reportedOnWindow = false;
    platform::UnhandledExceptionHandlers.Set([&](std::exception_ptr error) {
        reports.push_back(platform::DescribeException(error));
        reportedOnWindow = std::this_thread::get_id() == window;
    });
    atCount = AtCount::Throw;
    ASSERT_TRUE(connection.peer.Send("ab"));
    ASSERT_TRUE(StepTaken()) << "the watch did not count the bytes";
    ASSERT_TRUE(WaitFor([&] { return !reports.empty(); })) << "the fault was not reported";
    EXPECT_EQ(reports, std::vector<std::string>{"thrown inside the arrival watch"});
    EXPECT_TRUE(reportedOnWindow);

    // Past the pause after the fault.
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    const std::int64_t sent = platform::Clock::SteadyNanoseconds();
    ASSERT_TRUE(connection.peer.Send("cd"));
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    const std::int64_t readFrom = platform::Clock::SteadyNanoseconds();
    std::string read;
    ASSERT_TRUE(WaitFor([&] {
        connection.socket.ReadAllInto(read);
        return read.size() == 4;
    }));
    const std::int64_t arrived = connection.socket.ArrivalOf(4);
    EXPECT_GE(arrived, sent);
    EXPECT_LT(arrived, readFrom) << "dated when read, not when it arrived";
    EXPECT_EQ(reports.size(), 1u);
}

}  // namespace
