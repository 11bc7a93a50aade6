/*
 * Checks the hour log files both as bytes on disk and as events read back. Tests hand events to
 * LogFileWriter::WriteLog, then compare the raw lines or ask GetLogEvents for a window of time
 * over the same files. Two times are kept apart throughout: an event's own EventTime picks the
 * file and stamps its line, while the clock stamps the FileCreated line that opens a new file. The
 * fixture supplies the time zone, Preferences folder, show and clock that the names and stamps
 * depend on.
 */
#include <gtest/gtest.h>

#include <clocale>
#include <fstream>
#include <locale>
#include <sstream>

#include "log/LogFileWriter.h"
#include "platform/Clock.h"
#include "show/CommandLineEvent.h"
#include "show/ConnectionEvent.h"
#include "show/ContextChangeEvent.h"
#include "show/CueEvent.h"
#include "show/HourFileReader.h"
#include "show/HourLineCodec.h"
#include "show/LogEventList.h"
#include "show/LogFiles.h"
#include "show/MacroEvent.h"
#include "show/TimeCodeEvent.h"
#include "tests/common/RealSyncs.h"
#include "tests/show/ShowFixtures.h"

using platform::DateTime;
using showtest::Lines;

namespace {

const testsupport::RealSyncs kRealSyncs("LogFileWriterTest");

// Reads in binary so that line ends and bad bytes compare exactly as written. A file that cannot
// be opened gives an empty string, not an error.
std::string Contents(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream buffer;
    buffer << in.rdbuf();
    return buffer.str();
}

class LogFileWriterTest : public testing::Test {
protected:
    LogFileWriterTest() {
        // The source reads now_ at each call, so a later SetNow takes effect at once. It holds
        // this, which is why the destructor must take it away before the fixture goes.
        platform::Clock::SetNowSource([this] { return now_; });
    }
    ~LogFileWriterTest() override { platform::Clock::SetNowSource(nullptr); }

    void SetNow(const DateTime& moment) { now_ = moment.UtcNanoseconds(); }

    // Returns the event it was given, so the call can stand inside WriteLog's argument; the
    // temporary pointer lives until that whole statement ends, which keeps .get() valid during the
    // write.
    template <typename Event>
    std::shared_ptr<Event> At(std::shared_ptr<Event> event, const DateTime& moment) {
        event->EventTime = moment;
        return event;
    }

    // Hour files are named by local time, so the zone is fixed first, ahead of the other members,
    // and restored last.
    testsupport::ScopedTimeZone zone_{"Europe/Berlin"};
    showtest::ScopedPreferences preferences_;
    showtest::ScopedShow show_;
    std::int64_t now_ = 0;
};

}  // namespace

TEST_F(LogFileWriterTest, NewHourStartsWithItsFileCreatedLine) {
    const DateTime moment(2026, 12, 16, 5, 12, 0.5);
    // The clock stands 0.75 s after the event, so the two stamps differ: the FileCreated line
    // carries 1797394321.25 although the older event, 1797394320.5, follows it.
    SetNow(DateTime(2026, 12, 16, 5, 12, 1.25));
    LogFileWriter::WriteLog(At(std::make_shared<MacroEvent>(3, "Go"), moment).get());
    LogFileWriter::WriteLog(
        At(std::make_shared<ConnectionEvent>("up", false, true), moment.AddSeconds(60)).get());

    // The name is spelled out here instead of asked from LogFilePath, which pins the format
    // itself: 05 is the hour in Berlin, 04 in UTC. The second event, a minute later, joins the
    // same file without another FileCreated line.
    const auto path = preferences_.Path() / "com.obrelworks.zevrin.log.2026-12-16-05.txt";
    EXPECT_EQ(Contents(path),
              "1797394321.2500: {\"EventType\":\"FileCreated\",\"TimeStamp\":1797394321.25}\n"
              "1797394320.5000: {\"EventType\":\"Macro\",\"Number\":3,\"Value\":\"Go\","
              "\"TimeStamp\":1797394320.5}\n"
              "1797394380.5000: {\"EventType\":\"Connection\",\"Error\":false,\"Success\":true,"
              "\"Message\":\"up\",\"TimeStamp\":1797394380.5}\n");
}

TEST_F(LogFileWriterTest, EventOfAnEarlierHourGoesToThatHoursFile) {
    SetNow(DateTime(2026, 6, 15, 12, 0, 3));
    const DateTime earlier(2026, 6, 15, 10, 59, 59);
    LogFileWriter::WriteLog(At(std::make_shared<TimeCodeEvent>(1, 2, 3, 4, 25.0), earlier).get());
    // Clock and event are 3604 s apart, 12:00:03 against 10:59:59. The new file of hour 10 is
    // stamped by the clock all the same, and no file appears for hour 12.
    const auto lines = Lines(LogFilePath(earlier));
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0].substr(0, 16), "1781517603.0000:");
    EXPECT_EQ(lines[1].substr(0, 16), "1781513999.0000:");
    EXPECT_FALSE(std::filesystem::exists(LogFilePath(DateTime(2026, 6, 15, 12, 0, 0))));
}

TEST_F(LogFileWriterTest, StampsHaveFourDecimalsAndAPoint) {
    // Stamps are rounded, not cut: .123449 falls to .1234, while .99996 carries into the next
    // whole second. Zero, a time before 1970 and half of the last decimal are covered too.
    struct Case {
        double seconds;
        const char* stamp;
    } cases[] = {
        {1781512800.0, "1781512800.0000"},
        {1781512800.25, "1781512800.2500"},
        {1781512800.123449, "1781512800.1234"},
        {1781512800.99996, "1781512801.0000"},
        {0.0, "0.0000"},
        {-1.5, "-1.5000"},
        {5e-5, "0.0001"},
    };
    for (const auto& c : cases) EXPECT_EQ(HourLineCodec::FormatStamp(c.seconds), c.stamp);
}

TEST_F(LogFileWriterTest, WritesNothingForEventsWithoutARecord) {
    const DateTime moment(2026, 6, 15, 10, 0, 0);
    auto command = At(std::make_shared<CommandLineEvent>("LIVE: Cue 1 : Chan 1 #", 1), moment);
    // Three inputs leave no line: a context header, which is made for the list from a command, a
    // null event, and an event without a time, which has no hour to belong to.
    ContextChangeEvent header(command.get());
    LogFileWriter::WriteLog(&header);
    LogFileWriter::WriteLog(nullptr);
    auto timeless = std::make_shared<MacroEvent>(1, "x");
    timeless->EventTime.reset();
    LogFileWriter::WriteLog(timeless.get());
    EXPECT_FALSE(std::filesystem::exists(LogFilePath(moment)));
}

TEST_F(LogFileWriterTest, CreatesTheMissingPreferencesFolder) {
    testsupport::TempFolder base;
    const auto folder = base.Path() / "deeper" / "config";
    // Neither "deeper" nor "config" exists yet, so the writer has to make both levels. The
    // variable is changed after the fixture was built, so this also shows that the folder is
    // looked up at the time of the write.
    setenv("XDG_CONFIG_HOME", folder.c_str(), 1);
    const DateTime moment(2026, 6, 15, 10, 0, 0);
    LogFileWriter::WriteLog(At(std::make_shared<MacroEvent>(1, "x"), moment).get());
    EXPECT_EQ(Lines(folder / LogFileName(moment)).size(), 2u);
}

TEST_F(LogFileWriterTest, FailureToWriteIsReportedAndChangesNothingElse) {
    const DateTime moment(2026, 6, 15, 10, 0, 0);
    // A folder where the hour's file should be.
    std::filesystem::create_directory(LogFilePath(moment));
    auto macro = At(std::make_shared<MacroEvent>(1, "x"), moment);
    EXPECT_THROW(LogFileWriter::WriteLog(macro.get()), LogFileError);

    // A file where the Preferences folder should be.
    testsupport::TempFolder base;
    const auto blocked = base.Path() / "config";
    // The unnamed stream closes at the end of this statement, so the text is on disk before the
    // writer meets the file.
    std::ofstream(blocked) << "not a folder";
    setenv("XDG_CONFIG_HOME", blocked.c_str(), 1);
    EXPECT_THROW(LogFileWriter::WriteLog(macro.get()), LogFileError);
    EXPECT_EQ(Contents(blocked), "not a folder");
}

TEST_F(LogFileWriterTest, LineAfterATornLineStartsOnItsOwnLine) {
    const DateTime moment(2026, 6, 15, 10, 0, 0);
    {
        // The block closes the stream, and so flushes the torn text, before the writer opens the
        // same file.
        std::ofstream out(LogFilePath(moment), std::ios::binary);
        out << "1781510400.0000: {\"EventType\":\"Cue\",\"Li";  // cut off by a crash
    }
    LogFileWriter::WriteLog(At(std::make_shared<CueEvent>(1, 5, 0.0f), moment.AddSeconds(1)).get());
    const auto lines = Lines(LogFilePath(moment));
    // Two lines mean the writer ended the torn one with a line break and, as the file was not
    // empty, added no FileCreated line. Joined to the torn text, the new event would be unreadable
    // as well.
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[1].substr(0, 17), "1781510401.0000: ");

    auto list = GetLogEvents(show_.data, moment, 10);
    EXPECT_EQ(list->Count(), 1);
    EXPECT_EQ(list->SkippedLines, 1);
}

TEST_F(LogFileWriterTest, CommandLinesWithColonsAndBadBytesRoundTrip) {
    const DateTime moment(2026, 6, 15, 10, 0, 0.125);
    // The byte \xff is not valid in UTF-8. It is written as U+FFFD, the bytes ef bf bd, so the
    // command reads back with that character in its place.
    const std::string command = "LIVE: Cue 1 : Chan 1 Time 0:05 \xff#";
    LogFileWriter::WriteLog(At(std::make_shared<CommandLineEvent>(command, 2), moment).get());
    const auto lines = Lines(LogFilePath(moment));
    ASSERT_EQ(lines.size(), 2u);
    // Ten digits, the point and four decimals make 15 characters, so the first colon of a line
    // always ends the stamp, whatever colons the command holds.
    EXPECT_EQ(lines[1].find(':'), 15u);
    EXPECT_NE(lines[1].find("0:05 \xef\xbf\xbd#"), std::string::npos);

    auto list = GetLogEvents(show_.data, moment, 1);
    ASSERT_EQ(list->Count(), 1);
    auto event = std::dynamic_pointer_cast<CommandLineEvent>(list->LogEvents[0]);
    EXPECT_EQ(event->Command, "LIVE: Cue 1 : Chan 1 Time 0:05 \xef\xbf\xbd#");
    EXPECT_EQ(event->Context, "Cue 1");
    EXPECT_EQ(event->UserID, 2);
    // Exact equality works because 0.125 has an exact binary form and fits in the four decimals.
    EXPECT_EQ(event->EventTime, moment);
}

TEST_F(LogFileWriterTest, WindowRoundTripAcrossTwoHours) {
    auto cue = show_.data.GetCueByUUID("c");
    cue->CueList = 1, cue->ID = 5, cue->Label = "Storm", cue->TimeUp = 2500;
    const DateTime start(2026, 6, 15, 10, 40, 0);
    SetNow(start.AddSeconds(7200));
    // The window is 10:40 to 11:10 with both ends included, so -0.0001 and 1800.0001 miss it by
    // one last decimal. 1199.9999 is the last moment of hour 10's file; 1800 and later go to hour
    // 11's.
    const double offsets[] = {-0.0001, 0, 600.5, 1199.9999, 1800, 1800.0001, 2400};
    for (double offset : offsets) {
        LogFileWriter::WriteLog(
            At(std::make_shared<CueEvent>(1, 5, 0.25f), start.AddSeconds(offset)).get());
        LogFileWriter::WriteLog(At(std::make_shared<CommandLineEvent>("BLIND: Cue 5 : Chan 2 #", 1),
                                   start.AddSeconds(offset))
                                    .get());
    }
    auto list = GetLogEvents(show_.data, start, 1800);
    ASSERT_EQ(list->Count(), 8);  // 0, 600.5, 1199.9999 and 1800, each a cue and a command
    auto found = list->SearchForCueEvents(1, 5);
    ASSERT_EQ(found.size(), 4u);
    EXPECT_EQ(found[0]->EventTime, start);
    // Seconds since 1970 as a double keep the time to a fraction of a microsecond.
    EXPECT_NEAR(found[2]->EventTime->SecondsFrom1970(), start.SecondsFrom1970() + 1199.9999, 1e-6);
    EXPECT_EQ(found[3]->EventTime, start.AddSeconds(1800));
    EXPECT_EQ(found[1]->Label, "Storm");
    EXPECT_DOUBLE_EQ(found[1]->Duration, 2.5);
    EXPECT_EQ(found[1]->Progress, 0.25f);
    // The cue and the command at offset 0 share one time, and events of equal time keep the order
    // they were written in, so the command is at index 1.
    auto command = std::dynamic_pointer_cast<CommandLineEvent>(list->LogEvents[1]);
    ASSERT_TRUE(command);
    EXPECT_EQ(command->State, EOS::ConsoleState::Blind);
    EXPECT_EQ(list->SkippedLines, 0);
}

TEST_F(LogFileWriterTest, RepeatedHourGoesToOneFileAndReadsBackOnce) {
    // 2026-10-25 in Berlin: 02:00 to 03:00 happens twice.
    const DateTime firstTwo(2026, 10, 25, 2, 15, 0);  // CEST, the earlier one
    const DateTime secondTwo = firstTwo.AddHours(1);  // 02:15 CET
    // Guards the setup: an hour of elapsed time must land on local hour 2 again, or the test would
    // not touch the repeated hour.
    ASSERT_EQ(secondTwo.Hour(), 2);
    SetNow(secondTwo.AddHours(2));
    const DateTime moments[] = {firstTwo.AddSeconds(-3600), firstTwo, secondTwo,
                                secondTwo.AddHours(1)};
    double number = 1;
    for (const auto& moment : moments)
        LogFileWriter::WriteLog(At(std::make_shared<CueEvent>(1, number++, 0.0f), moment).get());

    EXPECT_EQ(Lines(LogFilePath(firstTwo)).size(), 3u);  // one created line, both 02 hours
    // The four hours run from 01:15 CEST past the last event at 03:15 CET. Both 02 hours lead to
    // the same file, which must be read only once: read twice, cues 2 and 3 would come back
    // doubled.
    auto list = GetLogEvents(show_.data, firstTwo.AddSeconds(-3600), 4 * 3600);
    std::vector<double> numbers;
    for (const auto& event : list->LogEvents)
        numbers.push_back(std::static_pointer_cast<CueEvent>(event)->Number);
    EXPECT_EQ(numbers, (std::vector<double>{1, 2, 3, 4}));
}

TEST_F(LogFileWriterTest, CommaDecimalLocaleStillWritesAndReadsPoints) {
    // Copied into a string because the pointer setlocale returns may be overwritten by the next
    // call.
    const std::string previous = std::setlocale(LC_ALL, nullptr);
    const std::locale previousGlobal;
    ASSERT_NE(std::setlocale(LC_ALL, "de_DE.UTF-8"), nullptr);
    // The C locale and the C++ global locale are set separately, since number formatting and
    // parsing can go through either.
    std::locale::global(std::locale("de_DE.UTF-8"));
    ASSERT_EQ(*std::localeconv()->decimal_point, ',');

    const DateTime moment(2026, 6, 15, 10, 0, 0.5);
    SetNow(moment.AddSeconds(0.25));
    auto timeCode = At(std::make_shared<TimeCodeEvent>(1, 0, 0, 0, 29.97), moment);
    LogFileWriter::WriteLog(timeCode.get());
    LogFileWriter::WriteLog(At(std::make_shared<CueEvent>(1, 12.5, 0.5f), moment).get());
    // A window of 0 seconds still takes in events exactly at its start. Two lines bear that time,
    // yet the list holds only the cue, not the time code.
    auto list = GetLogEvents(show_.data, moment, 0);

    // Both locales go back before the comparisons, so a failed ASSERT there cannot leave the comma
    // to later tests. Setting the global locale may change the C locale as well, so setlocale
    // comes last.
    std::locale::global(previousGlobal);
    std::setlocale(LC_ALL, previous.c_str());

    const auto lines = Lines(LogFilePath(moment));
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines[0].substr(0, 17), "1781510400.7500: ");
    EXPECT_NE(lines[0].find("\"TimeStamp\":1781510400.75}"), std::string::npos);
    EXPECT_NE(lines[1].find("\"FrameRate\":29.97,"), std::string::npos);
    EXPECT_EQ(lines[2].substr(0, 17), "1781510400.5000: ");
    EXPECT_NE(lines[2].find("\"Number\":12.5,\"Progress\":0.5,"), std::string::npos);
    ASSERT_EQ(list->Count(), 1);
    EXPECT_EQ(std::static_pointer_cast<CueEvent>(list->LogEvents[0])->Number, 12.5);
    EXPECT_EQ(list->LogEvents[0]->EventTime, moment);
}
