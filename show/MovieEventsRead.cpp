#include "show/MovieEventsRead.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "show/CueLookup.h"
#include "show/HourFileReader.h"
#include "show/LogEventList.h"
#include "show/ShowData.h"

namespace {

// How far before a movie's dated start its recording's records are looked for, and after its
// last write.
constexpr double kRecordsBeforeSeconds = 300;
constexpr double kRecordsAfterSeconds = 60;
// The longest pause looked back over for a copied movie's recording.
constexpr double kMaxPausedSeconds = 4 * 3600;

struct MarksRead {
    std::vector<RecordMark> marks;
    std::int64_t unreadableFiles = 0;
};

MarksRead ReadMarks(double from, double to, const std::filesystem::path& folder,
                    const std::atomic<bool>* stop) {
    MarksRead read;
    LogEventList unused;
    // No event is made: no cue is looked up.
    static const ShowData kNoShow;
    HourFileReader reader(CueLookup(kNoShow), unused, from, to);
    reader.ReadOnlyRecordMarks();
    reader.KeepRecordMarks(&read.marks, nullptr, nullptr);
    reader.StopWhen(stop);
    ReadHours(reader, folder, platform::DateTime::FromSecondsSince1970(from),
              platform::DateTime::FromSecondsSince1970(to));
    read.unreadableFiles = unused.UnreadableFiles;
    return read;
}

}  // namespace

void MovieSpan::ApplyTo(LogEventList& list) const {
    list.StartTime = StartTime;
    list.EndTime = EndTime;
    list.Clock = Clock;
}

MovieSpan FindMovieSpan(const MovieFileDates& movie, const std::filesystem::path& folder,
                        const std::atomic<bool>* stop) {
    const double duration = movie.durationSeconds;
    MovieSpan span;
    // Today's dating, kept for a movie no recording matches: its birth, else its last write
    // less its duration.
    std::optional<platform::DateTime> dated = movie.birth;
    if (!dated && movie.lastWrite && std::isfinite(duration))
        dated = movie.lastWrite->AddSeconds(-duration);
    if (!dated) return span;
    if (!std::isfinite(duration) || duration < 0 || duration > ShowData::kMaxLogSpanSeconds) {
        // Not a real window: nothing is read, as for such a span of GetLogEvents.
        span.StartTime = dated;
        span.EndTime = dated;
        return span;
    }

    const double datedFrom = dated->SecondsFrom1970();
    double from = datedFrom;
    double to = datedFrom + duration;
    if (movie.lastWrite) {
        const double written = movie.lastWrite->SecondsFrom1970();
        // Pauses put the last write after the dated end; a copy keeps its last write but not
        // its birth. Neither stretches the read by more than a week.
        if (written > to && written - to <= ShowData::kMaxLogSpanSeconds) to = written;
        if (written - duration < from &&
            from - (written - duration) <= ShowData::kMaxLogSpanSeconds)
            from = written - duration;
    }
    from -= kRecordsBeforeSeconds;
    to += kRecordsAfterSeconds;

    MovieFileFacts facts;
    facts.file = movie.file;
    facts.durationSeconds = duration;
    if (movie.birth) facts.birthSeconds = movie.birth->SecondsFrom1970();
    if (movie.lastWrite) facts.lastWriteSeconds = movie.lastWrite->SecondsFrom1970();

    MarksRead read = ReadMarks(from, to, folder, stop);
    std::optional<MovieClock> clock = MatchRecording(read.marks, facts);
    auto stopNearLastWrite = [&] {
        for (const RecordMark& mark : read.marks)
            if (mark.step == RecordStep::Stopped &&
                std::abs(mark.seconds - *facts.lastWriteSeconds) <= kMaxStopToLastWriteSeconds)
                return true;
        return false;
    };
    if (!clock && movie.lastWrite && stopNearLastWrite()) {
        // A copy is known by its recording's stop; that recording started its length plus its
        // pauses before, which may lie before what was read.
        const double copyFrom = *facts.lastWriteSeconds - duration - kMaxPausedSeconds;
        if (copyFrom < from) {
            read = ReadMarks(copyFrom, to, folder, stop);
            clock = MatchRecording(read.marks, facts);
        }
    }
    span.unreadableFiles = read.unreadableFiles;

    if (clock) {
        const double spanFrom = clock->Origin();
        // Records that end paused map the rest of the read to the movie's end.
        const double spanTo = std::min(clock->LatestWall(duration), to);
        span.StartTime = platform::DateTime::FromSecondsSince1970(spanFrom);
        span.EndTime = platform::DateTime::FromSecondsSince1970(spanTo);
        span.Clock = std::move(clock);
        span.stamps = {spanFrom, spanTo};
    } else {
        span.StartTime = dated;
        span.EndTime = dated->AddSeconds(std::floor(duration) + 1);
        span.stamps = {datedFrom, datedFrom + duration};
    }
    return span;
}

void ReadMovieSpan(HourFileReader& reader, const MovieSpan& span,
                   const std::filesystem::path& folder) {
    if (!span.stamps) return;
    ReadHours(reader, folder, platform::DateTime::FromSecondsSince1970(span.stamps->first),
              platform::DateTime::FromSecondsSince1970(span.stamps->second));
}
