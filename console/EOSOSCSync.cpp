// Synchronisation with the console: the count requests, the queue of index requests that the
// sync timer sends one per tick, the progress, and the end of a synchronisation, when records
// that it did not refresh are removed.
#include <algorithm>
#include <set>

#include "console/EOSOSC.h"
#include "osc/OSCTCPSocket.h"
#include "platform/Clock.h"
#include "show/ShowData.h"

namespace {

constexpr const char* kCountRequests[] = {
    "/eos/get/cue/1/count", "/eos/get/ip/count",     "/eos/get/fp/count",    "/eos/get/cp/count",
    "/eos/get/bp/count",    "/eos/get/preset/count", "/eos/get/macro/count",
};

}  // namespace

void EOSOSC::Synchronize() {
    if (!pass_.active) {
        pass_ = SyncPass{};
        pass_.active = true;
    }
    for (int& awaited : pass_.countRepliesAwaited) ++awaited;
    const double now = platform::Clock::Ticks();
    for (int kind = kCues; kind < kSyncKindCount; ++kind)
        pass_.sentCountRequests.push_back({static_cast<SyncKind>(kind), now});
    if (!IndexReplyTimer->IsRunning()) IndexReplyTimer->SetRunMode(platform::Timer::Mode::Multiple);
    for (const char* request : kCountRequests) ObrelOSC::SendOSCMethod(this, request, {});
    ObrelOSC::SendOSCMethod(
        this, "/eos/subscribe",
        {ObrelOSC::OSCParameter(ObrelOSC::OSCParameterType::Int32, platform::Variant(1))});
}

void EOSOSC::AdjustSyncSize(std::int64_t delta) {
    SyncSize += delta;
    ReportSyncProgress();
}

void EOSOSC::ReportSyncProgress() {
    if (!SyncProgress.HasHandler()) return;
    if (!pass_.active) {
        // Requests outside a synchronisation have no answers to wait for: what is sent is done.
        const auto pending = static_cast<std::int64_t>(SyncBuffer.size());
        const double sent = static_cast<double>(std::max<std::int64_t>(SyncSize - pending, 0));
        SyncProgress(sent / static_cast<double>(std::max<std::int64_t>(SyncSize, 1)));
        return;
    }
    // A slow console answers long after the last request went out: the answers tell how far
    // the show is known.
    std::int64_t awaited = 0;
    for (const auto& kind : pass_.indexRepliesAwaited)
        awaited += static_cast<std::int64_t>(kind.size());
    const std::int64_t made = pass_.settledRequests + awaited;
    SyncProgress(static_cast<double>(pass_.settledRequests) /
                 static_cast<double>(std::max<std::int64_t>(made, 1)));
}

void EOSOSC::SendNextSyncRequest() {
    // Never send on a link that is down: what is queued belongs to the lost connection.
    if (!IsConnected()) {
        StopSynchronisation();
        return;
    }
    if (SyncBuffer.empty()) {
        SyncTimer->SetRunMode(platform::Timer::Mode::Off);
        SyncSize = 0;
        return;
    }
    const std::string request = SyncBuffer.front();
    try {
        ObrelOSC::SendOSCMethod(this, request, {});
    } catch (...) {
        // A failed send drops its entry rather than failing again every tick; the request
        // will get no answer, so this synchronisation can no longer tell what is gone.
        SyncBuffer.pop_front();
        pass_.mayPrune = false;
        AdjustSyncSize(0);
        throw;
    }
    SyncBuffer.pop_front();
    NoteIndexRequestSent(request);
    AdjustSyncSize(0);
}

void EOSOSC::StopSynchronisation() {
    SyncTimer->SetRunMode(platform::Timer::Mode::Off);
    IndexReplyTimer->SetRunMode(platform::Timer::Mode::Off);
    // A pass whose requests have all gone out may still be waiting for answers.
    const bool wasRunning = SyncSize != 0 || !SyncBuffer.empty() || pass_.active;
    SyncBuffer.clear();
    SyncSize = 0;
    pass_ = SyncPass{};
    // Let a progress display know the synchronisation is over.
    if (wasRunning) SyncProgress(0.0);
}

void EOSOSC::NoteIndexAnswered(SyncKind kind, const Parameters& parameters) {
    if (!pass_.active || parameters.empty()) return;
    auto& awaited = pass_.indexRepliesAwaited[kind];
    auto it = awaited.find(parameters[0].Int32Value());
    if (it == awaited.end()) return;
    if (--it->second == 0) awaited.erase(it);
    ++pass_.settledRequests;
    ReportSyncProgress();
    FinishSynchronisationWhenComplete();
}

void EOSOSC::NoteIndexRequestSent(const std::string& request) {
    if (!pass_.active) return;
    std::optional<std::pair<SyncKind, std::int32_t>> index = IndexRequestOf(request);
    if (!index) return;
    pass_.sentIndexRequests.push_back({index->first, index->second, platform::Clock::Ticks()});
    if (!IndexReplyTimer->IsRunning()) IndexReplyTimer->SetRunMode(platform::Timer::Mode::Multiple);
}

void EOSOSC::NoteCountAnswered(SyncKind kind) {
    if (!pass_.active) return;
    if (pass_.countRepliesAwaited[kind] > 0) --pass_.countRepliesAwaited[kind];
    auto& sent = pass_.sentCountRequests;
    const auto found = std::find_if(sent.begin(), sent.end(),
                                    [kind](const SentCountRequest& r) { return r.kind == kind; });
    if (found != sent.end()) sent.erase(found);
}

void EOSOSC::ExpireCountRequests(double now) {
    bool expired = false;
    auto& sent = pass_.sentCountRequests;
    while (!sent.empty() && now - sent.front().sentTicks >= TicksFor(kCountReplyTimeoutMs)) {
        const SyncKind kind = sent.front().kind;
        sent.pop_front();
        if (pass_.countRepliesAwaited[kind] == 0) continue;
        --pass_.countRepliesAwaited[kind];
        // The kind's records were never asked for: nothing may be taken as gone.
        pass_.mayPrune = false;
        expired = true;
    }
    if (expired) FinishSynchronisationWhenComplete();
}

void EOSOSC::ExpireIndexRequests() {
    if (!pass_.active) {
        IndexReplyTimer->SetRunMode(platform::Timer::Mode::Off);
        return;
    }
    // Ticks, not the wall clock: a clock set back must not hold the synchronisation open.
    const double now = platform::Clock::Ticks();
    NoteBytesRead(now);
    ExpireCountRequests(now);
    if (!pass_.active) return;
    // A request waits from its sending or from the console's last reply, whichever is later: a
    // slow console still answering the requests before it is not silent.
    const double timeoutTicks = TicksFor(kIndexReplyTimeoutMs);
    bool expired = false;
    auto& sent = pass_.sentIndexRequests;
    while (!sent.empty() &&
           now - std::max(sent.front().sentTicks, lastReplyTicks_) >= timeoutTicks) {
        const SentIndexRequest request = sent.front();
        sent.pop_front();
        auto& awaited = pass_.indexRepliesAwaited[request.kind];
        auto it = awaited.find(request.index);
        if (it == awaited.end()) continue;
        if (--it->second == 0) awaited.erase(it);
        ++pass_.settledRequests;
        // A record may be missing, so this synchronisation cannot tell what is gone.
        pass_.mayPrune = false;
        expired = true;
    }
    if (!expired) return;
    ReportSyncProgress();
    FinishSynchronisationWhenComplete();
}

void EOSOSC::FinishSynchronisationWhenComplete() {
    if (!pass_.active) return;
    for (int awaited : pass_.countRepliesAwaited) {
        if (awaited > 0) return;
    }
    for (const auto& awaited : pass_.indexRepliesAwaited) {
        if (!awaited.empty()) return;
    }
    // Reset first: a handler of the events below may start the next synchronisation.
    SyncPass finished = std::move(pass_);
    pass_ = SyncPass{};
    IndexReplyTimer->SetRunMode(platform::Timer::Mode::Off);
    if (finished.unsettled) {
        // Positions moved under this pass: the next one, with the list at rest, can prune. Its
        // progress starts afresh.
        SyncProgress(0.0);
        Synchronize();
        return;
    }
    if (finished.mayPrune) RemoveRecordsNotRefreshed(finished.refreshed);
    SyncFinished();
}

void EOSOSC::RemoveRecordsNotRefreshed(const std::unordered_set<const EOSTarget*>& refreshed) {
    ShowData& show = Show();
    // One pass each, keeping the order of arrival of what stays.
    std::vector<std::shared_ptr<EOSTargetCue>> keptCues;
    std::vector<std::shared_ptr<EOSTargetCue>> removedCues;
    for (auto& cue : show.Cues) {
        (refreshed.count(cue.get()) ? keptCues : removedCues).push_back(std::move(cue));
    }
    show.Cues = std::move(keptCues);
    auto& palettes = show.Palettes;
    palettes.erase(std::remove_if(palettes.begin(), palettes.end(),
                                  [&](const std::shared_ptr<EOSTarget>& target) {
                                      return !refreshed.count(target.get());
                                  }),
                   palettes.end());
    // Rows close once the table no longer holds their cues, as the show data does.
    std::set<double> deletedCues;
    deletedCues.swap(forgottenCueNumbers_);
    for (const auto& cue : removedCues) {
        cue->PurgeUIObject();
        deletedCues.insert(cue->ID);
    }
    // A number the console still has (a new record under it, another part) is not deleted.
    for (const auto& cue : show.Cues) {
        if (cue->CueList == 1) deletedCues.erase(cue->ID);
    }
    for (double cue : deletedCues) CueDeleted(cue);
}

void EOSOSC::ForgetShow() {
    ShowData& show = Show();
    std::vector<std::shared_ptr<EOSTargetCue>> removed;
    removed.swap(show.Cues);
    show.Palettes.clear();
    for (const auto& cue : removed) {
        cue->PurgeUIObject();
        forgottenCueNumbers_.insert(cue->ID);
    }
}
