#include "show/ShowData.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "platform/Errors.h"
#include "platform/Paths.h"
#include "platform/Text.h"
#include "show/HourFileReader.h"
#include "show/LogEventList.h"
#include "show/MovieEventsRead.h"

namespace {

// The first entry holding the identifier, ignoring letter case; null when none.
template <typename Target>
std::shared_ptr<Target> FindByUUID(const std::vector<std::shared_ptr<Target>>& table,
                                   const std::string& uuid) {
    for (const auto& target : table)
        if (platform::EqualsIgnoringCase(target->UUID, uuid)) return target;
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
            Cues.erase(Cues.begin() + static_cast<std::ptrdiff_t>(position));
            cue->PurgeUIObject();
            removed = true;
        } else {
            ++position;
        }
    }
    return removed;
}

std::shared_ptr<LogEventList> ShowData::GetLogEvents(const platform::DateTime& start,
                                                     double seconds) const {
    auto list = std::make_shared<LogEventList>();
    list->StartTime = start;
    list->EndTime = start;
    // A span that is not a real window would walk the hours for ever, or for years.
    if (!std::isfinite(seconds) || seconds < 0 || seconds > kMaxLogSpanSeconds) return list;

    list->EndTime = start.AddSeconds(std::floor(seconds) + 1);
    const double from = start.SecondsFrom1970();
    HourFileReader reader(CueLookup(*this), *list, from, from + seconds);

    ReadHours(reader, platform::PreferencesFolder(), start, *list->EndTime);
    return list;
}

std::shared_ptr<LogEventList> ShowData::GetMovieEvents(
    const std::filesystem::path& file, const std::optional<platform::DateTime>& birth,
    const std::optional<platform::DateTime>& lastWrite, double duration) const {
    const std::filesystem::path folder = platform::PreferencesFolder();
    const MovieSpan span = FindMovieSpan({file, birth, lastWrite, duration}, folder);
    auto list = std::make_shared<LogEventList>();
    span.ApplyTo(*list);
    if (span.stamps) {
        HourFileReader reader(CueLookup(*this), *list, span.stamps->first, span.stamps->second);
        ReadMovieSpan(reader, span, folder);
    }
    // The files are those the records were looked for in, a wider span than the events'.
    list->UnreadableFiles = span.unreadableFiles;
    return list;
}
