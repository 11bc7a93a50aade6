#include "show/MovieSpan.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/Paths.h"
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
// How far before its file's times a copy's recording is looked for by the name and the length it
// keeps, once nothing nearer names it: about a season of a show's run. Only the record-state
// lines of those hours are decoded; the rest of each line is passed over after its stamp.
constexpr double kCopySearchSeconds = 120 * 24 * 3600.0;
// How far from the moment a file's name gives a recording is looked for: an hour either way,
// for a name written in the hour the clocks turn back or forward.
constexpr double kNamedStartSlackSeconds = 3600;
// Seconds from 1904, the movie header's epoch, to 1970.
constexpr std::uint64_t kMovieEpochTo1970 = 2082844800;
// Boxes looked at before the movie header is given up on.
constexpr int kMaxBoxes = 256;

// The record-state records of the spans read so far, each hour's line read once.
struct MarksRead {
    const std::filesystem::path& folder;
    const std::atomic<bool>* stop;
    std::vector<RecordMark> marks;
    std::vector<std::pair<double, double>> spans;
    std::int64_t unreadableFiles = 0;
    // The end of the latest span read.
    double to = 0;
    // Files that cannot be read are counted: they lie around the movie's own times. A search far
    // beyond those says nothing of the movie's span.
    bool countUnreadable = true;

    void Read(double from, double until) {
        to = spans.empty() ? until : std::max(to, until);
        // Only what no earlier read covered.
        std::vector<std::pair<double, double>> pieces{{from, until}};
        for (const auto& [readFrom, readTo] : spans) {
            std::vector<std::pair<double, double>> left;
            for (const auto& [a, b] : pieces) {
                if (b < readFrom || a > readTo) {
                    left.emplace_back(a, b);
                    continue;
                }
                if (a < readFrom) left.emplace_back(a, readFrom);
                if (b > readTo) left.emplace_back(readTo, b);
            }
            pieces = std::move(left);
        }
        spans.emplace_back(from, until);
        for (const auto& [a, b] : pieces) ReadPiece(a, b);
        // In time order, once each: a line on the edge of two reads comes twice.
        std::stable_sort(marks.begin(), marks.end(), [](const RecordMark& x, const RecordMark& y) {
            return x.seconds < y.seconds;
        });
        marks.erase(std::unique(marks.begin(), marks.end(),
                                [](const RecordMark& x, const RecordMark& y) {
                                    return x.seconds == y.seconds && x.step == y.step &&
                                           x.link == y.link && x.path == y.path;
                                }),
                    marks.end());
    }

    void ReadPiece(double from, double until) {
        LogEventList unused;
        // No event is made: no cue is looked up.
        static const ShowData kNoShow;
        HourFileReader reader(CueLookup(kNoShow), unused, from, until);
        reader.ReadOnlyRecordMarks();
        reader.KeepRecordMarks(&marks, nullptr, nullptr);
        reader.StopWhen(stop);
        ReadHours(reader, folder, platform::DateTime::FromSecondsSince1970(from),
                  platform::DateTime::FromSecondsSince1970(until));
        if (countUnreadable) unreadableFiles = std::max(unreadableFiles, unused.UnreadableFiles);
    }
};

// The moment a name of OBS's default form gives, its recording's start in local time
// ("2026-12-24 18-11-32", and whatever follows it, as a copy's " (1)"), in seconds since 1970;
// none for a name of another form.
std::optional<double> MomentNamed(const std::filesystem::path& file) {
    const std::string name = file.filename().string();
    constexpr std::string_view kForm = "dddd-dd-dd dd-dd-dd";
    if (name.size() < kForm.size()) return std::nullopt;
    int fields[6] = {};
    int field = 0;
    for (std::size_t i = 0; i < kForm.size(); ++i) {
        const char c = name[i];
        if (kForm[i] != 'd') {
            if (c != kForm[i]) return std::nullopt;
            ++field;
            continue;
        }
        if (c < '0' || c > '9') return std::nullopt;
        fields[field] = fields[field] * 10 + (c - '0');
    }
    const auto [year, month, day, hour, minute, second] = fields;
    if (year < 1970 || month < 1 || month > 12 || day < 1 || day > 31 || hour > 23 || minute > 59 ||
        second > 59)
        return std::nullopt;
    return platform::DateTime(year, month, day, hour, minute, second).SecondsFrom1970();
}

std::uint64_t BigEndian(const unsigned char* bytes, int count) {
    std::uint64_t value = 0;
    for (int i = 0; i < count; ++i) value = (value << 8) | bytes[i];
    return value;
}

}  // namespace

std::optional<double> MovieCreationSeconds(const std::filesystem::path& file) {
    std::error_code error;
    const std::uintmax_t fileBytes = std::filesystem::file_size(file, error);
    if (error || fileBytes > static_cast<std::uintmax_t>(std::numeric_limits<std::int64_t>::max()))
        return std::nullopt;
    std::unique_ptr<std::FILE, int (*)(std::FILE*)> owner(std::fopen(file.c_str(), "rb"),
                                                          &std::fclose);
    std::FILE* in = owner.get();
    if (!in) return std::nullopt;
    // Top-level boxes up to the movie box, then its boxes up to the movie header, each within
    // the space that holds it: the file, then the movie box.
    std::int64_t at = 0;
    std::int64_t end = static_cast<std::int64_t>(fileBytes);
    bool inMovie = false;
    for (int boxes = 0; boxes < kMaxBoxes; ++boxes) {
        if (end - at < 8) return std::nullopt;
        if (fseeko(in, at, SEEK_SET) != 0) return std::nullopt;
        unsigned char head[16];
        if (std::fread(head, 1, 8, in) != 8) return std::nullopt;
        std::uint64_t size = BigEndian(head, 4);
        const std::string type(reinterpret_cast<const char*>(head + 4), 4);
        std::int64_t headSize = 8;
        if (size == 1) {
            if (end - at < 16 || std::fread(head + 8, 1, 8, in) != 8) return std::nullopt;
            size = BigEndian(head + 8, 8);
            headSize = 16;
        } else if (size == 0) {
            // Runs to the end of the space that holds it.
            size = static_cast<std::uint64_t>(end - at);
        }
        if (size < static_cast<std::uint64_t>(headSize) ||
            size > static_cast<std::uint64_t>(end - at))
            return std::nullopt;
        if (!inMovie && type == "moov") {
            inMovie = true;
            end = at + static_cast<std::int64_t>(size);
            at += headSize;
            continue;
        }
        if (inMovie && type == "mvhd") {
            // Version and flags, then the creation time: 32 bits, or 64 in version 1, within
            // the header's own bytes.
            const std::uint64_t body = size - static_cast<std::uint64_t>(headSize);
            unsigned char header[12];
            if (body < 8 || std::fread(header, 1, 8, in) != 8) return std::nullopt;
            const bool wide = header[0] == 1;
            if (wide && (body < 12 || std::fread(header + 8, 1, 4, in) != 4)) return std::nullopt;
            const std::uint64_t created =
                wide ? BigEndian(header + 4, 8) : BigEndian(header + 4, 4);
            // 0 is a movie that does not say; before 1970 is none of our recordings.
            if (created <= kMovieEpochTo1970) return std::nullopt;
            return static_cast<double>(created - kMovieEpochTo1970);
        }
        at += static_cast<std::int64_t>(size);
    }
    return std::nullopt;
}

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
    if (!std::isfinite(duration) || duration < 0 || duration > kMaxLogSpanSeconds) {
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
        // Pauses put the last write after the dated end. Near the dated span the two are read
        // as one; further away the last write has a read of its own below.
        if (written > to && written - to <= kMaxLogSpanSeconds) to = written;
        if (written - duration < from && from - (written - duration) <= kMaxLogSpanSeconds)
            from = written - duration;
    }

    MovieFileFacts facts;
    facts.file = movie.file;
    facts.durationSeconds = duration;
    if (movie.birth) facts.birthSeconds = movie.birth->SecondsFrom1970();
    if (movie.lastWrite) facts.lastWriteSeconds = movie.lastWrite->SecondsFrom1970();

    MarksRead read{folder, stop, {}, {}, 0, 0};
    read.Read(from - kRecordsBeforeSeconds, to + kRecordsAfterSeconds);
    const auto stopped = [&] { return stop && stop->load(); };
    // The records that name the movie's own path date it, whatever its file times say: they
    // are looked for around its birth, then around its last write (where a copy's recording
    // stopped, however long ago it was copied; its start lies up to its length and its pauses
    // before), then around the moment the movie's own header says it was made.
    if (!MatchRecordingAtPath(read.marks, movie.file) && facts.lastWriteSeconds && !stopped()) {
        const double written = *facts.lastWriteSeconds;
        read.Read(written - duration - kMaxPausedSeconds - kRecordsBeforeSeconds,
                  written + kRecordsAfterSeconds);
    }
    if (!MatchRecordingAtPath(read.marks, movie.file) && !stopped()) {
        if (const auto created = MovieCreationSeconds(movie.file))
            read.Read(*created - kRecordsBeforeSeconds,
                      *created + duration + kMaxPausedSeconds + kRecordsAfterSeconds);
    }
    std::optional<MovieClock> clock = MatchRecording(read.marks, facts);
    // A copy whose times say nothing of its recording (a plain copy, a download) keeps its name
    // and its length. OBS names a recording by its start: a name of that form says where to read
    // (the records there must still name the file or fit its length). Then the log is searched
    // for the records of the name or the one recording of that length.
    if (!clock && !stopped()) {
        if (const auto named = MomentNamed(movie.file)) {
            read.Read(*named - kNamedStartSlackSeconds - kRecordsBeforeSeconds,
                      *named + kNamedStartSlackSeconds + duration + kMaxPausedSeconds +
                          kRecordsAfterSeconds);
            clock = MatchRecording(read.marks, facts);
        }
    }
    if (!clock && !stopped()) {
        double latest = datedFrom;
        if (facts.birthSeconds) latest = std::max(latest, *facts.birthSeconds);
        if (facts.lastWriteSeconds) latest = std::max(latest, *facts.lastWriteSeconds);
        read.countUnreadable = false;
        read.Read(latest - kCopySearchSeconds, latest + kRecordsAfterSeconds);
        clock = MatchRecording(read.marks, facts);
    }
    span.unreadableFiles = read.unreadableFiles;

    if (clock) {
        const double spanFrom = clock->Origin();
        // Records that end paused map the rest of the read to the movie's end.
        const double spanTo = std::min(clock->LatestWall(duration), read.to);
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

std::shared_ptr<LogEventList> GetMovieEvents(const ShowData& show,
                                             const std::filesystem::path& file,
                                             const std::optional<platform::DateTime>& birth,
                                             const std::optional<platform::DateTime>& lastWrite,
                                             double duration) {
    const std::filesystem::path folder = platform::PreferencesFolder();
    const MovieSpan span = FindMovieSpan({file, birth, lastWrite, duration}, folder);
    auto list = std::make_shared<LogEventList>();
    span.ApplyTo(*list);
    if (span.stamps) {
        HourFileReader reader(CueLookup(show), *list, span.stamps->first, span.stamps->second);
        ReadMovieSpan(reader, span, folder);
    }
    // The files are those the records were looked for in, a wider span than the events'.
    list->UnreadableFiles = span.unreadableFiles;
    return list;
}
