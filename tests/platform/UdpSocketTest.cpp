#include <gtest/gtest.h>

#include <QUdpSocket>
#include <chrono>
#include <memory>
#include <optional>
#include <thread>

#include "platform/Clock.h"
#include "platform/DateTime.h"
#include "platform/Timer.h"
#include "platform/UdpSocket.h"
#include "tests/common/Scoped.h"
#include "tests/common/TestSupport.h"

namespace {

void Send(QUdpSocket& sender, const QByteArray& text, int port) {
    sender.writeDatagram(text, QHostAddress::LocalHost, static_cast<quint16>(port));
}

// The system stamps arrivals only once it has turned its stamping on, a moment after the first
// socket asks for it; until then a datagram is stamped as it is read. True once a datagram that
// waited 50 ms unread is handled with its arrival.
bool ArrivalsStamped(platform::UdpSocket& socket, QUdpSocket& sender) {
    constexpr std::int64_t kWaitedNs = 50'000'000;
    std::optional<std::int64_t> age;
    const testsupport::ScopedHook probe(socket.DatagramReceived, [&](const platform::Datagram&) {
        age = platform::DateTime().UtcNanoseconds() - platform::Clock::EventMomentUtcNanoseconds();
    });
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (std::chrono::steady_clock::now() < deadline) {
        age.reset();
        Send(sender, "probe", socket.BoundPort());
        std::this_thread::sleep_for(std::chrono::nanoseconds(kWaitedNs));
        if (!testsupport::WaitFor([&] { return age.has_value(); }, testsupport::kPromptFactMs,
                                  "the probe datagram"))
            return false;
        if (*age >= kWaitedNs * 4 / 5) return true;
    }
    ADD_FAILURE() << "the system did not stamp this socket's arrivals within 20 s";
    return false;
}

}  // namespace

TEST(UdpSocket, OneNotificationReadsEveryWaitingDatagramOfASmallBatch) {
    platform::UdpSocket socket;
    ASSERT_TRUE(socket.Bind(0));
    std::vector<std::string> received;
    socket.DatagramReceived.Set(
        [&](const platform::Datagram& d) { received.push_back(d.Data.toStdString()); });
    QUdpSocket sender;
    for (const char* text : {"one", "two", "three"}) Send(sender, text, socket.BoundPort());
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
        Send(sender, QByteArray::number(i), socket.BoundPort());
        sent.push_back(i);
    }
    testsupport::WaitFor([&] { return received.size() == sent.size(); });
    EXPECT_EQ(received, sent);
}

// Two senders in bursts the kernel buffer holds: nothing is lost, and a deferred call posted at
// a burst's first datagram runs before the batch after the first 64 is read. A small datagram
// takes about 1 KiB of the default 208 KiB buffer, so 2 x 50 fit with room while the reader waits
// for a busy machine's scheduler.
TEST(UdpSocket, AFloodLosesNothingAndLetsTheEventLoopRunBetweenBatches) {
    platform::UdpSocket socket;
    ASSERT_TRUE(socket.Bind(0));
    constexpr int kPerSender = 50000;
    constexpr int kBurst = 50;
    int received = 0;
    int burstStart = 0;
    int lateDeferredCalls = 0;
    int deferredCalls = 0;
    socket.DatagramReceived.Set([&](const platform::Datagram&) {
        if (received++ != burstStart) return;
        const int first = received;
        platform::CallLater(0, [&, first] {
            ++deferredCalls;
            if (received - first >= platform::UdpSocket::kDatagramsPerTurn) ++lateDeferredCalls;
        });
    });
    QUdpSocket senders[2];
    const QByteArray payload(32, 'x');
    for (int sent = 0; sent < kPerSender; sent += kBurst) {
        burstStart = received;
        for (auto& sender : senders) {
            for (int i = 0; i < kBurst; ++i) Send(sender, payload, socket.BoundPort());
        }
        const int expected = burstStart + 2 * kBurst;
        ASSERT_TRUE(testsupport::WaitFor([&] { return received == expected; }, 10000))
            << received << " of " << expected;
    }
    EXPECT_EQ(received, 2 * kPerSender);
    testsupport::WaitFor([&] { return deferredCalls == kPerSender / kBurst; }, 10000);
    EXPECT_EQ(deferredCalls, kPerSender / kBurst);
    EXPECT_EQ(lateDeferredCalls, 0);
}

TEST(UdpSocket, AHandlerMayCloseOrDestroyItsSocket) {
    for (bool destroy : {false, true}) {
        SCOPED_TRACE(destroy ? "destroy" : "close");
        auto socket = std::make_unique<platform::UdpSocket>();
        ASSERT_TRUE(socket->Bind(0));
        const int port = socket->BoundPort();
        int received = 0;
        socket->DatagramReceived.Set([&](const platform::Datagram&) {
            ++received;
            if (destroy) {
                socket.reset();
            } else {
                socket->Close();
            }
        });
        QUdpSocket sender;
        for (int i = 0; i < 200; ++i) Send(sender, "x", port);
        ASSERT_TRUE(testsupport::WaitFor([&] { return received > 0; }));
        // Anything still waiting belonged to the socket that went: the datagrams were all sent
        // already, so a turn of the loop would deliver one more.
        ASSERT_TRUE(testsupport::RunQueuedWork());
        EXPECT_EQ(received, 1);
        EXPECT_EQ(socket == nullptr, destroy);
    }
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

// The window thread stalled while datagrams arrive: each is handled with its arrival as the event
// moment, not the moment the loop got round to it.
TEST(UdpSocket, StampsDatagramsWithTheirArrivalWhileTheWindowThreadStalls) {
    constexpr std::int64_t kMs = 1'000'000;
    platform::UdpSocket socket;
    ASSERT_TRUE(socket.Bind(0));
    QUdpSocket sender;
    ASSERT_TRUE(ArrivalsStamped(socket, sender));
    std::vector<std::int64_t> stamps;
    std::vector<std::string> received;
    socket.DatagramReceived.Set([&](const platform::Datagram& d) {
        received.push_back(d.Data.toStdString());
        stamps.push_back(platform::Clock::EventMomentUtcNanoseconds());
    });
    std::vector<std::int64_t> sent;
    const std::vector<std::string> texts = {"one", "two", "three", "four", "five"};
    // The event loop does not run while these are sent and the stall lasts.
    for (const std::string& text : texts) {
        if (!sent.empty()) std::this_thread::sleep_for(std::chrono::milliseconds(20));
        sent.push_back(platform::DateTime().UtcNanoseconds());
        Send(sender, QByteArray::fromStdString(text), socket.BoundPort());
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    const std::int64_t stallEnd = platform::DateTime().UtcNanoseconds();
    ASSERT_TRUE(testsupport::WaitFor([&] { return stamps.size() == texts.size(); }));

    EXPECT_EQ(received, texts);
    for (std::size_t n = 0; n < stamps.size(); ++n) {
        SCOPED_TRACE(texts[n]);
        // Not before it was sent (a millisecond for turning the clocks into one another).
        EXPECT_GE(stamps[n], sent[n] - kMs);
        EXPECT_LE(stamps[n], stallEnd - 400 * kMs);
        if (n > 0) {
            EXPECT_GE(stamps[n], stamps[n - 1]);
        }
    }
}
