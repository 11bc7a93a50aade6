/*
 * Checks how log events behave from construction to display: the constructor dates the event and,
 * for a cue, looks up its data in the current show; Dict builds a fresh JSON record at each call;
 * CreateUIObject and PurgeUIObject make and drop the row view. ScopedShow supplies the show and
 * has to exist before a CueEvent is made, and ScopedLogRows supplies the row factory and notes
 * what it made. The last test searches a list of mixed events for one cue.
 */
#include <gtest/gtest.h>

#include <functional>
#include <memory>

#include "platform/Clock.h"
#include "show/CommandLineEvent.h"
#include "show/ConnectionEvent.h"
#include "show/ContextChangeEvent.h"
#include "show/CueEvent.h"
#include "show/LogEventList.h"
#include "show/MacroEvent.h"
#include "show/TimeCodeEvent.h"
#include "tests/show/ShowFixtures.h"

using platform::DateTime;
using showtest::ScopedLogRows;
using showtest::ScopedShow;

namespace {

// Exact in binary, so it prints as 1781512800.25 with no trailing digits.
constexpr double kMoment = 1781512800.25;

// Overwrites the event's own moment so that the text can be predicted. An event without a record
// gives "nil", which lets the header share the table with the others.
std::string Record(LogEvent& event) {
    event.EventTime = DateTime::FromSecondsSince1970(kMoment);
    auto record = event.Dict();
    return record ? platform::DumpCompact(*record) : "nil";
}

}  // namespace

TEST(LogEventRecords, AreCompactJsonWithEventTypeFirstAndTimeStampLast) {
    ScopedShow show;
    auto cue = show.data.GetCueByUUID("u1");
    // Filled in before any CueEvent is made, because the event searches by list and number in its
    // constructor.
    cue->CueList = 1, cue->ID = 7, cue->Label = "Dawn", cue->TimeUp = 3000;

    ConnectionEvent connection("Connected to 10.0.0.5", false, true);
    ConnectionEvent both("odd", true, true);
    // Macro numbers are cut toward zero: 12.9 is written as 12, and -3.7 below as -3, not -4.
    MacroEvent macro(12.9, "Macro 12 \"House\"");
    MacroEvent negative(-3.7, "");
    // List 1, number 7 is the cue filled in above, so its record has CueData. Number 99 does not
    // exist and its record leaves the entry out altogether.
    CueEvent found(1, 7, 0.0f);
    // The float must be written as 0.1, not as the longer 0.10000000149011612 that widening it to
    // a double would show.
    CueEvent missing(1, 99, 0.1f);
    TimeCodeEvent timeCode(1, 2, 3, 4, 29.97);
    timeCode.Stop = true;
    // The text before the first colon gives the state and the part up to the next one the context,
    // here Live and "Cue 5". The plain command below has neither and yields Unknown and an empty
    // context.
    CommandLineEvent command("LIVE: Cue 5 : Chan 1 At Full #", 2);
    CommandLineEvent plain("Chan 1 At Full", 0);
    ContextChangeEvent header(&command);

    struct Case {
        // A reference, since Record changes the event's time; the events above must therefore
        // outlive the table.
        LogEvent& event;
        const char* json;
    } cases[] = {
        {connection,
         R"({"EventType":"Connection","Error":false,"Success":true,"Message":"Connected to 10.0.0.5","TimeStamp":1781512800.25})"},
        {both,
         R"({"EventType":"Connection","Error":true,"Success":true,"Message":"odd","TimeStamp":1781512800.25})"},
        {macro,
         R"({"EventType":"Macro","Number":12,"Value":"Macro 12 \"House\"","TimeStamp":1781512800.25})"},
        {negative, R"({"EventType":"Macro","Number":-3,"Value":"","TimeStamp":1781512800.25})"},
        {found,
         R"({"EventType":"Cue","List":1,"Number":7.0,"Progress":0.0,"CueData":{"CueList":1,"Number":7.0,"Part":0,"Label":"Dawn","Note":"","Scene":"","SceneEnd":false,"DelayUp":0,"TimeUp":3000,"DelayDown":0,"TimeDown":0,"DelayFocus":0,"TimeFocus":0,"DelayColor":0,"TimeColor":0,"DelayBeam":0,"TimeBeam":0},"TimeStamp":1781512800.25})"},
        {missing,
         R"({"EventType":"Cue","List":1,"Number":99.0,"Progress":0.1,"TimeStamp":1781512800.25})"},
        {timeCode,
         R"({"EventType":"TimeCode","Hours":1,"Minutes":2,"Seconds":3,"Frames":4,"FrameRate":29.97,"Start":false,"Stop":true,"TimeStamp":1781512800.25})"},
        {command,
         R"({"EventType":"CommandLine","UserID":2,"Command":"LIVE: Cue 5 : Chan 1 At Full #","Context":"Cue 5","State":"Live","TimeStamp":1781512800.25})"},
        {plain,
         R"({"EventType":"CommandLine","UserID":0,"Command":"Chan 1 At Full","Context":"","State":"Unknown","TimeStamp":1781512800.25})"},
        {header, "nil"},
    };
    for (auto& c : cases) EXPECT_EQ(Record(c.event), c.json);

    EXPECT_EQ(connection.Height, 16);
    EXPECT_EQ(macro.Height, 22);
    // The two kinds with no height are the ones that never get a row, as the row test below shows.
    EXPECT_EQ(found.Height, 0);
    EXPECT_EQ(timeCode.Height, 0);
    EXPECT_EQ(command.Height, 22);
    EXPECT_EQ(header.Height, 14);
}

// Bytes that are not UTF-8 are replaced one by one with U+FFFD, the bytes ef bf bd. The two stray
// bytes ff fe become two such characters, and the rest of the command is still split into state
// and context.
TEST(LogEventRecords, ReplaceInvalidUtf8FromTheConsole) {
    CommandLineEvent command("LIVE: Cue 1 : Chan \xff\xfe 1 #", 1);
    MacroEvent macro(1, "caf\xc3");
    ConnectionEvent connection("bad \x80 byte", true, false);
    EXPECT_EQ(Record(command),
              "{\"EventType\":\"CommandLine\",\"UserID\":1,\"Command\":\"LIVE: Cue 1 : Chan "
              "\xef\xbf\xbd\xef\xbf\xbd 1 #\",\"Context\":\"Cue 1\",\"State\":\"Live\","
              "\"TimeStamp\":1781512800.25}");
    // The lead byte c3 at the end has no second byte, so it becomes a single replacement
    // character.
    EXPECT_EQ(Record(macro),
              "{\"EventType\":\"Macro\",\"Number\":1,\"Value\":\"caf\xef\xbf\xbd\","
              "\"TimeStamp\":1781512800.25}");
    EXPECT_NE(Record(connection).find("bad \xef\xbf\xbd byte"), std::string::npos);
}

TEST(LogEventRecords, TimeStampFollowsTheEventTimeAtEachCall) {
    MacroEvent macro(1, "x");
    macro.EventTime = DateTime::FromSecondsSince1970(100.125);
    EXPECT_DOUBLE_EQ((*macro.Dict())["TimeStamp"].get<double>(), 100.125);
    macro.EventTime = DateTime::FromSecondsSince1970(200.5);
    EXPECT_DOUBLE_EQ((*macro.Dict())["TimeStamp"].get<double>(), 200.5);
    // back() is the last entry of the object, so this also holds TimeStamp to its place at the end
    // after a change of time.
    EXPECT_EQ(macro.Dict()->back(), platform::Json(200.5));
    // Without a moment there is no record at all, rather than one with a zero or missing stamp.
    macro.EventTime.reset();
    EXPECT_FALSE(macro.Dict().has_value());
}

// Cue 5 exists in lists 1 and 2, and the one in list 2 is made first, so a search by number alone
// could settle on the wrong cue.
TEST(CueEvent, TakesTheCueOnlyFromItsOwnList) {
    ScopedShow show;
    auto listTwo = show.data.GetCueByUUID("two");
    listTwo->CueList = 2, listTwo->ID = 5, listTwo->Label = "Other list", listTwo->TimeUp = 9000;
    auto partOnly = show.data.GetCueByUUID("part");
    partOnly->CueList = 1, partOnly->ID = 6, partOnly->Part = 1;
    auto listOne = show.data.GetCueByUUID("one");
    listOne->CueList = 1, listOne->ID = 5, listOne->Label = "Dawn", listOne->TimeUp = 2000;

    CueEvent one(1, 5, 0);
    EXPECT_EQ(one.CueObject, listOne);
    EXPECT_EQ(one.Label, "Dawn");
    // TimeUp is in milliseconds and Duration in seconds: 2000 becomes 2.0.
    EXPECT_DOUBLE_EQ(one.Duration, 2.0);

    CueEvent two(2, 5, 0);
    EXPECT_EQ(two.CueObject, listTwo);

    // List 3 has no cues. The event is still made, with an empty label, no duration and no CueData
    // in its record.
    CueEvent three(3, 5, 0);
    EXPECT_EQ(three.CueObject, nullptr);
    EXPECT_EQ(three.Label, "");
    EXPECT_EQ(three.Duration, 0);
    EXPECT_FALSE(three.Dict()->contains("CueData"));

    // Only part 0 describes a cue.
    EXPECT_EQ(CueEvent(1, 6, 0).CueObject, nullptr);

    // Label and duration stay as made; the record's cue data follows the cue.
    listOne->Label = "Dusk";
    // A duration taken anew would be 1.0; the event keeps its 2.0.
    listOne->TimeUp = 1000;
    EXPECT_EQ(one.Label, "Dawn");
    EXPECT_DOUBLE_EQ(one.Duration, 2.0);
    EXPECT_EQ((*one.Dict())["CueData"]["Label"], "Dusk");
}

TEST(LogEvent, RowViewsComeAndGoOnDemand) {
    ScopedLogRows rows;
    // Points at no real list. It is only handed on and compared with lastList, so nothing reached
    // from here may dereference it.
    auto list = reinterpret_cast<UILogList*>(0x1234);

    MacroEvent macro(3, "x");
    macro.CreateUIObject(list);
    auto first = macro.LogItem;
    // A second call while the row exists keeps that row and asks the factory for nothing.
    macro.CreateUIObject(list);
    EXPECT_EQ(macro.LogItem, first);
    ASSERT_EQ(rows.Made().size(), 1u);
    EXPECT_EQ(rows.Made()[0]->kind, "macro");
    macro.PurgeUIObject();
    EXPECT_FALSE(macro.HasUIObject());
    EXPECT_EQ(rows.Made()[0]->closed, 1);
    // Purging without a row does nothing, so the first row stays closed exactly once.
    macro.PurgeUIObject();
    EXPECT_EQ(rows.Made()[0]->closed, 1);
    // After a purge the event can get a row again, and it is a new one, the second the factory
    // made.
    macro.CreateUIObject(list);
    EXPECT_EQ(rows.Made().size(), 2u);

    CommandLineEvent command("LIVE: Cue 1 : Chan 1 #", 1);
    command.CreateUIObject(list);
    EXPECT_EQ(rows.Made().back()->kind, "console");
    EXPECT_EQ(rows.lastList, list);

    ConnectionEvent connection("up", false, true);
    connection.CreateUIObject(list);
    EXPECT_EQ(rows.Made().back()->kind, "connection up success");

    ContextChangeEvent header(&command);
    header.CreateUIObject(list);
    EXPECT_EQ(rows.Made().back()->kind, "header");

    ScopedShow show;
    CueEvent cue(1, 1, 0);
    TimeCodeEvent timeCode(0, 0, 0, 0, 25);
    // Taken just before the two calls: an unchanged count proves that the factory was not even
    // asked.
    const auto before = rows.Made().size();
    cue.CreateUIObject(list);
    timeCode.CreateUIObject(list);
    EXPECT_FALSE(cue.HasUIObject());
    EXPECT_FALSE(timeCode.HasUIObject());
    EXPECT_EQ(rows.Made().size(), before);
}

// Relies on no factory being installed, so it must not use ScopedLogRows. The call then does
// nothing, also with a null list.
TEST(LogEvent, WithoutARowFactoryEventsHaveNoRow) {
    MacroEvent macro(1, "x");
    macro.CreateUIObject(nullptr);
    EXPECT_FALSE(macro.HasUIObject());
}

// Made while a message is handled, every kind is dated by the message's arrival, not by the
// moment the handler got to it; made outside any message, by the present.
TEST(LogEvent, EveryKindIsDatedByTheMomentOfTheEventBeingHandled) {
    constexpr std::int64_t kMs = 1'000'000;
    ScopedShow show;
    struct Case {
        const char* name;
        // A function instead of a finished event, because the constructor does the dating and so
        // must run once inside the scope and once after it.
        std::function<std::unique_ptr<LogEvent>()> make;
    } cases[] = {
        {"cue", [] { return std::make_unique<CueEvent>(1, 7, 0.5f); }},
        {"command line", [] { return std::make_unique<CommandLineEvent>("Chan 1 At Full #", 1); }},
        {"macro", [] { return std::make_unique<MacroEvent>(12, "House"); }},
        {"connection", [] { return std::make_unique<ConnectionEvent>("Connected", false, true); }},
        {"time code", [] { return std::make_unique<TimeCodeEvent>(1, 2, 3, 4, 25.0); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::int64_t utcBefore = platform::Clock::NowUtcNanoseconds();
        {
            // Pretends that the message arrived 300 ms ago; the inner braces end this before the
            // second event is made.
            const platform::Clock::ArrivalScope arrival(platform::Clock::SteadyNanoseconds() -
                                                        300 * kMs);
            const std::unique_ptr<LogEvent> event = c.make();
            ASSERT_TRUE(event->EventTime);
            // Exact equality works because the moment stands still while the scope lasts, however
            // late it is asked for.
            EXPECT_EQ(event->EventTime->UtcNanoseconds(),
                      platform::Clock::EventMomentUtcNanoseconds());
            // The steady clock is read a little after utcBefore, so the event lies slightly less
            // than 300 ms before it. The bound of 299 leaves one millisecond for that gap.
            EXPECT_LE(event->EventTime->UtcNanoseconds(), utcBefore - 299 * kMs);
        }
        const std::unique_ptr<LogEvent> later = c.make();
        ASSERT_TRUE(later->EventTime);
        EXPECT_GE(later->EventTime->UtcNanoseconds(), utcBefore);
    }
}

// The header splits what the command's record shows as "Cue 5" into the word in Context and the
// number in TargetID. It also takes over the command's time instead of reading the clock.
TEST(ContextChangeEvent, CopiesTheCommandLinesTarget) {
    CommandLineEvent command("LIVE: Cue 5 : Chan 1 #", 1);
    ContextChangeEvent header(&command);
    EXPECT_EQ(header.Context, "Cue");
    EXPECT_EQ(header.TargetID, 5);
    EXPECT_EQ(header.TargetType, EOS::ConsoleTarget::Cue);
    EXPECT_EQ(header.State, EOS::ConsoleState::Live);
    EXPECT_EQ(header.EventTime, command.EventTime);

    // A null command line is allowed and leaves the target unknown and the context empty.
    ContextChangeEvent bare(nullptr);
    EXPECT_EQ(bare.Height, 14);
    EXPECT_EQ(bare.TargetType, EOS::ConsoleTarget::Unknown);
    EXPECT_EQ(bare.Context, "");
}

TEST(LogEventList, SearchFindsExactListAndNumberInOrder) {
    ScopedShow show;
    LogEventList list;
    EXPECT_EQ(list.Count(), 0);
    auto first = std::make_shared<CueEvent>(1, 5, 0.0f);
    list.LogEvents.push_back(first);
    list.LogEvents.push_back(std::make_shared<CueEvent>(2, 5, 0.0f));
    list.LogEvents.push_back(std::make_shared<CommandLineEvent>("LIVE: Cue 5 : Chan 1 #", 1));
    // Numbers are matched without rounding, so 5.0001 is not cue 5. Cue 5 of list 2 and the
    // command line that mentions Cue 5 must be passed over too.
    list.LogEvents.push_back(std::make_shared<CueEvent>(1, 5.0001, 0.0f));
    EXPECT_EQ(list.Count(), 4);
    auto found = list.SearchForCueEvents(1, 5);
    ASSERT_EQ(found.size(), 1u);
    EXPECT_EQ(found[0], first);

    auto second = std::make_shared<CueEvent>(1, 5, 0.0f);
    list.LogEvents.push_back(second);
    found = list.SearchForCueEvents(1, 5);
    ASSERT_EQ(found.size(), 2u);
    // Results keep the order of the log, so the event added later comes second.
    EXPECT_EQ(found[1], second);
    EXPECT_TRUE(list.SearchForCueEvents(3, 5).empty());
}
