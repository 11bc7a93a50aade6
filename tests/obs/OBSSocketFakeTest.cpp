#include <QTcpServer>
// The OBS link against tests/common/fake_obs.py: an obs-websocket stand-in that can answer as
// OBS 5.1 or a newer OBS, ask for a password, misbehave or stall.
#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QProcess>
#include <algorithm>
#include <chrono>
#include <map>
#include <thread>

#include "platform/Clock.h"
#include "platform/DateTime.h"
#include "platform/Errors.h"
#include "platform/FileWriter.h"
#include "platform/Guard.h"
#include "prefs/Preferences.h"
#include "tests/common/RecordedFrames.h"
#include "tests/common/Scoped.h"
#include "tests/obs/FakeOBSSuite.h"
#include "tests/obs/OBSLinkFixture.h"
#include "tests/show/ShowFixtures.h"

using obstest::DownShown;
using obstest::kPausedShown;
using obstest::kRecordingShown;
using obstest::kStoppedShown;
using obstest::LinkWorld;
using obstest::Shown;
using obstest::WaitFor;
using platform::Json;

namespace {

const Shown kConnectedShown{"OBS Connected!", true, true, true, true, "OBS Connected", 3};
class FakeOBS : public obstest::FakeOBSSuite {
protected:
    void SetUp() override {
        FakeOBSSuite::SetUp();
        if (HasFatalFailure()) return;
        world_ = std::make_unique<LinkWorld>();
        world_->link.Notice.Set([this](const std::string& text) { notices_.push_back(text); });
    }

    void TearDown() override {
        world_.reset();
        // A case that ended at a failed assertion leaves neither its clocks nor its settings.
        platform::Clock::SetNowSource({});
        platform::Clock::SetTicksSource({});
        RegisteredPrefs.Clear();
    }

    // The messages the server received on `path` since the test began, in order.
    std::vector<std::string> Received(const std::string& path) const {
        std::vector<std::string> lines;
        const std::string prefix = "RECV " + path + " ";
        std::size_t at = seen_;
        while (at < output_.size()) {
            std::size_t end = output_.find('\n', at);
            if (end == std::string::npos) break;
            std::string line = output_.substr(at, end - at);
            if (line.rfind(prefix, 0) == 0) lines.push_back(line.substr(prefix.size()));
            at = end + 1;
        }
        return lines;
    }

    int CountReceived(const std::string& path, const std::string& requestType) const {
        int n = 0;
        for (const auto& line : Received(path))
            if (line.find("\"requestType\":\"" + requestType + "\"") != std::string::npos) ++n;
        return n;
    }

    bool ServerSaidSince(const std::string& text) const {
        return output_.find(text, seen_) != std::string::npos;
    }

    // Makes the /held server answer every text update it holds, with code.
    static void Release(int code) {
        server_->write(("release " + std::to_string(code) + "\n").c_str());
    }

    // Nothing waits to be sent and OBS has answered every text update.
    bool TextUpdatesSettled() {
        return link().WaitingTextUpdates() == 0 && link().TextUpdatesInFlight() == 0;
    }

    bool Connects(const std::string& path) {
        link().Connect(Url(path));
        return WaitFor([&] { return link().IsIdentified(); }, 10000);
    }

    bool Ended() {
        return WaitFor(
            [&] { return link().State() == ModWebSocket::WebSocket::States::Disconnected; }, 10000);
    }

    OBSSocket& link() { return world_->link; }
    Shown Now() const { return world_->Now(); }

    std::int64_t nowNs_ = 1'800'000'000'000'000'000;
    std::unique_ptr<LinkWorld> world_;
    std::vector<std::string> notices_;
};

}  // namespace

TEST_F(FakeOBS, RequestsDuringTheHandshakeWaitForIdentification) {
    link().Connect(Url("/v51"));
    link().StartRecord();
    link().CreateRecordChapter("Act 1");
    EXPECT_TRUE(link().IsConnected() ||
                link().State() == ModWebSocket::WebSocket::States::Connecting);
    ASSERT_TRUE(WaitFor([&] { return Now() == kRecordingShown; }, 10000));

    ASSERT_TRUE(WaitFor([&] { return Received("/v51").size() >= 8; }));
    const auto sent = Received("/v51");
    EXPECT_EQ(sent[0], R"({"op": 1,"d": {"rpcVersion": 1}})");
    // What a recording already running needs: OBS's version, frame rate and counts.
    EXPECT_NE(sent[1].find("\"GetVersion\""), std::string::npos);
    EXPECT_NE(sent[2].find("\"GetVideoSettings\""), std::string::npos);
    EXPECT_NE(sent[3].find("\"GetStats\""), std::string::npos);
    EXPECT_NE(sent[4].find("\"GetRecordStatus\""), std::string::npos);
    EXPECT_NE(sent[5].find("\"GetInputList\""), std::string::npos);
    EXPECT_NE(sent[6].find("\"StartRecord\""), std::string::npos);
    EXPECT_NE(sent[7].find("\"chapterName\":\"Act 1\""), std::string::npos);
    EXPECT_FALSE(ServerSaidSince("CLOSED /v51 4007"));
}

TEST_F(FakeOBS, RecordStateFollowsOBS51ThroughPauseResumeAndStop) {
    ASSERT_TRUE(Connects("/v51"));
    // From the record status asked for on identification.
    ASSERT_TRUE(WaitFor([&] { return Now() == kStoppedShown; }));

    link().StartRecord();
    ASSERT_TRUE(WaitFor([&] { return Now() == kRecordingShown; }));
    EXPECT_TRUE(link().OutputActive());
    EXPECT_EQ(link().OutputPath(), "/tmp/rec.mp4");
    EXPECT_TRUE(world_->app.recording);

    world_->OpenPrompt();
    link().PauseRecord();  // 5.1 says PAUSED with outputActive false
    ASSERT_TRUE(WaitFor([&] { return Now() == kPausedShown; }));
    EXPECT_TRUE(link().OutputActive());
    EXPECT_TRUE(world_->app.recording);
    EXPECT_TRUE(world_->PromptOpen());

    link().ResumeRecord();
    ASSERT_TRUE(WaitFor([&] { return Now() == kRecordingShown; }));
    EXPECT_TRUE(world_->PromptOpen());

    link().StopRecord();
    ASSERT_TRUE(WaitFor([&] { return Now() == kStoppedShown; }));
    EXPECT_FALSE(link().OutputActive());
    EXPECT_FALSE(world_->app.recording);
    EXPECT_FALSE(world_->PromptOpen());
    EXPECT_TRUE(link().IsConnected());
}

// The file OBS records to is known from the start OBS names it at until the recording stops or
// the link ends, through a pause; a recording joined late has none.
TEST_F(FakeOBS, NamesTheFileOBSRecordsToUntilTheRecordingEnds) {
    std::vector<std::string> changes;
    const testsupport::ScopedHook onRecordingFileChanged(
        link().RecordingFileChanged, [&](const std::string& file) {
            EXPECT_EQ(file, link().RecordingFile());
            changes.push_back(file);
        });
    ASSERT_TRUE(Connects("/v51"));
    ASSERT_TRUE(WaitFor([&] { return Now() == kStoppedShown; }));
    EXPECT_EQ(link().RecordingFile(), "");

    link().StartRecord();
    ASSERT_TRUE(WaitFor([&] { return Now() == kRecordingShown; }));
    EXPECT_EQ(link().RecordingFile(), "/tmp/rec.mp4");
    link().PauseRecord();
    ASSERT_TRUE(WaitFor([&] { return Now() == kPausedShown; }));
    EXPECT_EQ(link().RecordingFile(), "/tmp/rec.mp4");
    EXPECT_EQ(link().OutputPath(), "/tmp/rec.mp4");
    link().ResumeRecord();
    ASSERT_TRUE(WaitFor([&] { return Now() == kRecordingShown; }));
    EXPECT_EQ(link().RecordingFile(), "/tmp/rec.mp4");
    link().StopRecord();
    ASSERT_TRUE(WaitFor([&] { return Now() == kStoppedShown; }));
    EXPECT_EQ(link().RecordingFile(), "");
    EXPECT_EQ(link().OutputPath(), "/tmp/rec.mp4");

    // Started from OBS itself, then the link ends while it records.
    server_->write("record on /rec/Night One 2026-12-24 18-11-32.mp4\n");
    ASSERT_TRUE(WaitFor([&] { return Now() == kRecordingShown; }));
    EXPECT_EQ(link().RecordingFile(), "/rec/Night One 2026-12-24 18-11-32.mp4");
    link().Close();
    ASSERT_TRUE(Ended());
    EXPECT_EQ(link().RecordingFile(), "");

    // Joined late: OBS records, and has named no file to this link.
    ASSERT_TRUE(Connects("/recording"));
    ASSERT_TRUE(WaitFor([&] { return link().OutputActive(); }));
    EXPECT_EQ(link().RecordingFile(), "");
    EXPECT_EQ(changes, (std::vector<std::string>{"/tmp/rec.mp4", "",
                                                 "/rec/Night One 2026-12-24 18-11-32.mp4", ""}));
}

// What the owner writes into the menu, the strip, the prompt and the recording state arrives
// as events, in the order the owner has to write it.
TEST_F(FakeOBS, RaisesWhatItShowsInTheOrderItIsShown) {
    std::vector<std::string> raised;
    const testsupport::ScopedHook onStateChanged(link().StateChanged, [&](OBSLinkState state) {
        const char* const kNames[] = {"Disconnected", "Connected", "Recording", "Paused",
                                      "Stopped"};
        raised.push_back(std::string("state ") + kNames[static_cast<int>(state)]);
    });
    const testsupport::ScopedHook onStripChanged(
        link().StripChanged, [&](const std::string& text, EOS::ConsoleState state) {
            raised.push_back("strip " + text + " " + std::to_string(static_cast<int>(state)));
        });
    const testsupport::ScopedHook onStopRecordingPromptClosing(
        link().StopRecordingPromptClosing, [&] { raised.push_back("prompt closes"); });
    const testsupport::ScopedHook onRecordingChanged(link().RecordingChanged, [&](bool recording) {
        raised.push_back(recording ? "recording" : "not recording");
    });
    const auto raisedUpTo = [&](const std::string& last) {
        return WaitFor([&] { return !raised.empty() && raised.back() == last; });
    };

    ASSERT_TRUE(Connects("/v51"));
    ASSERT_TRUE(raisedUpTo("not recording"));
    EXPECT_EQ(raised, (std::vector<std::string>{"state Connected", "strip OBS Connected 3",
                                                "state Stopped", "strip OBS Connected 3",
                                                "prompt closes", "not recording"}));

    raised.clear();
    link().StartRecord();
    ASSERT_TRUE(raisedUpTo("recording"));
    EXPECT_EQ(raised,
              (std::vector<std::string>{"state Recording", "strip OBS RECORDING 5", "recording"}));

    raised.clear();
    link().Close();
    ASSERT_TRUE(raisedUpTo("strip OBS Disconnected 4"));
    EXPECT_EQ(raised, (std::vector<std::string>{"prompt closes", "not recording",
                                                "state Disconnected", "strip OBS Disconnected 4"}));
}

TEST_F(FakeOBS, RaisesEachRecordStepWithItsMomentPathAndConnection) {
    constexpr std::int64_t kNowNs = 1'800'000'000'000'000'000;
    platform::Clock::SetNowSource([] { return kNowNs; });
    const testsupport::Undo restoreNow([] { platform::Clock::SetNowSource({}); });
    std::vector<RecordMark> seen;
    const testsupport::ScopedHook onRecordStateChanged(
        link().RecordStateChanged, [&](const RecordMark& change) { seen.push_back(change); });
    const auto steps = [&] {
        std::vector<std::string> names;
        for (const auto& mark : seen)
            names.push_back(std::string(RecordStepName(mark.step)) + " " + mark.path);
        return names;
    };

    ASSERT_TRUE(Connects("/v51"));
    link().StartRecord();
    link().PauseRecord();
    link().ResumeRecord();
    link().StopRecord();
    ASSERT_TRUE(WaitFor([&] { return seen.size() == 5; }));
    EXPECT_EQ(steps(), (std::vector<std::string>{"Started /tmp/rec.mp4", "Paused ", "Resumed ",
                                                 "Stopping ", "Stopped /tmp/rec.mp4"}));
    for (const auto& mark : seen) {
        EXPECT_EQ(mark.seconds, 1.8e9);
        EXPECT_EQ(mark.link, seen[0].link);
    }

    // A recording already running began as long before as OBS says it holds.
    const std::int64_t firstLink = seen[0].link;
    seen.clear();
    link().Close();
    ASSERT_TRUE(Connects("/recording"));
    ASSERT_TRUE(WaitFor([&] { return seen.size() == 1; }));
    EXPECT_EQ(steps(), (std::vector<std::string>{"Started "}));
    EXPECT_EQ(seen[0].seconds, 1.8e9 - 12.5);
    EXPECT_NE(seen[0].link, firstLink);
}

// OBS 29 counts a running recording from about a second after it began. A recording joined late
// is dated by that lag: the one measured for OBS 29 at first, then the one learned on a recording
// the link saw start (its count asked for a while later against the time gone by).
TEST_F(FakeOBS, ARecordingJoinedLateIsDatedByTheLagOfThisOBSVersionsCount) {
    showtest::ScopedPreferences folder;
    Preferences prefs;
    const testsupport::ScopedRegistration registered(RegisteredPrefs, &prefs);
    std::int64_t nowNs = 1'800'000'000'000'000'000;
    platform::Clock::SetNowSource([&] { return nowNs; });
    const testsupport::Undo restoreNow([] { platform::Clock::SetNowSource({}); });
    std::vector<RecordMark> seen;
    const testsupport::ScopedHook onRecordStateChanged(
        link().RecordStateChanged, [&](const RecordMark& change) { seen.push_back(change); });

    ASSERT_TRUE(Connects("/obs29recording"));
    ASSERT_TRUE(WaitFor([&] { return seen.size() == 1; }));
    EXPECT_NEAR(seen[0].seconds, 1.8e9 - 12.5 - OBSSocket::kOBS29RecordStartLagSeconds, 1e-6);
    EXPECT_EQ(link().OBSVersion(), "29.0.2");
    link().Close();

    // OBS's count stands a frame short between its steps: the answer at a step dates the start,
    // and the reading asks no more than its share.
    seen.clear();
    ASSERT_TRUE(Connects("/obs29uneven"));
    ASSERT_TRUE(WaitFor([&] { return seen.size() == 1; }));
    EXPECT_NEAR(seen[0].seconds, 1.8e9 - 12.5 - OBSSocket::kOBS29RecordStartLagSeconds, 1e-6);
    EXPECT_TRUE(WaitFor([&] {
        return CountReceived("/obs29uneven", "GetRecordStatus") >= OBSSocket::kMostReadingRounds;
    }));
    EXPECT_EQ(CountReceived("/obs29uneven", "GetRecordStatus"), OBSSocket::kMostReadingRounds);
    link().Close();

    // The version answered after the record status: the start still takes this version's lag.
    seen.clear();
    ASSERT_TRUE(Connects("/obs29lateversion"));
    ASSERT_TRUE(WaitFor([&] { return seen.size() == 1; }));
    EXPECT_EQ(link().OBSVersion(), "29.0.2");
    EXPECT_NEAR(seen[0].seconds, 1.8e9 - 12.5 - OBSSocket::kOBS29RecordStartLagSeconds, 1e-6);
    link().Close();

    // A lag learned on recordings seen from their start dates the next one joined late.
    seen.clear();
    prefs.OBSRecordStartLags["29.0.2"] = 1;
    ASSERT_TRUE(Connects("/obs29recording"));
    ASSERT_TRUE(WaitFor([&] { return seen.size() == 1; }));
    EXPECT_NEAR(seen[0].seconds, 1.8e9 - 12.5 - 1, 1e-6);
    link().Close();

    platform::Clock::SetNowSource({});
}

// A recording seen from its start is placed on the grid of OBS's frames, read from its counts by
// this machine's clock: its first frame is the one OBS drew at the tick before its start's event.
// A while later OBS's record count teaches how far it runs behind that frame, and the lag learned
// is saved; a count that does not move with the frames teaches nothing, and neither does one
// asked for after a pause.
TEST_F(FakeOBS, ARecordingSeenFromItsStartIsPlacedOnOBSsFramesAndTeachesOnlyAGridsLag) {
    showtest::ScopedPreferences folder;
    Preferences prefs;
    const testsupport::ScopedRegistration registered(RegisteredPrefs, &prefs);
    std::vector<RecordMark> seen;
    const testsupport::ScopedHook onRecordStateChanged(
        link().RecordStateChanged, [&](const RecordMark& change) { seen.push_back(change); });
    // Records at `query` until the link gives the recording's grid. A machine busier than the
    // stand-in's own pace can hold its answers past the reading's bound in every reading: the
    // link then places the recording by its start alone, as it should, and the recording is made
    // again; false when every one of three went so.
    const auto record = [&](const std::string& query) {
        constexpr int kRecordings = 3;
        // Past the time its readings take, none running and none to come.
        const qint64 readingsMs =
            (OBSSocket::kMostGridReadings - 1) * OBSSocket::kGridRetryMs + OBSSocket::kReadingMs;
        for (int made = 1; made <= kRecordings; ++made) {
            seen.clear();
            if (!Connects("/obs29grid?" + query)) return false;
            link().StartRecord();
            QElapsedTimer sinceStart;
            sinceStart.start();
            if (!WaitFor(
                    [&] {
                        return seen.size() == 2 ||
                               (seen.size() == 1 && sinceStart.elapsed() > readingsMs &&
                                !link().ReadingCounts() && !link().GridRetryTimer().IsRunning());
                    },
                    testsupport::kSlowFactMs,
                    "the grid of the recording at " + query + ", or the link's last reading"))
                return false;
            if (seen.size() == 2) return true;
            EXPECT_FALSE(link().RecordGrid());
            link().Close();
            if (!Ended()) return false;
            if (made < kRecordings)
                std::printf("Recording %d at %s: no reading gave its grid; made again\n", made,
                            query.c_str());
        }
        ADD_FAILURE() << "no reading of " << kRecordings << " recordings at " << query
                      << " gave their grid";
        return false;
    };
    const auto learn = [&] {
        link().RecordLagTimer().Action();
        return WaitFor([&] { return !link().ReadingCounts(); }, testsupport::kSlowFactMs,
                       "the end of the reading of OBS's record count");
    };

    ASSERT_TRUE(record("lag=0.9"));
    EXPECT_EQ(seen[0].step, RecordStep::Started);
    ASSERT_EQ(seen[1].step, RecordStep::Grid);
    ASSERT_TRUE(seen[1].grid && LastGrid());
    EXPECT_NEAR(seen[1].grid->frameZeroSeconds, *LastGrid(), testsupport::kGridPrecisionSeconds);
    EXPECT_DOUBLE_EQ(seen[1].grid->frameSeconds, 1.0 / 30);
    EXPECT_EQ(seen[1].link, seen[0].link);
    EXPECT_GE(seen[1].seconds, seen[0].seconds) << "logged after the start it belongs to";
    EXPECT_EQ(link().RecordGrid(), seen[1].grid);
    EXPECT_FALSE(link().GridRetryTimer().IsRunning());
    // Asked by itself, once the count has run a while.
    EXPECT_EQ(link().RecordLagTimer().RunMode(), platform::Timer::Mode::Single);
    ASSERT_TRUE(WaitFor([&] { return prefs.OBSRecordStartLags.count("29.0.2") == 1; },
                        testsupport::kSlowFactMs, "the lag learned a while after the start"));
    // The count's first answer after a step comes within a round of questions.
    EXPECT_NEAR(prefs.OBSRecordStartLags["29.0.2"], 0.9, 0.012);
    ASSERT_TRUE(platform::FileWriter::Drain(std::chrono::seconds(60)))
        << "the writer was not done with the settings within 60 s";
    EXPECT_NEAR(Preferences().OBSRecordStartLags["29.0.2"], prefs.OBSRecordStartLags["29.0.2"],
                1e-4)
        << "saved";
    link().StopRecord();
    ASSERT_TRUE(WaitFor([&] { return seen.size() == 4; }));
    EXPECT_FALSE(link().RecordGrid()) << "the grid was the stopped recording's";
    link().Close();

    // An OBS too slow to answer while it starts its encoder (on a busy machine) tells its grid to
    // a reading a while later.
    ASSERT_TRUE(record("slow=0.8"));
    ASSERT_EQ(seen[1].step, RecordStep::Grid);
    ASSERT_TRUE(seen[1].grid && LastGrid());
    EXPECT_NEAR(seen[1].grid->frameZeroSeconds, *LastGrid(), testsupport::kGridPrecisionSeconds);
    EXPECT_GE(seen[1].seconds, seen[0].seconds + OBSSocket::kGridRetryMs / 1000.0);
    link().Close();
    ASSERT_TRUE(Ended());

    // Counts that do not move as OBS's frames do: a share of the time gone by (three answers or
    // a whole reading of them), a count stuck at 1 ms or at nothing.
    const std::map<std::string, double> learned = prefs.OBSRecordStartLags;
    for (const char* odd : {"share=0.3", "count=1", "count=0"}) {
        SCOPED_TRACE(odd);
        ASSERT_TRUE(record(odd));
        ASSERT_TRUE(learn());
        EXPECT_EQ(prefs.OBSRecordStartLags, learned);
        link().Close();
        ASSERT_TRUE(Ended());
    }

    // A pause before the question: OBS's count says nothing of its lag then.
    ASSERT_TRUE(record("lag=0.5"));
    link().PauseRecord();
    ASSERT_TRUE(WaitFor([&] { return seen.size() == 3; }));
    EXPECT_EQ(link().RecordLagTimer().RunMode(), platform::Timer::Mode::Off);
    link().RecordLagTimer().Action();
    EXPECT_FALSE(link().ReadingCounts());
    EXPECT_EQ(prefs.OBSRecordStartLags, learned);
    link().Close();
}

// Two roads that left a recording without its grid: a GetStats OBS never answers holds its reading
// only until the reading's deadline, and the retry reads the grid; a start that comes while the
// connection's first reading waits for OBS's first record status is read once that answer comes.
TEST_F(FakeOBS, ALostAnswerOrAStartDuringTheFirstReadingStillGetsTheRecordingsGrid) {
    std::vector<RecordMark> seen;
    const testsupport::ScopedHook onRecordStateChanged(
        link().RecordStateChanged, [&](const RecordMark& change) { seen.push_back(change); });
    const auto gridSeen = [&] {
        return std::any_of(seen.begin(), seen.end(),
                           [](const RecordMark& mark) { return mark.step == RecordStep::Grid; });
    };
    for (const char* query : {"lose=1", "statuslate=1"}) {
        SCOPED_TRACE(query);
        seen.clear();
        ASSERT_TRUE(Connects("/obs29grid?" + std::string(query)));
        link().StartRecord();
        ASSERT_TRUE(WaitFor(gridSeen, testsupport::kSlowFactMs, "the recording's grid"));
        ASSERT_EQ(seen.front().step, RecordStep::Started);
        const RecordMark& grid = seen.back();
        ASSERT_TRUE(grid.grid && LastGrid());
        // On OBS's frames: how close a reading comes is the other cases' to say.
        EXPECT_NEAR(grid.grid->frameZeroSeconds, *LastGrid(), grid.grid->frameSeconds / 4);
        EXPECT_EQ(link().RecordGrid(), grid.grid);
        link().Close();
        ASSERT_TRUE(Ended());
    }
}

// A recording joined late is placed on OBS's grid where the frames OBS gave out since its start
// bear out its record count less the lag in use; one paused before the join is not, and is dated
// by its count as before.
TEST_F(FakeOBS, ARecordingJoinedLateIsPlacedOnOBSsFramesWhereItsCountsAgree) {
    std::vector<RecordMark> seen;
    const testsupport::ScopedHook onRecordStateChanged(
        link().RecordStateChanged, [&](const RecordMark& change) { seen.push_back(change); });
    ASSERT_TRUE(Connects("/obs29grid?joined=12.5&lag=0.9"));
    ASSERT_TRUE(WaitFor([&] { return seen.size() == 2; }));
    ASSERT_TRUE(LastGrid());
    EXPECT_EQ(seen[0].step, RecordStep::Started);
    EXPECT_NEAR(seen[0].seconds, *LastGrid(), testsupport::kGridPrecisionSeconds);
    ASSERT_EQ(seen[1].step, RecordStep::Grid);
    ASSERT_TRUE(seen[1].grid);
    EXPECT_NEAR(seen[1].grid->frameZeroSeconds, *LastGrid(), testsupport::kGridPrecisionSeconds);
    EXPECT_GE(seen[1].seconds, seen[0].seconds);
    EXPECT_FALSE(link().RecordGrid()) << "not one seen from its start: it teaches no lag";
    link().Close();
    ASSERT_TRUE(Ended());

    seen.clear();
    ASSERT_TRUE(Connects("/obs29grid?joined=12.5&lag=0.96&pausedfor=3"));
    ASSERT_TRUE(WaitFor([&] { return seen.size() == 1 && !link().ReadingCounts(); }));
    EXPECT_EQ(seen.size(), 1u);
    // Its movie holds 3 s less than the time since its first frame.
    EXPECT_NEAR(seen[0].seconds, *LastGrid() + 3, 0.04);
}

// The version is the connection's own: an OBS that does not tell its version after one that did
// dates a recording it joins late with no lag, not with the last OBS's.
TEST_F(FakeOBS, EachConnectionStartsWithNothingOfTheLastOne) {
    constexpr std::int64_t kNowNs = 1'800'000'000'000'000'000;
    platform::Clock::SetNowSource([] { return kNowNs; });
    const testsupport::Undo restoreNow([] { platform::Clock::SetNowSource({}); });
    std::vector<RecordMark> seen;
    const testsupport::ScopedHook onRecordStateChanged(
        link().RecordStateChanged, [&](const RecordMark& change) { seen.push_back(change); });

    ASSERT_TRUE(Connects("/obs29recording"));
    ASSERT_TRUE(WaitFor([&] { return seen.size() == 1; }));
    EXPECT_EQ(link().OBSVersion(), "29.0.2");
    EXPECT_NEAR(seen[0].seconds, 1.8e9 - 12.5 - OBSSocket::kOBS29RecordStartLagSeconds, 1e-6);
    link().Close();
    ASSERT_TRUE(Ended());
    EXPECT_EQ(link().OBSVersion(), "");

    // This one answers GetVersion with a failure.
    seen.clear();
    ASSERT_TRUE(Connects("/recording"));
    ASSERT_TRUE(WaitFor([&] { return seen.size() == 1; }));
    EXPECT_EQ(link().OBSVersion(), "");
    EXPECT_EQ(seen[0].seconds, 1.8e9 - 12.5);
    link().Close();
    ASSERT_TRUE(Ended());

    // And this one never answers it: the record status waits a while for it, then dates the
    // recording by its arrival all the same.
    seen.clear();
    ASSERT_TRUE(Connects("/noversion"));
    ASSERT_TRUE(WaitFor([&] { return link().VersionWaitTimer().IsRunning(); }));
    EXPECT_TRUE(seen.empty());
    link().VersionWaitTimer().RunAction();
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(link().OBSVersion(), "");
    EXPECT_EQ(seen[0].seconds, 1.8e9 - 12.5);
}

TEST_F(FakeOBS, ChapterAndSplitUnknownToOBS51GiveOneNoticeEachAndAreNotSentAgain) {
    ASSERT_TRUE(Connects("/v51"));
    link().CreateRecordChapter("one");
    link().SplitRecording();
    ASSERT_TRUE(WaitFor([&] { return notices_.size() == 2; }));
    link().CreateRecordChapter("two");
    link().SplitRecording();
    link().StartRecord();
    ASSERT_TRUE(WaitFor([&] { return world_->app.recording; }));
    EXPECT_EQ(notices_.size(), 2u);
    EXPECT_EQ(notices_[0], "This OBS cannot create chapters: it needs a newer OBS");
    EXPECT_EQ(CountReceived("/v51", "CreateRecordChapter"), 1);
    EXPECT_EQ(CountReceived("/v51", "SplitRecordFile"), 1);

    // A new connection may be to a newer OBS: it tries again.
    link().Close();
    ASSERT_TRUE(Connects("/newer"));
    link().CreateRecordChapter("three");
    link().PauseRecord();  // a newer OBS keeps outputActive true while paused
    ASSERT_TRUE(WaitFor([&] { return Now() == kPausedShown; }));
    EXPECT_EQ(CountReceived("/newer", "CreateRecordChapter"), 1);
    EXPECT_EQ(notices_.size(), 2u);
}

TEST_F(FakeOBS, HeldRequestsStopAtSixtyFourAndHeldChaptersAtSixteenWithOneNoticeEach) {
    link().Connect(Url("/newer"));
    for (int i = 0; i < 20; ++i) link().CreateRecordChapter("c" + std::to_string(i));
    for (int i = 0; i < 60; ++i) link().SplitRecording();
    ASSERT_TRUE(WaitFor([&] { return CountReceived("/newer", "SplitRecordFile") == 48; }));
    // The chapters go after the recording requests.
    ASSERT_TRUE(WaitFor([&] { return CountReceived("/newer", "CreateRecordChapter") == 16; }));
    const auto sent = Received("/newer");
    const auto lastSplit = std::find_if(sent.rbegin(), sent.rend(), [](const std::string& line) {
        return line.find("\"SplitRecordFile\"") != std::string::npos;
    });
    const auto firstChapter = std::find_if(sent.begin(), sent.end(), [](const std::string& line) {
        return line.find("\"CreateRecordChapter\"") != std::string::npos;
    });
    EXPECT_LT(sent.rend() - lastSplit, firstChapter - sent.begin() + 1);
    link().SplitRecording();
    ASSERT_TRUE(WaitFor([&] { return CountReceived("/newer", "SplitRecordFile") == 49; }));
    EXPECT_EQ(notices_, (std::vector<std::string>{
                            "OBS is not keeping up: chapters beyond 16 waiting were dropped",
                            "OBS is not ready yet: recording commands beyond 64 were dropped"}));
}

TEST_F(FakeOBS, ConnectingWhileOBSRecordsShowsRecording) {
    ASSERT_TRUE(Connects("/recording"));
    ASSERT_TRUE(WaitFor([&] { return Now() == kRecordingShown; }));
    EXPECT_TRUE(world_->app.recording);
}

// Our own handler's error is reported and ends the handling of that one message; the link goes
// on with the next.
TEST_F(FakeOBS, AnErrorOfOurOwnHandlerIsReportedAndTheLinkGoesOn) {
    std::vector<std::string> reported;
    platform::UnhandledExceptionHandlers.Set(
        [&](std::exception_ptr error) { reported.push_back(platform::DescribeException(error)); });
    const testsupport::Undo restoreHandlers([] { platform::UnhandledExceptionHandlers.Clear(); });
    int marks = 0;
    const testsupport::ScopedHook onRecordStateChanged(
        link().RecordStateChanged, [&](const RecordMark&) {
            if (++marks == 1) throw platform::RuntimeException("the log is full");
        });
    ASSERT_TRUE(Connects("/v51"));
    link().StartRecord();
    ASSERT_TRUE(WaitFor([&] { return marks == 1; }));
    link().StopRecord();
    ASSERT_TRUE(WaitFor([&] { return marks == 3 && Now() == kStoppedShown; }));
    EXPECT_TRUE(link().IsIdentified());
    platform::UnhandledExceptionHandlers.Clear();
    ASSERT_EQ(reported.size(), 1u);
    EXPECT_NE(reported[0].find("the log is full"), std::string::npos) << reported[0];
}

TEST_F(FakeOBS, HostileRowsChangeNothingAndTheLinkStaysUp) {
    ASSERT_TRUE(Connects("/hostile"));
    // Only the good event after the hostile rows and then the answer about the record status
    // touch the recording state.
    ASSERT_TRUE(WaitFor([&] { return world_->app.recordingWrites.size() == 2; }));
    EXPECT_EQ(world_->app.recordingWrites, (std::vector<bool>{true, false}));
    EXPECT_TRUE(link().IsConnected());
    EXPECT_EQ(link().OutputPath(), "/tmp/x.mp4");
}

TEST_F(FakeOBS, EachWayOfEndingShowsItsReason) {
    struct Case {
        const char* name;
        std::string path;
        std::string password;
        bool runIdentifyTimer;
        const char* strip;
        std::string reason;
    };
    const Case cases[] = {
        {"no password", "/auth", "", false, "OBS Auth Failed", "OBS asks for a password."},
        {"wrong password", "/auth", "wrong", false, "OBS Auth Failed",
         "OBS refused the password (4009: Authentication failed.)."},
        {"no hello", "/nohello", "", true, "OBS Refused",
         "OBS did not identify the connection in time."},
        {"bad hello", "/badhello", "", true, "OBS Refused",
         "OBS did not identify the connection in time."},
        // Taken with its reason cut to 123 bytes, or refused as a protocol fault.
        {"refusal with a 4 KiB reason", "/longclose", "", false, "OBS Refused", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        world_.reset();
        world_ = std::make_unique<LinkWorld>();
        link().SetPassword(c.password);
        link().Connect(Url(c.path));
        if (c.runIdentifyTimer) {
            ASSERT_TRUE(WaitFor([&] { return Now() == kConnectedShown; }));
            link().IdentifyTimer().RunAction();
        }
        ASSERT_TRUE(Ended());
        EXPECT_EQ(Now(), DownShown(c.strip));
        if (!c.reason.empty()) {
            EXPECT_EQ(link().FailureReason(), c.reason);
        }
        EXPECT_LE(link().FailureReason().size(), 200u);
        EXPECT_FALSE(link().IsIdentified());
    }
    // Nothing but the answer to Hello went out before identification.
    EXPECT_FALSE(ServerSaidSince("4007"));
}

TEST_F(FakeOBS, RightPasswordIdentifies) {
    link().SetPassword("secret");
    ASSERT_TRUE(Connects("/auth"));
    EXPECT_EQ(link().FailureReason(), "");
}

TEST_F(FakeOBS, ClosedPortIsUnreachable) {
    // A port that was just free: bind, note, release.
    QTcpServer probe;
    ASSERT_TRUE(probe.listen(QHostAddress::LocalHost, 0));
    const int port = probe.serverPort();
    probe.close();
    link().Connect("ws://127.0.0.1:" + std::to_string(port));
    ASSERT_TRUE(Ended());
    EXPECT_EQ(Now(), DownShown("OBS Unreachable"));
    EXPECT_EQ(link().FailureReason().rfind("OBS could not be reached", 0), 0u);
}

TEST_F(FakeOBS, QuittingOBSLeavesRecordingOff) {
    world_->OpenPrompt();
    link().Connect(Url("/exit"));
    ASSERT_TRUE(Ended());
    // On with STARTED, off with ExitStarted and again as the connection ends.
    EXPECT_EQ(world_->app.recordingWrites, (std::vector<bool>{true, false, false}));
    EXPECT_FALSE(link().OutputActive());
    EXPECT_FALSE(world_->PromptOpen());
    EXPECT_EQ(Now(), DownShown("OBS Disconnected"));
    EXPECT_EQ(link().FailureReason(), "");
}

TEST_F(FakeOBS, SilentOBSIsReportedLostAfterTheTimeOut) {
    ASSERT_TRUE(Connects("/silent"));
    ASSERT_TRUE(WaitFor([&] { return world_->app.recording; }));
    EXPECT_TRUE(link().PingTimer().IsRunning());
    EXPECT_TRUE(link().SilenceTimer().IsRunning());
    link().PingTimer().RunAction();
    EXPECT_TRUE(link().IsConnected());
    link().SilenceTimer().RunAction();
    ASSERT_TRUE(Ended());
    EXPECT_EQ(link().FailureReason(), "OBS stopped answering.");
    EXPECT_FALSE(world_->app.recording);
    EXPECT_FALSE(link().OutputActive());
    EXPECT_EQ(Now(), DownShown("OBS Disconnected"));
    EXPECT_FALSE(link().PingTimer().IsRunning());
}

TEST_F(FakeOBS, RequestsWithoutAConnectionSendNothing) {
    link().StartRecord();
    link().CreateRecordChapter("x");
    EXPECT_FALSE(link().IsConnected());
    ASSERT_TRUE(Connects("/v51"));
    ASSERT_TRUE(WaitFor([&] { return CountReceived("/v51", "GetInputList") == 1; }));
    EXPECT_EQ(CountReceived("/v51", "StartRecord"), 0);
}

namespace {

// The texts sent to a source, in order, from the server's record of SetInputSettings requests.
std::vector<std::string> TextsFor(const std::vector<std::string>& received, const Json& address) {
    std::vector<std::string> texts;
    for (const auto& line : received) {
        Json message = Json::parse(line, nullptr, false);
        if (message.is_discarded() || message["d"]["requestType"] != "SetInputSettings") continue;
        Json data = message["d"]["requestData"];
        bool matches = true;
        for (auto& [key, value] : address.items()) matches = matches && data[key] == value;
        if (matches && data.size() == 2) texts.push_back(data["inputSettings"]["text"]);
    }
    return texts;
}

// Whether sent holds some of all, in the same order, each at most once.
bool IsSubsequence(const std::vector<std::string>& sent, const std::vector<std::string>& all) {
    auto next = all.begin();
    for (const auto& text : sent) {
        next = std::find(next, all.end(), text);
        if (next == all.end()) return false;
        ++next;
    }
    return true;
}

std::string Spaces22() {
    std::string text = " ";
    for (int i = 1; i < 22; ++i) text += "| ";
    return text;
}

}  // namespace

TEST_F(FakeOBS, TextSourcesAreAddressedByNameOrUuidAndEndWithTheLatestText) {
    for (const std::string path : {"/text", "/textuuid"}) {
        SCOPED_TRACE(path);
        world_.reset();
        world_ = std::make_unique<LinkWorld>();
        seen_ = output_.size();
        const bool byUuid = path == "/textuuid";
        auto address = [&](int i, const char* name) {
            return byUuid ? Json{{"inputUuid", "uuid-" + std::to_string(i)}}
                          : Json{{"inputName", name}};
        };
        const Json cueShow = address(0, "zevrin: {{Cue}} – {{ShowName}}");
        const Json previous = address(1, "zevrin:{{PreviousCue}} / {{Cue}}");
        const Json scene = address(2, "zevrin: {{Scene}}");

        // Offered before the connection: stored, sent with the first input list.
        link().TextVariable("ShowName", "Café – Act 2 ♪");
        ASSERT_TRUE(Connects(path));
        ASSERT_TRUE(WaitFor([&] { return CountReceived(path, "SetInputSettings") == 4; }));
        EXPECT_EQ(TextsFor(Received(path), cueShow),
                  std::vector<std::string>{"  – Café – Act 2 ♪"});
        EXPECT_EQ(TextsFor(Received(path), scene), std::vector<std::string>{"{{Scene}}"});
        EXPECT_EQ(TextsFor(Received(path), address(3, "")).size(), byUuid ? 1u : 0u);
        if (!byUuid) {
            EXPECT_EQ(
                TextsFor(Received(path), Json{{"inputName", "zevrin: " + std::string()}}).size(),
                0u);
        }

        link().TextVariable("Cue", "1 / 12.5");  // two sources use it
        link().TextVariable("cue", "1 / 12.5");  // a repeat
        link().TextVariable("Scene", "act 1");
        link().TextVariable("Scene", "Act 1");  // a letter-case correction is a change
        link().CopyCueVariablesToPrevious();
        link().TextVariable("Cue", "2 / 3");

        // Updates made while a source's last one is unanswered fold into the newest; each
        // source ends with its latest text, sent last, and never has two updates in flight.
        struct Expected {
            Json address;
            std::vector<std::string> texts;  // every text the changes give, in order
        };
        const Expected expected[] = {
            {cueShow,
             {"  – Café – Act 2 ♪", "1 / 12.5 – Café – Act 2 ♪", "2 / 3 – Café – Act 2 ♪"}},
            {previous, {"  /  ", "  / 1 / 12.5", "1 / 12.5 / 1 / 12.5", "1 / 12.5 / 2 / 3"}},
            {scene, {"{{Scene}}", "act 1", "Act 1"}},
        };
        ASSERT_TRUE(WaitFor([&] {
            for (const auto& e : expected) {
                const auto sent = TextsFor(Received(path), e.address);
                if (sent.empty() || sent.back() != e.texts.back()) return false;
            }
            return TextUpdatesSettled();
        }));
        for (const auto& e : expected) {
            SCOPED_TRACE(e.texts.back());
            const auto sent = TextsFor(Received(path), e.address);
            EXPECT_EQ(sent.front(), e.texts.front());
            EXPECT_EQ(sent.back(), e.texts.back());
            EXPECT_TRUE(IsSubsequence(sent, e.texts)) << testing::PrintToString(sent);
        }
        EXPECT_FALSE(ServerSaidSince("OVERLAP " + path));
        link().Close();
    }
}

// Two ways OBS can tell of a source before a list shows it: the list asked after a rename
// answered after the one asked after the making (OBS answers from a pool of threads), and a list
// asked at once that does not hold the source yet. Either way the source is filled and stays
// known.
TEST_F(FakeOBS, ASourceMadeWhileConnectedIsFilledWhateverOrderTheListsComeIn) {
    for (const std::string path : {"/listsoutoforder", "/listedlate"}) {
        SCOPED_TRACE(path);
        world_.reset();
        world_ = std::make_unique<LinkWorld>();
        seen_ = output_.size();
        const Json late{{"inputUuid", "uuid-late"}};
        link().TextVariable("Scene", "Garden");
        ASSERT_TRUE(Connects(path));
        ASSERT_TRUE(WaitFor(
            [&] {
                const auto sent = TextsFor(Received(path), late);
                return !sent.empty() && sent.back() == "late Garden" && TextUpdatesSettled();
            },
            testsupport::kSlowFactMs, "the made source filled"));

        link().TextVariable("Scene", "Forest");
        ASSERT_TRUE(WaitFor(
            [&] {
                const auto sent = TextsFor(Received(path), late);
                return sent.back() == "late Forest" && TextUpdatesSettled();
            },
            testsupport::kSlowFactMs, "the made source following its variable"));
        link().Close();
    }
}

TEST_F(FakeOBS, ANewLinkHoldsTheSeededVariablesAndSendsNothingUntilIdentified) {
    ASSERT_TRUE(Connects("/textuuid"));
    ASSERT_TRUE(WaitFor([&] { return CountReceived("/textuuid", "SetInputSettings") == 4; }));
    EXPECT_EQ(TextsFor(Received("/textuuid"), Json{{"inputUuid", "uuid-3"}}),
              std::vector<std::string>{Spaces22()});
}

TEST_F(FakeOBS, AStalledOBSLeavesOneUpdatePerSourceWaiting) {
    ASSERT_TRUE(Connects("/stall"));
    ASSERT_TRUE(WaitFor([&] { return CountReceived("/stall", "SetInputSettings") == 20; }));
    std::size_t mostWaiting = 0;
    std::size_t mostUnsent = 0;
    for (int i = 0; i < 10000; ++i) {
        link().TextVariable("TimeCode", "00:00:" + std::to_string(i));
        mostWaiting = std::max(mostWaiting, link().WaitingTextUpdates());
        mostUnsent = std::max(mostUnsent, link().UnsentBytes());
        // Let the socket write what it can now and then, as the event loop would.
        if (i % 500 == 0) link().WaitingSendTimer().RunAction();
    }
    link().TextVariable("TimeCode", "final");
    EXPECT_GT(mostWaiting, 0u);  // the peer did hold the link back
    EXPECT_LE(mostWaiting, 20u);
    // The cap, plus the one message that crossed it.
    EXPECT_LT(mostUnsent, OBSSocket::kMaxUnsentBytes + 1024);
    EXPECT_TRUE(WaitFor(
        [&] {
            int finals = 0;
            for (const auto& line : Received("/stall"))
                if (line.find(R"( final")") != std::string::npos) ++finals;
            return finals == 20;
        },
        30000))
        << link().WaitingTextUpdates() << " waiting, "
        << CountReceived("/stall", "SetInputSettings") << " received, " << link().UnsentBytes()
        << " unsent, connected " << link().IsConnected() << " " << link().FailureReason();
    EXPECT_EQ(link().WaitingTextUpdates(), 0u);
}

// Each source waits for OBS's answer to its last update and then gets its newest text, and no
// more than a few updates wait for answers at once: /held answers none until told, four sources
// want their text, three of them use Cue.
TEST_F(FakeOBS, ASourceWaitsForOBSToAnswerItsUpdateAndThenGetsTheNewestText) {
    const Json cueShow{{"inputName", "zevrin: {{Cue}} – {{ShowName}}"}};
    auto texts = [&] { return TextsFor(Received("/held"), cueShow); };
    const auto received = [&](int count) {
        return WaitFor([&] { return CountReceived("/held", "SetInputSettings") == count; });
    };
    constexpr int kFew = static_cast<int>(OBSSocket::kMostUnansweredWaitingRequests);
    static_assert(kFew == 2, "the steps below count two updates a round");
    ASSERT_TRUE(Connects("/held"));
    ASSERT_TRUE(received(2));
    EXPECT_EQ(link().TextUpdatesInFlight(), 2u);
    EXPECT_EQ(link().WaitingTextUpdates(), 2u);

    // OBS has answered none: each source keeps only its newest text, the two sent included.
    for (const char* cue : {"1", "2", "3"}) link().TextVariable("Cue", cue);
    EXPECT_EQ(link().WaitingTextUpdates(), 4u);
    // Each round of answers lets the next two go: the two that waited, then the two sent first
    // with the text wanted meanwhile.
    Release(100);
    ASSERT_TRUE(received(4));
    Release(100);
    ASSERT_TRUE(received(6));
    EXPECT_EQ(texts(), (std::vector<std::string>{"  –  ", "3 –  "}));
    EXPECT_EQ(link().WaitingTextUpdates(), 0u);
    EXPECT_EQ(link().TextUpdatesInFlight(), 2u);

    // A refusal frees the source as well.
    link().TextVariable("Cue", "4");
    Release(600);
    ASSERT_TRUE(received(8));
    EXPECT_EQ(texts().back(), "4 –  ");
    EXPECT_FALSE(ServerSaidSince("OVERLAP /held"));

    // A new connection starts with nothing in flight: its input list sends the newest text at
    // once, though the last connection's updates were never answered.
    link().TextVariable("Cue", "5");
    EXPECT_EQ(link().WaitingTextUpdates(), 3u);
    link().Close();
    ASSERT_TRUE(Ended());
    EXPECT_EQ(link().WaitingTextUpdates(), 0u);
    EXPECT_EQ(link().TextUpdatesInFlight(), 0u);
    seen_ = output_.size();
    ASSERT_TRUE(Connects("/held"));
    ASSERT_TRUE(received(2));
    EXPECT_EQ(texts(), std::vector<std::string>{"5 –  "});
}

// An answer that never comes holds the others back only for a while: past kAnswerWaitMs on the
// link's clock the next updates go.
TEST_F(FakeOBS, AnAnswerThatNeverComesHoldsTheRestOnlyForAWhile) {
    double ticks = 1000;
    platform::Clock::SetTicksSource([&] { return ticks; });
    const testsupport::Undo restoreTicks([] { platform::Clock::SetTicksSource({}); });
    ASSERT_TRUE(Connects("/held"));
    ASSERT_TRUE(WaitFor([&] { return CountReceived("/held", "SetInputSettings") == 2; }));
    link().WaitingSendTimer().RunAction();
    ASSERT_TRUE(testsupport::RunQueuedWork());
    EXPECT_EQ(CountReceived("/held", "SetInputSettings"), 2);
    ticks += OBSSocket::kAnswerWaitMs * 60.0 / 1000 + 1;
    link().WaitingSendTimer().RunAction();
    EXPECT_TRUE(WaitFor([&] { return CountReceived("/held", "SetInputSettings") == 4; }));
}

namespace {

// The chapter name of a CreateRecordChapter line as the server received it.
std::string ChapterName(const std::string& line) {
    return Json::parse(line)["d"]["requestData"]["chapterName"].get<std::string>();
}

}  // namespace

namespace {

// What waited ahead of a recording request in OBS: the chapters OBS reached after `read` of them
// and before the StartRecord, each checked to be cut at the name cap.
int ChaptersAheadOfStartRecord(const std::vector<std::string>& received, int read) {
    int chapters = 0;
    for (const auto& line : received) {
        if (line.find("\"StartRecord\"") != std::string::npos) break;
        if (line.find("\"CreateRecordChapter\"") == std::string::npos) continue;
        ++chapters;
        EXPECT_EQ(ChapterName(line), std::string(1023, 'a'));
    }
    return chapters - read;
}

}  // namespace

// A flood of chapters at an OBS that reads slowly through a small window, then StopRecord and
// StartRecord: both go ahead of the chapters waiting, and behind only the few OBS has not
// answered, however long the flood.
TEST_F(FakeOBS, AChapterFloodAtASlowOBSStaysCappedAndRecordingRequestsGoAheadOfIt) {
    ASSERT_TRUE(Connects("/slowread"));
    // Over the name cap, with a two-byte character across the 1,024th byte.
    const std::string longName = std::string(1023, 'a') + "é" + std::string(60000, 'b');
    int received = 0;
    for (int burst = 0; burst < 20; ++burst) {
        for (int i = 0; i < 100; ++i) {
            link().CreateRecordChapter(longName);
            ASSERT_LE(link().QueuedBytes(), ModWebSocket::WebSocket::kMaxQueuedBytes);
            ASSERT_LE(link().UnsentMessages(), 1u);
            ASSERT_LE(link().WaitingRequestsUnanswered(),
                      OBSSocket::kMostUnansweredWaitingRequests);
        }
        // The next burst once OBS has read some more.
        ASSERT_TRUE(
            WaitFor([&] { return CountReceived("/slowread", "CreateRecordChapter") > received; }));
        received = CountReceived("/slowread", "CreateRecordChapter");
    }
    // What OBS had read when the recording requests were made; what it reads after is what
    // waited.
    const int readBeforeStart = CountReceived("/slowread", "CreateRecordChapter");
    const auto requested = std::chrono::steady_clock::now();
    link().StopRecord();
    link().StartRecord();
    // Both are in the socket's hands: no chapter waits ahead of them in the link.
    EXPECT_EQ(link().UnsentMessages(), 0u);
    ASSERT_TRUE(WaitFor([&] { return CountReceived("/slowread", "StartRecord") == 1; }));
    const auto tookMs = std::chrono::duration_cast<std::chrono::milliseconds>(
                            std::chrono::steady_clock::now() - requested)
                            .count();
    RecordProperty("start_record_arrived_ms", static_cast<int>(tookMs));

    const std::vector<std::string> lines = Received("/slowread");
    const auto stop = std::find_if(lines.begin(), lines.end(), [](const std::string& line) {
        return line.find("\"StopRecord\"") != std::string::npos;
    });
    const auto start = std::find_if(lines.begin(), lines.end(), [](const std::string& line) {
        return line.find("\"StartRecord\"") != std::string::npos;
    });
    EXPECT_LT(stop, start) << "the recording requests keep their order";
    // Behind the chapters OBS had not answered, and one more for the fake's report of what it
    // read lagging its reading.
    EXPECT_LE(ChaptersAheadOfStartRecord(lines, readBeforeStart),
              static_cast<int>(OBSSocket::kMostUnansweredWaitingRequests) + 1);
    EXPECT_EQ(std::count(notices_.begin(), notices_.end(),
                         "OBS is not keeping up: chapters beyond 16 waiting were dropped"),
              1);
    EXPECT_TRUE(link().IsIdentified());
}

// An OBS that takes in everything it is sent at once, as a real OBS's buffer grows to megabytes,
// but handles its messages slowly: the socket holds nothing, and still a recording request waits
// in OBS behind only the chapters OBS has not answered.
TEST_F(FakeOBS, AtAnOBSThatTakesAllInAndAnswersLateARecordingRequestWaitsBehindAFewChapters) {
    ASSERT_TRUE(Connects("/lateanswer"));
    const std::string longName = std::string(1023, 'a') + "é" + std::string(60000, 'b');
    for (int burst = 0; burst < 5; ++burst) {
        for (int i = 0; i < 100; ++i) link().CreateRecordChapter(longName);
        ASSERT_LE(link().WaitingRequestsUnanswered(), OBSSocket::kMostUnansweredWaitingRequests);
        ASSERT_TRUE(testsupport::RunQueuedWork());
    }
    ASSERT_TRUE(WaitFor([&] { return CountReceived("/lateanswer", "CreateRecordChapter") >= 4; }));
    const int readBeforeStart = CountReceived("/lateanswer", "CreateRecordChapter");
    link().StopRecord();
    link().StartRecord();
    ASSERT_TRUE(WaitFor([&] { return CountReceived("/lateanswer", "StartRecord") == 1; }));
    EXPECT_LE(ChaptersAheadOfStartRecord(Received("/lateanswer"), readBeforeStart),
              static_cast<int>(OBSSocket::kMostUnansweredWaitingRequests) + 1);
    // The chapters left waiting go on once OBS answers.
    EXPECT_TRUE(WaitFor([&] { return CountReceived("/lateanswer", "CreateRecordChapter") >= 18; }));
}

TEST_F(FakeOBS, AnOBSThatLeavesTheQueueFullIsFailedWithItsReason) {
    ASSERT_TRUE(Connects("/silent"));
    ASSERT_TRUE(WaitFor([&] { return world_->app.recording; }));
    // Filled to the last few bytes: large messages, then ever smaller ones.
    int refused = 0;
    for (std::size_t size : {100000, 1000, 10}) {
        const auto payload = ModWebSocket::Payload::Text(std::string(size, 'x'));
        for (int i = 0; i < 200; ++i) {
            if (!link().Write(payload)) ++refused;
            ASSERT_LE(link().QueuedBytes(), ModWebSocket::WebSocket::kMaxQueuedBytes);
        }
    }
    EXPECT_GT(refused, 300);
    link().StopRecord();
    EXPECT_EQ(notices_, std::vector<std::string>{
                            "OBS is not reading what Zevrin sends: requests were dropped"});

    ASSERT_TRUE(link().SendStallTimer().IsRunning());
    link().SendStallTimer().RunAction();
    ASSERT_TRUE(Ended());
    EXPECT_EQ(link().FailureReason(),
              "OBS stopped reading what Zevrin sends: too much waited to be sent for 15 s.");
    EXPECT_EQ(Now(), DownShown("OBS Disconnected"));
    EXPECT_EQ(link().QueuedBytes(), 0u);
}

TEST_F(FakeOBS, APingFloodLeavesAtMostOnePongWaiting) {
    ASSERT_TRUE(Connects("/pingflood"));
    // The event comes after the last Ping, and OBS has read none of the Pongs.
    ASSERT_TRUE(WaitFor([&] { return world_->app.recording; }));
    EXPECT_LE(link().UnsentControlFrames(), 1u);
    EXPECT_LT(link().UnsentBytes(), ModWebSocket::WebSocket::kSocketWriteLimit + 200);
    EXPECT_TRUE(link().IsIdentified());
}

// The issue's pause read late by a busy window: OBS tells of the pause while the window thread is
// held, and the mark keeps the moment OBS's word arrived, not the moment the window read it.
TEST_F(FakeOBS, ARecordStepToldWhileTheWindowIsHeldIsDatedByItsArrival) {
    std::vector<RecordMark> seen;
    const testsupport::ScopedHook onRecordStateChanged(
        link().RecordStateChanged, [&](const RecordMark& change) { seen.push_back(change); });
    ASSERT_TRUE(Connects("/v51"));
    link().StartRecord();
    ASSERT_TRUE(WaitFor([&] { return seen.size() == 1; }));

    const double asked = platform::DateTime().UtcNanoseconds() / 1e9;
    link().PauseRecord();
    // The event loop does not run: OBS answers within the first part of the hold (it is
    // another process), and the hold lasts 500 ms past that part.
    constexpr auto kAnswerMs = std::chrono::milliseconds(1000);
    std::this_thread::sleep_for(kAnswerMs + std::chrono::milliseconds(500));
    const double heldUntil = platform::DateTime().UtcNanoseconds() / 1e9;
    ASSERT_TRUE(WaitFor([&] { return seen.size() == 2; }));

    EXPECT_EQ(seen[1].step, RecordStep::Paused);
    EXPECT_GE(seen[1].seconds, asked);
    EXPECT_LE(seen[1].seconds, heldUntil - 0.4);
}
