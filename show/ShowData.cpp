#include "show/ShowData.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "platform/Errors.h"
#include "platform/Text.h"
#include "show/HourFileReader.h"
#include "show/LogEventList.h"
#include "show/MovieTime.h"

namespace {

// How far before a movie's dated start its recording's records are looked for, and after its
// last write.
constexpr double kRecordsBeforeSeconds = 300;
constexpr double kRecordsAfterSeconds = 60;
// The longest pause looked back over for a copied movie's recording.
constexpr double kMaxPausedSeconds = 4 * 3600;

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

    ReadHours(reader, start, *list->EndTime);
    return list;
}

std::shared_ptr<LogEventList> ShowData::GetMovieEvents(
    const std::filesystem::path& file, const std::optional<platform::DateTime>& birth,
    const std::optional<platform::DateTime>& lastWrite, double duration) const {
    // Today's dating, kept for a movie no recording matches: its birth, else its last write
    // less its duration.
    std::optional<platform::DateTime> dated = birth;
    if (!dated && lastWrite && std::isfinite(duration)) dated = lastWrite->AddSeconds(-duration);
    if (!dated) return std::make_shared<LogEventList>();
    if (!std::isfinite(duration) || duration < 0 || duration > kMaxLogSpanSeconds)
        return GetLogEvents(*dated, duration);

    const double datedFrom = dated->SecondsFrom1970();
    double from = datedFrom;
    double to = datedFrom + duration;
    if (lastWrite) {
        const double written = lastWrite->SecondsFrom1970();
        // Pauses put the last write after the dated end; a copy keeps its last write but not
        // its birth. Neither stretches the read by more than a week.
        if (written > to && written - to <= kMaxLogSpanSeconds) to = written;
        if (written - duration < from && from - (written - duration) <= kMaxLogSpanSeconds)
            from = written - duration;
    }
    from -= kRecordsBeforeSeconds;
    to += kRecordsAfterSeconds;

    MovieFileFacts facts;
    facts.file = file;
    facts.durationSeconds = duration;
    if (birth) facts.birthSeconds = birth->SecondsFrom1970();
    if (lastWrite) facts.lastWriteSeconds = lastWrite->SecondsFrom1970();

    auto read = std::make_shared<LogEventList>();
    std::vector<RecordMark> marks;
    std::vector<double> stamps;
    std::vector<double> skippedStamps;
    auto readSpan = [&](double readFrom, double readTo) {
        read = std::make_shared<LogEventList>();
        marks.clear();
        stamps.clear();
        skippedStamps.clear();
        HourFileReader reader(CueLookup(*this), *read, readFrom, readTo);
        reader.KeepRecordMarks(&marks, &stamps, &skippedStamps);
        ReadHours(reader, platform::DateTime::FromSecondsSince1970(readFrom),
                  platform::DateTime::FromSecondsSince1970(readTo));
    };
    readSpan(from, to);
    std::optional<MovieClock> clock = MatchRecording(marks, facts);
    auto stopNearLastWrite = [&] {
        for (const RecordMark& mark : marks)
            if (mark.step == RecordStep::Stopped &&
                std::abs(mark.seconds - *facts.lastWriteSeconds) <= kMaxStopToLastWriteSeconds)
                return true;
        return false;
    };
    if (!clock && lastWrite && stopNearLastWrite()) {
        // A copy is known by its recording's stop; that recording started its length plus its
        // pauses before, which may lie before what was read.
        const double copyFrom = *facts.lastWriteSeconds - duration - kMaxPausedSeconds;
        if (copyFrom < from) {
            readSpan(copyFrom, to);
            clock = MatchRecording(marks, facts);
        }
    }

    auto list = std::make_shared<LogEventList>();
    double spanFrom = datedFrom;
    double spanTo = datedFrom + duration;
    if (clock) {
        spanFrom = clock->Origin();
        // Records that end paused map the rest of the read to the movie's end.
        spanTo = std::min(clock->LatestWall(duration), to);
        list->StartTime = platform::DateTime::FromSecondsSince1970(spanFrom);
        list->EndTime = platform::DateTime::FromSecondsSince1970(spanTo);
        list->Clock = std::move(clock);
    } else {
        list->StartTime = *dated;
        list->EndTime = dated->AddSeconds(std::floor(duration) + 1);
    }
    for (std::size_t i = 0; i < read->LogEvents.size(); ++i)
        if (spanFrom <= stamps[i] && stamps[i] <= spanTo)
            list->LogEvents.push_back(std::move(read->LogEvents[i]));
    for (double stamp : skippedStamps)
        if (spanFrom <= stamp && stamp <= spanTo) ++list->SkippedLines;
    list->UnreadableFiles = read->UnreadableFiles;
    return list;
}
