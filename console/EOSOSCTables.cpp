// The console's replies and change notifications: cue records, cue deletions, the palette,
// preset and macro lists, and the count replies that queue a synchronisation's index requests.
#include <QtGlobal>
#include <algorithm>
#include <cmath>
#include <optional>
#include <string>

#include "console/EOSOSC.h"
#include "osc/OSCTCPSocket.h"
#include "platform/Text.h"
#include "show/ShowData.h"

namespace {

using Parameters = EOSOSC::Parameters;

struct KindInfo {
    const char* word;
    const char* indexPrefix;
    EOS::ConsoleTarget type;
};

// Indexed by EOSOSC's sync kinds, in the order Synchronize asks for them.
constexpr KindInfo kKinds[] = {
    {"cue", "/eos/get/cue/1/index/", EOS::ConsoleTarget::Cue},
    {"ip", "/eos/get/ip/index/", EOS::ConsoleTarget::IntensityPalette},
    {"fp", "/eos/get/fp/index/", EOS::ConsoleTarget::FocusPalette},
    {"cp", "/eos/get/cp/index/", EOS::ConsoleTarget::ColorPalette},
    {"bp", "/eos/get/bp/index/", EOS::ConsoleTarget::BeamPalette},
    {"preset", "/eos/get/preset/index/", EOS::ConsoleTarget::Preset},
    {"macro", "/eos/get/macro/index/", EOS::ConsoleTarget::Macro},
};

// A field that is a number written plainly, as the console writes a cue number: 5 and 5.5
// pass, 05, 5.50 and "count" do not.
std::optional<double> PlainNumberField(const ConsoleAddress& address, std::size_t field) {
    std::optional<double> number = LeadingNumber(address.Field(field));
    if (!number ||
        !platform::EqualsIgnoringAsciiCase(PlainNumberText(*number), address.Field(field))) {
        return std::nullopt;
    }
    return number;
}

// The first entry of the target table with that identifier, letter case ignored; a new one
// appended when there is none. Palettes, presets and macros never take a cue's record.
std::shared_ptr<EOSTarget> PaletteByUUID(ShowData& show, const std::string& uuid) {
    for (const auto& target : show.Palettes) {
        if (platform::EqualsIgnoringAsciiCase(target->UUID, uuid)) return target;
    }
    auto target = std::make_shared<EOSTarget>();
    target->UUID = uuid;
    show.Palettes.push_back(target);
    return target;
}

// "10-13": a run of whole-numbered cues, as the console names two or more in a row.
std::optional<std::pair<std::int64_t, std::int64_t>> CueRange(const std::string& text) {
    std::size_t dash = text.find('-');
    if (dash == std::string::npos || dash == 0 || dash + 1 >= text.size()) return std::nullopt;
    auto first = WholeNumber(std::string_view(text).substr(0, dash));
    auto last = WholeNumber(std::string_view(text).substr(dash + 1));
    if (!first || !last || *last < *first) return std::nullopt;
    return std::make_pair(*first, *last);
}

}  // namespace

void EOSOSC::HandleGet(const ConsoleAddress& address, const Parameters& parameters) {
    if (address.FieldIs(5, "cue")) {
        if (HandleCueDeletion(address, parameters)) return;
        if (address.FieldIs(6, "1") && address.FieldIs(7, "count") && !parameters.empty()) {
            HandleCountReply(kCues, parameters);
            return;
        }
        HandleCueRecord(address, parameters);
        return;
    }
    for (int kind = kIntensityPalettes; kind < kSyncKindCount; ++kind) {
        if (address.FieldIs(5, kKinds[kind].word)) {
            HandleTargetReply(static_cast<SyncKind>(kind), address, parameters);
            return;
        }
    }
}

// A reply without arguments to a cue request: the cue (/eos/out/get/cue/1/<cue>) or the one
// part (/eos/out/get/cue/1/<cue>/<part>) is gone from the console. Only these exact forms
// delete; the sub-lists of a cue (fx, links, actions) never do.
bool EOSOSC::HandleCueDeletion(const ConsoleAddress& address, const Parameters& parameters) {
    if (!parameters.empty() || !address.FieldIs(6, "1")) return false;
    const std::size_t fields = address.FieldCount();
    if (fields != 7 && fields != 8) return false;
    std::optional<double> cue = PlainNumberField(address, 7);
    if (!cue) return false;
    bool removed = false;
    if (fields == 7) {
        removed = Show().DeleteCueByNumber(*cue);
    } else {
        std::optional<double> part = PlainNumberField(address, 8);
        if (!part || *part != std::trunc(*part)) return false;
        auto& cues = Show().Cues;
        for (auto it = cues.begin(); it != cues.end();) {
            if ((*it)->ID == *cue && static_cast<double>((*it)->Part) == *part) {
                // Out of the table before its row closes, as the show data does.
                std::shared_ptr<EOSTargetCue> gone = *it;
                it = cues.erase(it);
                gone->PurgeUIObject();
                removed = true;
            } else {
                ++it;
            }
        }
    }
    if (removed) CueDeleted(*cue);
    return true;
}

// One part of one cue of cue list 1: /eos/out/get/cue/1/<cue>/<part>/list[/<index>/<count>].
void EOSOSC::HandleCueRecord(const ConsoleAddress& address, const Parameters& parameters) {
    if (!address.FieldIs(6, "1") || !address.FieldIs(9, "list")) return;
    if (address.FieldCount() != 9 && address.FieldCount() != 11) return;
    if (parameters.size() < 3) return;
    std::optional<double> number = LeadingNumber(address.Field(7));
    std::optional<double> partNumber = LeadingNumber(address.Field(8));
    std::optional<std::int32_t> part;
    if (partNumber) part = TruncatedInt32(*partNumber);
    std::string uuid = parameters[1].StringValue();
    if (number && part && !uuid.empty()) {
        std::shared_ptr<EOSTargetCue> cue = Show().GetCueByUUID(uuid);
        const std::size_t count = parameters.size();
        cue->CueList = 1;
        cue->ID = *number;
        cue->Part = *part;
        cue->Label = parameters[2].StringValue();
        if (count >= 13) {
            cue->TimeUp = parameters[3].Int32Value();
            cue->DelayUp = parameters[4].Int32Value();
            cue->TimeDown = parameters[5].Int32Value();
            cue->DelayDown = parameters[6].Int32Value();
            cue->TimeFocus = parameters[7].Int32Value();
            cue->DelayFocus = parameters[8].Int32Value();
            cue->TimeColor = parameters[9].Int32Value();
            cue->DelayColor = parameters[10].Int32Value();
            cue->TimeBeam = parameters[11].Int32Value();
            cue->DelayBeam = parameters[12].Int32Value();
        }
        if (count > 16) cue->Mark = parameters[16].StringValue();
        if (count > 17) cue->Block = parameters[17].StringValue();
        if (count > 18) cue->Assert = parameters[18].StringValue();
        if (count > 20) cue->Follow = parameters[20].Int32Value();
        if (count > 21) cue->Hang = parameters[21].Int32Value();
        if (count > 22) cue->AllFade = parameters[22].BooleanValue();
        // The console sends the time code as argument 25; argument 26 is the part count.
        if (count > 25) cue->TimeCode = parameters[25].StringValue();
        if (count > 27) cue->Note = parameters[27].StringValue();
        if (count > 28) cue->Scene = parameters[28].StringValue();
        if (count > 29) cue->SceneEnd = parameters[29].BooleanValue();
        if (auto row = cue->UIObject.lock()) row->SetCueLabel(cue->Label);
        if (pass_.active) pass_.refreshed.insert(cue.get());
    }
    NoteIndexAnswered(kCues, parameters);
}

void EOSOSC::HandleTargetReply(SyncKind kind, const ConsoleAddress& address,
                               const Parameters& parameters) {
    if (address.FieldIs(6, "count") && !parameters.empty()) {
        HandleCountReply(kind, parameters);
        return;
    }
    if (!address.FieldIs(7, "list") || parameters.size() < 3) return;
    if (address.FieldCount() != 7 && address.FieldCount() != 9) return;
    std::optional<double> number = LeadingNumber(address.Field(6));
    std::string uuid = parameters[1].StringValue();
    if (number && !uuid.empty()) {
        std::shared_ptr<EOSTarget> target = PaletteByUUID(Show(), uuid);
        target->Type = kKinds[kind].type;
        target->ID = *number;
        target->Label = parameters[2].StringValue();
        if (pass_.active) pass_.refreshed.insert(target.get());
    }
    NoteIndexAnswered(kind, parameters);
}

void EOSOSC::HandleCountReply(SyncKind kind, const Parameters& parameters) {
    const std::int32_t count = parameters[0].Int32Value();
    const std::string prefix = kKinds[kind].indexPrefix;
    // A second count of a kind replaces the requests of the first: its positions are the newer.
    const auto oldEnd = SyncBuffer.end();
    const auto kept = std::remove_if(
        SyncBuffer.begin(), SyncBuffer.end(),
        [&](const std::string& request) { return request.compare(0, prefix.size(), prefix) == 0; });
    const auto replaced = static_cast<std::int64_t>(oldEnd - kept);
    SyncBuffer.erase(kept, oldEnd);
    if (pass_.active) pass_.indexRepliesAwaited[kind].clear();
    if (count < 0 || count > kMaxCount || SyncBuffer.size() + count > kMaxSyncRequests) {
        qWarning("Console link: refused a %s count of %d", kKinds[kind].word, count);
        if (replaced > 0) AdjustSyncSize(-replaced);
        // The show is not known whole now, so this synchronisation must not remove anything.
        if (pass_.active) {
            pass_.mayPrune = false;
            NoteCountAnswered(kind);
            FinishSynchronisationWhenComplete();
        }
        return;
    }
    for (std::int32_t i = 0; i < count; ++i) SyncBuffer.push_back(prefix + std::to_string(i));
    if (pass_.active) {
        NoteCountAnswered(kind);
        auto& awaited = pass_.indexRepliesAwaited[kind];
        for (std::int32_t i = 0; i < count; ++i) awaited[i] = 1;
    }
    AdjustSyncSize(count - replaced);
    SyncTimer->SetRunMode(platform::Timer::Mode::Multiple);
    FinishSynchronisationWhenComplete();
}

std::optional<std::pair<EOSOSC::SyncKind, std::int32_t>> EOSOSC::IndexRequestOf(
    const std::string& request) {
    for (int kind = kCues; kind < kSyncKindCount; ++kind) {
        const std::string_view prefix = kKinds[kind].indexPrefix;
        if (request.compare(0, prefix.size(), prefix) != 0) continue;
        std::optional<std::int64_t> index =
            WholeNumber(std::string_view(request).substr(prefix.size()));
        if (!index) return std::nullopt;
        return std::make_pair(static_cast<SyncKind>(kind), static_cast<std::int32_t>(*index));
    }
    return std::nullopt;
}

// /eos/out/notify/cue/1/list[/<index>/<count>], and /eos/out/notify/<kind>/list/... for
// palettes, presets and macros: argument 0 is a sequence number, every later argument names a
// changed target, which is requested again at once.
void EOSOSC::HandleNotify(const ConsoleAddress& address, const Parameters& parameters) {
    if (address.FieldIs(5, "cue")) {
        if (!address.FieldIs(6, "1") || !address.FieldIs(7, "list")) return;
        // Positions in the list may have moved under a synchronisation that is running.
        if (pass_.active) pass_.unsettled = true;
        RequestNamed(parameters, "/eos/get/cue/1/");
        return;
    }
    for (int kind = kIntensityPalettes; kind < kSyncKindCount; ++kind) {
        if (address.FieldIs(5, kKinds[kind].word) && address.FieldIs(6, "list")) {
            RequestNamed(parameters, std::string("/eos/get/") + kKinds[kind].word + "/");
            return;
        }
    }
}

void EOSOSC::RequestNamed(const Parameters& parameters, const std::string& requestPrefix) {
    // A show holds no more targets of a kind than kMaxCount: a notification naming more is not
    // the console's, and must not queue requests without end.
    std::int64_t named = 0;
    auto mayRequest = [&](std::int64_t targets) {
        named += targets;
        if (named <= kMaxCount) return true;
        qWarning("Console link: refused a change notification naming over %d targets", kMaxCount);
        return false;
    };
    auto request = [&](const std::string& number) {
        ObrelOSC::SendOSCMethod(this, requestPrefix + number, {});
    };
    for (std::size_t i = 1; i < parameters.size(); ++i) {
        const ObrelOSC::OSCParameter& parameter = parameters[i];
        if (parameter.Type() == ObrelOSC::OSCParameterType::String) {
            std::string text = parameter.StringValue();
            if (auto range = CueRange(text)) {
                if (range->second - range->first > kMaxCueRange) continue;
                if (!mayRequest(range->second - range->first + 1)) return;
                for (std::int64_t n = range->first; n <= range->second; ++n) {
                    request(std::to_string(n));
                }
            } else if (IsPlainDecimal(text)) {
                if (!mayRequest(1)) return;
                request(text);
            }
            // Anything else is not a number and never goes into a request address.
        } else if (auto text = CueNumberText(parameter.NumberValue())) {
            if (!mayRequest(1)) return;
            request(*text);
        }
    }
}
