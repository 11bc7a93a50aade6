// What the console link costs while it learns a 500-cue show: every reply of a whole
// synchronisation (count replies, cue records, half of them long enough to come split, the fx,
// links and actions sub-lists after each cue, palettes, presets, macros) parsed and dispatched
// into the tables; and the time from the last reply to the tables being complete, when the
// synchronisation ends and removes what the console no longer has.
#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <chrono>
#include <cstdio>
#include <span>
#include <string>
#include <vector>

#include "console/EOSOSC.h"
#include "osc/OSCMethod.h"
#include "osc/OSCPacketParser.h"
#include "show/ShowData.h"

namespace {

using ObrelOSC::OSCParameter;
using ObrelOSC::OSCParameterType;

// Used both to announce and generate the cues and to check the tables afterwards, so the three
// cannot drift apart.
constexpr int kCues = 500;
constexpr int kTargetsPerKind = 10;
constexpr std::size_t kMaxConsolePacket = 512;

OSCParameter Int(int value) { return OSCParameter(OSCParameterType::Int32, value); }
OSCParameter Str(const std::string& value) { return OSCParameter(OSCParameterType::String, value); }
OSCParameter Bool(bool value) { return OSCParameter(OSCParameterType::Boolean, value); }

// Counts cues and targets as records, but not the count replies or a cue's sub-lists: 500 cues and
// 6 x 10 targets make 560 records, spread over many more packets.
struct Replies {
    std::vector<std::string> packets;
    std::size_t records = 0;
};

// A list as the console sends it: packets of at most 512 bytes addressed .../list/<i>/<n>.
void AddList(Replies& replies, const std::string& upToList, const std::vector<OSCParameter>& args) {
    // The total of the whole list, repeated in every packet's address, while the index before it
    // is the position of that packet's first argument.
    const std::string count = std::to_string(args.size());
    std::size_t first = 0;
    do {
        // Starting one past first puts at least one argument in each packet, even one that alone
        // exceeds the limit, so the outer loop always advances.
        std::size_t end = first + 1;
        auto packet = [&](std::size_t last) {
            ObrelOSC::OSCMethod method(
                upToList + "/list/" + std::to_string(first) + "/" + count,
                std::vector<OSCParameter>(args.begin() + first, args.begin() + last));
            return method.OSCData();
        };
        while (end < args.size() && packet(end + 1).size() <= kMaxConsolePacket) ++end;
        replies.packets.push_back(packet(end));
        first = end;
    } while (first < args.size());
}

Replies MakeShow(const std::string& seed) {
    Replies replies;
    auto add = [&](const std::string& address, std::vector<OSCParameter> args) {
        replies.packets.push_back(ObrelOSC::OSCMethod(address, std::move(args)).OSCData());
    };
    // The counts come before any record and must equal the number of records generated below for
    // each kind.
    add("/eos/out/get/cue/1/count", {Int(kCues)});
    for (const char* kind : {"ip", "fp", "cp", "bp", "preset", "macro"}) {
        add(std::string("/eos/out/get/") + kind + "/count", {Int(kTargetsPerKind)});
    }
    for (int i = 0; i < kCues; ++i) {
        const std::string number = std::to_string(i + 1);
        // The seed goes into every uuid, so shows "A" and "B" use the same cue numbers with
        // different uuids. That is what makes all of the old show's records stale when the other
        // one is learnt.
        const std::string uuid = seed + "-cue-" + number;
        std::vector<OSCParameter> args{Int(i), Str(uuid), Str("Cue " + number + " " + seed)};
        // Spreads ten values over 0 to 8999: cue 2 (i = 1) gets 37, 537 and so on up to 4537.
        for (int t = 0; t < 10; ++t) args.push_back(Int((i * 37 + t * 500) % 9000));
        args.push_back(Bool(false));
        args.push_back(Str(""));
        args.push_back(Int(100));
        for (const char* mark : {"M", "", "", ""}) args.push_back(Str(mark));
        args.push_back(Int(-1));
        args.push_back(Int(-1));
        args.push_back(Bool(true));
        args.push_back(Int(0));
        args.push_back(Bool(false));
        args.push_back(Str("01:00:00:" + std::to_string(i % 25)));
        args.push_back(Int(0));
        // Every other cue has a note long enough to split its record.
        args.push_back(Str(i % 2 ? std::string(300, 'n') : "short note"));
        // Groups the cues in blocks of 25: cues 1, 26, 51 and so on carry the text, and the flag
        // on the next line is set on cues 25, 50, 75 and so on.
        args.push_back(Str(i % 25 == 0 ? "Scene" : ""));
        args.push_back(Bool(i % 25 == 24));
        args.push_back(Int(0));
        const std::string base = "/eos/out/get/cue/1/" + number + "/0";
        AddList(replies, base, args);
        AddList(replies, base + "/fx", {Int(i), Str(uuid)});
        AddList(replies, base + "/links", {Int(i), Str(uuid)});
        AddList(replies, base + "/actions", {Int(i), Str(uuid), Str("")});
        ++replies.records;
    }
    // These records come after all the cues, so the packet that ends the show is the one for macro
    // 10. BM_LastReplyToTablesComplete times exactly that packet.
    for (const char* kind : {"ip", "fp", "cp", "bp", "preset", "macro"}) {
        for (int i = 0; i < kTargetsPerKind; ++i) {
            AddList(replies, std::string("/eos/out/get/") + kind + "/" + std::to_string(i + 1),
                    {Int(i), Str(seed + "-" + kind + std::to_string(i)), Str("Label"), Bool(false),
                     Str("1-10")});
            ++replies.records;
        }
    }
    return replies;
}

// The span points into the packet's own bytes without copying them. Callers look at the tables
// straight after the last Feed, with no event loop run in between.
void Feed(EOSOSC& link, const std::string& packet) {
    ObrelOSC::ProcessMethod(
        &link, std::span(reinterpret_cast<const std::uint8_t*>(packet.data()), packet.size()),
        "127.0.0.1", 3032);
}

// A link that has learnt show "old" and is synchronising anew.
struct Resynchronising {
    // The show is registered before anything is fed, and the second Synchronize begins while the
    // old records are still in the tables, ready to be pruned.
    explicit Resynchronising(const Replies& old) {
        RegisteredShow.Set(&data);
        link.Synchronize();
        for (const auto& packet : old.packets) Feed(link, packet);
        link.Synchronize();
    }
    // Runs before the members are destroyed, so the registration is gone before data is. The link,
    // declared after data, is destroyed first.
    ~Resynchronising() { RegisteredShow.Clear(); }
    ShowData data;
    EOSOSC link;
};

// Built on the first call and kept for the process, so callers fetch it before starting a clock.
const Replies& ShowA() {
    static const Replies replies = MakeShow("A");
    return replies;
}
const Replies& ShowB() {
    static const Replies replies = MakeShow("B");
    return replies;
}

void BM_WholeSynchronisation(benchmark::State& state) {
    const Replies& replies = ShowA();
    for (auto _ : state) {
        // Each iteration needs an empty show and a fresh link. The inner block makes and destroys
        // both while the clock is paused, leaving only the Feed loop timed.
        state.PauseTiming();
        {
            ShowData data;
            RegisteredShow.Set(&data);
            EOSOSC link;
            link.Synchronize();
            state.ResumeTiming();
            for (const auto& packet : replies.packets) Feed(link, packet);
            state.PauseTiming();
            if (data.Cues.size() != kCues) state.SkipWithError("tables incomplete");
            RegisteredShow.Clear();
        }
        state.ResumeTiming();
    }
    state.counters["packets"] = static_cast<double>(replies.packets.size());
    // The two flags together turn the count into time per packet: elapsed time divided by
    // iterations times packets.
    state.counters["per_packet"] = benchmark::Counter(
        static_cast<double>(replies.packets.size()),
        benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
    state.counters["per_record"] = benchmark::Counter(
        static_cast<double>(replies.records),
        benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_WholeSynchronisation)->Unit(benchmark::kMillisecond);

// The last reply of a new show's synchronisation: it completes the tables and the old show's
// 500 cues and 60 targets are removed.
void BM_LastReplyToTablesComplete(benchmark::State& state) {
    const Replies& next = ShowB();
    for (auto _ : state) {
        state.PauseTiming();
        {
            Resynchronising sync(ShowA());
            // Stops one short of the end; the remaining packet is the only one fed with the clock
            // running.
            for (std::size_t i = 0; i + 1 < next.packets.size(); ++i)
                Feed(sync.link, next.packets[i]);
            state.ResumeTiming();
            Feed(sync.link, next.packets.back());
            state.PauseTiming();
            if (sync.data.Cues.size() != kCues) state.SkipWithError("old show not removed");
        }
        state.ResumeTiming();
    }
}
BENCHMARK(BM_LastReplyToTablesComplete)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication application(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();

    // The figures for the note, measured once more by hand over a few runs.
    using Clock = std::chrono::steady_clock;
    const Replies& a = ShowA();
    const Replies& b = ShowB();
    constexpr int kRuns = 20;
    double wholeSeconds = 0;
    double lastSeconds = 0;
    double firstLastSeconds = 0;
    for (int run = 0; run < kRuns; ++run) {
        {
            ShowData data;
            RegisteredShow.Set(&data);
            EOSOSC link;
            link.Synchronize();
            auto start = Clock::now();
            for (std::size_t i = 0; i + 1 < a.packets.size(); ++i) Feed(link, a.packets[i]);
            // Splits one run in two: wholeSeconds covers every packet, including the last, while
            // firstLastSeconds covers the last alone, with no older show to prune.
            auto last = Clock::now();
            Feed(link, a.packets.back());
            wholeSeconds += std::chrono::duration<double>(Clock::now() - start).count();
            firstLastSeconds += std::chrono::duration<double>(Clock::now() - last).count();
            RegisteredShow.Clear();
        }
        // Registers its own show, which is possible because the block above has cleared the first
        // one. Its destructor clears it again at the end of each run.
        Resynchronising sync(a);
        for (std::size_t i = 0; i + 1 < b.packets.size(); ++i) Feed(sync.link, b.packets[i]);
        auto start = Clock::now();
        Feed(sync.link, b.packets.back());
        lastSeconds += std::chrono::duration<double>(Clock::now() - start).count();
    }
    // The sums are averaged over the runs, then divided by packets or records and scaled to
    // microseconds: 0.2 s over 20 runs is 0.01 s a run, or about 17.9 us for each of 560 records.
    std::printf(
        "console sync of %d cues: %.2f us CPU per reply packet (%zu packets), %.2f us per record; "
        "last reply to tables complete: %.1f us (first show), %.1f us (new show, old pruned)\n",
        kCues, wholeSeconds / kRuns / static_cast<double>(a.packets.size()) * 1e6, a.packets.size(),
        wholeSeconds / kRuns / static_cast<double>(a.records) * 1e6, firstLastSeconds / kRuns * 1e6,
        lastSeconds / kRuns * 1e6);
    return 0;
}
