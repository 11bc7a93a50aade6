// Reading a movie's events with its recording's clock, and the record-state records' place in
// the hour files beside the older kinds.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/Guard.h"
#include "platform/ThreadSteps.h"
#include "show/CommandLineEvent.h"
#include "show/CueEvent.h"
#include "show/HourFileReader.h"
#include "show/LogEventList.h"
#include "show/LogFiles.h"
#include "show/MovieEventsReader.h"
#include "show/MovieSpan.h"
#include "show/RecordStateEvent.h"
#include "show/ShowData.h"
#include "tests/common/Movies.h"
#include "tests/common/Scoped.h"
#include "tests/common/StepHolder.h"
#include "tests/common/TestSupport.h"
#include "tests/show/ShowFixtures.h"

using platform::DateTime;

namespace {

// 2026-10-25 00:59:00 UTC, 02:59 summer time in Berlin: a minute later the clock turns back to
// 02:00, so a recording an hour long crosses the hour and the change.
constexpr double kStart = 1792889940;
constexpr double kDuration = 3620;  // an hour, less a 40 s pause
const char* const kFile = "/rec/night.mp4";

std::string Line(double seconds, const platform::Json& record) {
    char stamp[64];
    std::snprintf(stamp, sizeof stamp, "%.4f", seconds);
    return std::string(stamp) + ": " + platform::DumpCompact(record) + "\n";
}

std::string CueLine(double seconds, double number) {
    CueEvent cue(nullptr, 1, number, 1.0f);
    cue.EventTime = DateTime::FromSecondsSince1970(seconds);
    return Line(seconds, *cue.Dict());
}

std::string RecordLine(double seconds, RecordStep step, const std::string& path = "") {
    RecordStateEvent record(step, path, 42);
    record.EventTime = DateTime::FromSecondsSince1970(seconds);
    return Line(seconds, *record.Dict());
}

class MovieEvents : public testing::Test {
protected:
    testsupport::ScopedTimeZone zone_{"Europe/Berlin"};
    showtest::ScopedPreferences preferences_;
    showtest::ScopedShow show_;

    void Append(double seconds, const std::string& line) {
        std::ofstream out(LogFilePath(DateTime::FromSecondsSince1970(seconds)),
                          std::ios::binary | std::ios::app);
        out << line;
    }

    // Cues before, at, inside the pause of, and after the recording, and a damaged line.
    void WriteShow(bool withRecords, const std::string& file = kFile) {
        if (withRecords) Append(kStart, RecordLine(kStart, RecordStep::Started));
        Append(kStart - 5, CueLine(kStart - 5, 1));
        Append(kStart + 10, CueLine(kStart + 10, 2));
        if (withRecords) Append(kStart + 50, RecordLine(kStart + 50, RecordStep::Paused));
        Append(kStart + 70, CueLine(kStart + 70, 3));
        if (withRecords) Append(kStart + 90, RecordLine(kStart + 90, RecordStep::Resumed));
        Append(kStart + 200, CueLine(kStart + 200, 4));
        Append(kStart + 300, "1792890240.0000: {\"EventType\":\"Cue\",\"List\":\n");
        Append(kStart + 3600, CueLine(kStart + 3600, 5));
        if (withRecords)
            Append(kStart + 3660, RecordLine(kStart + 3660, RecordStep::Stopped, file));
        Append(kStart + 3700, CueLine(kStart + 3700, 6));
    }

    // `count` command lines from `from`, `spacingSeconds` apart, in one append.
    void WriteCommandLines(double from, int count, double spacingSeconds) {
        std::string lines;
        for (int i = 0; i < count; ++i) {
            const double at = from + i * spacingSeconds;
            CommandLineEvent command("LIVE: Chan 1 At Full #", 1);
            command.EventTime = DateTime::FromSecondsSince1970(at);
            lines += Line(at, *command.Dict());
        }
        Append(from, lines);
    }

    // Each cue's number and movie second.
    static std::vector<std::pair<double, double>> Cues(const LogEventList& list) {
        std::vector<std::pair<double, double>> cues;
        for (const auto& event : list.LogEvents)
            if (auto cue = std::dynamic_pointer_cast<CueEvent>(event))
                cues.emplace_back(cue->Number, list.MovieSeconds(*cue->EventTime).value_or(-1e9));
        return cues;
    }
};

}  // namespace

TEST_F(MovieEvents, ReadsTheRecordingsClockAcrossTheSummerTimeChange) {
    WriteShow(true);
    const auto birth = DateTime::FromSecondsSince1970(kStart + 0.85);
    const auto lastWrite = DateTime::FromSecondsSince1970(kStart + 3660.2);
    for (const char* file : {kFile, "/moved/night.mp4", "/moved/renamed.mp4"}) {
        SCOPED_TRACE(file);
        auto list = GetMovieEvents(show_.data, file, birth, lastWrite, kDuration);
        ASSERT_TRUE(list->Clock);
        EXPECT_EQ(list->StartTime->SecondsFrom1970(), kStart);
        EXPECT_EQ(Cues(*list),
                  (std::vector<std::pair<double, double>>{{2, 10}, {3, 50}, {4, 160}, {5, 3560}}));
        EXPECT_EQ(list->SkippedLines, 1);
        EXPECT_EQ(list->NearestCueFiring(1, 4, 0), 160);
    }
}

// The grid OBS's counts gave, logged after the start it belongs to, places every cue on the first
// frame recorded at or after it, for the movie and for its copies; the pause leaves out whole
// frames, and the cue in it shows the first frame after the resume.
TEST_F(MovieEvents, TheRecordingsFrameGridPlacesEachCueOnItsFirstFrame) {
    WriteShow(true);
    RecordMark grid;
    grid.seconds = kStart + 0.5;
    grid.step = RecordStep::Grid;
    grid.link = 42;
    grid.grid = FrameGrid{kStart - 0.02, 0.04};
    Append(grid.seconds, Line(grid.seconds, *RecordStateEvent(grid).Dict()));
    const auto birth = DateTime::FromSecondsSince1970(kStart + 0.85);
    const auto lastWrite = DateTime::FromSecondsSince1970(kStart + 3660.2);
    for (const char* file : {kFile, "/moved/renamed.mp4"}) {
        SCOPED_TRACE(file);
        auto list = GetMovieEvents(show_.data, file, birth, lastWrite, kDuration);
        ASSERT_TRUE(list->Clock);
        EXPECT_EQ(list->Clock->GridFrameSeconds(), 0.04);
        EXPECT_EQ(list->StartTime->SecondsFrom1970(), kStart - 0.02);
        const auto cues = Cues(*list);
        const std::vector<std::pair<double, double>> expected = {
            {2, 10.04}, {3, 50.08}, {4, 160.04}, {5, 3560.04}};
        ASSERT_EQ(cues.size(), expected.size());
        for (std::size_t i = 0; i < cues.size(); ++i) {
            EXPECT_EQ(cues[i].first, expected[i].first);
            EXPECT_NEAR(cues[i].second, expected[i].second, 1e-6);
        }
    }
}

// A copy renamed elsewhere is born when it was copied and keeps its last write: its recording is
// the one that stopped then, and its hour (pause skipped) is read back as the original's.
TEST_F(MovieEvents, ACopyRenamedElsewhereIsDatedByItsRecordingsStop) {
    WriteShow(true);
    const auto copied = DateTime::FromSecondsSince1970(kStart + 3 * 86400);
    const auto lastWrite = DateTime::FromSecondsSince1970(kStart + 3660.04);
    auto list = GetMovieEvents(show_.data, "/copies/tuesday.mp4", copied, lastWrite, kDuration);
    ASSERT_TRUE(list->Clock);
    EXPECT_EQ(list->StartTime->SecondsFrom1970(), kStart);
    EXPECT_EQ(Cues(*list),
              (std::vector<std::pair<double, double>>{{2, 10}, {3, 50}, {4, 160}, {5, 3560}}));

    // Another length, or a last write far from the stop: dated by its birth as before.
    for (auto [written, duration] :
         {std::pair{kStart + 3660.04, kDuration - 30}, std::pair{kStart + 3670.0, kDuration}}) {
        auto other = GetMovieEvents(show_.data, "/copies/tuesday.mp4", copied,
                                    DateTime::FromSecondsSince1970(written), duration);
        EXPECT_FALSE(other->Clock);
        EXPECT_EQ(other->StartTime, copied);
    }
}

// With an interval's pause, the copy's recording started long before its last write less its
// length: its records are looked for that far back.
TEST_F(MovieEvents, ACopyOfARecordingWithALongPauseFindsItsStart) {
    const double start = kStart + 7200;
    Append(start, RecordLine(start, RecordStep::Started));
    Append(start + 5, CueLine(start + 5, 1));
    Append(start + 10, RecordLine(start + 10, RecordStep::Paused));
    Append(start + 1210, RecordLine(start + 1210, RecordStep::Resumed));
    Append(start + 1230, CueLine(start + 1230, 2));
    Append(start + 1270, RecordLine(start + 1270, RecordStep::Stopped, "/rec/interval.mp4"));
    auto list = GetMovieEvents(show_.data, "/copies/interval copy.mp4",
                               DateTime::FromSecondsSince1970(start + 86400),
                               DateTime::FromSecondsSince1970(start + 1270.3), 70);
    ASSERT_TRUE(list->Clock);
    EXPECT_EQ(list->StartTime->SecondsFrom1970(), start);
    EXPECT_EQ(Cues(*list), (std::vector<std::pair<double, double>>{{1, 5}, {2, 30}}));
}

// However long after its recording a movie was copied, and wherever its file times have moved,
// it finds its recording: a copy by the stop at its last write, a movie at the path the records
// name by that path, around its birth, its last write or, when both are far off, the creation
// time its own header gives. The header's time is looked around for up to its length and four
// hours of pauses after it.
TEST_F(MovieEvents, AMovieFindsItsRecordingHoweverLongAgoAndWhereverItsTimesMoved) {
    // A movie whose header says it was made at the recording's start.
    const std::string made =
        testsupport::MadeMovie("created-at-start.mp4",
                               {"-f", "lavfi", "-i", "testsrc=size=64x48:rate=10:duration=1",
                                "-c:v", "mpeg4", "-metadata", "creation_time=2026-10-25T00:59:00Z"})
            .toStdString();
    ASSERT_FALSE(made.empty());
    ASSERT_EQ(MovieCreationSeconds(made), kStart);
    WriteShow(true, made);
    constexpr double kDay = 86400;
    constexpr double kStop = kStart + 3660;
    struct Case {
        const char* name;
        std::string file;
        std::optional<double> birth;
        std::optional<double> lastWrite;
        bool found;
    };
    const Case cases[] = {
        {"a copy 6.9 days later", "/copies/tuesday.mp4", kStart + 6.9 * kDay, kStop + 0.04, true},
        {"a copy 8 days later", "/copies/tuesday.mp4", kStart + 8 * kDay, kStop + 0.04, true},
        {"a copy 10.4 days later", "/copies/tuesday.mp4", kStart + 10.4 * kDay, kStop + 0.04, true},
        {"at its path, written 2.5 h after its stop", made, std::nullopt, kStop + 9000, true},
        {"at its path, born and written 2.5 h late", made, kStart + 9000, kStop + 9000, true},
        {"at its path, born and written 30 days early", made, kStart - 30 * kDay, kStop - 30 * kDay,
         true},
        {"at its path, born 30 days late, written 5 h early", made, kStart + 30 * kDay,
         kStop - 5 * 3600, true},
        // No header to tell: nothing names it near its times.
        {"elsewhere, born and written 30 days early", "/rec/elsewhere.mp4", kStart - 30 * kDay,
         kStop - 30 * kDay, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto at = [](std::optional<double> seconds) {
            return seconds ? std::optional(DateTime::FromSecondsSince1970(*seconds)) : std::nullopt;
        };
        auto list = GetMovieEvents(show_.data, c.file, at(c.birth), at(c.lastWrite), kDuration);
        ASSERT_EQ(list->Clock.has_value(), c.found);
        if (!c.found) continue;
        EXPECT_EQ(list->StartTime->SecondsFrom1970(), kStart);
        EXPECT_EQ(Cues(*list),
                  (std::vector<std::pair<double, double>>{{2, 10}, {3, 50}, {4, 160}, {5, 3560}}));
    }
}

// A plain copy (cp, scp, a download) is born and written as it is copied, however long after
// its recording: it finds its recording by its name, or, renamed, by its length, looked for back
// over a season of the log; a name of OBS's form says where to look beyond that, and the
// records there must still name it or fit its length. With two recordings of its length, only
// its name finds it one.
TEST_F(MovieEvents, APlainCopyFindsItsRecordingByItsNameOrItsLength) {
    constexpr double kDay = 86400;
    WriteShow(true, "/rec/2026-10-25 02-59-00.mp4");
    // OBS began to stop 0.9 s before it said it stopped: the movie is 3659.1 s less the 40 s
    // pause long, and its file a little longer.
    Append(kStart + 3659.1, RecordLine(kStart + 3659.1, RecordStep::Stopping));
    constexpr double kLength = 3619.1 + 0.06;
    struct Case {
        const char* name;
        const char* file;
        double copiedAfterDays;
        bool found;
    };
    const Case cases[] = {
        {"renamed, a day later", "/copies/plain copy.mp4", 1.1, true},
        {"renamed, 40 days later", "/copies/plain copy.mp4", 40, true},
        {"under its own name, 40 days later", "/copies/2026-10-25 02-59-00.mp4", 40, true},
        {"renamed, 130 days later, beyond the search", "/copies/plain copy.mp4", 130, false},
        {"under its own name, 400 days later", "/copies/2026-10-25 02-59-00 (1).mp4", 400, true},
        {"under a name of OBS's form near its start, 400 days later",
         "/copies/2026-10-25 02-30-00.mp4", 400, true},
        {"under a name of OBS's form far from its start, 400 days later",
         "/copies/2026-10-20 02-59-00.mp4", 400, false},
    };
    const auto read = [&](const Case& c) {
        SCOPED_TRACE(c.name);
        const auto copied = DateTime::FromSecondsSince1970(kStart + c.copiedAfterDays * kDay);
        auto list = GetMovieEvents(show_.data, c.file, copied, copied, kLength);
        ASSERT_EQ(list->Clock.has_value(), c.found);
        if (!c.found) {
            EXPECT_EQ(list->StartTime, copied);
            return;
        }
        EXPECT_EQ(list->StartTime->SecondsFrom1970(), kStart);
        EXPECT_EQ(Cues(*list),
                  (std::vector<std::pair<double, double>>{{2, 10}, {3, 50}, {4, 160}, {5, 3560}}));
    };
    for (const Case& c : cases) read(c);

    // Another recording of the same length ten days on: the length alone finds neither.
    const double other = kStart + 10 * kDay;
    Append(other, RecordLine(other, RecordStep::Started));
    Append(other + 3619.1, RecordLine(other + 3619.1, RecordStep::Stopping));
    Append(other + 3620, RecordLine(other + 3620, RecordStep::Stopped, "/rec/other.mp4"));
    read({"renamed, both of its length logged", "/copies/plain copy.mp4", 40, false});
    read({"under its own name, both of its length logged", "/copies/2026-10-25 02-59-00.mp4", 40,
          true});
}

// The movie header's creation time, from movies ffmpeg makes and from files that only look like
// one.
TEST(MovieCreation, IsReadFromTheMovieHeaderOnly) {
    const std::string plain =
        testsupport::MadeMovie("no-creation-time.mp4",
                               {"-f", "lavfi", "-i", "testsrc=size=64x48:rate=10:duration=1",
                                "-c:v", "mpeg4", "-fflags", "+bitexact"})
            .toStdString();
    ASSERT_FALSE(plain.empty());
    EXPECT_EQ(MovieCreationSeconds(plain), std::nullopt);

    testsupport::TempFolder folder;
    const auto write = [&](const std::string& name, const std::string& bytes) {
        const std::string path = (folder.Path() / name).string();
        std::ofstream(path, std::ios::binary) << bytes;
        return path;
    };
    const auto box = [](const std::string& type, const std::string& body) {
        const std::uint32_t size = static_cast<std::uint32_t>(8 + body.size());
        std::string out{char(size >> 24), char(size >> 16), char(size >> 8), char(size)};
        return out + type + body;
    };
    // Version 1 carries 64 bits: 2082844800 + 1e9 from 1904 is 1e9 from 1970.
    const std::uint64_t v1 = 2082844800ull + 1000000000ull;
    std::string v1Body{1, 0, 0, 0};
    for (int shift = 56; shift >= 0; shift -= 8) v1Body += char(v1 >> shift);
    const std::string v0Body{0, 0, 0, 0, char(0xC4), char(0x26), char(0x1B), char(0x80)};
    // Above 2^32: a movie made after February 2040.
    const std::uint64_t wide = (1ull << 32) + 1000;
    std::string wideBody{1, 0, 0, 0};
    for (int shift = 56; shift >= 0; shift -= 8) wideBody += char(wide >> shift);
    const std::string header = box("mvhd", v1Body + std::string(88, '\0'));
    struct Case {
        const char* name;
        std::string bytes;
        std::optional<double> seconds;
    };
    const Case cases[] = {
        {"version 1 after the media",
         box("ftyp", "isom") + box("mdat", std::string(100, 'x')) +
             box("moov", box("mvhd", v1Body + std::string(88, '\0'))),
         1e9},
        {"version 0", box("moov", box("trak", "") + box("mvhd", v0Body)),
         double(0xC4261B80u) - 2082844800.0},
        {"version 1 above 2^32", box("moov", box("mvhd", wideBody + std::string(88, '\0'))),
         double(wide - 2082844800ull)},
        {"a movie box that runs to the end of the file", std::string("\0\0\0\0moov", 8) + header,
         1e9},
        {"a creation time of 0", box("moov", box("mvhd", std::string(8, '\0'))), std::nullopt},
        {"a header shorter than its creation time, before another box",
         box("moov", box("mvhd", std::string{1, 0, 0, 0}) + box("\xff\xff\xff\xff", "12345678")),
         std::nullopt},
        {"a header that runs past its movie box", std::string("\0\0\0\x10moov", 8) + header,
         std::nullopt},
        {"a header cut short", box("moov", box("mvhd", std::string(2, '\1'))).substr(0, 18),
         std::nullopt},
        {"a box smaller than its head", std::string("\0\0\0\3moov", 8), std::nullopt},
        {"a box longer than the file", std::string("\x7f\xff\xff\xffmoov", 8), std::nullopt},
        {"text", "not a movie at all", std::nullopt},
        {"empty", "", std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(MovieCreationSeconds(write("movie.mp4", c.bytes)), c.seconds);
    }
    EXPECT_EQ(MovieCreationSeconds(folder.Path() / "missing.mp4"), std::nullopt);

    // Behind five gibibytes of media data with a 64-bit size (a sparse file: the disk gives
    // nothing), stepped over by its head alone.
    const auto big = folder.Path() / "big.mp4";
    const std::uint64_t media = 5ull << 30;
    {
        std::ofstream out(big, std::ios::binary);
        out << box("ftyp", "isom") << std::string("\0\0\0\1mdat", 8);
        for (int shift = 56; shift >= 0; shift -= 8) out << char(media >> shift);
        out.seekp(static_cast<std::streamoff>(box("ftyp", "isom").size() + media));
        out << box("moov", header);
    }
    EXPECT_EQ(MovieCreationSeconds(big), 1e9);
}

TEST_F(MovieEvents, AMovieWithoutItsRecordingIsDatedAsBefore) {
    WriteShow(false);
    // A recording of another file, long before.
    Append(kStart - 3600, RecordLine(kStart - 3600, RecordStep::Started));
    Append(kStart - 3000, RecordLine(kStart - 3000, RecordStep::Stopped, "/rec/other.mp4"));
    const auto birth = DateTime::FromSecondsSince1970(kStart + 0.85);
    const auto lastWrite = DateTime::FromSecondsSince1970(kStart + 3660.2);

    auto before = GetLogEvents(show_.data, birth, kDuration);
    auto list = GetMovieEvents(show_.data, kFile, birth, lastWrite, kDuration);
    EXPECT_FALSE(list->Clock);
    EXPECT_EQ(list->StartTime, before->StartTime);
    EXPECT_EQ(list->EndTime, before->EndTime);
    EXPECT_EQ(Cues(*list), Cues(*before));
    ASSERT_EQ(Cues(*list).size(), 4u);
    EXPECT_NEAR(Cues(*list)[1].second, 70 - 0.85, 1e-6);
    EXPECT_EQ(list->SkippedLines, before->SkippedLines);

    // Without a birth time: the last write less the duration, as before.
    auto fromLastWrite = GetMovieEvents(show_.data, kFile, std::nullopt, lastWrite, kDuration);
    auto beforeFromLastWrite =
        GetLogEvents(show_.data, lastWrite.AddSeconds(-kDuration), kDuration);
    EXPECT_EQ(fromLastWrite->StartTime, beforeFromLastWrite->StartTime);
    EXPECT_EQ(Cues(*fromLastWrite), Cues(*beforeFromLastWrite));
    EXPECT_FALSE(
        GetMovieEvents(show_.data, kFile, std::nullopt, std::nullopt, kDuration)->StartTime);
}

// The reader of a span skips the new kind as the older versions skip every kind they do not
// rebuild: not counted as damaged, the other lines read as before.
TEST_F(MovieEvents, TheRecordsChangeNothingForTheReaderOfASpan) {
    WriteShow(false);
    const auto start = DateTime::FromSecondsSince1970(kStart);
    auto without = GetLogEvents(show_.data, start, 4000);
    auto withoutCues = Cues(*without);
    std::filesystem::remove_all(preferences_.Path());
    std::filesystem::create_directories(preferences_.Path());
    WriteShow(true);
    auto with = GetLogEvents(show_.data, start, 4000);
    EXPECT_FALSE(with->Clock);
    EXPECT_EQ(Cues(*with), withoutCues);
    EXPECT_EQ(with->SkippedLines, without->SkippedLines);
}

TEST(RecordStateEvent, WritesItsRecordWithoutARow) {
    RecordStateEvent started(RecordStep::Started, "", 7);
    started.EventTime = DateTime::FromSecondsSince1970(1000.5);
    EXPECT_EQ(platform::DumpCompact(*started.Dict()),
              R"({"EventType":"RecordState","State":"Started","Link":7,"TimeStamp":1000.5})");
    RecordStateEvent stopped(RecordStep::Stopped, "/rec/ä.mp4", 7);
    stopped.EventTime = DateTime::FromSecondsSince1970(1060);
    EXPECT_EQ(platform::DumpCompact(*stopped.Dict()),
              R"({"EventType":"RecordState","State":"Stopped","Link":7,"Path":"/rec/ä.mp4",)"
              R"("TimeStamp":1060.0})");
    started.CreateUIObject(nullptr);
    EXPECT_FALSE(started.HasUIObject());
}

// A reader whose pieces the window takes as they arrive, into one list.
struct TakingReader {
    TakingReader(const ShowData& show, MovieFileDates movie)
        : reader(show, std::move(movie), [this] { Take(); }) {}
    void Take() {
        const auto taken = reader.TakeInto(list);
        takes.push_back(taken);
        finished = finished || taken.finished;
    }
    int Chunks() const {
        return static_cast<int>(std::count_if(takes.begin(), takes.end(),
                                              [](const auto& taken) { return taken.events; }));
    }
    LogEventList list;
    std::vector<MovieEventsReader::Taken> takes;
    bool finished = false;
    MovieEventsReader reader;
};

// The read off the window thread gives what the read in one piece gives: the same clock, the
// same events in the same order, the same counts, handed on in chunks.
TEST_F(MovieEvents, AReadOnItsOwnThreadGivesTheSameListInChunks) {
    WriteShow(true);
    WriteCommandLines(kStart + 100, 3 * static_cast<int>(MovieEventsReader::kChunkEvents), 0.01);
    const auto birth = DateTime::FromSecondsSince1970(kStart + 0.8);
    const auto whole = GetMovieEvents(show_.data, kFile, birth, std::nullopt, kDuration);

    TakingReader read(show_.data, {kFile, birth, std::nullopt, kDuration});
    ASSERT_TRUE(testsupport::WaitFor([&] { return read.finished; }, testsupport::kSlowFactMs,
                                     "the whole read"));
    const LogEventList& list = read.list;
    // Four chunks, taken at most two at a time.
    EXPECT_GE(read.Chunks(), 2);
    for (const auto& taken : read.takes) EXPECT_FALSE(taken.failed);
    ASSERT_TRUE(list.Clock && whole->Clock);
    EXPECT_EQ(list.StartTime, whole->StartTime);
    EXPECT_EQ(list.EndTime, whole->EndTime);
    EXPECT_EQ(Cues(list), Cues(*whole));
    ASSERT_EQ(list.LogEvents.size(), whole->LogEvents.size());
    for (std::size_t i = 0; i < list.LogEvents.size(); ++i)
        ASSERT_EQ(list.LogEvents[i]->EventTime, whole->LogEvents[i]->EventTime) << i;
    EXPECT_EQ(list.SkippedLines, whole->SkippedLines);
    EXPECT_EQ(list.UnreadableFiles, whole->UnreadableFiles);
    EXPECT_EQ(list.CueTimes().Between(0, 1e12).size(), Cues(*whole).size());
}

// Each piece of the read reaches the window as soon as it is read, with no poll: once the
// thread has handed a piece on and gone on to the next, the work already queued on the loop
// puts it in the list, the span first and then each chunk in the log's order.
TEST_F(MovieEvents, EachPieceReachesTheWindowAsItIsRead) {
    WriteShow(true);
    WriteCommandLines(kStart + 100, 2 * static_cast<int>(MovieEventsReader::kChunkEvents), 0.01);
    const auto birth = DateTime::FromSecondsSince1970(kStart + 0.8);
    const auto whole = GetMovieEvents(show_.data, kFile, birth, std::nullopt, kDuration);
    const std::size_t chunks = (whole->LogEvents.size() + MovieEventsReader::kChunkEvents - 1) /
                               MovieEventsReader::kChunkEvents;
    ASSERT_EQ(chunks, 3u);
    testsupport::StepHolder holder(platform::ThreadStep::MovieLogPiece);
    TakingReader read(show_.data, {kFile, birth, std::nullopt, kDuration});
    constexpr auto kStep = std::chrono::milliseconds(testsupport::kSlowFactMs);

    // The span, then each chunk but the last: let through alone, and taken before the next.
    std::size_t events = 0;
    for (int piece = 1; piece <= static_cast<int>(chunks); ++piece) {
        SCOPED_TRACE("piece " + std::to_string(piece));
        ASSERT_TRUE(holder.WaitUntilReached(piece, kStep));
        const std::size_t takes = read.takes.size();
        holder.Pass();
        ASSERT_TRUE(holder.WaitUntilReached(piece + 1, kStep));
        ASSERT_TRUE(testsupport::RunQueuedWork());
        ASSERT_EQ(read.takes.size(), takes + 1) << "the piece waits for the window";
        if (piece == 1) {
            EXPECT_TRUE(read.takes.back().span);
            EXPECT_TRUE(read.list.Clock);
            EXPECT_TRUE(read.list.LogEvents.empty());
            continue;
        }
        ASSERT_EQ(read.list.LogEvents.size(), events + MovieEventsReader::kChunkEvents);
        for (; events < read.list.LogEvents.size(); ++events)
            ASSERT_EQ(read.list.LogEvents[events]->EventTime, whole->LogEvents[events]->EventTime)
                << events;
    }
    holder.Pass();
    ASSERT_TRUE(testsupport::WaitFor([&] { return read.finished; }));
    ASSERT_EQ(read.list.LogEvents.size(), whole->LogEvents.size());
    for (; events < read.list.LogEvents.size(); ++events)
        ASSERT_EQ(read.list.LogEvents[events]->EventTime, whole->LogEvents[events]->EventTime)
            << events;
    EXPECT_EQ(read.Chunks(), static_cast<int>(chunks));
}

TEST_F(MovieEvents, AReaderDestroyedWhileItReadsStopsAndLeavesNothingBehind) {
    WriteCommandLines(kStart, 100000, 0.03);
    // Whatever it handed on before it went stays with the taker's list; what it read after
    // goes with it.
    LogEventList list;
    {
        TakingReader read(show_.data,
                          {kFile, DateTime::FromSecondsSince1970(kStart), {}, kDuration});
        ASSERT_TRUE(testsupport::WaitFor([&] { return read.Chunks() > 0 || read.finished; }));
        list.LogEvents = read.list.LogEvents;
    }
    EXPECT_FALSE(list.LogEvents.empty());
    list.LogEvents.clear();
}

// A window that takes nothing holds the read back: at most kChunksWaiting chunks wait for it,
// and the reader goes at once all the same, with them.
TEST_F(MovieEvents, AReadWaitsForAWindowThatTakesNothing) {
    WriteCommandLines(kStart, 20 * static_cast<int>(MovieEventsReader::kChunkEvents), 0.01);
    testsupport::StepHolder holder(platform::ThreadStep::MovieLogPiece);
    holder.LetGo();
    int told = 0;
    {
        MovieEventsReader reader(show_.data,
                                 {kFile, DateTime::FromSecondsSince1970(kStart), {}, kDuration},
                                 [&] { ++told; });
        // The span and the waiting chunks passed; the next chunk waits for room.
        const int waiting = 1 + static_cast<int>(MovieEventsReader::kChunksWaiting) + 1;
        ASSERT_TRUE(
            holder.WaitUntilReached(waiting, std::chrono::milliseconds(testsupport::kSlowFactMs)));
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        EXPECT_EQ(holder.Reached(), waiting) << "the read went on with nobody taking";
        ASSERT_TRUE(testsupport::RunQueuedWork());
        // One call for what waits, however much it is.
        EXPECT_EQ(told, 1);
    }
}

// A fault inside the read ends it as a failed read: reported through the handler on the
// window thread, the events taken before it kept, and the program goes on; a read made again
// reads the whole span.
TEST_F(MovieEvents, AFaultInTheReadFailsItAndIsReported) {
    WriteShow(true);
    WriteCommandLines(kStart + 100, 2 * static_cast<int>(MovieEventsReader::kChunkEvents), 0.01);
    const auto birth = DateTime::FromSecondsSince1970(kStart + 0.8);
    const auto whole = GetMovieEvents(show_.data, kFile, birth, std::nullopt, kDuration);
    std::vector<std::string> reports;
    const auto window = std::this_thread::get_id();
    bool onWindow = false;
    platform::UnhandledExceptionHandlers.Set([&](std::exception_ptr error) {
        reports.push_back(platform::DescribeException(error));
        onWindow = std::this_thread::get_id() == window;
    });
    const testsupport::Undo restoreHandlers([] { platform::UnhandledExceptionHandlers.Clear(); });
    {
        testsupport::StepHolder holder(platform::ThreadStep::MovieLogPiece);
        holder.LetGo();
        // The span and the first chunk come; the second chunk's hand-over throws.
        holder.ThrowAt(3);
        TakingReader read(show_.data, {kFile, birth, std::nullopt, kDuration});
        ASSERT_TRUE(testsupport::WaitFor([&] { return read.finished && !reports.empty(); }));
        EXPECT_TRUE(read.takes.back().failed);
        EXPECT_TRUE(read.list.Clock);
        EXPECT_EQ(read.list.LogEvents.size(), MovieEventsReader::kChunkEvents);
        EXPECT_EQ(reports, std::vector<std::string>{"thrown at a held step"});
        EXPECT_TRUE(onWindow);
    }
    TakingReader again(show_.data, {kFile, birth, std::nullopt, kDuration});
    ASSERT_TRUE(testsupport::WaitFor([&] { return again.finished; }));
    EXPECT_FALSE(again.takes.back().failed);
    EXPECT_EQ(again.list.LogEvents.size(), whole->LogEvents.size());
}

// The read's thread is named, so a stack or a profile tells it from the others.
TEST_F(MovieEvents, TheReadsThreadHasANameOfItsOwn) {
    WriteShow(true);
    testsupport::StepHolder holder(platform::ThreadStep::MovieLogPiece);
    TakingReader read(
        show_.data, {kFile, DateTime::FromSecondsSince1970(kStart + 0.8), std::nullopt, kDuration});
    ASSERT_TRUE(holder.WaitUntilReached(1, std::chrono::milliseconds(testsupport::kSlowFactMs)));
    const auto names = testsupport::ThreadNames();
    EXPECT_EQ(std::count(names.begin(), names.end(), "movie log read"), 1)
        << testing::PrintToString(names);
    holder.LetGo();
    ASSERT_TRUE(testsupport::WaitFor([&] { return read.finished; }));
}
