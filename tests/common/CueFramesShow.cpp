#include "tests/common/CueFramesShow.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QPoint>
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <functional>
#include <limits>
#include <optional>
#include <sstream>
#include <tuple>

#include "app/App.h"
#include "console/EOSOSC.h"
#include "log/UILogList.h"
#include "mainwindow/winMainWindow.h"
#include "media/MovieView.h"
#include "moviepane/UIMoviePlayer.h"
#include "obs/OBSMessage.h"
#include "obs/OBSSocket.h"
#include "platform/Clock.h"
#include "platform/Menu.h"
#include "playback/UIMediaPlayerController.h"
#include "playback/UITimeline.h"
#include "show/CueEvent.h"
#include "show/LogEventList.h"
#include "tests/common/FakeConsole.h"
#include "tests/common/ProgramStart.h"
#include "tests/common/RealOBSHelper.h"
#include "tests/common/RecordedFrames.h"
#include "tests/common/TestSupport.h"
#include "tests/common/UserInput.h"
#include "websocket/WebSocket.h"

namespace cueframes {
namespace {

using testsupport::NearColour;
using testsupport::WaitFor;

constexpr const char* kSource = "Cue colour";
// The colour is asked for this long before the cue's moment: OBS answers in about a millisecond.
constexpr double kPaintLeadSeconds = 0.0015;
constexpr int kStepMs = 60000;

double NowSeconds() { return platform::Clock::NowUtcNanoseconds() / 1e9; }

// Far apart, so that none is taken for its neighbour after encoding; none is black.
QRgb ColourOf(int n) {
    static const int kLevels[] = {0x20, 0x80, 0xE0};
    const int index = 1 + n % 26;
    return qRgb(kLevels[index / 9], kLevels[index / 3 % 3], kLevels[index % 3]);
}

std::string Hex(QRgb colour) {
    char text[8];
    std::snprintf(text, sizeof text, "%06X", colour & 0xFFFFFFu);
    return text;
}

// Keeps real time going by, on the clock: the recording is what is measured.
void Spend(int ms) {
    QElapsedTimer timer;
    timer.start();
    WaitFor([&] { return timer.elapsed() >= ms; }, ms + kStepMs);
}

// Returns at the moment, to within a few microseconds: the loop runs until shortly before, and
// the last moments are spun.
void WaitUntil(double seconds) {
    WaitFor([&] { return NowSeconds() >= seconds - 0.004; }, kStepMs);
    while (NowSeconds() < seconds) {
    }
}

// A client of OBS's of the show's own, which sets the colour source's colour and tells when it
// asked and when OBS answered, on our clock.
class Painter {
public:
    Painter(int port, std::string password) : password_(std::move(password)) {
        socket_.DataAvailable.Set([this](const ModWebSocket::Payload& data) { Read(data); });
        socket_.Connect("ws://127.0.0.1:" + std::to_string(port));
    }
    bool Ready() {
        return WaitFor([&] { return identified_; }, 30000, "the painter's identification");
    }

    // Asks for the colour; `answered` runs as OBS's answer is read.
    bool Paint(QRgb colour, std::function<void()> answered) {
        platform::Json data = platform::Json::object();
        data["inputName"] = kSource;
        platform::Json settings = platform::Json::object();
        settings["color"] = static_cast<std::int64_t>(0xFF000000u | qBlue(colour) << 16 |
                                                      qGreen(colour) << 8 | qRed(colour));
        data["inputSettings"] = settings;
        waiting_ = OBSProtocol::RequestId(++requests_);
        answered_ = std::move(answered);
        askedSeconds = NowSeconds();
        return socket_.Write(ModWebSocket::Payload::Text(
            OBSProtocol::RequestText("SetInputSettings", &data, requests_)));
    }

    double askedSeconds = 0;
    double answeredSeconds = 0;

private:
    void Read(const ModWebSocket::Payload& data) {
        const auto message = OBSProtocol::ReadMessage(data.Bytes);
        if (!message) return;
        if (message->Op == OBSProtocol::kHello) {
            std::optional<std::string> authentication;
            if (message->Authentication)
                authentication = OBSProtocol::AuthenticationString(
                    password_, message->Authentication->Salt, message->Authentication->Challenge);
            socket_.Write(ModWebSocket::Payload::Text(OBSProtocol::IdentifyText(authentication)));
        } else if (message->Op == OBSProtocol::kIdentified) {
            identified_ = true;
        } else if (message->Op == OBSProtocol::kRequestResponse && message->RequestId == waiting_) {
            answeredSeconds = platform::Clock::EventMomentUtcNanoseconds() / 1e9;
            waiting_.clear();
            if (auto answered = std::move(answered_)) answered();
        }
    }

    ModWebSocket::WebSocket socket_;
    std::string password_;
    bool identified_ = false;
    std::uint64_t requests_ = 0;
    std::string waiting_;
    std::function<void()> answered_;
};

// A cue as it was fired: its colour, when the colour was asked for and answered, and the cue's
// moment as the program logged it.
struct Fired {
    double number = 0;
    QRgb colour = 0;
    double askedSeconds = 0;
    double answeredSeconds = 0;
    double loggedSeconds = 0;
    // The tick of the first frame that shows the colour, counted from the movie's first frame.
    long firstShown = -1;
    // The tick of the frame before it that the movie holds.
    long before = -1;
};

// Where the recording's first frame lies on our clock, from the fired cues of one stretch of it
// (no pause inside): the moment most of the colours' bounds agree on. Colours that disagree were
// drawn late.
struct Grid {
    double earliest = 0;
    double latest = 0;
    std::vector<std::size_t> late;
};
Grid RecordingGrid(const std::vector<Fired>& fired, double frame) {
    struct Bound {
        double from, to;
        std::size_t cue;
    };
    std::vector<Bound> bounds;
    for (std::size_t i = 0; i < fired.size(); ++i) {
        const Fired& f = fired[i];
        if (f.firstShown < 0 || f.before < 0) continue;
        bounds.push_back({f.askedSeconds - static_cast<double>(f.firstShown) * frame,
                          f.answeredSeconds - static_cast<double>(f.before) * frame, i});
    }
    Grid grid;
    std::size_t most = 0;
    for (const Bound& candidate : bounds) {
        // The region that begins at this bound's start.
        const double at = candidate.from;
        std::size_t holding = 0;
        double latest = std::numeric_limits<double>::infinity();
        for (const Bound& b : bounds)
            if (b.from <= at && at < b.to) {
                ++holding;
                latest = std::min(latest, b.to);
            }
        if (holding > most) {
            most = holding;
            grid.earliest = at;
            grid.latest = latest;
        }
    }
    for (const Bound& b : bounds)
        if (!(b.from <= grid.earliest && grid.earliest < b.to)) grid.late.push_back(b.cue);
    return grid;
}

}  // namespace

int Result::ExactSearches() const {
    return static_cast<int>(
        std::count_if(search.begin(), search.end(), [](const Jump& jump) { return jump.Exact(); }));
}

int Result::ExactFollows() const {
    return static_cast<int>(
        std::count_if(follow.begin(), follow.end(), [](const Jump& jump) { return jump.Exact(); }));
}

int Result::LandedSearches() const {
    return static_cast<int>(
        std::count_if(search.begin(), search.end(), [](const Jump& jump) { return jump.Lands(); }));
}

int Result::LandedFollows() const {
    return static_cast<int>(
        std::count_if(follow.begin(), follow.end(), [](const Jump& jump) { return jump.Lands(); }));
}

namespace {
int NearATick(const std::vector<Jump>& jumps) {
    return static_cast<int>(std::count_if(jumps.begin(), jumps.end(), [](const Jump& jump) {
        return jump.Lands() && !jump.Exact();
    }));
}
}  // namespace

int Result::SearchesNearATick() const { return NearATick(search); }
int Result::FollowsNearATick() const { return NearATick(follow); }
int Result::MostNearATick() const {
    return static_cast<int>(std::ceil(2 * testsupport::kGridPrecisionSeconds / frameSeconds *
                                      static_cast<double>(search.size()))) +
           1;
}
std::string Result::Misses() const {
    std::ostringstream out;
    for (const auto* jumps : {&search, &follow})
        for (const Jump& jump : *jumps) {
            if (jump.Exact()) continue;
            out << (jumps == &search ? "search" : "follow") << " Q" << jump.number << ": frame "
                << jump.shown << " at " << jump.position << " s, its own " << jump.ownFirst;
            if (jump.ownLast != jump.ownFirst) out << " or " << jump.ownLast;
            if (jump.nearTick)
                out << " (near a tick: " << jump.nearFirst << " to " << jump.nearLast << ")";
            out << ", placed at " << jump.placedSeconds << " s (frame " << jump.placedFrame << ")";
            out << (jump.colourShown ? "" : ", not its colour") << "\n";
        }
    return out.str();
}

struct Stage::Parts {
    explicit Parts(testsupport::RealOBSHelper& helper) : obs(helper) {}

    testsupport::RealOBSHelper& obs;
    int port = 0;
    std::string password;
    std::unique_ptr<fakeconsole::FakeConsole> console;
    std::unique_ptr<class App> app;
    std::unique_ptr<Painter> painter;

    winMainWindow& Window() { return *winMainWindow::Existing(); }
    OBSSocket& Link() { return *app->OBSLink(); }
    std::size_t CuesLogged() {
        std::size_t n = 0;
        for (const auto& event : Window().Log().EventList->LogEvents)
            n += std::dynamic_pointer_cast<CueEvent>(event) != nullptr;
        return n;
    }
    double LastCueMoment() {
        const auto& events = Window().Log().EventList->LogEvents;
        for (auto it = events.rbegin(); it != events.rend(); ++it)
            if (auto cue = std::dynamic_pointer_cast<CueEvent>(*it); cue && cue->EventTime)
                return cue->EventTime->SecondsFrom1970();
        return 0;
    }
    // OBS's own record state, asked until it is the one wanted.
    bool OBSSays(const std::string& status) {
        QElapsedTimer timer;
        timer.start();
        while (timer.elapsed() < kStepMs)
            if (obs.Ask("status") == status) return true;
        return false;
    }
    bool Choose(const char* item) {
        return userinput::ChooseFromMenuBar(&Window(), {"Video", item});
    }
};

Stage::Stage(testsupport::RealOBSHelper& obs, int cueCount) : parts_(std::make_unique<Parts>(obs)) {
    Parts& p = *parts_;
    char password[128] = {};
    if (std::sscanf(obs.Ready().c_str(), "READY %d %127s", &p.port, password) != 2) {
        failure_ = "OBS did not start: " + obs.Ready();
        return;
    }
    p.password = password;
    if (const std::string made = obs.Ask(std::string("colour ") + kSource); made != "OK") {
        failure_ = "no colour source: " + made;
        return;
    }
    fakeconsole::Show show;
    for (int i = 1; i <= cueCount; ++i) {
        fakeconsole::Cue cue;
        cue.number = i;
        cue.uuid = "cue-" + std::to_string(i);
        cue.label = "Colour " + std::to_string(i);
        show.cues.push_back(cue);
    }
    p.console = std::make_unique<fakeconsole::FakeConsole>(
        fakeconsole::FakeConsole::Framing::LengthPrefix, show);
    p.app = testsupport::StartProgram();
    if (!p.app) {
        failure_ = "the program did not start";
        return;
    }
    p.Link().SetPassword(p.password);
    p.Link().Connect("ws://127.0.0.1:" + std::to_string(p.port));
    EOSOSC& socket = p.Window().SocketEOS();
    socket.UseSLIP = false;
    socket.Port = p.console->Port();
    socket.Address = "127.0.0.1";
    socket.Connect();
    p.painter = std::make_unique<Painter>(p.port, p.password);
    if (!WaitFor([&] { return p.Link().IsIdentified(); }, 30000, "the OBS link") ||
        !p.painter->Ready() ||
        !WaitFor(
            [&] {
                return p.app->GetCueByNumber(cueCount, 0) && p.console->Idle() &&
                       socket.SyncSize == 0;
            },
            kStepMs, "the console's cue list"))
        failure_ = "the program, OBS or the console did not get ready";
}

Stage::~Stage() {
    Parts& p = *parts_;
    p.painter.reset();
    if (p.app) {
        p.app.reset();
        delete winMainWindow::Existing();
        platform::SetApplicationMenuBar(nullptr);
    }
}

Result Stage::Run(const Plan& plan) {
    Parts& p = *parts_;
    Result result;
    auto fail = [&](const std::string& why) {
        result.failure = why;
        return result;
    };
    if (!failure_.empty()) return fail(failure_);
    if (p.obs.Ask("format " + plan.format) != "OK") return fail("OBS took no file format");
    bool painted = false;
    if (!p.painter->Paint(0, [&] { painted = true; }) ||
        !WaitFor([&] { return painted; }, kStepMs, "the black before the first cue"))
        return fail("OBS did not paint");

    // OBS's drawing counts from before the start, for the frames it skipped while the program
    // read its ticks.
    const auto countsAtStart = testsupport::ReadOBSFrameCounts(p.obs.Ask("stats"));
    if (plan.fromVideoMenu ? !p.Choose("OBS Record") : p.obs.Ask("start") != "OK")
        return fail("the recording did not start");
    const double started = NowSeconds();
    if (!WaitFor([&] { return p.app->Recording(); }, kStepMs, "the recording"))
        return fail("the recording did not start");
    // OBS's ticks, by the program's reading, only say where the cues go: without them the cues
    // still step by a twentieth of OBS's 30 frames a second, from wherever its ticks lie.
    result.gridRead = testsupport::LookFor([&] { return p.Link().RecordGrid().has_value(); }, 5000);
    const FrameGrid ticks = result.gridRead ? *p.Link().RecordGrid() : FrameGrid{started, 1.0 / 30};
    result.programFrameZeroSeconds = ticks.frameZeroSeconds;
    // OBS's given-out count starts again with the recording: counted from here.
    const auto countsBefore = testsupport::ReadOBSFrameCounts(p.obs.Ask("stats"));
    // OBS's given-out count starts again with the recording: counted from here.
    const double frame = ticks.frameSeconds;
    const auto tickAfter = [&](double seconds) {
        return std::ceil((seconds - ticks.frameZeroSeconds) / frame);
    };
    // An arbitrary start: a phase the moment gives.
    const double firstPhase = std::fmod(NowSeconds() * 7919.0, 1.0);
    double nextTick = tickAfter(NowSeconds()) + 30;

    std::vector<Fired> fired;
    // The cues fired in the pause: only the last one's colour is still there at the resume.
    std::vector<Fired> inPause;
    int firedCount = 0;
    // The first twentieth of OBS's frame that no fired cue holds yet, by the program's reading of
    // OBS's ticks (a fire lands late at times on a busy machine); none once all are held.
    const auto missedTwentieth = [&]() -> std::optional<int> {
        for (int twentieth = 0; twentieth < 20; ++twentieth) {
            const bool held = std::any_of(fired.begin(), fired.end(), [&](const Fired& cue) {
                const double inFrame = (cue.loggedSeconds - ticks.frameZeroSeconds) / frame;
                const double phase = inFrame - std::floor(inFrame);
                return std::abs(phase * 20 - twentieth - 0.5) <= 1;
            });
            if (!held) return twentieth;
        }
        return std::nullopt;
    };
    // The next cue, at `phase` of OBS's frame after the next tick it is due at.
    const auto fire = [&](std::vector<Fired>& into, double phase) {
        Fired cue;
        cue.number = plan.firstCue + firedCount;
        cue.colour = ColourOf(static_cast<int>(cue.number));
        const double moment = ticks.frameZeroSeconds + (nextTick + phase) * frame;
        ++firedCount;
        nextTick += plan.framesApart;
        WaitUntil(moment - kPaintLeadSeconds);
        const std::size_t logged = p.CuesLogged();
        const std::string number = fakeconsole::NumberText(cue.number);
        bool answered = false;
        const bool asked = p.painter->Paint(cue.colour, [&] {
            answered = true;
            p.console->Send("/eos/out/event/cue/1/" + number + "/fire", {});
            p.console->Send("/eos/out/active/cue/1/" + number, {fakeconsole::F(0)});
        });
        if (!asked || !WaitFor([&] { return answered && p.CuesLogged() == logged + 1; }, kStepMs,
                               "cue " + number + " painted and logged"))
            return false;
        cue.askedSeconds = p.painter->askedSeconds;
        cue.answeredSeconds = p.painter->answeredSeconds;
        cue.loggedSeconds = p.LastCueMoment();
        into.push_back(cue);
        return true;
    };
    // The link goes without a word, as a killed program's does, and joins the recording again
    // as a restarted one's does, `awayMs` later, its record lines on a link of their own.
    const auto rejoin = [&](int awayMs) {
        p.Link().Close();
        if (!WaitFor(
                [&] { return p.Link().State() == ModWebSocket::WebSocket::States::Disconnected; },
                kStepMs, "the link's end"))
            return false;
        Spend(awayMs);
        p.Link().Connect("ws://127.0.0.1:" + std::to_string(p.port));
        return WaitFor(
            [&] {
                return p.Link().IsIdentified() && !p.Link().ReadingCounts() &&
                       !p.Link().OBSVersion().empty() && p.app->Recording();
            },
            kStepMs, "the recording joined again");
    };
    for (int i = 0; i < plan.cues + plan.refires; ++i) {
        if (plan.pauseAfter > 0 && i == plan.pauseAfter) {
            Spend(1000);
            if (plan.rejoinBeforePause && !rejoin(0)) return fail("the link did not join again");
            if (plan.fromVideoMenu ? !p.Choose("OBS Pause Recording") : p.obs.Ask("pause") != "OK")
                return fail("the recording did not pause");
            if (!p.OBSSays("STATUS true true")) return fail("OBS did not pause");
            QElapsedTimer paused;
            paused.start();
            if (plan.rejoinInPause && !rejoin(plan.pauseMs / 3))
                return fail("the link did not join again");
            if (plan.cuesInPause > 0) {
                Spend(1000);
                nextTick = tickAfter(NowSeconds()) + 1;
                for (int k = 0; k < plan.cuesInPause; ++k) {
                    if (!fire(inPause, firstPhase + firedCount / 20.0))
                        return fail("a cue in the pause was not painted and logged");
                    nextTick = tickAfter(NowSeconds()) + 30;
                }
            }
            Spend(std::max(0, plan.pauseMs - static_cast<int>(paused.elapsed())));
            if (plan.fromVideoMenu ? !p.Choose("OBS Resume Recording")
                                   : p.obs.Ask("resume") != "OK")
                return fail("the recording did not resume");
            if (!p.OBSSays("STATUS true false")) return fail("OBS did not resume");
            nextTick = tickAfter(NowSeconds()) + 30;
        }
        double phase = firstPhase + firedCount / 20.0;
        if (i >= plan.cues) {
            const std::optional<int> missed = result.gridRead ? missedTwentieth() : std::nullopt;
            if (!missed) break;
            phase = (*missed + 0.5) / 20;
            ++result.refired;
        }
        if (!fire(fired, phase)) return fail("a cue was not painted and logged");
    }
    Spend(1000);
    if (plan.fromVideoMenu) {
        if (!p.Choose("OBS Stop")) return fail("the recording did not stop");
    } else if (p.obs.Ask("stop").rfind("STOPPED ", 0) != 0) {
        return fail("the recording did not stop");
    }
    if (!WaitFor([&] { return !p.app->Recording() && !p.Link().OutputPath().empty(); }, kStepMs,
                 "the recording's stop"))
        return fail("the link did not see the stop");
    result.movie = p.Link().OutputPath();
    const auto countsAfter = testsupport::ReadOBSFrameCounts(p.obs.Ask("stats"));
    result.obsFrames = testsupport::DescribeOBSFrames(countsBefore, countsAfter);
    if (countsAtStart && countsBefore && countsAfter)
        result.obsSkipped = countsAfter->renderSkipped - countsAtStart->renderSkipped +
                            countsAfter->outputSkipped - countsBefore->outputSkipped;

    // The recording's own account.
    const std::vector<testsupport::RecordedFrame> frames =
        testsupport::RecordedFrames(result.movie);
    const double framesPerSecond = testsupport::FramesPerSecond(result.movie);
    if (frames.empty() || framesPerSecond <= 0) return fail("ffmpeg read no frames");
    result.frameSeconds = 1 / framesPerSecond;
    const double movieFrame = result.frameSeconds;
    const auto tickOf = [&](const testsupport::RecordedFrame& f) {
        return std::lround(f.seconds / movieFrame);
    };
    const std::size_t pausedAt = plan.pauseAfter > 0 ? plan.pauseAfter : fired.size();
    // The first frame recorded after the resume, where cues fired in the pause leave the last
    // one's colour to show it.
    long resumeFrame = -1;
    std::size_t from = 1;
    for (std::size_t i = 0; i < fired.size(); ++i) {
        if (i == pausedAt && !inPause.empty()) {
            for (std::size_t k = from; k < frames.size(); ++k)
                if (NearColour(frames[k].colour, inPause.back().colour)) {
                    resumeFrame = tickOf(frames[k]);
                    from = k + 1;
                    break;
                }
            if (resumeFrame < 0) return fail("the recording never shows the pause's last cue");
        }
        Fired& cue = fired[i];
        for (std::size_t k = from; k < frames.size(); ++k)
            if (NearColour(frames[k].colour, cue.colour)) {
                cue.firstShown = tickOf(frames[k]);
                cue.before = tickOf(frames[k - 1]);
                from = k + 1;
                break;
            }
        if (cue.firstShown < 0) return fail("the recording never shows cue " + Hex(cue.colour));
    }
    const std::vector<Fired> stretches[2] = {
        {fired.begin(), fired.begin() + static_cast<long>(pausedAt)},
        {fired.begin() + static_cast<long>(pausedAt), fired.end()}};
    // Each jump with the colour it is to show, in the order the cues were fired.
    std::vector<std::pair<Jump, QRgb>> own;
    double stretchZero[2] = {0, 0};
    for (int s = 0; s < 2; ++s) {
        const std::vector<Fired>& stretch = stretches[s];
        if (s == 1)
            for (const Fired& cue : inPause) {
                Jump jump;
                jump.number = cue.number;
                jump.ownFirst = jump.ownLast = resumeFrame;
                own.emplace_back(jump, inPause.back().colour);
            }
        if (stretch.empty()) continue;
        const Grid grid = RecordingGrid(stretch, movieFrame);
        stretchZero[s] = (grid.earliest + grid.latest) / 2;
        if (s == 0) result.recordingFrameZeroSeconds = (grid.earliest + grid.latest) / 2;
        result.gridSpreadSeconds = std::max(result.gridSpreadSeconds, grid.latest - grid.earliest);
        for (std::size_t late : grid.late) {
            const Fired& cue = stretch[late];
            char text[160];
            std::snprintf(text, sizeof text, "Q%g: drawn %.1f frames after its answer", cue.number,
                          (grid.earliest + static_cast<double>(cue.firstShown) * movieFrame -
                           cue.answeredSeconds) /
                              movieFrame);
            result.drawnLate.push_back(text);
        }
        for (const Fired& cue : stretch) {
            Jump jump;
            jump.number = cue.number;
            // The first tick at or after the moment, for each place of the first frame the
            // recording allows.
            const auto ownAt = [&](double zero) {
                return static_cast<long>(std::ceil((cue.loggedSeconds - zero) / movieFrame - 1e-9));
            };
            jump.ownFirst = ownAt(grid.latest);
            jump.ownLast = ownAt(grid.earliest);
            result.undecided += jump.ownFirst != jump.ownLast;
            const double middle = (grid.earliest + grid.latest) / 2;
            const double inFrame = (cue.loggedSeconds - middle) / movieFrame;
            result.phases.push_back(inFrame - std::floor(inFrame));
            // Within the reading's precision of a tick the program's grid may put the cue on
            // the tick's other side: the frame on either side of it is its answer there.
            const double fromTick = std::abs(inFrame - std::round(inFrame)) * movieFrame;
            if (fromTick <= testsupport::kGridPrecisionSeconds) {
                jump.nearTick = true;
                jump.nearFirst =
                    std::min(jump.ownFirst, ownAt(middle + testsupport::kGridPrecisionSeconds));
                jump.nearLast =
                    std::max(jump.ownLast, ownAt(middle - testsupport::kGridPrecisionSeconds));
            }
            own.emplace_back(jump, cue.colour);
        }
    }

    // Reviewed in the left pane.
    UIMoviePlayer& pane = p.Window().MP1();
    pane.OpenMovieFile(result.movie);
    if (!WaitFor(
            [&] {
                const auto& list = pane.Timeline->EventList();
                return list && !list->Reading &&
                       list->SearchForCueEvents(1, fired.back().number).size() == 1;
            },
            kStepMs, "the movie's cues"))
        return fail("the pane did not read the movie's cues");
    // Where the pane's clock puts each cue; without a grid its rule shows the first frame from
    // a quarter of a frame before that.
    const auto loggedSecondsOf = [&](double number) -> std::optional<double> {
        for (const auto* cues : {&fired, &inPause})
            for (const Fired& cue : *cues)
                if (cue.number == number) return cue.loggedSeconds;
        return std::nullopt;
    };
    for (auto& [jump, colour] : own) {
        const std::optional<double> logged = loggedSecondsOf(jump.number);
        if (!logged) continue;
        const std::optional<double> placed = pane.Timeline->EventList()->MovieSeconds(
            platform::DateTime::FromSecondsSince1970(*logged));
        if (!placed) continue;
        jump.placedSeconds = *placed;
        for (const auto& f : frames)
            if (f.seconds >= *placed - movieFrame / 4 - 1e-6) {
                jump.placedFrame = tickOf(f);
                break;
            }
    }
    if (const auto& clock = pane.Timeline->EventList()->Clock) {
        char text[128];
        std::snprintf(text, sizeof text, "the pane's clock from %.4f%s (the recording's %.4f)",
                      clock->Origin(), clock->GridFrameSeconds() ? " on a grid" : "",
                      result.recordingFrameZeroSeconds);
        result.paneClock = text;
        for (const auto& [paused, resumed] : clock->Pauses()) {
            std::snprintf(text, sizeof text, ", paused %.3f to %.3f", paused, resumed);
            result.paneClock += text;
        }
        if (clock->GridFrameSeconds() && !clock->Pauses().empty()) {
            const double margin = testsupport::kGridPrecisionSeconds +
                                  std::abs(clock->Origin() - result.recordingFrameZeroSeconds);
            const auto [paused, resumed] = clock->Pauses().front();
            for (const double edge : {paused, resumed}) {
                const double inFrame = (edge - clock->Origin()) / movieFrame;
                if (std::abs(inFrame - std::round(inFrame)) * movieFrame <= margin)
                    result.pauseEdgeNearTick = true;
            }
            result.firstCueFromPause = plan.firstCue + plan.pauseAfter;
        }
        // Where OBS's frames stopped and started again, against the first ticks at or after
        // the logged pause and resume.
        if (resumeFrame >= 0 && !clock->Pauses().empty() && !stretches[1].empty()) {
            const auto [paused, resumed] = clock->Pauses().front();
            const auto tickAtOrAfter = [&](double seconds) {
                return std::ceil((seconds - stretchZero[0]) / movieFrame - 1e-9);
            };
            result.pauseTicksLate = static_cast<double>(resumeFrame) - tickAtOrAfter(paused);
            const double pausePhase = (paused - stretchZero[0]) / movieFrame;
            const double programPhase = (paused - clock->Origin()) / movieFrame;
            std::snprintf(text, sizeof text,
                          "; the pause logged at %.2f frames by the recording's grid, %.2f by the "
                          "program's",
                          pausePhase, programPhase);
            result.paneClock += text;
            const double resumedTick =
                (stretchZero[1] - stretchZero[0]) / movieFrame + static_cast<double>(resumeFrame);
            result.resumeTicksLate = resumedTick - tickAtOrAfter(resumed);
        }
    }
    const QPoint centre = pane.Playback->geometry().center();
    const auto tickAt = [&](double at) {
        long tick = -1;
        for (const auto& f : frames)
            if (f.seconds <= at + 1e-6) tick = tickOf(f);
        return tick;
    };
    const auto shownFrame = [&] {
        const double at = pane.Playback->Position();
        return std::pair{tickAt(at), at};
    };
    // A jump that shows another colour is looked at for a while, and counted. Colours repeat
    // every 26 cues (a show with cues fired again may hold more), so a jump whose own frames
    // are not where the pane stood before it is looked at only once the pane has left there.
    const auto shows = [&](const Jump& jump, QRgb colour, double before) {
        const long from = tickAt(before);
        const bool stays = from >= jump.ownFirst && from <= jump.ownLast;
        return testsupport::LookFor(
            [&] {
                return (stays || pane.Playback->Position() != before) &&
                       NearColour(pane.grab().toImage().pixel(centre), colour);
            },
            10000);
    };
    for (const auto& [ownJump, colour] : own) {
        Jump jump = ownJump;
        const double before = pane.Playback->Position();
        userinput::Click(pane.Controller->SearchButton);
        QWidget* popup = nullptr;
        if (!WaitFor([&] { return (popup = QApplication::activeWindow()) != &p.Window(); }, 10000))
            return fail("the cue search did not open");
        userinput::Type(popup, QString::fromStdString(fakeconsole::NumberText(jump.number)));
        userinput::Key(popup, Qt::Key_Return);
        jump.colourShown = shows(jump, colour, before);
        std::tie(jump.shown, jump.position) = shownFrame();
        result.search.push_back(jump);
    }
    // Following the console: the search's first row, then the console's active cues.
    userinput::Click(pane.Controller->SearchButton);
    QWidget* popup = nullptr;
    if (!WaitFor([&] { return (popup = QApplication::activeWindow()) != &p.Window(); }, 10000))
        return fail("the cue search did not open");
    userinput::Key(popup, Qt::Key_Up);
    userinput::Key(popup, Qt::Key_Return);
    if (!WaitFor([&] { return pane.FollowActiveCue(); }, 10000))
        return fail("the pane does not follow the console");
    for (const auto& [ownJump, colour] : own) {
        Jump jump = ownJump;
        const double before = pane.Playback->Position();
        p.console->Send("/eos/out/active/cue/1/" + fakeconsole::NumberText(jump.number),
                        {fakeconsole::F(0)});
        jump.colourShown = shows(jump, colour, before);
        std::tie(jump.shown, jump.position) = shownFrame();
        result.follow.push_back(jump);
    }
    return result;
}

}  // namespace cueframes
