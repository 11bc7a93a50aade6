/*
 * Finds the cue for a logged firing, either in the show's cue table or in the data the record
 * itself carries. For the table, Build sorts the part 0 cues by list and number, and Find searches
 * them by halving. It runs once, in Snapshot or at the first Find. RecordedCues parses each
 * distinct data text once and hands the same cue to later records with equal text.
 */
#include "show/CueLookup.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "show/LogRecordScanner.h"
#include "show/ShowData.h"

CueLookup CueLookup::Snapshot(const ShowData& show) {
    CueLookup lookup(show);
    // Building here also clears show_, so a later Find on the returned lookup never reads the
    // table.
    lookup.Build(true);
    return lookup;
}

std::shared_ptr<EOSTargetCue> CueLookup::Find(std::int64_t list, double number) {
    if (show_) Build(false);
    // NaN is neither less nor greater than a number, so without this test a search in list 1 would
    // return that list's first cue.
    if (std::isnan(number)) return nullptr;
    const Key wanted{list, number};
    const auto first =
        std::lower_bound(entries_.begin(), entries_.end(), wanted,
                         [](const Entry& entry, const Key& key) { return Less(entry.key, key); });
    // The search stops at the first key not below the wanted one, which may be a different cue:
    // with cues 1 and 3 in the list, asking for 2 lands on 3 and must give null.
    if (first == entries_.end() || Less(wanted, first->key)) return nullptr;
    return first->cue;
}

void CueLookup::Build(bool copies) {
    for (const auto& cue : show_->Cues) {
        // Parts share their cue's list and number, so only part 0 may answer for it; a NaN key
        // would break the sort order.
        if (cue->Part != 0 || std::isnan(cue->ID)) continue;
        entries_.push_back({Key{cue->CueList, cue->ID}, copies ? cue->DataCopy() : cue});
    }
    // Marks the index as built; otherwise the next Find would append the whole table again.
    show_ = nullptr;
    // Stable: of equal keys the earliest in the table comes first.
    std::stable_sort(entries_.begin(), entries_.end(),
                     [](const Entry& a, const Entry& b) { return Less(a.key, b.key); });
}

namespace {

using Value = LogRecordValue;

// A missing value or one of another kind leaves the cue's default in place.
void TakeText(const Value& value, std::string& into) {
    if (value.kind == Value::Kind::Text) into = std::string(value.text);
}

void TakeInteger(const Value& value, std::int64_t& into) {
    if (value.kind != Value::Kind::Number) return;
    if (value.isInteger) {
        into = value.integer;
        return;
    }
    // A number written with a fraction or an exponent, or past 64 bits; converting one out of
    // range is undefined.
    if (std::isfinite(value.number) && std::fabs(value.number) < 9.2e18)
        into = static_cast<std::int64_t>(std::trunc(value.number));
}

std::shared_ptr<EOSTargetCue> MakeRecordedCue(std::string_view data) {
    // The record's scan has checked the text already; a failure here only means no cue.
    CueDataFields fields;
    if (!ScanCueData(data, fields) || !fields.isObject) return nullptr;
    auto cue = std::make_shared<EOSTargetCue>();
    TakeText(fields.Label, cue->Label);
    TakeText(fields.Note, cue->Note);
    TakeText(fields.Scene, cue->Scene);
    if (fields.SceneEnd.boolean) cue->SceneEnd = *fields.SceneEnd.boolean;
    if (fields.Number.kind == Value::Kind::Number) cue->ID = fields.Number.number;
    TakeInteger(fields.CueList, cue->CueList);
    TakeInteger(fields.Part, cue->Part);
    TakeInteger(fields.DelayUp, cue->DelayUp);
    TakeInteger(fields.TimeUp, cue->TimeUp);
    TakeInteger(fields.DelayDown, cue->DelayDown);
    TakeInteger(fields.TimeDown, cue->TimeDown);
    TakeInteger(fields.DelayFocus, cue->DelayFocus);
    TakeInteger(fields.TimeFocus, cue->TimeFocus);
    TakeInteger(fields.DelayColor, cue->DelayColor);
    TakeInteger(fields.TimeColor, cue->TimeColor);
    TakeInteger(fields.DelayBeam, cue->DelayBeam);
    TakeInteger(fields.TimeBeam, cue->TimeBeam);
    return cue;
}

}  // namespace

std::shared_ptr<EOSTargetCue> RecordedCues::Find(std::string_view data) {
    if (const auto known = cues_.find(data); known != cues_.end()) return known->second;
    auto cue = MakeRecordedCue(data);
    // The key is a string of its own, as the view need not outlive the call. A null cue is stored
    // too, so unusable data is not parsed again.
    cues_.emplace(std::string(data), cue);
    return cue;
}
