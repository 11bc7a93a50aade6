/*
 * Checks how logged events are read back from files that each cover one local clock hour. The
 * tests write lines of the form "stamp: JSON record" to the path that LogFilePath gives for an
 * hour, then call GetLogEvents with a start and a length in seconds. They compare the events, the
 * bounds and the counts of damaged lines and unreadable files. The cases cover window edges, clock
 * changes, broken records, the lifetime of events and which cue data a rebuilt event uses.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <fstream>
#include <limits>

#include "show/CommandLineEvent.h"
#include "show/CueEvent.h"
#include "show/HourFileReader.h"
#include "show/LogEventList.h"
#include "show/LogFiles.h"
#include "show/ShowData.h"
#include "tests/show/ShowFixtures.h"

using platform::DateTime;

namespace {

// Gives the seconds with four decimals, as they stand before the colon of a line. Some tests also
// put this text into the record as its "TimeStamp", which then has the same rounding.
std::string Stamp(double seconds) {
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "%.4f", seconds);
    return buffer;
}

// `extra` is pasted in after the progress value, so it has to start with a comma. The record's
// time is written with 17 digits, enough to give back the same double, while the stamp is rounded
// to four decimals. A record of 256 characters or more would be cut short by the buffer.
std::string CueLine(double seconds, int list, double number, const std::string& extra = "") {
    char record[256];
    std::snprintf(
        record, sizeof record,
        R"({"EventType":"Cue","List":%d,"Number":%.17g,"Progress":0.0%s,"TimeStamp":%.17g})", list,
        number, extra.c_str(), seconds);
    return Stamp(seconds) + ": " + record;
}

// Members are built in this order and destroyed in reverse, so the time zone is in force before
// the preferences and the show exist and until both are gone.
class ReadingHourFiles : public testing::Test {
protected:
    // File names and the DateTime values built from calendar fields follow local time, and the
    // clock-change tests below rely on Berlin's rules.
    testsupport::ScopedTimeZone zone_{"Europe/Berlin"};
    showtest::ScopedPreferences preferences_;
    showtest::ScopedShow show_;

    // Appends lines to the file of the hour of `hour`, each ending with a line feed.
    void Write(const DateTime& hour, const std::vector<std::string>& lines,
               bool lastLineFeed = true) {
        // Appending lets several calls add to one hour's file, which the repeated hour needs.
        // Binary mode keeps line feeds and odd bytes exactly as given.
        std::ofstream out(LogFilePath(hour), std::ios::binary | std::ios::app);
        for (std::size_t i = 0; i < lines.size(); ++i) {
            out << lines[i];
            // With `lastLineFeed` false, only the last line goes without its line feed, like a
            // line whose writing was cut off.
            if (lastLineFeed || i + 1 < lines.size()) out << '\n';
        }
    }

    // Other event types are left out silently, so a test that cares about them has to check
    // Count() as well.
    std::vector<double> Numbers(const LogEventList& list) {
        std::vector<double> numbers;
        for (const auto& event : list.LogEvents) {
            if (auto cue = std::dynamic_pointer_cast<CueEvent>(event))
                numbers.push_back(cue->Number);
        }
        return numbers;
    }
};

}  // namespace

TEST_F(ReadingHourFiles, ReadsEveryHourOfTheWindowWithInclusiveBounds) {
    const DateTime start(2026, 6, 15, 10, 40, 0);
    const double t = start.SecondsFrom1970();
    // The start is 10:40, so cue 1 is at 10:10 and cue 2 a ten-thousandth of a second too early.
    // Cue 3 sits exactly on the lower bound.
    Write(DateTime(2026, 6, 15, 10, 0, 0), {CueLine(t - 1800, 1, 1), CueLine(t - 0.0001, 1, 2),
                                            CueLine(t, 1, 3), CueLine(t + 600, 1, 4)});
    Write(DateTime(2026, 6, 15, 11, 0, 0), {CueLine(t + 1500, 1, 5), CueLine(t + 1800, 1, 6),
                                            CueLine(t + 1800.0001, 1, 7), CueLine(t + 3000, 1, 8)});
    // A line that only a read of hour 12 would find.
    Write(DateTime(2026, 6, 15, 12, 0, 0), {CueLine(t + 3000, 1, 9)});

    auto half = GetLogEvents(show_.data, start, 1800);
    EXPECT_EQ(half->StartTime, start);
    // EndTime is one second past the last whole second of the window: 10:40:00 + 1800 s + 1 s. It
    // is not the bound for events, as cue 7 at 1800.0001 s lies before it and is still left out.
    EXPECT_EQ(half->EndTime, DateTime(2026, 6, 15, 11, 10, 1));
    EXPECT_EQ(Numbers(*half), (std::vector<double>{3, 4, 5, 6}));

    auto hour = GetLogEvents(show_.data, start, 3600);
    EXPECT_EQ(hour->EndTime, DateTime(2026, 6, 15, 11, 40, 1));
    // Cue 9 has a time inside this window but sits in the file of hour 12, so its absence shows
    // that this file was not read.
    EXPECT_EQ(Numbers(*hour), (std::vector<double>{3, 4, 5, 6, 7, 8}));

    // 59.6 s ends the walk at start + 60 s.
    EXPECT_EQ(GetLogEvents(show_.data, start, 59.6)->EndTime, start.AddSeconds(60));
    EXPECT_EQ(hour->SkippedLines, 0);
}

TEST_F(ReadingHourFiles, HalfSecondBeforeTheHourReadsBothHours) {
    const DateTime start(2026, 6, 15, 10, 59, 59.5);
    const double t = start.SecondsFrom1970();
    Write(DateTime(2026, 6, 15, 10, 0, 0), {CueLine(t - 0.0001, 1, 1), CueLine(t, 1, 2)});
    Write(DateTime(2026, 6, 15, 11, 0, 0), {CueLine(t + 1, 1, 3), CueLine(t + 1.0001, 1, 4)});
    // The window runs from 10:59:59.5 to 11:00:00.5. One second is enough to need two files, and
    // cues 1 and 4 each miss it by 0.0001 s.
    EXPECT_EQ(Numbers(*GetLogEvents(show_.data, start, 1)), (std::vector<double>{2, 3}));
}

TEST_F(ReadingHourFiles, RebuildsOnlyCueAndCommandLineEvents) {
    auto cue = show_.data.GetCueByUUID("u");
    // Label and times differ from the logged data below, so a value taken from the table by
    // mistake would show up as "Now" or 4 s.
    cue->CueList = 1, cue->ID = 5, cue->Label = "Now", cue->TimeUp = 4000;
    const DateTime start(2026, 6, 15, 10, 0, 0);
    const double t = start.SecondsFrom1970();
    platform::Json edited = platform::Json::object();
    edited["EventType"] = "CommandLine";
    edited["UserID"] = 4;
    edited["Command"] = "BLIND: Preset 7 : Chan 1 #";
    // Context and State contradict the Command on purpose. The checks below expect Blind and
    // Preset 7, so both have to be parsed anew from the command text.
    edited["Context"] = "Cue 1";
    edited["State"] = "Live";
    edited["TimeStamp"] = t + 5.123456;
    Write(
        start,
        {Stamp(t) + R"(: {"EventType":"FileCreated","TimeStamp":)" + Stamp(t) + "}",
         Stamp(t + 1) +
             R"(: {"EventType":"Connection","Error":false,"Success":true,"Message":"x","TimeStamp":1})",
         Stamp(t + 2) + R"(: {"EventType":"Macro","Number":3,"Value":"x","TimeStamp":1})",
         Stamp(t + 3) +
             R"(: {"EventType":"TimeCode","Hours":1,"Minutes":2,"Seconds":3,"Frames":4,"FrameRate":25.0,"Start":true,"Stop":false,"TimeStamp":1})",
         Stamp(t + 4) + R"(: {"TimeStamp":1})",
         CueLine(t + 4.5, 1, 5, R"(,"CueData":{"Label":"Then"})"),
         Stamp(t + 5.123456) + ": " + platform::DumpCompact(edited),
         Stamp(t + 6) +
             R"(: {"EventType":"cue","List":2,"Number":6.0,"Progress":0.5,"TimeStamp":)" +
             Stamp(t + 6.25) + "}",
         "", "no stamp here {\"EventType\":\"Cue\"}"});

    auto list = GetLogEvents(show_.data, start, 3599);
    ASSERT_EQ(list->Count(), 3);
    auto fired = std::dynamic_pointer_cast<CueEvent>(list->LogEvents[0]);
    ASSERT_TRUE(fired);
    // Label and duration come from the logged cue data, not from today's table.
    EXPECT_EQ(fired->Label, "Then");
    // The logged cue data holds only a label, so its times count as 0 instead of being filled in
    // from the table's 4000 ms.
    EXPECT_DOUBLE_EQ(fired->Duration, 0.0);
    EXPECT_DOUBLE_EQ(fired->EventTime->SecondsFrom1970(), t + 4.5);

    auto command = std::dynamic_pointer_cast<CommandLineEvent>(list->LogEvents[1]);
    ASSERT_TRUE(command);
    EXPECT_EQ(command->State, EOS::ConsoleState::Blind);
    EXPECT_EQ(command->TargetType, EOS::ConsoleTarget::Preset);
    EXPECT_EQ(command->TargetID, 7);
    EXPECT_EQ(command->UserID, 4);
    // The event's time is the record's, not the four-decimal stamp.
    EXPECT_NEAR(command->EventTime->SecondsFrom1970(), t + 5.123456, 1e-6);

    // The type was written as "cue", so the kind is matched without regard to case.
    auto lower = std::dynamic_pointer_cast<CueEvent>(list->LogEvents[2]);
    ASSERT_TRUE(lower);
    EXPECT_EQ(lower->List, 2);
    EXPECT_EQ(lower->Progress, 0.5f);
    // Cue 6 of list 2 has neither logged data nor a row in the table. The event is kept all the
    // same, with no cue object and an empty label.
    EXPECT_EQ(lower->CueObject, nullptr);
    EXPECT_EQ(lower->Label, "");
    // The stamp of this line says t + 6 and the record t + 6.25; the record wins.
    EXPECT_DOUBLE_EQ(lower->EventTime->SecondsFrom1970(), t + 6.25);
    // The record without "EventType" counts as damaged; unknown kinds do not.
    EXPECT_EQ(list->SkippedLines, 1);
}

TEST_F(ReadingHourFiles, EventsKeptOutliveTheirListAndLaterReads) {
    const DateTime start(2026, 6, 15, 10, 0, 0);
    const double t = start.SecondsFrom1970();
    // Far longer than the other records, so this command can't share an ordinary block of memory
    // with its neighbours.
    const std::string longText(100000, 'x');
    std::vector<std::string> lines;
    for (int n = 1; n <= 3000; ++n) {
        lines.push_back(CueLine(t + n, 1, n));
        lines.push_back(
            Stamp(t + n + 0.5) +
            R"(: {"EventType":"CommandLine","UserID":2,"Command":"LIVE: Intensity Palette )" +
            std::to_string(n) + R"( : Group 4 #","TimeStamp":)" + Stamp(t + n + 0.5) + "}");
        // A command longer than the reader's blocks of memory, amid the others.
        if (n == 1500)
            lines.push_back(Stamp(t + n + 0.7) +
                            R"(: {"EventType":"CommandLine","UserID":2,"Command":"LIVE: Cue 5 : )" +
                            longText + R"(","TimeStamp":)" + Stamp(t + n + 0.7) + "}");
    }
    Write(start, lines);

    auto list = GetLogEvents(show_.data, start, 3599);
    // 3000 cues, 3000 commands and the one long command.
    ASSERT_EQ(list->Count(), 6001);
    std::shared_ptr<LogEvent> first = list->LogEvents.front();
    std::shared_ptr<LogEvent> last = list->LogEvents.back();
    // The pairs for 1 to 1500 fill positions 0 to 2999, so the long command added after them is at
    // 3000.
    std::shared_ptr<LogEvent> longOne = list->LogEvents[3000];
    // Only three events are still held from here on. They must not depend on the list or on the
    // events dropped with it.
    list.reset();
    // Later reads make and drop their own events while these are kept.
    for (int round = 0; round < 3; ++round)
        EXPECT_EQ(GetLogEvents(show_.data, start, 3599)->Count(), 6001);

    auto cue = std::dynamic_pointer_cast<CueEvent>(first);
    ASSERT_TRUE(cue);
    EXPECT_EQ(cue->Number, 1);
    EXPECT_DOUBLE_EQ(cue->EventTime->SecondsFrom1970(), t + 1);
    auto command = std::dynamic_pointer_cast<CommandLineEvent>(last);
    ASSERT_TRUE(command);
    EXPECT_EQ(command->Command, "LIVE: Intensity Palette 3000 : Group 4 #");
    EXPECT_EQ(command->Context, "Intensity Palette 3000");
    EXPECT_EQ(command->TargetTypeString, "Intensity Palette");
    EXPECT_EQ(command->TargetID, 3000);
    // This holds only if the event was created under a shared pointer that set up its own weak
    // reference, also when its memory comes from a block.
    EXPECT_EQ(command->shared_from_this(), last);
    auto longCommand = std::dynamic_pointer_cast<CommandLineEvent>(longOne);
    ASSERT_TRUE(longCommand);
    EXPECT_EQ(std::string_view(longCommand->Command), "LIVE: Cue 5 : " + longText);
    EXPECT_EQ(longCommand->Context, "Cue 5");
}

TEST_F(ReadingHourFiles, SkipsAndCountsDamagedLinesAndKeepsTheRest) {
    const DateTime start(2026, 6, 15, 10, 0, 0);
    const double t = start.SecondsFrom1970();
    // A stamp well inside the window, so these lines are judged by their records and can't drop
    // out because of their time.
    const std::string s = Stamp(t + 10) + ": ";
    Write(start,
          {CueLine(t + 1, 1, 1),
           s + R"({"EventType":"Cue","List":1,"Num)",                         // torn
           s + R"({"EventType":"Cue","List":1,"Number":2.0,"TimeStamp":1})",  // no Progress
           s + R"({"EventType":"Cue","List":"one","Number":2.0,"Progress":0,"TimeStamp":1})",
           s + R"({"EventType":"Cue","List":1e300,"Number":2.0,"Progress":0,"TimeStamp":1})",
           s + R"({"EventType":"Cue","List":1,"Number":2.0,"Progress":1e300,"TimeStamp":1})",
           s + R"({"EventType":"Cue","List":1,"Number":[2],"Progress":0,"TimeStamp":1})",
           s + R"({"EventType":"CommandLine","UserID":1,"Command":7,"TimeStamp":1})",
           s + R"({"EventType":"CommandLine","UserID":1,"Command":"x"})",
           s + R"({"EventType":5,"TimeStamp":1})", s + R"([1,2,3])", s + "\"text\"",
           s + R"({"EventType":"Cue"} trailing)",
           s + "{\"EventType\":\"CommandLine\",\"UserID\":1,\"Command\":\"\xff\",\"TimeStamp\":1}",
           Stamp(t + 10) + std::string(2 << 20, 'x'),  // a line far longer than any record
           CueLine(t + 20, 1, 3),
           std::string("\0\0\0\0", 4) + CueLine(t + 21, 1, 4),  // after zeros from a power cut
           CueLine(t + 30, 1, 5).substr(0, 40)},
          false);  // the last line was torn by the crash and has no line feed
    auto list = GetLogEvents(show_.data, start, 3599);
    // Cue 4 is kept although four zero bytes stand before its stamp, and cue 3 shows that reading
    // goes on after the overlong line.
    EXPECT_EQ(Numbers(*list), (std::vector<double>{1, 3, 4}));
    // Fourteen damaged lines lie between cues 1 and 3, and the torn last line makes fifteen. Wrong
    // types, numbers out of range, missing fields, invalid UTF-8 and text after the record each
    // cost just their own line.
    EXPECT_EQ(list->SkippedLines, 15);
    EXPECT_EQ(list->UnreadableFiles, 0);
}

TEST_F(ReadingHourFiles, SkipsAFileItCannotReadAndReadsTheOthers) {
    const DateTime start(2026, 6, 15, 10, 0, 0);
    const double t = start.SecondsFrom1970();
    // A directory in the file's place exists but can't be read as a file, whatever rights the user
    // running the test has.
    std::filesystem::create_directory(LogFilePath(start));
    Write(start.AddHours(1), {CueLine(t + 3700, 1, 2)});
    auto list = GetLogEvents(show_.data, start, 7200);
    EXPECT_EQ(Numbers(*list), (std::vector<double>{2}));
    // Only the directory counts. The window also touches 12:00, for which no file was written, and
    // a missing file is no error.
    EXPECT_EQ(list->UnreadableFiles, 1);
}

TEST_F(ReadingHourFiles, RepeatedHourAtTheEndOfSummerTimeIsReadOnce) {
    // 2026-10-25: the clock goes from 03:00 CEST back to 02:00 CET; both 02 hours share a file.
    const DateTime start(2026, 10, 25, 1, 30, 0);  // CEST, 23:30 UTC
    const double t = start.SecondsFrom1970();
    Write(start, {CueLine(t + 600, 1, 1)});
    const DateTime firstTwo = start.AddSeconds(1800);
    // AddHours adds elapsed time, so this is 02:00 again on the clock, now in winter time.
    const DateTime secondTwo = firstTwo.AddHours(1);
    ASSERT_EQ(LogFileName(firstTwo), LogFileName(secondTwo));
    // Both 02 hours go into one file, cue 2 at 02:10 CEST and cue 3 at 02:10 CET. Reading the file
    // once for each hour would give both cues twice.
    Write(firstTwo, {CueLine(t + 2400, 1, 2), CueLine(t + 6000, 1, 3)});
    Write(secondTwo.AddHours(1), {CueLine(t + 9000, 1, 4)});

    auto list = GetLogEvents(show_.data, start, 3 * 3600);
    EXPECT_EQ(Numbers(*list), (std::vector<double>{1, 2, 3, 4}));

    // A window of the second 02 hour alone keeps only its own lines.
    auto second = GetLogEvents(show_.data, secondTwo.AddSeconds(1), 3000);
    // The window starts at t + 5401. Cue 2 at t + 2400 shares the file and almost the same clock
    // time but lies in the first 02 hour, so it is left out.
    EXPECT_EQ(Numbers(*second), (std::vector<double>{3}));
}

TEST_F(ReadingHourFiles, SkippedHourAtTheStartOfSummerTimeLosesNothing) {
    // 2026-03-29: the clock goes from 02:00 CET straight to 03:00 CEST.
    const DateTime start(2026, 3, 29, 1, 30, 0);
    const double t = start.SecondsFrom1970();
    Write(start, {CueLine(t + 900, 1, 1)});
    const DateTime three = start.AddSeconds(1800);
    // Makes sure the zone rules really skip the 02 hour; otherwise the test would pass without
    // checking anything.
    ASSERT_EQ(three.Hour(), 3);
    // Cue 2 is at 03:15 CEST, 45 minutes after the start. No 02 file exists, and its absence must
    // not end the walk early.
    Write(three, {CueLine(t + 2700, 1, 2)});
    Write(three.AddHours(1), {CueLine(t + 6300, 1, 3)});
    auto list = GetLogEvents(show_.data, start, 7200);
    EXPECT_EQ(Numbers(*list), (std::vector<double>{1, 2, 3}));
}

TEST_F(ReadingHourFiles, AbsurdSpansGiveAnEmptyList) {
    const DateTime start(2026, 6, 15, 10, 0, 0);
    Write(start, {CueLine(start.SecondsFrom1970() + 5, 1, 1)});
    // A span that is NaN, negative, infinite or 8 days long gives no events, but both bounds are
    // still set. The 7 days checked below are accepted, so the limit lies between the two.
    for (double seconds : {std::nan(""), -1.0, -0.5, std::numeric_limits<double>::infinity(),
                           8 * 24 * 3600.0, 1e300}) {
        auto list = GetLogEvents(show_.data, start, seconds);
        EXPECT_EQ(list->Count(), 0) << seconds;
        EXPECT_EQ(list->StartTime, start);
        EXPECT_TRUE(list->EndTime.has_value());
    }
    EXPECT_EQ(GetLogEvents(show_.data, start, 7 * 24 * 3600.0)->Count(), 1);
    // A length of 0 is valid and keeps an event at exactly the start, since both bounds are
    // inclusive.
    EXPECT_EQ(GetLogEvents(show_.data, start.AddSeconds(5), 0)->Count(), 1);
}

TEST_F(ReadingHourFiles, EmptyWindowHasItsBoundsAndNoEvents) {
    const DateTime start(2026, 6, 15, 10, 0, 0);
    // No file was written for this hour, which gives an empty list instead of a failure.
    auto list = GetLogEvents(show_.data, start, 100);
    EXPECT_EQ(list->Count(), 0);
    EXPECT_EQ(list->StartTime, start);
    EXPECT_EQ(list->EndTime, start.AddSeconds(101));
}

TEST_F(ReadingHourFiles, RebuiltCuesTakeTheFirstDescribingCueOfTheTable) {
    // Repeated numbers, other lists, parts and -0: each event gets what the table's walk finds.
    struct Row {
        std::int64_t list;
        double number;
        // Rows with a part other than 0 are passed over. For cue 5 of list 1 this skips row 0, and
        // of the two equal rows that follow the first one wins.
        std::int64_t part;
    };
    const Row kTable[] = {{1, 5, 1},   {1, 5, 0},   {1, 5, 0},    {2, 5, 0},           {1, 0, 0},
                          {1, 7.5, 0}, {2, 7.5, 0}, {1, -0.0, 0}, {1, std::nan(""), 0}};
    for (const Row& row : kTable) {
        auto cue = std::make_shared<EOSTargetCue>();
        cue->CueList = row.list, cue->ID = row.number, cue->Part = row.part;
        show_.data.Cues.push_back(cue);
    }
    const DateTime start(2026, 6, 15, 10, 0, 0);
    const double t = start.SecondsFrom1970();
    // Includes cues that share a number across lists, both signs of zero, and two cues that no row
    // describes: 3/5 and 1/6.
    const std::pair<int, double> kFired[] = {{1, 5},   {2, 5},   {1, 0}, {1, -0.0},
                                             {1, 7.5}, {2, 7.5}, {3, 5}, {1, 6}};
    std::vector<std::string> lines;
    // All lines carry the same time, so the checks by position below rely on events of equal time
    // staying in file order.
    for (const auto& [list, number] : kFired) lines.push_back(CueLine(t + 1, list, number));
    Write(start, lines);
    auto read = GetLogEvents(show_.data, start, 10);
    ASSERT_EQ(read->LogEvents.size(), std::size(kFired));
    for (const auto& event : read->LogEvents) {
        auto cue = std::dynamic_pointer_cast<CueEvent>(event);
        SCOPED_TRACE(std::to_string(cue->List) + "/" + std::to_string(cue->Number));
        // FindCue walks the table for a single cue. The reader has to come to the same object for
        // each event, whatever way it looks cues up.
        EXPECT_EQ(cue->CueObject, CueEvent::FindCue(show_.data, cue->List, cue->Number));
    }
    EXPECT_EQ(std::dynamic_pointer_cast<CueEvent>(read->LogEvents[0])->CueObject,
              show_.data.Cues[1]);
    EXPECT_EQ(std::dynamic_pointer_cast<CueEvent>(read->LogEvents[7])->CueObject, nullptr);
}

TEST_F(ReadingHourFiles, ACueRecordKeepsItsOwnCueWhateverShowIsLoadedNow) {
    const DateTime start(2026, 6, 15, 10, 0, 0);
    const double t = start.SecondsFrom1970();
    // Lines as a fired cue writes them, with the cue as it was that night.
    const auto firedLine = [&](double seconds, const std::string& label, std::int64_t fadeMs) {
        auto cue = std::make_shared<EOSTargetCue>();
        cue->CueList = 1, cue->ID = 5, cue->Label = label, cue->Note = "n";
        // Times are in milliseconds. Going down takes 500 + 4000 and going up 1000, and the longer
        // one gives the duration of 4.5 s expected below; with a fade of 6000 it is 6.5 s.
        cue->DelayDown = 500, cue->TimeDown = fadeMs, cue->TimeUp = 1000;
        CueEvent event(cue, 1, 5, 1.0f, DateTime::FromSecondsSince1970(seconds));
        // The record comes from the event's own Dict(), so writing and reading are checked against
        // each other.
        return Stamp(seconds) + ": " + platform::DumpCompact(*event.Dict());
    };
    // Tonight's show has another cue 5, and cue 6 only.
    auto tonight = show_.data.GetCueByUUID("tonight-5");
    // Has the same list and number as the logged cues. If the table were used for them, the label
    // "Other show" and 9 s would appear.
    tonight->CueList = 1, tonight->ID = 5, tonight->Label = "Other show", tonight->TimeUp = 9000;
    auto six = show_.data.GetCueByUUID("tonight-6");
    six->CueList = 1, six->ID = 6, six->Label = "Table", six->TimeUp = 2000;

    struct Case {
        const char* name;
        std::string line;
        std::string label;
        double duration;
    };
    // A "CueData" object is used even when its fields are unusable: a wrong type or a number too
    // large counts as empty or 0. The table is asked only when the data is absent or is no object.
    // Of repeated keys the last one wins, so TimeUp 1000 followed by 3000 gives 3 s.
    const Case kCases[] = {
        {"the cue as logged", firedLine(t + 1, "Prologue", 4000), "Prologue", 4.5},
        // Edited between two firings: each firing keeps its own.
        {"the same cue edited", firedLine(t + 2, "Prologue (new)", 6000), "Prologue (new)", 6.5},
        {"the first again", firedLine(t + 3, "Prologue", 4000), "Prologue", 4.5},
        {"data with wrong types", CueLine(t + 4, 1, 5, R"(,"CueData":{"Label":7,"TimeUp":"9"})"),
         "", 0},
        {"data of a float time", CueLine(t + 5, 1, 5, R"(,"CueData":{"TimeUp":2500.0})"), "", 2.5},
        {"no data: the table's", CueLine(t + 6, 1, 6), "Table", 2.0},
        {"data that is no object: the table's", CueLine(t + 7, 1, 6, R"(,"CueData":"x")"), "Table",
         2.0},
        {"no data, not in the table", CueLine(t + 8, 1, 7), "", 0},
        {"an escaped label, a later duplicate winning",
         CueLine(t + 9, 1, 5, R"(,"CueData":{"Label":"Sun \"rise\"","TimeUp":1000,"TimeUp":3000})"),
         "Sun \"rise\"", 3.0},
        {"times past 64 bits passed over",
         CueLine(t + 10, 1, 5,
                 R"(,"CueData":{"Label":"big","TimeUp":1e300,"DelayUp":99999999999999999999})"),
         "big", 0},
        {"nested values passed over",
         CueLine(t + 11, 1, 5,
                 R"(,"CueData":{"Note":{"a":[1,{"b":2}]},"Label":"deep","TimeUp":1500})"),
         "deep", 1.5},
    };
    std::vector<std::string> lines;
    for (const Case& c : kCases) lines.push_back(c.line);
    Write(start, lines);

    auto read = GetLogEvents(show_.data, start, 60);
    ASSERT_EQ(read->LogEvents.size(), std::size(kCases));
    // Unusable cue data does not make a record damaged, so none of these lines is counted as
    // skipped.
    EXPECT_EQ(read->SkippedLines, 0);
    for (std::size_t i = 0; i < std::size(kCases); ++i) {
        SCOPED_TRACE(kCases[i].name);
        auto cue = std::dynamic_pointer_cast<CueEvent>(read->LogEvents[i]);
        ASSERT_TRUE(cue);
        EXPECT_EQ(cue->Label, kCases[i].label);
        EXPECT_DOUBLE_EQ(cue->Duration, kCases[i].duration);
    }
    const auto logged = std::dynamic_pointer_cast<CueEvent>(read->LogEvents[0]);
    EXPECT_EQ(logged->CueObject->Note, "n");
    // The record's cue is its own: loading or editing a show later changes nothing read.
    tonight->Label = "Renamed";
    // Emptying the table shows that the event keeps its cue without it, and that a fresh read
    // below still finds the logged label.
    show_.data.Cues.clear();
    EXPECT_EQ(logged->CueObject->Label, "Prologue");
    EXPECT_EQ(std::dynamic_pointer_cast<CueEvent>(GetLogEvents(show_.data, start, 60)->LogEvents[1])
                  ->Label,
              "Prologue (new)");
}

TEST(ReadingHourFilesAcrossZones, EventTimesKeepTheOffsetOfTheirOwnMomentAcrossAChange) {
    // Lord Howe moves its clocks by half an hour in the middle of a UTC hour; Kolkata is half
    // an hour off UTC and never changes; Berlin changes on the hour.
    struct Case {
        const char* zone;
        double changeUtc;  // seconds since 1970
    };
    // The first two share one moment, at half past a UTC hour. An offset worked out once per UTC
    // hour would be wrong for half of that hour in Lord Howe and right in Kolkata.
    const Case cases[] = {
        {"Australia/Lord_Howe", 1791041400},  // 2026-10-03 15:30 UTC, +10:30 to +11:00
        {"Asia/Kolkata", 1791041400},
        {"Europe/Berlin", 1792890000},  // 2026-10-25 01:00 UTC, +2:00 to +1:00
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.zone);
        // Made anew in each turn and before the other two, so file names and times follow this
        // case's zone, and the previous zone setting is gone.
        testsupport::ScopedTimeZone zone(c.zone);
        showtest::ScopedPreferences preferences;
        showtest::ScopedShow show;
        const DateTime start = DateTime::FromSecondsSince1970(c.changeUtc - 2 * 3600);
        std::vector<double> moments;
        // Steps of 299.5 s are exact in binary, so the sum does not drift. They give 49 moments
        // over four hours, on both sides of the change.
        for (double t = start.SecondsFrom1970(); t < c.changeUtc + 2 * 3600; t += 299.5)
            moments.push_back(t);
        for (const double t : moments) {
            // Each line goes into the file of its own local hour, so the files are laid out as the
            // reader expects them, also around the change.
            std::ofstream out(LogFilePath(DateTime::FromSecondsSince1970(t)),
                              std::ios::binary | std::ios::app);
            out << Stamp(t) << ": "
                << R"({"EventType":"CommandLine","UserID":1,"Command":"LIVE: Chan 1 #","TimeStamp":)"
                << Stamp(t) << "}\n";
        }

        auto list = GetLogEvents(show.data, start, 4 * 3600);
        // Equal counts show that no line was lost or read twice where an hour is repeated or cut
        // short. The check also guards the indexing below.
        ASSERT_EQ(list->LogEvents.size(), moments.size());
        for (std::size_t i = 0; i < moments.size(); ++i) {
            const DateTime& time = *list->LogEvents[i]->EventTime;
            const DateTime expected = DateTime::FromSecondsSince1970(moments[i]);
            ASSERT_EQ(time, expected) << i;
            ASSERT_TRUE(time.IsLocalZone());
            // The offset has to be that of the event's own moment, not that of the window's start
            // or of the first line in the file.
            ASSERT_EQ(time.OffsetSeconds(), expected.OffsetSeconds()) << Stamp(moments[i]);
            ASSERT_EQ(time.Format("yyyy-MM-dd-HH:mm"), expected.Format("yyyy-MM-dd-HH:mm"));
        }
    }
}
