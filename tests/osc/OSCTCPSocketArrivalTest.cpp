// Messages that arrive while the window thread is busy are stamped with their arrival, not with
// the moment the stalled thread gets round to them.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "osc/OSCStreamFramer.h"
#include "osc/OSCTCPSocket.h"
#include "platform/Clock.h"
#include "tests/common/StallingPeer.h"
#include "tests/common/TestSupport.h"
#include "tests/osc/OSCTestSupport.h"

using testsupport::StallingPeer;
using testsupport::WaitFor;
using Type = ObrelOSC::OSCParameterType;
using namespace std::chrono_literals;

namespace {

constexpr std::int64_t kMs = 1'000'000;

TEST(OSCTCPSocketArrival, StampsMessagesWithTheirArrivalWhileTheWindowThreadStalls) {
    for (const bool slip : {false, true}) {
        SCOPED_TRACE(slip ? "SLIP" : "length prefix");
        StallingPeer peer;
        ObrelOSC::OSCTCPSocket socket;
        socket.UseSLIP = slip;
        socket.Address = "127.0.0.1";
        socket.Port = peer.Port();
        std::vector<std::string> addresses;
        std::vector<std::int64_t> stamps;
        socket.MethodInvoked.Set([&](const std::string& address,
                                     const std::vector<ObrelOSC::OSCParameter>&, const std::string&,
                                     std::int64_t) {
            addresses.push_back(address);
            stamps.push_back(platform::Clock::EventMomentUtcNanoseconds());
        });
        socket.Connect();
        ASSERT_TRUE(peer.Accept());
        ASSERT_TRUE(WaitFor([&] { return socket.IsConnected(); }));

        std::vector<std::string> frames;
        for (int n = 0; n < 5; ++n)
            frames.push_back(ObrelOSC::OSCStreamFramer::Frame(
                osctest::Message("/eos/out/event/cue/1/" + std::to_string(n + 1) + "/fire",
                                 {{Type::Int32, n}}),
                slip));
        // The event loop does not run while the peer sends and the stall lasts.
        const auto stall = peer.SendWhileStalled(frames, 20ms, 500ms);
        ASSERT_TRUE(WaitFor([&] { return stamps.size() == frames.size(); }));

        for (std::size_t n = 0; n < stamps.size(); ++n) {
            SCOPED_TRACE(addresses[n]);
            EXPECT_EQ(addresses[n], "/eos/out/event/cue/1/" + std::to_string(n + 1) + "/fire");
            // Not before it was sent (a millisecond for turning the steady clock into a date).
            EXPECT_GE(stamps[n], stall.sentUtcNs[n] - kMs);
            EXPECT_LE(stamps[n], stall.endUtcNs - 400 * kMs);
            if (n > 0) {
                EXPECT_GE(stamps[n], stamps[n - 1]);
            }
        }
    }
}

}  // namespace
