// The sync queue, its timer and progress, driven tick by tick on a link connected to a fake
// console that records what it receives.
#include <gtest/gtest.h>

#include "platform/Errors.h"
#include "platform/Guard.h"
#include "tests/common/FakeConsole.h"
#include "tests/common/LinkTestSupport.h"
#include "tests/common/Scoped.h"

using namespace linktest;
using fakeconsole::FakeConsole;

namespace {

// A pass opens with these seven count requests and one subscription, in this order, joined with ";
// " the way Join writes a sent list. The order is part of what the tests check.
constexpr const char* kSynchronizeRequests =
    "/eos/get/cue/1/count; /eos/get/ip/count; /eos/get/fp/count; /eos/get/cp/count; "
    "/eos/get/bp/count; /eos/get/preset/count; /eos/get/macro/count; /eos/subscribe i:1";

// A recording link connected to a console that listens but does not answer.
class SyncQueue : public ::testing::Test {
protected:
    // Order matters: the period and the handlers are in place before Connect, so no tick of the
    // timer and no synchronisation started by the connection can put entries into the lists under
    // test. Waiting for both ends means that a later DropClient finds a client to drop. A failed
    // assertion here keeps the test body from running.
    void SetUp() override {
        fake.SetAnswering(false);
        link.SyncTimer->SetPeriod(24 * 3600 * 1000);  // ticks come from the test only
        link.SyncProgress.Set([this](double share) { progress.push_back(share); });
        // Answering true tells the link that the handler took over, which keeps it from
        // synchronising on connection by itself.
        link.Connected.Set([] { return true; });
        link.Address = "127.0.0.1";
        link.Port = fake.Port();
        link.Connect();
        ASSERT_TRUE(WaitFor([&] { return link.IsConnected() && fake.HasClient(); }));
    }

    // Hands a decoded message straight to the link's handler, past the socket, so its effects can
    // be checked as soon as the call returns.
    void Reply(const char* address, Args args) { link.Event_MethodInvoked(address, args, "", 0); }
    // Runs one timer action by hand and returns what that action alone sent, since the record is
    // cleared first. An empty string means that the tick sent nothing.
    std::string Tick() {
        link.sent.clear();
        link.SyncTimer->RunAction();
        return Join(link.sent);
    }

    // The show and the console are declared before the link, so the link is destroyed ahead of
    // them.
    ScopedShow show;
    FakeConsole fake{FakeConsole::Framing::LengthPrefix, {}};
    RecordingLink link;
    std::vector<double> progress;
};

}  // namespace

TEST_F(SyncQueue, SynchronizeSendsTheCountRequestsAndQueuesNothing) {
    EXPECT_TRUE(link.SyncBuffer.empty());
    EXPECT_EQ(link.SyncSize, 0);
    EXPECT_EQ(link.SyncTimer->RunMode(), platform::Timer::Mode::Off);
    EXPECT_EQ(link.SyncTimer->Period(), 24 * 3600 * 1000);
    link.Synchronize();
    EXPECT_EQ(Join(link.sent), kSynchronizeRequests);
    EXPECT_TRUE(link.SyncBuffer.empty());
    EXPECT_TRUE(progress.empty());
    EXPECT_EQ(link.SyncTimer->RunMode(), platform::Timer::Mode::Off);
    link.sent.clear();
    link.Synchronize();
    link.Synchronize();
    // Two calls of eight messages: a repeated call is not held back while the first still waits
    // for its replies.
    EXPECT_EQ(link.sent.size(), 16u);
}

TEST_F(SyncQueue, OneRequestPerTickUntilTheQueueRunsEmpty) {
    Reply("/eos/out/get/cue/1/count", {Int(3)});
    EXPECT_EQ(link.SyncSize, 3);
    EXPECT_EQ(link.SyncTimer->RunMode(), platform::Timer::Mode::Multiple);
    EXPECT_EQ(Tick(), "/eos/get/cue/1/index/0");
    EXPECT_EQ(Tick(), "/eos/get/cue/1/index/1");
    EXPECT_EQ(Tick(), "/eos/get/cue/1/index/2");
    // No Synchronize came before the count here, so the share counts requests sent: 0 of 3 when
    // the count arrives, then 1, 2 and 3 of 3 after the ticks.
    EXPECT_EQ(progress, (std::vector<double>{0.0, 1.0 / 3, 2.0 / 3, 1.0}));
    // The queue is already empty after the third tick, but it takes this fourth one to switch the
    // timer off and reset the size. It reports no further progress.
    EXPECT_EQ(Tick(), "");
    EXPECT_EQ(link.SyncTimer->RunMode(), platform::Timer::Mode::Off);
    EXPECT_EQ(link.SyncSize, 0);
    EXPECT_EQ(progress.size(), 4u);
}

// A slow console answers long after the last request went out: the progress of a
// synchronisation counts answers over requests, and starts again at 0 when the pass does.
TEST_F(SyncQueue, ASynchronisationsProgressCountsTheAnswers) {
    // Index 0 gives the address of cue 1 part 0 with the identifier "uuid-0". The identifier
    // depends on the index alone, so calling it twice with one index repeats the same answer.
    const auto answerCue = [&](int index) {
        Reply(("/eos/out/get/cue/1/" + Text(index + 1) + "/0/list").c_str(),
              {Int(index), Str("uuid-" + Text(index)), Str("label")});
    };
    link.Synchronize();
    Reply("/eos/out/get/cue/1/count", {Int(3)});
    for (int i = 0; i < 3; ++i) Tick();
    EXPECT_TRUE(link.SyncBuffer.empty());
    // One report comes from the count reply and three from the ticks. They stay at 0 because the
    // requests went out but no answer is in.
    EXPECT_EQ(progress, (std::vector<double>{0.0, 0.0, 0.0, 0.0}));
    progress.clear();
    answerCue(0);
    answerCue(0);  // an answer again is no new answer
    answerCue(1);
    // Three answers give two reports: the repeated one neither raises the share nor reports it
    // again.
    EXPECT_EQ(progress, (std::vector<double>{1.0 / 3, 2.0 / 3}));
    // More requests made lower the share.
    Reply("/eos/out/get/ip/count", {Int(3)});
    EXPECT_DOUBLE_EQ(progress.back(), 2.0 / 6);

    // The cue list changes under the pass: once every answer is in, the pass starts over from 0.
    Reply("/eos/out/notify/cue/1/list/0/2", {Int(9), Int(2)});
    for (const char* kind : {"fp", "cp", "bp", "preset", "macro"})
        Reply(("/eos/out/get/" + std::string(kind) + "/count").c_str(), {Int(0)});
    // Replaces the earlier count of 3, so the total falls from 6 back to 3 requests and cue index
    // 2 is the only answer still missing.
    Reply("/eos/out/get/ip/count", {Int(0)});
    progress.clear();
    link.sent.clear();
    answerCue(2);
    // The last answer makes 3 of 3, then the restarted pass reports 0.
    EXPECT_EQ(progress, (std::vector<double>{1.0, 0.0}));
    EXPECT_EQ(Join(link.sent), kSynchronizeRequests);

    // A pass stopped with every request sent but answers awaited tells so too.
    Reply("/eos/out/get/cue/1/count", {Int(2)});
    Tick();
    Tick();
    // Two requests are queued, so this third tick finds the queue empty and resets the size while
    // both answers are still out.
    Tick();
    EXPECT_EQ(link.SyncSize, 0);
    progress.clear();
    Reply("/eos/out/event/show/loaded", {});
    EXPECT_EQ(progress, std::vector<double>{0.0});
}

TEST_F(SyncQueue, ACountReplyDuringACycleJoinsIt) {
    Reply("/eos/out/get/cue/1/count", {Int(3)});
    Tick();
    Reply("/eos/out/get/ip/count", {Int(2)});
    EXPECT_EQ(link.SyncBuffer.size(), 4u);
    EXPECT_EQ(link.SyncSize, 5);
    // One of three requests is sent, leaving 2, and two more join them: 4 queued out of 5, so (5 -
    // 4) / 5 = 0.2.
    EXPECT_DOUBLE_EQ(progress.back(), 0.2);
    for (int i = 0; i < 4; ++i) Tick();
    EXPECT_EQ(link.SyncBuffer.size(), 0u);
    EXPECT_DOUBLE_EQ(progress.back(), 1.0);
}

// Fifty count replies of a hundred thousand must not queue five million requests.
TEST_F(SyncQueue, HoldsAtMostOneShowsWorthOfRequests) {
    link.Synchronize();
    for (int i = 0; i < 50; ++i) Reply("/eos/out/get/cue/1/count", {Int(100000)});
    EXPECT_EQ(link.SyncBuffer.size(), EOSOSC::kMaxSyncRequests);
    // A repeated count replaces the requests of its kind instead of adding to them, so the size
    // stays at 100000 after fifty replies.
    EXPECT_EQ(link.SyncSize, 100000);
    Reply("/eos/out/get/ip/count", {Int(1)});
    // The queue is full, so the one request for an intensity palette finds no room.
    EXPECT_EQ(link.SyncBuffer.size(), EOSOSC::kMaxSyncRequests);
    // A second count of a kind replaces the first's requests.
    Reply("/eos/out/get/cue/1/count", {Int(3)});
    Reply("/eos/out/get/ip/count", {Int(2)});
    // The smaller cue count makes room again: 3 cue requests and 2 palette requests, the latter
    // replacing the count of 1 before.
    EXPECT_EQ(link.SyncSize, 5);
    EXPECT_EQ(Join(std::vector<std::string>(link.SyncBuffer.begin(), link.SyncBuffer.end())),
              "/eos/get/cue/1/index/0; /eos/get/cue/1/index/1; /eos/get/cue/1/index/2; "
              "/eos/get/ip/index/0; /eos/get/ip/index/1");
}

TEST_F(SyncQueue, ACountOfZeroEndsOnTheNextTick) {
    Reply("/eos/out/get/cue/1/count", {Int(0)});
    EXPECT_EQ(progress, std::vector<double>{0.0});
    // The timer starts even with nothing to send, so an empty count ends through the same tick
    // that ends a full cycle.
    EXPECT_EQ(link.SyncTimer->RunMode(), platform::Timer::Mode::Multiple);
    EXPECT_EQ(Tick(), "");
    EXPECT_EQ(link.SyncTimer->RunMode(), platform::Timer::Mode::Off);
    EXPECT_EQ(link.SyncSize, 0);
}

TEST_F(SyncQueue, SynchronizeLeavesARunningCycleAlone) {
    Reply("/eos/out/get/cue/1/count", {Int(2)});
    link.Synchronize();
    EXPECT_EQ(link.SyncBuffer.size(), 2u);
    EXPECT_EQ(link.SyncSize, 2);
    EXPECT_EQ(link.SyncTimer->RunMode(), platform::Timer::Mode::Multiple);
}

TEST_F(SyncQueue, ADisconnectionStopsTheTimerAndEmptiesTheQueue) {
    std::vector<std::string> events;
    link.Error.Set([&](int code) {
        // The connection state is read inside the handler, so the expected text also shows that
        // the link already counts as disconnected when the error is raised.
        events.push_back("Error(" + Text(code) + ") connected=" + Text(link.IsConnected()));
    });
    link.Disconnected.Set([&] { events.push_back("Disconnected"); });
    Reply("/eos/out/get/cue/1/count", {Int(5)});
    Tick();
    fake.DropClient();
    ASSERT_TRUE(WaitFor([&] { return !events.empty(); }));
    EXPECT_EQ(Join(events), "Error(102) connected=0; Disconnected");
    EXPECT_TRUE(link.SyncBuffer.empty());
    EXPECT_EQ(link.SyncSize, 0);
    EXPECT_EQ(link.SyncTimer->RunMode(), platform::Timer::Mode::Off);
    EXPECT_FALSE(link.SyncTimer->IsRunning());
    // The last report goes back to 0 instead of staying at the 1/5 reached by the tick.
    EXPECT_EQ(progress.back(), 0.0);
    EXPECT_EQ(Tick(), "");
}

TEST_F(SyncQueue, NeverSendsOnALinkThatIsNotConnected) {
    Reply("/eos/out/get/cue/1/count", {Int(5)});
    link.Close();
    EXPECT_TRUE(link.SyncBuffer.empty());
    EXPECT_EQ(link.SyncTimer->RunMode(), platform::Timer::Mode::Off);

    // This link was never connected, so its queue, size and timer mode are set by hand to reach a
    // state that a tick has to clear up.
    RecordingLink idle;
    idle.SyncBuffer = {"/eos/get/cue/1/index/0", "/eos/get/cue/1/index/1"};
    idle.AdjustSyncSize(2);
    idle.SyncTimer->SetRunMode(platform::Timer::Mode::Multiple);
    idle.SyncTimer->RunAction();
    EXPECT_TRUE(idle.sent.empty());
    // One tick discards both entries, not just the one it would have sent.
    EXPECT_TRUE(idle.SyncBuffer.empty());
    EXPECT_EQ(idle.SyncSize, 0);
    EXPECT_EQ(idle.SyncTimer->RunMode(), platform::Timer::Mode::Off);
}

TEST_F(SyncQueue, AFailedSendDropsItsEntry) {
    class FailingLink : public RecordingLink {
    public:
        void Send(const ObrelOSC::OSCContainer& container) override {
            // Throws before the recording call, so a failed message does not appear in sent.
            if (fail) throw platform::RuntimeException("write failed");
            RecordingLink::Send(container);
        }
        bool fail = true;
    };
    FailingLink failing;
    failing.SyncTimer->SetPeriod(24 * 3600 * 1000);
    failing.Connected.Set([] { return true; });
    failing.Address = "127.0.0.1";
    failing.Port = fake.Port();
    // Drops the fixture's own link first, so that HasClient below can speak for the failing link.
    fake.DropClient();
    failing.Connect();
    ASSERT_TRUE(WaitFor([&] { return failing.IsConnected() && fake.HasClient(); }));
    failing.Event_MethodInvoked("/eos/out/get/macro/count", {Int(2)}, "", 0);
    std::vector<std::string> errors;
    // An exception thrown in the timer's action arrives here and does not leave RunAction.
    platform::UnhandledExceptionHandlers.Set(
        [&](std::exception_ptr) { errors.push_back("error"); });
    const testsupport::Undo restoreHandlers([] { platform::UnhandledExceptionHandlers.Clear(); });
    failing.SyncTimer->RunAction();
    platform::UnhandledExceptionHandlers.Clear();
    EXPECT_EQ(errors.size(), 1u);
    failing.fail = false;
    failing.SyncTimer->RunAction();
    // The request for index 0 was lost with the failed write and is not tried again; the next tick
    // goes on with index 1.
    EXPECT_EQ(Join(failing.sent), "/eos/get/macro/index/1");
}

TEST(SyncOnConnection, RunsOncePerConnectionUnlessTheHandlerTookOver) {
    struct Case {
        const char* name;
        int handler;  // 0 none, 1 answers false, 2 answers true
        std::size_t countRequests;
    };
    for (const Case& c :
         {Case{"no handler", 0, 1}, Case{"handler false", 1, 1}, Case{"handler true", 2, 0}}) {
        SCOPED_TRACE(c.name);
        ScopedShow show;
        FakeConsole fake(FakeConsole::Framing::SLIP, {});
        fake.SetAnswering(false);
        // A plain link is used here, so the requests are counted where they arrive, at the
        // console.
        EOSOSC link;
        link.UseSLIP = true;
        int connected = 0;
        if (c.handler) {
            link.Connected.Set([&] {
                ++connected;
                ObrelOSC::SendOSCMethod(&link, "/eos/user", {Int(1)});
                return c.handler == 2;
            });
        }
        link.Address = "127.0.0.1";
        link.Port = fake.Port();
        link.Connect();
        ASSERT_TRUE(WaitFor([&] { return link.IsConnected() && fake.HasClient(); }));
        // The handler's own message adds one to the sum: 8 requests without a handler, 8 + 1 = 9
        // when it answers false, 0 + 1 = 1 when it answers true.
        ASSERT_TRUE(WaitFor(
            [&] { return fake.Requests().size() >= 8 * c.countRequests + (c.handler ? 1 : 0); }));
        // The wait above is satisfied by a minimum. This exchange comes before the exact counts so
        // that surplus requests can show up too.
        ASSERT_TRUE(ExchangeSentinels(link, fake));
        EXPECT_EQ(fake.CountRequests("/eos/get/cue/1/count"), c.countRequests);
        EXPECT_EQ(fake.CountRequests("/eos/subscribe i:1"), c.countRequests);
        EXPECT_EQ(connected, c.handler ? 1 : 0);
    }
}
