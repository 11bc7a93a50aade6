/*
 * Finds, adds and removes entries of two tables by walking them from the front. A lookup by number
 * gives null when nothing matches, while a lookup by UUID appends an entry that carries only that
 * UUID, so merely asking can grow a table. GetTargetByUUID searches the cues too but adds only to
 * Palettes, so an identifier meant for a new cue goes through GetCueByUUID first.
 */
#include "show/ShowData.h"

#include <algorithm>
#include <vector>

#include "platform/Text.h"

namespace {

// The first entry holding the identifier, ignoring letter case; null when none.
template <typename Target>
std::shared_ptr<Target> FindByUUID(const std::vector<std::shared_ptr<Target>>& table,
                                   const std::string& uuid) {
    for (const auto& target : table)
        if (platform::EqualsIgnoringAsciiCase(target->UUID, uuid)) return target;
    return nullptr;
}

}  // namespace

std::shared_ptr<EOSTargetCue> ShowData::GetCueByNumber(double number, std::int64_t part) const {
    for (const auto& cue : Cues)
        if (cue->ID == number && cue->Part == part) return cue;
    return nullptr;
}

std::shared_ptr<EOSTargetCue> ShowData::GetCueByUUID(const std::string& uuid) {
    if (auto cue = FindByUUID(Cues, uuid)) return cue;
    auto cue = std::make_shared<EOSTargetCue>();
    cue->UUID = uuid;
    Cues.push_back(cue);
    return cue;
}

std::shared_ptr<EOSTarget> ShowData::GetTargetByTypeAndNumber(EOS::ConsoleTarget type,
                                                              double number) const {
    // Cues are never looked for in Palettes, and parts other than 0 can't be reached this way.
    if (type == EOS::ConsoleTarget::Cue) return GetCueByNumber(number, 0);
    for (const auto& target : Palettes)
        if (target->ID == number && target->Type == type) return target;
    return nullptr;
}

std::shared_ptr<EOSTarget> ShowData::GetTargetByUUID(const std::string& uuid) {
    if (auto cue = FindByUUID(Cues, uuid)) return cue;
    if (auto target = FindByUUID(Palettes, uuid)) return target;
    auto target = std::make_shared<EOSTarget>();
    target->UUID = uuid;
    Palettes.push_back(target);
    return target;
}

bool ShowData::DeleteCueByNumber(double number) {
    bool removed = false;
    std::size_t position = 0;
    while (position < Cues.size()) {
        if (Cues[position]->ID == number) {
            // Take it out before closing its row, so a row that calls back sees the table
            // without it.
            std::shared_ptr<EOSTargetCue> cue = Cues[position];
            // The local pointer keeps the cue alive once the table has let go of it.
            Cues.erase(Cues.begin() + static_cast<std::ptrdiff_t>(position));
            cue->PurgeUIObject();
            removed = true;
        } else {
            // Only a kept cue moves the position on, since an erase slides the next one into it:
            // removing 2 from 1, 2, 2, 3 erases twice at position 1.
            ++position;
        }
    }
    return removed;
}
