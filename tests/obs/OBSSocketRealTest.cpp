// The OBS link against a real OBS 29 (obs-websocket 5.1) on its own Xvfb, started once for the
// suite by tests/obs/real_obs.py, which is also the tests' second client. These cases run as
// their own CTest entry (test_obs_real_obs); the main entry leaves them out.
#include <gtest/gtest.h>

#include <QDeadlineTimer>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QProcess>
#include <cmath>
#include <cstdio>
#include <filesystem>

#include "prefs/Preferences.h"
#include "tests/common/RecordedFrames.h"
#include "tests/common/Scoped.h"
#include "tests/obs/OBSLinkFixture.h"
#include "tests/show/ShowFixtures.h"

using obstest::DownShown;
using obstest::kPausedShown;
using obstest::kRecordingShown;
using obstest::kStoppedShown;
using obstest::LinkWorld;
using obstest::Shown;
using obstest::WaitFor;

namespace {

class RealOBS : public testing::Test {
protected:
    static void SetUpTestSuite() {
        helper_ = new QProcess;
        testsupport::StartPythonPeer(*helper_, "tests/obs/real_obs.py", output_);
        Ready(NextLine(300000));
    }

    static void TearDownTestSuite() {
        helper_->write("quit\n");
        helper_->closeWriteChannel();
        if (!helper_->waitForFinished(60000)) helper_->kill();
        delete helper_;
        helper_ = nullptr;
    }

    static void Ready(const std::string& line) {
        char folder[512] = {};
        char password[128] = {};
        if (std::sscanf(line.c_str(), "READY %d %127s %511[^\n]", &port_, password, folder) == 3) {
            password_ = password;
            recordings_ = folder;
        } else {
            port_ = 0;
            failure_ = line;
        }
    }

    // The helper's next answer, or "" when none came in time.
    static std::string NextLine(int timeoutMs = 60000) {
        WaitFor([] { return output_.find('\n') != std::string::npos; }, timeoutMs);
        const std::size_t end = output_.find('\n');
        if (end == std::string::npos) return "";
        std::string line = output_.substr(0, end);
        output_.erase(0, end + 1);
        return line;
    }

    // One command, then its one answer. An answer that does not come in time may still come
    // later and be taken for the next one's, so after that every question fails.
    static std::string Ask(const std::string& command) {
        if (outOfStep_ || !output_.empty()) {
            outOfStep_ = true;
            return "FAILED the helper's answers are out of step";
        }
        helper_->write((command + "\n").c_str());
        std::string answer = NextLine(300000);
        if (answer.empty()) outOfStep_ = true;
        return answer;
    }

    // The text of a source as OBS has it, or "FAILED ..." with the helper's answer.
    static std::string SourceText(const std::string& name) {
        const std::string answer = Ask("text " + name);
        if (answer.rfind("TEXT ", 0) != 0) return "FAILED " + answer;
        const QByteArray json = QByteArray::fromStdString("[" + answer.substr(5) + "]");
        return QJsonDocument::fromJson(json).array().at(0).toString().toStdString();
    }

    // Waits until the source reads text, asking OBS again after each answer.
    // On expiry it also says where the link stood, so a link that went down or holds its
    // updates back is named as such.
    ::testing::AssertionResult SourceReads(const std::string& name, const std::string& text) {
        std::string last;
        QDeadlineTimer deadline(30000);
        do {
            last = SourceText(name);
            if (last == text) return ::testing::AssertionSuccess();
        } while (!deadline.hasExpired() && last.rfind("FAILED ", 0) != 0);
        auto failure = ::testing::AssertionFailure()
                       << '"' << name << "\" reads \"" << last << "\", not \"" << text << '"';
        if (world_)
            failure << "; the link " << (link().IsIdentified() ? "identified" : "not identified")
                    << ", " << link().WaitingTextUpdates() << " updates waiting, "
                    << link().TextUpdatesInFlight() << " in flight, "
                    << link().WaitingRequestsUnanswered() << " unanswered, failure \""
                    << link().FailureReason() << "\", " << notices_.size() << " notices";
        for (const auto& notice : notices_) failure << "; notice: " << notice;
        return failure;
    }

    void SetUp() override {
        ASSERT_GT(port_, 0) << "OBS did not start: " << failure_;
        world_.reset();
        world_ = std::make_unique<LinkWorld>();
        world_->link.Notice.Set([this](const std::string& text) { notices_.push_back(text); });
    }

    void TearDown() override { world_.reset(); }

    void Connect(const std::string& password) {
        link().SetPassword(password);
        link().Connect("ws://127.0.0.1:" + std::to_string(port_));
    }

    bool Ended() {
        return WaitFor(
            [&] { return link().State() == ModWebSocket::WebSocket::States::Disconnected; }, 30000);
    }

    OBSSocket& link() { return world_->link; }
    Shown Now() const { return world_->Now(); }

    static QProcess* helper_;
    static std::string output_;
    static bool outOfStep_;
    static int port_;
    static std::string password_;
    static std::string recordings_;
    static std::string failure_;
    std::unique_ptr<LinkWorld> world_;
    std::vector<std::string> notices_;
};

QProcess* RealOBS::helper_ = nullptr;
std::string RealOBS::output_;
bool RealOBS::outOfStep_ = false;
int RealOBS::port_ = 0;
std::string RealOBS::password_;
std::string RealOBS::recordings_;
std::string RealOBS::failure_;

double DurationSeconds(const std::string& file) {
    QProcess probe;
    probe.start("ffprobe", {"-v", "error", "-show_entries", "format=duration", "-of",
                            "default=noprint_wrappers=1:nokey=1", QString::fromStdString(file)});
    if (!probe.waitForFinished(30000)) return -1;
    bool ok = false;
    const double seconds = probe.readAllStandardOutput().trimmed().toDouble(&ok);
    return ok ? seconds : -1;
}

}  // namespace

TEST_F(RealOBS, IdentifiesWithTheRightPasswordOnly) {
    struct Case {
        const char* name;
        std::string password;
        std::string reasonStart;
    };
    const Case cases[] = {
        {"missing", "", "OBS asks for a password."},
        {"wrong", "not the password", "OBS refused the password (4009"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        world_.reset();
        world_ = std::make_unique<LinkWorld>();
        Connect(c.password);
        ASSERT_TRUE(Ended());
        EXPECT_EQ(Now(), DownShown("OBS Auth Failed"));
        EXPECT_EQ(link().FailureReason().rfind(c.reasonStart, 0), 0u) << link().FailureReason();
    }
    world_.reset();
    world_ = std::make_unique<LinkWorld>();
    Connect(password_);
    ASSERT_TRUE(WaitFor([&] { return Now() == kStoppedShown; }));
    EXPECT_TRUE(link().IsIdentified());
}

TEST_F(RealOBS, ConnectingWhileOBSRecordsShowsRecordingAndChaptersGiveOneNoticeEach) {
    ASSERT_EQ(Ask("start"), "OK");
    Connect(password_);
    ASSERT_TRUE(WaitFor([&] { return Now() == kRecordingShown; }));
    EXPECT_TRUE(world_->app.recording);

    ASSERT_EQ(Ask("recorded 1000"), "OK");  // for a file ffprobe can read
    link().CreateRecordChapter("Act 1");
    link().SplitRecording();
    link().CreateRecordChapter("Act 2");
    ASSERT_TRUE(WaitFor([&] { return notices_.size() == 2; }));
    world_->OpenPrompt();
    link().StopRecord();
    ASSERT_TRUE(WaitFor([&] { return Now() == kStoppedShown; }));
    EXPECT_EQ(notices_.size(), 2u);
    EXPECT_TRUE(link().IsConnected());
    EXPECT_FALSE(world_->app.recording);
    EXPECT_FALSE(world_->PromptOpen());

    const std::string file = link().OutputPath();
    EXPECT_EQ(file.rfind(recordings_, 0), 0u) << file;
    EXPECT_TRUE(std::filesystem::exists(file));
    EXPECT_GT(DurationSeconds(file), 0.0);
}

TEST_F(RealOBS, StartAndStopFollowOBS) {
    Connect(password_);
    link().StartRecord();  // held until identification
    ASSERT_TRUE(WaitFor([&] { return Now() == kRecordingShown; }));
    EXPECT_TRUE(world_->app.recording);
    EXPECT_TRUE(link().OutputActive());
    link().StopRecord();
    ASSERT_TRUE(WaitFor([&] { return Now() == kStoppedShown; }));
    EXPECT_FALSE(world_->app.recording);
    EXPECT_FALSE(link().OutputActive());
}

TEST_F(RealOBS, QuitOrCrashMidRecordingLeavesRecordingOffAndTheClosedPortUnreachable) {
    for (const char* how : {"sigint", "sigkill"}) {
        SCOPED_TRACE(how);
        world_.reset();
        world_ = std::make_unique<LinkWorld>();
        Connect(password_);
        link().StartRecord();
        ASSERT_TRUE(WaitFor([&] { return Now() == kRecordingShown; }));
        world_->OpenPrompt();
        ASSERT_EQ(Ask(how), "EXITED");
        ASSERT_TRUE(Ended());
        EXPECT_FALSE(world_->app.recording);
        EXPECT_FALSE(link().OutputActive());
        EXPECT_FALSE(world_->PromptOpen());
        EXPECT_EQ(Now(), DownShown("OBS Disconnected"));

        world_.reset();
        world_ = std::make_unique<LinkWorld>();
        Connect(password_);
        ASSERT_TRUE(Ended());
        EXPECT_EQ(Now(), DownShown("OBS Unreachable"));

        Ready(Ask("launch"));
        ASSERT_GT(port_, 0) << failure_;
    }
}

TEST_F(RealOBS, TextSourceIsFilledOnIdentificationAndFollowsItsVariables) {
    const std::string source = "zevrin: {{Cue}} – {{ShowName}}";
    ASSERT_EQ(Ask("create " + source), "OK");
    Connect(password_);
    ASSERT_TRUE(WaitFor([&] { return link().IsIdentified(); }));
    EXPECT_TRUE(SourceReads(source, "  –  "));

    // Changes come faster than OBS answers, as from a running cue: the last one shows once OBS
    // has answered every update. Read only then: OBS runs requests on threads of its own, and a
    // read of the source beside a write of its text has been seen to leave the older text.
    for (int i = 0; i < 50; ++i) link().TextVariable("Cue", std::to_string(i) + " / 12");
    link().TextVariable("Cue", "1 / 12.5");
    link().TextVariable("ShowName", "Café – Act 2 ♪");
    ASSERT_TRUE(WaitFor(
        [&] { return link().WaitingTextUpdates() == 0 && link().TextUpdatesInFlight() == 0; }));
    EXPECT_TRUE(SourceReads(source, "1 / 12.5 – Café – Act 2 ♪"));
}

TEST_F(RealOBS, SourceCreatedWhileConnectedIsFilledAndOneRenamedWithoutThePrefixIsLeftAlone) {
    Connect(password_);
    ASSERT_TRUE(WaitFor([&] { return link().IsIdentified(); }));
    link().TextVariable("Scene", "Garden");
    const std::string late = "zevrin: late {{Scene}}";
    ASSERT_EQ(Ask("create " + late), "OK");
    EXPECT_TRUE(SourceReads(late, "late Garden"));

    const std::string watched = "zevrin: watch {{Scene}}";
    ASSERT_EQ(Ask("create " + watched), "OK");
    ASSERT_TRUE(SourceReads(watched, "watch Garden"));
    const std::string renamed = "late {{Scene}}";
    ASSERT_EQ(Ask("rename " + late + "\t" + renamed), "OK");
    // The link hears of the rename before it hears of the creation that follows it.
    const std::string marker = "zevrin: marker {{Scene}}";
    ASSERT_EQ(Ask("create " + marker), "OK");
    ASSERT_TRUE(SourceReads(marker, "marker Garden"));

    link().TextVariable("Scene", "Forest");
    EXPECT_TRUE(SourceReads(watched, "watch Forest"));
    EXPECT_TRUE(SourceReads(marker, "marker Forest"));
    EXPECT_EQ(SourceText(renamed), "late Garden");
}

TEST_F(RealOBS, ValuesOfferedWhileTheLinkWasDownShowAfterReconnecting) {
    const std::string source = "zevrin: down {{CueNote}}";
    ASSERT_EQ(Ask("create " + source), "OK");
    Connect(password_);
    ASSERT_TRUE(WaitFor([&] { return link().IsIdentified(); }));
    link().TextVariable("CueNote", "before");
    ASSERT_TRUE(SourceReads(source, "down before"));

    link().Close();
    ASSERT_TRUE(Ended());
    link().TextVariable("CueNote", "while down");
    EXPECT_EQ(SourceText(source), "down before");
    Connect(password_);
    EXPECT_TRUE(SourceReads(source, "down while down"));
}

// A recording a link joins late is placed on the frames OBS gave out since its start, where its
// count less the lag this OBS version counts with (learned on a recording a link saw start)
// bears them out: the late link's start lands on the first frame the watching link read from its
// own reading of OBS's counts, so a jump lands on the frame it lands on in the recording watched
// from its start. The recording itself tells where its first frame lies (OBS paints a colour
// source at moments the helper notes), and with it how late OBS's own count and its Started
// came, for a failure to name.
TEST_F(RealOBS, ARecordingJoinedLateStartsWhereOneSeenFromItsStartDoes) {
    showtest::ScopedPreferences folder;
    Preferences prefs;
    const testsupport::ScopedRegistration registered(RegisteredPrefs, &prefs);
    std::vector<RecordMark> seen;
    const testsupport::ScopedHook onRecordStateChanged(
        link().RecordStateChanged, [&](const RecordMark& mark) { seen.push_back(mark); });
    std::optional<testsupport::OBSFrameCounts> before;
    double watched = 0;
    double lag = 0;
    std::vector<RecordMark> joined;
    std::unique_ptr<OBSSocket> late;
    // A starved OBS can answer all of a recording's readings too late for its ticks to be told:
    // the program then dates it by its Started, as it should, and this show runs again on a
    // fresh OBS. The case fails when every show fell back.
    constexpr int kShows = 3;
    for (int show = 1;; ++show) {
        seen.clear();
        joined.clear();
        // A relaunched OBS keeps its scene, with the colour source in it.
        if (show == 1) ASSERT_EQ(Ask("colour Joined late"), "OK");
        before = testsupport::ReadOBSFrameCounts(Ask("stats"));
        Connect(password_);
        link().StartRecord();
        ASSERT_TRUE(WaitFor([&] { return Now() == kRecordingShown; }));
        ASSERT_FALSE(link().OBSVersion().empty());
        // The link reads OBS's counts a few times within seconds of the start.
        const bool watchedGrid =
            testsupport::LookFor([&] { return seen.size() >= 2; }, testsupport::kPromptFactMs);
        if (watchedGrid) {
            ASSERT_EQ(seen[1].step, RecordStep::Grid);
            ASSERT_TRUE(seen[1].grid);
            watched = seen[1].grid->frameZeroSeconds;
            // The link asks OBS for its count by itself, a while after the start.
            ASSERT_TRUE(
                WaitFor([&] { return prefs.OBSRecordStartLags.count(link().OBSVersion()) == 1; },
                        testsupport::kSlowFactMs));
            lag = prefs.OBSRecordStartLags[link().OBSVersion()];

            // Soon after, so that OBS's own lag has little time to move.
            late = std::make_unique<OBSSocket>();
            late->RecordStateChanged.Set([&](const RecordMark& mark) { joined.push_back(mark); });
            late->SetPassword(password_);
            late->Connect("ws://127.0.0.1:" + std::to_string(port_));
            ASSERT_TRUE(WaitFor([&] { return !joined.empty(); }, testsupport::kPromptFactMs,
                                "the late link's Started"));
            EXPECT_EQ(joined[0].step, RecordStep::Started);
            // A reading with no grid is read again a second later, a few times.
            if (testsupport::LookFor([&] { return joined.size() >= 2; },
                                     testsupport::kPromptFactMs))
                break;
        }
        const std::string counts =
            testsupport::DescribeOBSFrames(before, testsupport::ReadOBSFrameCounts(Ask("stats")));
        const char* which = watchedGrid ? "the late link" : "the watching link";
        ASSERT_LT(show, kShows) << "in every show OBS's readings gave a link no grid, in the last "
                                << which << "; " << counts;
        std::fprintf(stderr, "Show %d: OBS's readings gave %s no grid (%s): runs again\n", show,
                     which, counts.c_str());
        late.reset();
        link().StopRecord();
        ASSERT_TRUE(WaitFor([&] { return Now() == kStoppedShown; }));
        EXPECT_EQ(Ask("sigkill"), "EXITED");
        ASSERT_TRUE(Ended());
        Ready(Ask("launch"));
        ASSERT_GT(port_, 0) << failure_;
    }
    RecordProperty("learned_lag_ms", static_cast<int>(lag * 1000));
    ASSERT_TRUE(joined[1].grid);
    // Two readings, each within its precision of OBS's ticks.
    EXPECT_NEAR(joined[1].grid->frameZeroSeconds, watched, 2 * testsupport::kGridPrecisionSeconds);
    late->Close();
    const std::vector<testsupport::Painting> paintings =
        testsupport::ReadPaintings(Ask("paints Joined late 20"));
    ASSERT_FALSE(paintings.empty());
    link().StopRecord();
    ASSERT_TRUE(WaitFor([&] { return Now() == kStoppedShown; }));
    const auto after = testsupport::ReadOBSFrameCounts(Ask("stats"));

    const std::string movie = link().OutputPath();
    const double framesPerSecond = testsupport::FramesPerSecond(movie);
    ASSERT_GT(framesPerSecond, 0) << movie;
    const double frame = 1 / framesPerSecond;
    const auto first =
        testsupport::FindFirstFrameMoment(testsupport::RecordedFrames(movie), paintings);
    ASSERT_TRUE(first) << "no painting shows in " << movie;
    const double firstFrame = (first->earliestSeconds + first->latestSeconds) / 2;
    const auto inFrames = [&](double seconds) { return std::to_string(seconds / frame); };
    const double apart = joined[0].seconds - watched;
    RecordProperty("late_from_watched_us", static_cast<int>(apart * 1e6));
    EXPECT_LE(std::abs(apart), frame / 4)
        << "the late start is " << inFrames(apart) << " frames from the watched one; OBS's count "
        << "began " << inFrames(watched + lag - firstFrame) << " frames after the "
        << "recording's first frame as the lag was learned (" << lag << " s after it) "
        << "and " << inFrames(joined[0].seconds + lag - firstFrame) << " as the late link "
        << "joined (OBS's own lag, which moves when OBS falls behind); the first frame came "
        << inFrames(firstFrame - seen[0].seconds) << " frames after its Started and "
        << inFrames(firstFrame - watched) << " after the watching link placed it (known within "
        << inFrames(first->latestSeconds - first->earliestSeconds) << " frames); "
        << testsupport::DescribeOBSFrames(before, after);

    // A fresh OBS for the case after: OBS 29 may stall on a recording started soon after one
    // stopped.
    EXPECT_EQ(Ask("sigkill"), "EXITED");
    ASSERT_TRUE(Ended());
    Ready(Ask("launch"));
    ASSERT_GT(port_, 0) << failure_;
}

// Last: under load OBS 29 may never finish stopping a recording that was paused, so this case
// ends OBS itself.
TEST_F(RealOBS, PauseAndResumeFollowOBS) {
    Connect(password_);
    link().StartRecord();  // held until identification
    ASSERT_TRUE(WaitFor([&] { return Now() == kRecordingShown; }));
    // OBS also stalls on a recording paused before its muxer has written anything.
    ASSERT_EQ(Ask("recorded 1000"), "OK");

    world_->OpenPrompt();
    link().PauseRecord();
    ASSERT_TRUE(WaitFor([&] { return Now() == kPausedShown; }));
    EXPECT_TRUE(link().OutputActive());
    EXPECT_TRUE(world_->app.recording);
    EXPECT_TRUE(world_->PromptOpen());

    link().ResumeRecord();
    ASSERT_TRUE(WaitFor([&] { return Now() == kRecordingShown; }));
    EXPECT_TRUE(world_->PromptOpen());
    EXPECT_EQ(Ask("sigkill"), "EXITED");
    ASSERT_TRUE(Ended());
    EXPECT_FALSE(world_->app.recording);
    EXPECT_FALSE(world_->PromptOpen());
}
