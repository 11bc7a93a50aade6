#include "show/CueLookup.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "platform/Json.h"
#include "show/ShowData.h"

CueLookup CueLookup::Snapshot(const ShowData& show) {
    CueLookup lookup(show);
    lookup.Build(true);
    return lookup;
}

std::shared_ptr<EOSTargetCue> CueLookup::Find(std::int64_t list, double number) {
    if (show_) Build(false);
    if (std::isnan(number)) return nullptr;
    const Key wanted{list, number};
    const auto first =
        std::lower_bound(entries_.begin(), entries_.end(), wanted,
                         [](const Entry& entry, const Key& key) { return Less(entry.key, key); });
    if (first == entries_.end() || Less(wanted, first->key)) return nullptr;
    return first->cue;
}

void CueLookup::Build(bool copies) {
    for (const auto& cue : show_->Cues) {
        if (cue->Part != 0 || std::isnan(cue->ID)) continue;
        entries_.push_back({Key{cue->CueList, cue->ID}, copies ? cue->DataCopy() : cue});
    }
    show_ = nullptr;
    // Stable: of equal keys the earliest in the table comes first.
    std::stable_sort(entries_.begin(), entries_.end(),
                     [](const Entry& a, const Entry& b) { return Less(a.key, b.key); });
}

namespace {

std::shared_ptr<EOSTargetCue> MakeRecordedCue(std::string_view data) {
    // The scanner has checked the text already; a failure here only means no cue.
    const auto record = platform::Json::parse(data, nullptr, false);
    if (!record.is_object()) return nullptr;
    auto cue = std::make_shared<EOSTargetCue>();
    const auto text = [&](const char* key, std::string& into) {
        const auto found = record.find(key);
        if (found != record.end() && found->is_string()) into = found->get<std::string>();
    };
    const auto integer = [&](const char* key, std::int64_t& into) {
        const auto found = record.find(key);
        if (found == record.end()) return;
        if (found->is_number_integer()) {
            if (found->is_number_unsigned() &&
                found->get<std::uint64_t>() >
                    static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()))
                return;
            into = found->get<std::int64_t>();
        } else if (found->is_number_float()) {
            // Converting a number out of range is undefined.
            const double value = found->get<double>();
            if (std::isfinite(value) && std::fabs(value) < 9.2e18)
                into = static_cast<std::int64_t>(std::trunc(value));
        }
    };
    text("Label", cue->Label);
    text("Note", cue->Note);
    text("Scene", cue->Scene);
    if (const auto found = record.find("SceneEnd"); found != record.end() && found->is_boolean())
        cue->SceneEnd = found->get<bool>();
    if (const auto found = record.find("Number"); found != record.end() && found->is_number())
        cue->ID = found->get<double>();
    integer("CueList", cue->CueList);
    integer("Part", cue->Part);
    integer("DelayUp", cue->DelayUp);
    integer("TimeUp", cue->TimeUp);
    integer("DelayDown", cue->DelayDown);
    integer("TimeDown", cue->TimeDown);
    integer("DelayFocus", cue->DelayFocus);
    integer("TimeFocus", cue->TimeFocus);
    integer("DelayColor", cue->DelayColor);
    integer("TimeColor", cue->TimeColor);
    integer("DelayBeam", cue->DelayBeam);
    integer("TimeBeam", cue->TimeBeam);
    return cue;
}

}  // namespace

std::shared_ptr<EOSTargetCue> RecordedCues::Find(std::string_view data) {
    if (const auto known = cues_.find(data); known != cues_.end()) return known->second;
    auto cue = MakeRecordedCue(data);
    cues_.emplace(std::string(data), cue);
    return cue;
}
