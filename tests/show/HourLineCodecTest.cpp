/*
 * Round-trips events through the one-line text form of the hour log. LineOf encodes an event and
 * puts its stamp in front, HourLineCodec::Split cuts the line apart again at the stamp's colon,
 * and Decode or DecodeRecordMark turns the record part back into values that are compared with the
 * originals. One codec reads many records in a row, and each result is checked before the next
 * record is decoded. Further tables give Split odd lines and give Decode records that are broken
 * or lack entries.
 */
#include <gtest/gtest.h>

#include <charconv>
#include <string>

#include "platform/Json.h"
#include "show/CommandLineEvent.h"
#include "show/ConnectionEvent.h"
#include "show/ContextChangeEvent.h"
#include "show/CueEvent.h"
#include "show/HourLineCodec.h"
#include "show/MacroEvent.h"
#include "show/RecordStateEvent.h"
#include "show/TimeCodeEvent.h"

using platform::DateTime;

namespace {

const DateTime kMoment = DateTime::FromSecondsSince1970(1760000000.25);

// The line as the writer frames it: a fixed stamp of four decimals, ": ", the compact record.
std::string LineOf(const LogEvent& event) {
    // An event that has no record gives an empty line. For the others EventTime must be set, since
    // it is dereferenced below.
    const auto record = HourLineCodec::Encode(event);
    if (!record) return {};
    char stamp[64];
    // Ten digits, the point and four decimals take 15 characters here, so 64 are ample and the
    // error code can be dropped. to_chars writes no terminator, which is why the string is built
    // from the range up to end.
    auto [end, error] =
        std::to_chars(stamp, stamp + sizeof stamp, event.EventTime->SecondsFrom1970(),
                      std::chars_format::fixed, 4);
    (void)error;
    return std::string(stamp, end) + ": " + platform::DumpCompact(*record);
}

// Null means either that the line has no record part or that Decode refused it, so callers must
// assert on the pointer before reading through it.
const HourRecord* DecodeLine(HourLineCodec& codec, const std::string& line) {
    const HourLineParts parts = HourLineCodec::Split(line);
    if (!parts.hasRecord) return nullptr;
    return codec.Decode(parts.record);
}

}  // namespace

TEST(HourLineCodec, EveryWrittenKindComesBackAsItWent) {
    // Shared by all kinds below, so a value left behind by an earlier record would show up in a
    // later one.
    HourLineCodec codec;

    auto cueData = std::make_shared<EOSTargetCue>();
    cueData->ID = 7.5;
    cueData->CueList = 2;
    // Quotes and a letter outside ASCII have to survive both the escaping and the way back.
    cueData->Label = "Sunrise \"slow\" ü";
    CueEvent cue(cueData, 2, 7.5, 0.1f, kMoment);
    // The line stays in a named string so that its text outlives every look at the decoded record.
    const std::string cueLine = LineOf(cue);
    auto decoded = DecodeLine(codec, cueLine);
    ASSERT_TRUE(decoded && decoded->complete);
    EXPECT_EQ(decoded->kind, HourRecordKind::Cue);
    EXPECT_EQ(decoded->list, 2);
    EXPECT_EQ(decoded->number, 7.5);
    // Compared as a float without tolerance: the 0.1 in the text must round to the very same float
    // as 0.1f.
    EXPECT_EQ(decoded->progress, 0.1f);
    EXPECT_EQ(decoded->seconds, kMoment.SecondsFrom1970());
    // Compared as parsed JSON, so the spacing of the kept text does not matter, only its content.
    EXPECT_EQ(platform::Json::parse(std::string(decoded->cueData)), cueData->Dict());

    CommandLineEvent line("LIVE : Cue 2 / 7.5 : Go \"now\"\t", 3, kMoment);
    const std::string commandLine = LineOf(line);
    decoded = DecodeLine(codec, commandLine);
    ASSERT_TRUE(decoded && decoded->complete);
    EXPECT_EQ(decoded->kind, HourRecordKind::CommandLine);
    EXPECT_EQ(decoded->command, line.Command);
    EXPECT_EQ(decoded->user, 3);
    EXPECT_EQ(decoded->seconds, kMoment.SecondsFrom1970());

    MacroEvent macro(12, "Fire ☂");
    // The constructor takes no moment, so it is set by hand; otherwise the stamp would depend on
    // when the test runs.
    macro.EventTime = kMoment;
    const std::string macroLine = LineOf(macro);
    decoded = DecodeLine(codec, macroLine);
    ASSERT_TRUE(decoded && decoded->complete);
    EXPECT_EQ(decoded->kind, HourRecordKind::Macro);
    EXPECT_EQ(decoded->number, 12);
    EXPECT_EQ(decoded->value, "Fire ☂");

    // The newline is escaped in the JSON, so the record still fits on one line, and it must come
    // back as a real newline.
    ConnectionEvent connection("Lost the console\n", true, false);
    connection.EventTime = kMoment;
    const std::string connectionLine = LineOf(connection);
    decoded = DecodeLine(codec, connectionLine);
    ASSERT_TRUE(decoded && decoded->complete);
    EXPECT_EQ(decoded->kind, HourRecordKind::Connection);
    EXPECT_EQ(decoded->message, "Lost the console\n");
    EXPECT_TRUE(decoded->error);
    EXPECT_FALSE(decoded->success);

    // Each step is read twice, first by the full Decode and then by DecodeRecordMark, which yields
    // the mark alone. Both ways must give the same step, path, link and seconds.
    for (const RecordStep step : {RecordStep::Stopping, RecordStep::Stopped})
        for (int onlyMarks = 0; onlyMarks < 2; ++onlyMarks) {
            SCOPED_TRACE(RecordStepName(step));
            RecordStateEvent state(step, "/movies/act one.mkv", 4);
            state.EventTime = kMoment;
            const std::string written = LineOf(state);
            const RecordMark* mark = nullptr;
            if (onlyMarks) {
                mark = codec.DecodeRecordMark(HourLineCodec::Split(written).record);
            } else {
                decoded = DecodeLine(codec, written);
                ASSERT_TRUE(decoded && decoded->complete);
                EXPECT_EQ(decoded->kind, HourRecordKind::RecordState);
                mark = &decoded->mark;
            }
            ASSERT_TRUE(mark);
            EXPECT_EQ(mark->step, step);
            EXPECT_EQ(mark->path, "/movies/act one.mkv");
            EXPECT_EQ(mark->link, 4);
            EXPECT_EQ(mark->seconds, kMoment.SecondsFrom1970());
        }

    // A recording's frame grid keeps its moments to the digit: a frame is some 33 ms.
    RecordMark gridMark;
    gridMark.seconds = kMoment.SecondsFrom1970();
    gridMark.step = RecordStep::Grid;
    gridMark.link = 4;
    // 1001/30000 is 0.0333666... without end, so equality below holds only if the record carries
    // enough digits to rebuild the same double. Four decimals, as in the stamp, would give 0.0334.
    gridMark.grid = FrameGrid{1781512799.9876543, 1001.0 / 30000};
    const std::string gridLine = LineOf(RecordStateEvent(gridMark));
    for (int onlyMarks = 0; onlyMarks < 2; ++onlyMarks) {
        const RecordMark* mark = onlyMarks
                                     ? codec.DecodeRecordMark(HourLineCodec::Split(gridLine).record)
                                     : &DecodeLine(codec, gridLine)->mark;
        ASSERT_TRUE(mark);
        EXPECT_EQ(mark->step, RecordStep::Grid);
        EXPECT_EQ(mark->link, 4);
        EXPECT_EQ(mark->grid, gridMark.grid);
    }
    // Only a grid mark carries one, also after one was decoded.
    RecordStateEvent started(RecordStep::Started, "", 4);
    started.EventTime = kMoment;
    EXPECT_FALSE(codec.DecodeRecordMark(HourLineCodec::Split(LineOf(started)).record)->grid);

    // For time code only the kind is asked for; neither its numbers nor complete is checked here.
    TimeCodeEvent timeCode(1, 2, 3, 4, 25);
    timeCode.EventTime = kMoment;
    const std::string timeCodeLine = LineOf(timeCode);
    decoded = DecodeLine(codec, timeCodeLine);
    ASSERT_TRUE(decoded);
    EXPECT_EQ(decoded->kind, HourRecordKind::TimeCode);

    // A header is never written.
    ContextChangeEvent header(&line);
    EXPECT_FALSE(HourLineCodec::Encode(header));
}

TEST(HourLineCodec, SplitsAtTheStampsColon) {
    // The split is at the first colon, since the record in the first case holds another one.
    // Blanks and zero bytes before the stamp and blanks after the record are dropped. Text that is
    // no number gives stamp 0 but still hands over its record, and a lone colon counts as having a
    // record, an empty one.
    const struct {
        std::string line;
        double stamp;
        bool hasRecord;
        std::string record;
    } cases[] = {
        {"1760000000.2500: {\"a\":1}", 1760000000.25, true, "{\"a\":1}"},
        {std::string("\0\0 12.5:{}", 10), 12.5, true, "{}"},
        {"1e3: {} ", 1000, true, "{}"},
        {"no colon", 0, false, ""},
        {"words: {}", 0, true, "{}"},
        {"99999999999999999999999.5: {}", 1e23, true, "{}"},
        {":", 0, true, ""},
        {"", 0, false, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line);
        const HourLineParts parts = HourLineCodec::Split(c.line);
        // Allows a few units in the last place, which matters for the row of nines that is
        // expected as 1e23.
        EXPECT_DOUBLE_EQ(parts.stamp, c.stamp);
        EXPECT_EQ(parts.hasRecord, c.hasRecord);
        EXPECT_EQ(parts.record, c.record);
    }
}

// Separates two degrees of damage. Text that is no valid JSON object with a text EventType gives
// null. A readable object whose entries are missing, of the wrong type or out of range still gives
// its kind, but with complete false.
TEST(HourLineCodec, HostileRecordsAreDamagedOrIncompleteNeverACrash) {
    const struct {
        std::string record;
        bool decoded;  // a JSON object with a text EventType
        // For rows that do not decode this value is never looked at. For FileCreated it is the
        // real expectation: a readable record of a kind that Decode does not tell apart.
        HourRecordKind kind;
    } cases[] = {
        {"", false, HourRecordKind::Other},
        {"[]", false, HourRecordKind::Other},
        {"{\"EventType\":5,\"TimeStamp\":1}", false, HourRecordKind::Other},
        {"{\"EventType\":\"Cue\",\"List\":1,\"Number\":2,\"Progress\":0", false,
         HourRecordKind::Other},
        {"{\"EventType\":\"Cue\xff\",\"TimeStamp\":1}", false, HourRecordKind::Other},
        {"{\"EventType\":\"Cue\",\"List\":1,\"Number\":1e999,\"Progress\":0,\"TimeStamp\":1}",
         false, HourRecordKind::Other},
        // Missing entries and wrong types.
        {"{\"EventType\":\"Cue\",\"Number\":2,\"Progress\":0,\"TimeStamp\":1}", true,
         HourRecordKind::Cue},
        {"{\"EventType\":\"cue\",\"List\":1e300,\"Number\":2,\"Progress\":0,\"TimeStamp\":1}", true,
         HourRecordKind::Cue},
        {"{\"EventType\":\"Cue\",\"List\":1,\"Number\":2,\"Progress\":1e300,\"TimeStamp\":1}", true,
         HourRecordKind::Cue},
        {"{\"EventType\":\"CommandLine\",\"Command\":7,\"UserID\":1,\"TimeStamp\":1}", true,
         HourRecordKind::CommandLine},
        {"{\"EventType\":\"CommandLine\",\"Command\":\"Go\",\"UserID\":"
         "99999999999999999999999,\"TimeStamp\":1}",
         true, HourRecordKind::CommandLine},
        {"{\"EventType\":\"Macro\",\"Number\":\"5\",\"Value\":\"x\",\"TimeStamp\":1}", true,
         HourRecordKind::Macro},
        {"{\"EventType\":\"Connection\",\"Message\":\"m\",\"Error\":1,\"Success\":true,"
         "\"TimeStamp\":1}",
         true, HourRecordKind::Connection},
        {"{\"EventType\":\"RecordState\",\"State\":\"Sideways\",\"Link\":1,\"TimeStamp\":1}", true,
         HourRecordKind::RecordState},
        {"{\"EventType\":\"RecordState\",\"State\":\"Started\",\"TimeStamp\":1}", true,
         HourRecordKind::RecordState},
        // A grid without its frame, or with one no recording has.
        {"{\"EventType\":\"RecordState\",\"State\":\"Grid\",\"Link\":1,\"FrameZero\":5,"
         "\"TimeStamp\":1}",
         true, HourRecordKind::RecordState},
        {"{\"EventType\":\"RecordState\",\"State\":\"Grid\",\"Link\":1,\"FrameZero\":5,"
         "\"FrameSeconds\":0,\"TimeStamp\":1}",
         true, HourRecordKind::RecordState},
        {"{\"EventType\":\"RecordState\",\"State\":\"Grid\",\"Link\":1,\"FrameZero\":\"5\","
         "\"FrameSeconds\":0.04,\"TimeStamp\":1}",
         true, HourRecordKind::RecordState},
        {"{\"EventType\":\"FileCreated\",\"TimeStamp\":1}", true, HourRecordKind::Other},
    };
    HourLineCodec codec;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.record);
        const auto decoded = codec.Decode(c.record);
        // Must be fatal: with a null pointer where a record is expected, the lines below would
        // dereference it.
        ASSERT_EQ(decoded != nullptr, c.decoded);
        if (!decoded) continue;
        EXPECT_EQ(decoded->kind, c.kind);
        EXPECT_EQ(decoded->complete, false);
        // A mark is refused for other kinds of record and also for a RecordState that lacks a
        // link, names an unknown step or has an unusable grid.
        EXPECT_FALSE(codec.DecodeRecordMark(c.record));
    }
}
