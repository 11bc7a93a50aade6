// A whole show learnt from a fake console over a real TCP connection, in both framings and with
// the console's writes cut at arbitrary points: the synchronisation, a change notification, a
// new show, a lost connection.
#include <gtest/gtest.h>

#include <algorithm>
#include <set>

#include "platform/Clock.h"
#include "tests/common/FakeConsole.h"
#include "tests/common/LinkTestSupport.h"

using namespace linktest;
using fakeconsole::FakeConsole;
using fakeconsole::NumberText;

namespace {

struct Setup {
    const char* name;
    FakeConsole::Framing framing;
    int chunkBytes;
};

std::string Mismatch(const ShowData& data, const fakeconsole::Show& show) {
    if (data.Cues.size() != show.cues.size()) {
        return "cue count " + Text(data.Cues.size()) + " vs " + Text(show.cues.size());
    }
    for (std::size_t i = 0; i < show.cues.size(); ++i) {
        const auto& want = show.cues[i];
        const auto& have = *data.Cues[i];
        bool same = have.UUID == want.uuid && have.ID == want.number && have.Part == want.part &&
                    have.CueList == 1 && have.Label == want.label && have.Mark == want.mark &&
                    have.Block == want.block &&
                    have.Assert == want.assert&& have.Follow == want.follow&& have.Hang ==
                        want.hang&& have.AllFade == want.allFade&& have.TimeCode ==
                        want.timeCode&& have.Note == want.note&& have.Scene ==
                        want.scene&& have.SceneEnd == want.sceneEnd;
        const std::int64_t times[] = {
            have.TimeUp,     have.DelayUp,   have.TimeDown,   have.DelayDown, have.TimeFocus,
            have.DelayFocus, have.TimeColor, have.DelayColor, have.TimeBeam,  have.DelayBeam};
        for (int t = 0; t < 10; ++t) same = same && times[t] == want.times[t];
        if (!same) return "cue " + Text(i) + " (" + want.label + ") differs";
    }
    if (data.Palettes.size() != show.targets.size()) {
        return "target count " + Text(data.Palettes.size()) + " vs " + Text(show.targets.size());
    }
    const std::pair<const char*, EOS::ConsoleTarget> kinds[] = {
        {"ip", EOS::ConsoleTarget::IntensityPalette}, {"fp", EOS::ConsoleTarget::FocusPalette},
        {"cp", EOS::ConsoleTarget::ColorPalette},     {"bp", EOS::ConsoleTarget::BeamPalette},
        {"preset", EOS::ConsoleTarget::Preset},       {"macro", EOS::ConsoleTarget::Macro}};
    for (std::size_t i = 0; i < show.targets.size(); ++i) {
        const auto& want = show.targets[i];
        const auto& have = *data.Palettes[i];
        auto kind = std::find_if(std::begin(kinds), std::end(kinds),
                                 [&](const auto& k) { return want.kind == k.first; });
        if (have.UUID != want.uuid || have.ID != want.number || have.Label != want.label ||
            have.Type != kind->second) {
            return "target " + Text(i) + " (" + want.label + ") differs";
        }
    }
    return "";
}

bool TablesMatch(const ShowData& data, const fakeconsole::Show& show) {
    return Mismatch(data, show).empty();
}

class ConsoleSynchronisation : public ::testing::TestWithParam<Setup> {
protected:
    void SetUp() override {
        fake.SetChunkSize(GetParam().chunkBytes);
        link.UseSLIP = GetParam().framing == FakeConsole::Framing::SLIP;
        link.SyncTimer->SetPeriod(24 * 3600 * 1000);  // ticks come from the test only
        link.SyncProgress.Set([this](double share) { progress.push_back(share); });
        link.CueDeleted.Set([this](double cue) { deleted.push_back(cue); });
        link.Disconnected.Set([this] { ++disconnections; });
        // As the main window does: tell the console the user, leave the sync to the link.
        link.Connected.Set([this] {
            ObrelOSC::SendOSCMethod(&link, "/eos/user", {Int(1)});
            return false;
        });
    }

    void Connect() {
        link.Address = "127.0.0.1";
        link.Port = fake.Port();
        link.Connect();
        ASSERT_TRUE(WaitFor([&] { return link.IsConnected() && fake.HasClient(); }));
    }

    // Waits for the count replies, then ticks until the queue is empty, checking that each tick
    // sends exactly the oldest queued request; returns the number of requests sent.
    int DriveSynchronisation() {
        const std::int64_t total = static_cast<std::int64_t>(fake.CurrentShow().cues.size() +
                                                             fake.CurrentShow().targets.size());
        EXPECT_TRUE(WaitFor([&] { return link.SyncSize == total; }));
        int ticks = 0;
        while (!link.SyncBuffer.empty()) {
            const std::string expected = link.SyncBuffer.front();
            const std::size_t before = fake.Requests().size();
            link.SyncTimer->RunAction();
            EXPECT_EQ(link.SyncBuffer.size(), static_cast<std::size_t>(total - ticks - 1));
            if (!WaitFor([&] { return fake.Requests().size() == before + 1; })) {
                ADD_FAILURE() << "no request after tick " << ticks;
                break;
            }
            EXPECT_EQ(fake.Requests().back(), expected);
            ++ticks;
        }
        link.SyncTimer->RunAction();
        EXPECT_EQ(link.SyncTimer->RunMode(), platform::Timer::Mode::Off);
        EXPECT_EQ(link.SyncSize, 0);
        return ticks;
    }

    bool TablesMatch() { return ::TablesMatch(show.data, fake.CurrentShow()); }

    ScopedShow show;
    FakeConsole fake{GetParam().framing, fakeconsole::Show::Make(500, "A")};
    EOSOSC link;
    std::vector<double> progress;
    std::vector<double> deleted;
    int disconnections = 0;
};

}  // namespace

TEST_P(ConsoleSynchronisation, LearnsTheWholeShowAndFollowsItsChanges) {
    Connect();
    ASSERT_TRUE(WaitFor([&] { return fake.CountRequests("/eos/subscribe i:1") == 1; }));
    // Messages for another cue list change nothing.
    fake.SendList("/eos/out/get/cue/2/5/0",
                  {fakeconsole::I(0), fakeconsole::S("list-2-cue"), fakeconsole::S("other list")});
    fake.SendList("/eos/out/notify/cue/2", {fakeconsole::I(1), fakeconsole::I(5)});

    const std::size_t records = fake.CurrentShow().cues.size() + fake.CurrentShow().targets.size();
    EXPECT_EQ(DriveSynchronisation(), static_cast<int>(records));
    ASSERT_TRUE(WaitFor([&] { return TablesMatch() && fake.Idle(); }))
        << Mismatch(show.data, fake.CurrentShow());
    EXPECT_EQ(fake.CountRequests("/eos/get/cue/1/count"), 1u);
    EXPECT_EQ(fake.CountRequests("/eos/user i:1"), 1u);
    EXPECT_EQ(fake.Requests().size(), records + 9);
    EXPECT_TRUE(deleted.empty());
    // Every seventh cue's record was longer than one console packet and came split.
    EXPECT_GE(fake.PacketsSent(),
              4 * fake.CurrentShow().cues.size() + fake.CurrentShow().targets.size() + 500 / 7);
    // The progress rises to its end, one step per answer.
    EXPECT_TRUE(std::is_sorted(progress.begin(), progress.end()));
    EXPECT_EQ(progress.back(), 1.0);
    EXPECT_EQ(std::set<double>(progress.begin(), progress.end()).size(), records + 1);

    // A change notification, split over several packets, names a run of cues and one more.
    auto& cues = fake.CurrentShow().cues;
    auto indexOf = [&](double number) {
        return std::find_if(cues.begin(), cues.end(),
                            [&](const auto& cue) { return cue.number == number; }) -
               cues.begin();
    };
    for (double number : {10.0, 11.0, 12.0, 13.0, 20.0, 14.0}) {
        cues[indexOf(number)].label = "changed " + Text(number);
    }
    const std::size_t before = fake.Requests().size();
    fake.SetMaxPacketBytes(40);
    fake.SendList("/eos/out/notify/cue/1",
                  {fakeconsole::I(77), fakeconsole::S("10-13"), fakeconsole::F(20.0f)});
    fake.SetMaxPacketBytes(512);
    ASSERT_TRUE(WaitFor([&] { return fake.Requests().size() == before + 5 && fake.Idle(); }));
    WaitFor([&] { return show.data.GetCueByNumber(20, 0)->Label == "changed 20"; });
    EXPECT_EQ(
        Join(std::vector<std::string>(fake.Requests().begin() + before, fake.Requests().end())),
        "/eos/get/cue/1/10; /eos/get/cue/1/11; /eos/get/cue/1/12; /eos/get/cue/1/13; "
        "/eos/get/cue/1/20");
    for (double number : {10.0, 11.0, 12.0, 13.0, 20.0}) {
        EXPECT_EQ(show.data.GetCueByNumber(number, 0)->Label, "changed " + Text(number));
    }
    EXPECT_EQ(show.data.GetCueByNumber(14, 0)->Label, "Cue 14 of show A");
    EXPECT_TRUE(link.SyncBuffer.empty());

    // A new show: the first hundred cues stay (one relabelled), the rest go, new ones come.
    // The old records go at once, rows and all.
    auto keptRow = std::make_shared<FakeRow>();
    show.data.Cues[5]->UIObject = keptRow;
    auto goneRow = std::make_shared<FakeRow>();
    show.data.Cues[300]->UIObject = goneRow;
    std::set<double> oldNumbers;
    for (const auto& cue : cues) oldNumbers.insert(cue.number);
    fakeconsole::Show next = fakeconsole::Show::Make(260, "B");
    next.cues.erase(next.cues.begin(), next.cues.begin() + 100);
    next.cues.insert(next.cues.begin(), cues.begin(), cues.begin() + 100);
    next.cues[5].label = "kept and relabelled";
    fake.CurrentShow() = next;
    progress.clear();
    fake.Send("/eos/out/event/show/loaded", {});
    ASSERT_TRUE(WaitFor([&] { return fake.CountRequests("/eos/get/cue/1/count") == 2; }));
    EXPECT_TRUE(show.data.Cues.empty());
    EXPECT_TRUE(show.data.Palettes.empty());
    EXPECT_TRUE(keptRow->closed);
    EXPECT_TRUE(goneRow->closed);
    EXPECT_TRUE(deleted.empty());
    DriveSynchronisation();
    ASSERT_TRUE(WaitFor([&] { return TablesMatch() && fake.Idle(); }))
        << Mismatch(show.data, fake.CurrentShow());
    EXPECT_EQ(show.data.Cues[5]->Label, "kept and relabelled");
    // Deleted: exactly the old numbers the new show lacks.
    std::set<double> lacking = oldNumbers;
    for (const auto& cue : next.cues) lacking.erase(cue.number);
    EXPECT_EQ(std::set<double>(deleted.begin(), deleted.end()), lacking);
    EXPECT_EQ(deleted.size(), lacking.size());
    EXPECT_TRUE(std::is_sorted(progress.begin(), progress.end()));
    EXPECT_EQ(disconnections, 0);
}

TEST_P(ConsoleSynchronisation, ADisconnectionMidSyncLeavesNothingRunning) {
    Connect();
    ASSERT_TRUE(WaitFor([&] { return link.SyncSize > 0 && !link.SyncBuffer.empty(); }));
    for (int i = 0; i < 10; ++i) link.SyncTimer->RunAction();
    const std::size_t before = show.data.Cues.size();
    fake.DropClient();
    ASSERT_TRUE(WaitFor([&] { return disconnections == 1; }));
    EXPECT_FALSE(link.SyncTimer->IsRunning());
    EXPECT_EQ(link.SyncTimer->RunMode(), platform::Timer::Mode::Off);
    EXPECT_TRUE(link.SyncBuffer.empty());
    EXPECT_EQ(link.SyncSize, 0);
    EXPECT_EQ(progress.back(), 0.0);
    // An unfinished synchronisation removes nothing.
    EXPECT_LE(show.data.Cues.size(), before + 10);
    EXPECT_TRUE(deleted.empty());

    // Connecting again starts exactly one new synchronisation, which completes.
    Connect();
    ASSERT_TRUE(WaitFor([&] { return fake.CountRequests("/eos/get/cue/1/count") == 2; }));
    DriveSynchronisation();
    ASSERT_TRUE(WaitFor([&] { return TablesMatch() && fake.Idle(); }))
        << Mismatch(show.data, fake.CurrentShow());
    EXPECT_TRUE(deleted.empty());
}

INSTANTIATE_TEST_SUITE_P(
    Framings, ConsoleSynchronisation,
    ::testing::Values(Setup{"LengthPrefix", FakeConsole::Framing::LengthPrefix, 0},
                      Setup{"SLIP", FakeConsole::Framing::SLIP, 0},
                      Setup{"LengthPrefixIn13ByteChunks", FakeConsole::Framing::LengthPrefix, 13},
                      Setup{"SLIPIn7ByteChunks", FakeConsole::Framing::SLIP, 7}),
    [](const ::testing::TestParamInfo<Setup>& info) { return std::string(info.param.name); });

TEST(ConsoleSynchronisationByteByByte, LearnsAShowDeliveredOneByteAtATime) {
    for (auto framing : {FakeConsole::Framing::LengthPrefix, FakeConsole::Framing::SLIP}) {
        SCOPED_TRACE(framing == FakeConsole::Framing::SLIP ? "SLIP" : "length prefix");
        ScopedShow show;
        FakeConsole fake(framing, fakeconsole::Show::Make(30, "C"));
        fake.SetChunkSize(1);
        EOSOSC link;
        link.UseSLIP = framing == FakeConsole::Framing::SLIP;
        link.SyncTimer->SetPeriod(24 * 3600 * 1000);
        link.Address = "127.0.0.1";
        link.Port = fake.Port();
        link.Connect();
        const auto total = static_cast<std::int64_t>(fake.CurrentShow().cues.size() +
                                                     fake.CurrentShow().targets.size());
        ASSERT_TRUE(WaitFor([&] { return link.SyncSize == total; }));
        while (!link.SyncBuffer.empty()) link.SyncTimer->RunAction();
        ASSERT_TRUE(WaitFor([&] { return Mismatch(show.data, fake.CurrentShow()).empty(); }))
            << Mismatch(show.data, fake.CurrentShow());
    }
}

namespace {

// A fake console edited while the link learns its show.
class EditedShow : public ::testing::TestWithParam<Setup> {
protected:
    void SetUp() override {
        link.UseSLIP = GetParam().framing == FakeConsole::Framing::SLIP;
        link.SyncTimer->SetPeriod(24 * 3600 * 1000);
        link.CueDeleted.Set([this](double cue) { deleted.push_back(cue); });
        platform::Clock::SetNowSource([this] { return nowNs; });
        platform::Clock::SetTicksSource([this] { return ticks; });
        link.Address = "127.0.0.1";
        link.Port = fake.Port();
        link.Connect();
        ASSERT_TRUE(WaitFor([&] { return link.IsConnected() && fake.HasClient(); }));
    }
    void TearDown() override {
        platform::Clock::SetNowSource(nullptr);
        platform::Clock::SetTicksSource(nullptr);
    }

    // The tables hold records in order of arrival; a cue added mid-pass arrives out of order.
    bool TablesMatchInCueOrder() {
        ShowData sorted;
        sorted.Cues = show.data.Cues;
        sorted.Palettes = show.data.Palettes;
        std::stable_sort(sorted.Cues.begin(), sorted.Cues.end(), [](const auto& a, const auto& b) {
            return std::make_pair(a->ID, a->Part) < std::make_pair(b->ID, b->Part);
        });
        mismatch = Mismatch(sorted, fake.CurrentShow());
        return mismatch.empty();
    }

    std::size_t Passes() const { return fake.CountRequests("/eos/get/cue/1/count"); }

    // Sends one queued request and waits for the console to have read it.
    void Tick() {
        const std::size_t before = fake.Requests().size();
        link.SyncTimer->RunAction();
        ASSERT_TRUE(WaitFor([&] { return fake.Requests().size() > before; }));
    }

    // Sends the running pass's queued requests as the timer would, and stops where the next
    // pass begins. The tick that finds the queue empty comes before any answer, as it does
    // against a console whose answers take longer than a tick.
    void SendRestOfPass() {
        const std::size_t pass = Passes();
        while (!link.SyncBuffer.empty() && Passes() == pass) {
            const std::size_t before = fake.Requests().size();
            link.SyncTimer->RunAction();
            if (link.SyncBuffer.empty()) link.SyncTimer->RunAction();
            ASSERT_TRUE(WaitFor([&] { return fake.Requests().size() > before; }));
        }
    }

    void WaitForCounts(std::size_t pass) {
        const auto total = static_cast<std::int64_t>(fake.CurrentShow().cues.size() +
                                                     fake.CurrentShow().targets.size());
        ASSERT_TRUE(WaitFor([&] { return Passes() == pass && link.SyncSize == total; }))
            << Passes() << " passes, not " << pass << "; " << link.SyncSize << " of " << total
            << " to ask for";
    }

    void Notify(double cue) {
        fake.SendList("/eos/out/notify/cue/1", {fakeconsole::I(++sequence), fakeconsole::F(cue)});
    }

    ScopedShow show;
    FakeConsole fake{GetParam().framing, fakeconsole::Show::Make(500, "A")};
    EOSOSC link;
    std::vector<double> deleted;
    std::int64_t nowNs = 1'700'000'000'000'000'000;
    double ticks = 1000;
    // The reply timeout in ticks, and a step below a millisecond that adds up exactly.
    static constexpr double kTimeoutTicks = EOSOSC::kIndexReplyTimeoutMs * 60.0 / 1000.0;
    static constexpr double kLessThanAMillisecond = 1.0 / 64;
    std::string mismatch;
    int sequence = 0;
};

}  // namespace

TEST_P(EditedShow, ACueDeletedThenOneAddedMidPassEndsInTwoPassesWithTheConsolesShow) {
    WaitForCounts(1);
    auto& cues = fake.CurrentShow().cues;
    // Past cue 101, so the link holds its record.
    const auto past =
        std::find_if(cues.begin(), cues.end(), [](const auto& cue) { return cue.number == 101; }) -
        cues.begin();
    for (int i = 0; i < past + 20; ++i) Tick();
    // Cue 101 goes: every later position moves down by one under the running pass.
    const auto gone =
        std::find_if(cues.begin(), cues.end(), [](const auto& cue) { return cue.number == 101; });
    ASSERT_NE(gone, cues.end());
    cues.erase(gone);
    Notify(101);
    ASSERT_TRUE(WaitFor([&] { return fake.CountRequests("/eos/get/cue/1/101") == 1; }));
    for (int i = 0; i < 100; ++i) Tick();
    // Cue 50.5 comes: every later position moves up by one.
    fakeconsole::Cue added;
    added.number = 50.5;
    added.uuid = "ADDED-50.5";
    added.label = "added mid-pass";
    cues.insert(
        std::find_if(cues.begin(), cues.end(), [](const auto& cue) { return cue.number > 50.5; }),
        added);
    Notify(50.5);
    SendRestOfPass();
    ASSERT_TRUE(WaitFor([&] { return fake.Idle(); }));
    // The unsettled pass hands over to one more once every index it asked for is answered.
    // Replies to positions past the new end, if it asked for any, never come: five seconds
    // after the console's last reply they count as answered. Once the sentinels have crossed,
    // the link has read all the console said and the console all the link asked, so the pass
    // count tells whether the clock must move; moved after the hand-over, it would expire the
    // next pass's own count requests.
    ASSERT_TRUE(ExchangeSentinels(link, fake));
    if (Passes() == 1) {
        ticks += kTimeoutTicks;
        link.IndexReplyTimer->RunAction();
    }
    WaitForCounts(2);
    SendRestOfPass();
    ASSERT_TRUE(WaitFor([&] { return TablesMatchInCueOrder() && fake.Idle(); })) << mismatch;
    ASSERT_TRUE(ExchangeSentinels(link, fake));
    EXPECT_EQ(Passes(), 2u);
    EXPECT_FALSE(link.IndexReplyTimer->IsRunning());
    EXPECT_EQ(deleted, std::vector<double>{101});
}

TEST_P(EditedShow, APassWhoseLastIndexIsNeverAnsweredEndsFiveSecondsLaterAndPrunesNothing) {
    auto stale = show.data.GetCueByUUID("STALE");
    stale->ID = 9999;
    WaitForCounts(1);
    // The console loses its last cue without telling: its index gets no reply.
    fake.CurrentShow().cues.pop_back();
    while (!link.SyncBuffer.empty()) Tick();
    link.SyncTimer->RunAction();
    ASSERT_TRUE(WaitFor([&] { return fake.Idle(); }));
    ASSERT_TRUE(ExchangeSentinels(link, fake));
    ASSERT_TRUE(link.IndexReplyTimer->IsRunning());
    // The wall clock set back meanwhile holds nothing up: only the time that passed counts.
    nowNs -= std::int64_t{3600} * 1'000'000'000;
    ticks += kTimeoutTicks - kLessThanAMillisecond;
    link.IndexReplyTimer->RunAction();
    EXPECT_TRUE(link.IndexReplyTimer->IsRunning());
    ticks += kLessThanAMillisecond;
    link.IndexReplyTimer->RunAction();
    EXPECT_FALSE(link.IndexReplyTimer->IsRunning());
    EXPECT_EQ(Passes(), 1u);
    EXPECT_EQ(show.data.GetCueByNumber(9999, 0), stale);
    EXPECT_TRUE(deleted.empty());
}

TEST_P(EditedShow, ARelabelledPaletteHasItsNewLabelAfterItsNotification) {
    WaitForCounts(1);
    while (!link.SyncBuffer.empty()) Tick();
    ASSERT_TRUE(WaitFor([&] { return TablesMatch(show.data, fake.CurrentShow()) && fake.Idle(); }))
        << Mismatch(show.data, fake.CurrentShow());
    for (auto& target : fake.CurrentShow().targets) {
        if (target.kind == "fp" && (target.number == 3 || target.number == 4)) {
            target.label = "relabelled " + NumberText(target.number);
        }
        if (target.kind == "macro" && target.number == 10.5) target.label = "renamed macro";
    }
    fake.SendList("/eos/out/notify/fp/list", {fakeconsole::I(1), fakeconsole::S("3-4")});
    fake.SendList("/eos/out/notify/macro/list", {fakeconsole::I(2), fakeconsole::F(10.5f)});
    ASSERT_TRUE(WaitFor([&] { return TablesMatch(show.data, fake.CurrentShow()) && fake.Idle(); }))
        << Mismatch(show.data, fake.CurrentShow());
    EXPECT_EQ(fake.CountRequests("/eos/get/fp/3"), 1u);
    EXPECT_EQ(fake.CountRequests("/eos/get/fp/4"), 1u);
    EXPECT_EQ(fake.CountRequests("/eos/get/macro/10.5"), 1u);
}

INSTANTIATE_TEST_SUITE_P(
    Framings, EditedShow,
    ::testing::Values(Setup{"LengthPrefix", FakeConsole::Framing::LengthPrefix, 0},
                      Setup{"SLIP", FakeConsole::Framing::SLIP, 0}),
    [](const ::testing::TestParamInfo<Setup>& info) { return std::string(info.param.name); });
