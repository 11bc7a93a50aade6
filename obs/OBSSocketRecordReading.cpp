// The OBS link's record-state reports and its readings of OBS's counts: the questions, their
// timing and stamps. What the answers tell is read by OBSRecordReading.
#include <algorithm>
#include <cmath>

#include "obs/OBSSocket.h"
#include "platform/Clock.h"
#include "prefs/Preferences.h"

namespace {

using OBSProtocol::RecordState;
using platform::Json;

// When the message being handled arrived.
double EventSeconds() { return platform::Clock::EventMomentUtcNanoseconds() / 1e9; }
// The present: when a question goes.
double NowSeconds() { return platform::Clock::NowUtcNanoseconds() / 1e9; }

}  // namespace

// Kept apart from ApplyRecordState, which folds started and resumed into one state: a movie's
// clock needs to tell them apart.
void OBSSocket::ReportRecordStateChange(RecordStep step, const std::string& path) {
    // What a reading under way has read stands, and goes first: a step follows the start it
    // changes, and answers that came before it were about the recording as it was.
    if (conn_.reading && conn_.reading->purpose == ReadingPurpose::Joined &&
        !conn_.reading->stateShown)
        conn_.reading->stepCameFirst = true;
    else if (conn_.reading)
        FinishReading();
    if (conn_.joinedBeforeVersion) {
        const JoinedRecording joined = std::move(*conn_.joinedBeforeVersion);
        conn_.joinedBeforeVersion.reset();
        ReportRecordStatus(joined);
    }
    // A joined recording's grid is read only until OBS tells of a step: a pause parts OBS's
    // counts, and a start is watched.
    conn_.joinedWithoutGrid = false;
    const double now = EventSeconds();
    if (step != RecordStep::Started) {
        // A pause makes OBS's count differ from the time gone by other than by the lag.
        conn_.recordStartSeenSeconds.reset();
        recordLagTimer_.SetRunMode(platform::Timer::Mode::Off);
        gridRetryTimer_.SetRunMode(platform::Timer::Mode::Off);
        if (step == RecordStep::Stopping || step == RecordStep::Stopped) conn_.recordGrid.reset();
        ReportRecordStep(step, now, path);
        return;
    }
    conn_.recordStartSeenSeconds = now;
    conn_.recordGrid.reset();
    conn_.gridReadings = 0;
    gridRetryTimer_.SetRunMode(platform::Timer::Mode::Off);
    recordLagTimer_.SetRunMode(platform::Timer::Mode::Single);
    ReportRecordStep(step, now, path);
    // A handler may have ended the link.
    if (conn_.identified && !conn_.reading) StartReading(ReadingPurpose::AfterStart);
}

void OBSSocket::StartReading(ReadingPurpose purpose) {
    const double from = purpose == ReadingPurpose::AfterStart && conn_.recordStartSeenSeconds
                            ? *conn_.recordStartSeenSeconds
                            : EventSeconds();
    conn_.reading.emplace(purpose, from);
    readingDeadlineTimer_.SetRunMode(platform::Timer::Mode::Single);
    if (purpose != ReadingPurpose::Learning) {
        if (!Send("GetVideoSettings", nullptr)) {
            if (conn_.reading) FinishReading();
            return;
        }
        if (!conn_.reading) return;
        conn_.reading->videoId = OBSProtocol::RequestId(requestCount_);
    }
    conn_.reading->firstRoundSeconds = NowSeconds();
    AskRound();
}

void OBSSocket::AskRound() {
    if (!conn_.reading) return;
    const ReadingPurpose purpose = conn_.reading->purpose;
    const bool stats = purpose != ReadingPurpose::Learning && !conn_.reading->statsRefused;
    const bool count = purpose != ReadingPurpose::AfterStart;
    if (!stats && !count) {
        FinishReading();
        return;
    }
    conn_.reading->roundSentSeconds = NowSeconds();
    ++conn_.reading->rounds;
    // Each question is stamped as it goes: OBS counts somewhere between that and the answer's
    // arrival. A write that fails may have ended the link.
    if (stats) {
        const double sent = NowSeconds();
        if (!Send("GetStats", nullptr)) {
            if (conn_.reading) FinishReading();
            return;
        }
        if (!conn_.reading) return;
        conn_.reading->statsId = OBSProtocol::RequestId(requestCount_);
        conn_.reading->statsSentSeconds = sent;
    }
    if (count) {
        const double sent = NowSeconds();
        if (!Send("GetRecordStatus", nullptr)) {
            if (conn_.reading) FinishReading();
            return;
        }
        if (!conn_.reading) return;
        conn_.reading->countId = OBSProtocol::RequestId(requestCount_);
        conn_.reading->countSentSeconds = sent;
    }
}

void OBSSocket::ReadingAnswered(const OBSProtocol::Message& message) {
    auto& reading = *conn_.reading;
    const double arrived = EventSeconds();
    const std::string& id = message.RequestId;
    const Json* data =
        message.RequestSucceeded && message.ResponseData ? &*message.ResponseData : nullptr;
    if (id == reading.videoId) {
        reading.videoId.clear();
        // Without it no grid is read: the counts are frames of OBS's own rate.
        if (data)
            if (const auto frame = OBSProtocol::ReadFrameSeconds(*data))
                reading.answers.SetFrameSeconds(*frame);
        return;
    }
    if (id == reading.statsId) {
        reading.statsId.clear();
        std::optional<OBSProtocol::FrameCounts> counts;
        if (data) counts = OBSProtocol::ReadFrameCounts(*data);
        if (counts)
            reading.answers.Add(
                OBSStatsAnswer{reading.statsSentSeconds, arrived, counts->Drawn, counts->Given});
        else
            reading.statsRefused = true;
    } else {
        reading.countId.clear();
        std::optional<OBSProtocol::RecordStatus> status;
        if (data) status = OBSProtocol::ReadRecordStatus(*data);
        // A refusal or an answer of the wrong shape ends the reading with what it has.
        if (!status) {
            FinishReading();
            return;
        }
        reading.answers.Add(OBSCountAnswer{reading.countSentSeconds, arrived, *status});
        if (reading.purpose == ReadingPurpose::Joined && !reading.stateShown) {
            reading.stateShown = true;
            ApplyRecordState(status->State, nullptr);
            // A handler may have ended the link.
            if (!conn_.reading) return;
            if (conn_.reading->stepCameFirst) {
                conn_.reading.reset();
                recordCountTimer_.SetRunMode(platform::Timer::Mode::Off);
                readingDeadlineTimer_.SetRunMode(platform::Timer::Mode::Off);
                // A start that came meanwhile found this reading under way: its own comes now.
                if (conn_.identified && conn_.recordStartSeenSeconds && !conn_.recordGrid)
                    StartReading(ReadingPurpose::AfterStart);
                return;
            }
        }
        // Only a running recording's count moves: one answer tells all of a paused one.
        if (status->State != RecordState::Recording) {
            FinishReading();
            return;
        }
    }
    auto& still = *conn_.reading;
    if (!still.statsId.empty() || !still.countId.empty()) return;
    const double now = NowSeconds();
    if (still.rounds >= kMostReadingRounds ||
        now - still.firstRoundSeconds >= kReadingMs / 1000.0) {
        FinishReading();
        return;
    }
    // Clamped: a clock set back meanwhile must not hold the next round for as long.
    const int waitMs = static_cast<int>(
        std::clamp(kRecordCountAskEveryMs - std::floor((now - still.roundSentSeconds) * 1000), 0.0,
                   static_cast<double>(kRecordCountAskEveryMs)));
    if (waitMs <= 0) {
        AskRound();
        return;
    }
    recordCountTimer_.SetPeriod(waitMs);
    recordCountTimer_.SetRunMode(platform::Timer::Mode::Single);
}

void OBSSocket::FinishReading() {
    auto reading = std::move(*conn_.reading);
    conn_.reading.reset();
    recordCountTimer_.SetRunMode(platform::Timer::Mode::Off);
    readingDeadlineTimer_.SetRunMode(platform::Timer::Mode::Off);
    switch (reading.purpose) {
        case ReadingPurpose::AfterStart:
            if (const auto grid = reading.answers.GridFromStart()) {
                conn_.recordGrid = grid;
                ReportRecordStep(RecordStep::Grid, EventSeconds(), "", grid);
            } else if (++conn_.gridReadings < kMostGridReadings && conn_.recordStartSeenSeconds) {
                gridRetryTimer_.SetRunMode(platform::Timer::Mode::Single);
            }
            return;
        case ReadingPurpose::Learning:
            if (conn_.recordGrid && conn_.recordStartSeenSeconds)
                if (const auto lag = reading.answers.LagBehind(*conn_.recordGrid))
                    LearnRecordStartLag(*lag);
            return;
        case ReadingPurpose::JoinedGrid:
            if (!conn_.joinedWithoutGrid) return;
            if (reading.answers.FirstState() == RecordState::Recording)
                if (const auto grid =
                        reading.answers.GridOfJoined(RecordStartLagSeconds(conn_.obsVersion))) {
                    conn_.joinedWithoutGrid = false;
                    ReportRecordStep(
                        RecordStep::Grid,
                        reading.answers.LastCountArrivalSeconds().value_or(EventSeconds()), "",
                        grid);
                    return;
                }
            if (++conn_.gridReadings < kMostGridReadings)
                gridRetryTimer_.SetRunMode(platform::Timer::Mode::Single);
            return;
        case ReadingPurpose::Joined:
            break;
    }
    const auto state = reading.answers.FirstState();
    // The lag changes where it begins, not whether the answers date it.
    if (!state || *state == RecordState::Stopped || !reading.answers.StartOfJoined(0)) return;
    JoinedRecording joined{*state, std::move(reading.answers)};
    // How late OBS counts depends on its version: a reading that ended before the version's
    // answer came waits for it.
    if (conn_.versionAsked) {
        conn_.joinedBeforeVersion = std::move(joined);
        versionWaitTimer_.SetRunMode(platform::Timer::Mode::Single);
    } else {
        ReportRecordStatus(joined);
    }
}

void OBSSocket::ReportRecordStatus(const JoinedRecording& joined) {
    // OBS counts from a while after its first frame, by a lag of its version's.
    const auto start = joined.answers.StartOfJoined(RecordStartLagSeconds(conn_.obsVersion));
    if (!start) return;
    const double last = joined.answers.LastCountArrivalSeconds().value_or(EventSeconds());
    ReportRecordStep(RecordStep::Started, start->originSeconds, "");
    if (start->grid) ReportRecordStep(RecordStep::Grid, last, "", start->grid);
    if (joined.state == RecordState::Paused) ReportRecordStep(RecordStep::Paused, last, "");
    // A busy OBS may answer too late for its ticks to be told: read again a while later. A
    // handler may have ended the link.
    if (!start->grid && joined.state == RecordState::Recording && conn_.identified) {
        conn_.joinedWithoutGrid = true;
        conn_.gridReadings = 1;
        if (conn_.gridReadings < kMostGridReadings)
            gridRetryTimer_.SetRunMode(platform::Timer::Mode::Single);
    }
}

void OBSSocket::VersionKnown() {
    conn_.versionAsked = false;
    versionWaitTimer_.SetRunMode(platform::Timer::Mode::Off);
    if (!conn_.joinedBeforeVersion) return;
    const JoinedRecording joined = std::move(*conn_.joinedBeforeVersion);
    conn_.joinedBeforeVersion.reset();
    ReportRecordStatus(joined);
}

double OBSSocket::RecordStartLagSeconds(const std::string& obsVersion) {
    if (const Preferences* prefs = Prefs())
        return OBSStartLags::InUse(prefs->OBSRecordStartLags, obsVersion);
    return OBSStartLags::InUse({}, obsVersion);
}

void OBSSocket::LearnRecordStartLag(double lagSeconds) {
    Preferences* prefs = Prefs();
    if (prefs && startLags_.Learn(prefs->OBSRecordStartLags, conn_.obsVersion, lagSeconds))
        prefs->Save();
}

void OBSSocket::ReportRecordStep(RecordStep step, double seconds, std::string path,
                                 std::optional<FrameGrid> grid) {
    RecordMark change;
    change.seconds = seconds;
    change.step = step;
    change.link = conn_.recordLink;
    change.path = std::move(path);
    change.grid = grid;
    RecordStateChanged(change);
}
