/*
 * Checks how a ShowLog decides what to store, when a context header goes before a command line,
 * and which state and target an entry borrows from the active user. A table of steps drives a log
 * whose offsets are known, once bare and once shown by a list, and the hour file is read back at
 * the end. A long random run then compares the same decisions with a plain backward search of the
 * stored entries. Command lines and macros are settled after the add and before their results are
 * read.
 */
#include <random>

#include "log/ShowLog.h"
#include "show/CommandLineEvent.h"
#include "show/ConnectionEvent.h"
#include "show/ContextChangeEvent.h"
#include "show/CueEvent.h"
#include "show/HourFileReader.h"
#include "show/LogFiles.h"
#include "show/MacroEvent.h"
#include "show/TimeCodeEvent.h"
#include "tests/log/LogListFixtures.h"

using namespace logtest;
using EOS::ConsoleState;
using EOS::ConsoleTarget;
using showtest::Lines;

namespace {

// The first five add an entry; SuppressOff and NewList only change the log and skip the checks of
// a step.
enum class Op { Command, Macro, Connection, Cue, TimeCode, SuppressOff, NewList };

// One row of the table: what to add and what the log must hold afterwards. With header set, the
// add stores two entries, the header 14 above top. A top of -100 marks an entry that is stored but
// not shown. Rows with stored false leave top at 0, which is not read then.
struct Step {
    const char* name;
    Op op;
    std::int64_t user;
    const char* text;
    bool stored;
    bool header;
    std::int64_t top;  // of the entry itself
    // Command lines: the overrides; macros: the state and target they copied.
    ConsoleState state;
    ConsoleTarget target;
};

// Unknown together with None means that nothing was borrowed, which is also what a dropped line
// must keep.
constexpr auto U = ConsoleState::Unknown;
constexpr auto L = ConsoleState::Live;
constexpr auto B = ConsoleState::Blind;
constexpr auto None = ConsoleTarget::None;
constexpr auto Cue = ConsoleTarget::Cue;

// One list with ActiveUserID 6, then a fresh one.
const Step kSteps[] = {
    {"first active line opens with a header", Op::Command, 6, "LIVE: Cue 5 : Chan 1 @ Full #", true,
     true, 14, U, None},
    {"same target: no header", Op::Command, 6, "LIVE: Cue 5 : Chan 2 #", true, false, 36, U, None},
    {"another number: header", Op::Command, 6, "LIVE: Cue 6 : Chan 2 #", true, true, 72, U, None},
    {"no target: no header", Op::Command, 6, "LIVE: Chan 3 #", true, false, 94, U, None},
    {"target after a line without one: header", Op::Command, 6, "LIVE: Cue 6 : Chan 3 #", true,
     true, 130, U, None},
    {"another user borrows the active user's state", Op::Command, 2, "BLIND: Preset 3 : Chan 1 #",
     true, false, 152, L, Cue},
    {"a macro copies it", Op::Macro, 0, "", true, false, 174, L, Cue},
    {"connection", Op::Connection, 0, "", true, false, 196, U, None},
    {"selecting only is dropped", Op::Command, 6, "LIVE: Cue 6 : Cue 6 #", false, false, 0, U,
     None},
    {"letter case is ignored", Op::Command, 6, "live: Cue 6 : cUE 6 #", false, false, 0, U, None},
    {"a cue's own form, double blanks collapsed", Op::Command, 6, "LIVE: Cue  2/7 : Cue 2/7 #",
     false, false, 0, U, None},
    {"a palette selection is dropped", Op::Command, 6,
     "LIVE: Intensity Palette 3 : Intensity Palette 3 #", false, false, 0, U, None},
    {"only cues have the second form", Op::Command, 6,
     "LIVE: Intensity Palette 3 : Intensity  Palette 3 #", true, true, 226, U, None},
    {"kinds without a prefix are kept", Op::Command, 6, "LIVE: Effect 3 : Effect 3 #", true, true,
     262, U, None},
    {"a fractional number", Op::Command, 6, "LIVE: Cue 6.5 : Cue 6.5 #", false, false, 0, U, None},
    {"cue event", Op::Cue, 0, "", true, false, -100, U, None},
    {"time code event", Op::TimeCode, 0, "", true, false, -100, U, None},
    {"repeated line", Op::Command, 6, "LIVE: Effect 3 : Chan 1 #", true, false, 284, U, None},
    {"repeated again", Op::Command, 6, "LIVE: Effect 3 : Chan 1 #", true, false, 306, U, None},
    {"suppression off", Op::SuppressOff, 0, "", false, false, 0, U, None},
    {"a selection is then kept", Op::Command, 6, "BLIND: Cue 6 : Cue 6 #", true, true, 342, U,
     None},
    {"another user borrows the newest", Op::Command, 3, "LIVE: Chan 9 #", true, false, 364, B, Cue},
    {"a macro too", Op::Macro, 0, "", true, false, 386, B, Cue},

    {"fresh list", Op::NewList, 0, "", false, false, 0, U, None},
    {"no active line yet: nothing to borrow", Op::Command, 2, "LIVE: Cue 1 : Chan 1 #", true, false,
     0, U, None},
    {"nor for a macro", Op::Macro, 0, "", true, false, 22, U, None},
    {"the active user's first line after another's: no header", Op::Command, 6,
     "LIVE: Cue 1 : Chan 1 #", true, false, 44, U, None},
    {"and its next line on the same target", Op::Command, 6, "LIVE: Cue 1 : Chan 2 #", true, false,
     66, U, None},
};

// Both table tests share RunSteps, so a bare log and a shown one must give the same entries,
// offsets and file lines; only the UI objects and rows may differ.
class ShowLogAdding : public LogListTest {
protected:
    // Runs the steps on a log, shown by a list when `shown`: the log's rules, its lines and the
    // events it raises, and with a list the rows placed for what it stores.
    void RunSteps(bool shown) {
        std::shared_ptr<ShowLog> log;
        std::unique_ptr<UILogList> list;
        int added = 0;
        // Starts a new log, and a new list on it when shown. The old list goes first, before the
        // log it was made for is replaced. No step sets ActiveUserID, so the table counts on a new
        // ShowLog starting with 6.
        auto fresh = [&] {
            list.reset();
            log = std::make_shared<ShowLog>();
            if (shown) list = MakeList(300, 229, log);
            // The counter wraps the callback found here instead of replacing it, so a list still
            // redraws. It has to be hooked in after MakeList, or it would miss a callback the list
            // sets; without a list the callback may be empty.
            const auto redraw = log->ShownEntryAdded.Get();
            log->ShownEntryAdded.Set([&added, redraw] {
                ++added;
                if (redraw) redraw();
            });
        };
        auto settle = [&] {
            Settle(*log);
            if (list) Settle(*list);
        };
        fresh();
        // Both counts run on across NewList, because the second log writes to the same hour file.
        std::int64_t written = 0;
        // What GetLogEvents must return: command lines and cue events. Macros, connections and
        // time codes are written but not counted here.
        std::int64_t readBack = 0;
        for (const Step& step : kSteps) {
            SCOPED_TRACE(step.name);
            if (step.op == Op::NewList) {
                fresh();
                continue;
            }
            const auto before = log->EventList->LogEvents.size();
            const auto heightBefore = log->ContentHeight();
            const auto rowsBefore = rows_.factory().made;
            const int addedBefore = added;
            // Held as the base type, so that one pointer comparison can show that the log stored
            // this very object as its newest entry.
            std::shared_ptr<LogEvent> entry;
            switch (step.op) {
                case Op::Command: {
                    auto line = std::make_shared<CommandLineEvent>(step.text, step.user);
                    log->AddCommandLineEvent(line);
                    settle();
                    // Checked before the test for stored below, so dropped lines are covered too.
                    EXPECT_EQ(line->StateOverride, step.state);
                    EXPECT_EQ(line->TargetOverride, step.target);
                    entry = line;
                    // Counted up front; the branch for dropped lines takes it back.
                    ++readBack;
                    break;
                }
                case Op::Macro: {
                    auto macro = std::make_shared<MacroEvent>(4, "Go");
                    log->AddMacroEvent(macro);
                    settle();
                    EXPECT_EQ(macro->State, step.state);
                    EXPECT_EQ(macro->TargetType, step.target);
                    entry = macro;
                    break;
                }
                case Op::Connection:
                    entry = std::make_shared<ConnectionEvent>("up", false, true);
                    log->AddConnectionEvent(std::static_pointer_cast<ConnectionEvent>(entry));
                    settle();
                    break;
                case Op::Cue:
                    entry = std::make_shared<CueEvent>(1, 5, 0.0f);
                    log->AddCueEvent(std::static_pointer_cast<CueEvent>(entry));
                    ++readBack;
                    break;
                case Op::TimeCode:
                    entry = std::make_shared<TimeCodeEvent>(1, 2, 3, 4, 25.0);
                    log->AddTimeCodeEvent(std::static_pointer_cast<TimeCodeEvent>(entry));
                    break;
                default:
                    // There is no entry to check, so continue leaves the switch and goes on with
                    // the next step. The setting lasts until NewList makes another log.
                    log->suppressContextChangeOnly = false;
                    continue;
            }
            // Needed for cue and time code events, whose cases do not settle themselves.
            settle();
            const auto& events = log->EventList->LogEvents;
            if (!step.stored) {
                EXPECT_EQ(events.size(), before);
                EXPECT_EQ(log->ContentHeight(), heightBefore);
                EXPECT_EQ(added, addedBefore);                // nothing to redraw for
                EXPECT_EQ(rows_.factory().made, rowsBefore);  // no redraw
                if (step.op == Op::Command) --readBack;
                continue;
            }
            ++written;
            // A header goes in directly before its line: with 5 entries stored, the header becomes
            // index 5 and the line index 6, so events[before] below is the header. The check is
            // fatal because that index must exist.
            ASSERT_EQ(events.size(), before + (step.header ? 2 : 1));
            EXPECT_EQ(events.back(), entry);
            // Tops add up from the heights. The first line has its header at 0, sits at 14 and
            // ends at 36, where the second line starts without a header. The third needs a header
            // at 58 and so lands at 72.
            EXPECT_EQ(entry->Top, step.top);
            if (step.header) {
                auto header = std::dynamic_pointer_cast<ContextChangeEvent>(events[before]);
                ASSERT_TRUE(header);
                EXPECT_EQ(header->Top, step.top - 14);
                EXPECT_EQ(header->Height, 14);
                EXPECT_EQ(header->HasUIObject(), shown);
            }
            // Hidden entries take no room: the total stays, nothing is announced, and there is no
            // UI object even with a list.
            if (step.top < 0) {
                EXPECT_EQ(entry->Height, 0);
                EXPECT_EQ(log->ContentHeight(), heightBefore);
                EXPECT_EQ(added, addedBefore);
                EXPECT_FALSE(entry->HasUIObject());
            } else {
                EXPECT_EQ(log->ContentHeight(), step.top + entry->Height);
                // One announcement for each add, even when a header went in with the line.
                EXPECT_EQ(added, addedBefore + 1);
                EXPECT_EQ(entry->HasUIObject(), shown);
            }
            // The checks above use the entry's own Height; this one pins it for the first line, 14
            // for the header plus 22 for the line.
            if (step.top == 14) {
                EXPECT_EQ(log->ContentHeight(), 36);
            }
        }
        list.reset();

        // Every stored entry but the headers has its line, after the file's first.
        EXPECT_EQ(static_cast<std::int64_t>(Lines(LogFilePath(now_)).size()), written + 1);
        // Over the whole table this is 16 read back of 21 written; three macros, a connection and
        // a time code make up the difference.
        auto read = GetLogEvents(show_.data, now_.AddSeconds(-1), 10);
        EXPECT_EQ(read->Count(), readBack);
        EXPECT_EQ(read->SkippedLines, 0);
    }
};

}  // namespace

TEST_F(ShowLogAdding, SequenceOfEntries) { RunSteps(false); }

// The same steps shown: a row for every shown entry, none for the others, and no redraw for a
// dropped line.
TEST_F(ShowLogAdding, AListPlacesRowsForWhatTheLogStores) { RunSteps(true); }

// Each add, and WriteRecordOnly, must drop a null without storing a placeholder. No hour file may
// exist afterwards, so creating a ShowLog must not start one either.
TEST_F(ShowLogAdding, NullEventsAreIgnored) {
    auto log = std::make_unique<ShowLog>();
    log->AddCommandLineEvent(nullptr);
    log->AddConnectionEvent(nullptr);
    log->AddCueEvent(nullptr);
    log->AddMacroEvent(nullptr);
    log->AddTimeCodeEvent(nullptr);
    log->WriteRecordOnly(nullptr);
    Settle(*log);
    EXPECT_TRUE(log->EventList->LogEvents.empty());
    EXPECT_FALSE(std::filesystem::exists(LogFilePath(now_)));
}

namespace {

// The decisions as a walk over everything stored, newest first.
struct Walk {
    // Points at an entry of the list. The list holds its entries by pointer, so they stay put
    // while it grows and this can still be read after the next add.
    const CommandLineEvent* activeLine = nullptr;
    // Whether another user's command line was met before the walk stopped; it matters only when
    // activeLine is null.
    bool passedOther = false;
};

// Stops at the newest line of the active user; headers, macros and other entries are passed over
// without counting. With lines by users 6, 2 and 1 in that order, user 6 gives that first line and
// true, user 7 gives null and true, and an empty list gives null and false.
Walk WalkBack(const LogEventList& list, std::int64_t activeUser) {
    Walk walk;
    for (auto it = list.LogEvents.rbegin(); it != list.LogEvents.rend(); ++it) {
        auto* line = dynamic_cast<const CommandLineEvent*>(it->get());
        if (!line) continue;
        if (line->UserID == activeUser) {
            walk.activeLine = line;
            break;
        }
        walk.passedOther = true;
    }
    return walk;
}

}  // namespace

TEST_F(ShowLogAdding, RandomRunMatchesABackwardWalk) {
    ShowLog log(ShowLog::WithoutFiles{});
    // The fixed seed repeats the same run every time, so the step printed by a failed check can be
    // reached again.
    std::mt19937 random(18);

    struct Phase {
        // The first step that no longer belongs to the phase. The last phase ends at 20000 like
        // the loop, so the index never runs past the vector.
        int until;
        std::int64_t activeUser;
        std::vector<std::int64_t> users;
    };
    // Long stretches in which the active user has no line at all.
    const std::vector<Phase> phases = {
        {6000, 6, {1, 2, 6}}, {10000, 7, {1, 2}}, {14000, 7, {1, 2, 7}},
        {17000, 9, {1, 2}},   {20000, 9, {1, 9}},
    };
    const std::vector<std::string> targets = {"Cue 1", "Cue 2", "Cue 2.5", "Preset 4", "Effect 2"};
    std::size_t phase = 0;
    int headers = 0, borrowed = 0, macrosCopied = 0;
    for (int step = 0; step < 20000; ++step) {
        if (step >= phases[phase].until) ++phase;
        log.ActiveUserID = phases[phase].activeUser;
        const auto& users = phases[phase].users;
        // Has to be taken before the add: afterwards the new line could be the active user's
        // newest and would be compared with itself.
        const Walk walk = WalkBack(*log.EventList, log.ActiveUserID);
        const auto before = log.EventList->LogEvents.size();
        // Six values in ten give a command line, two a macro, one a connection and one a cue
        // event.
        const int kind = random() % 10;
        if (kind < 6) {
            const std::int64_t user = users[random() % users.size()];
            const std::string& target = targets[random() % targets.size()];
            const int form = random() % 6;
            // Form 0 has no target, form 1 only selects its target, and forms 2 to 5 work on it,
            // odd ones live and even ones blind. Form 3 with Cue 2 gives "LIVE: Cue 2 : Chan 3 #".
            std::string text = form == 0   ? "LIVE: Chan 1 #"
                               : form == 1 ? "BLIND: " + target + " : " + target + " #"
                                           : (form % 2 ? "LIVE: " : "BLIND: ") + target +
                                                 " : Chan " + std::to_string(form) + " #";
            auto line = std::make_shared<CommandLineEvent>(text, user);
            log.AddCommandLineEvent(line);
            Settle(log);
            // Selections of cues and presets are dropped whoever sent them, while an effect's is
            // stored and goes on to the checks below.
            if (form == 1 && line->TargetType != ConsoleTarget::Effect) {
                ASSERT_EQ(log.EventList->LogEvents.size(), before) << text;
                continue;
            }
            // A header is due when the target differs from that of the active user's last line,
            // whatever others did in between; a last line without a target differs too. With no
            // such line, it is due only if no other user has a line yet, so user 7's first line
            // gets none.
            bool header = false;
            if (user == log.ActiveUserID && line->TargetType != ConsoleTarget::None)
                header = walk.activeLine ? walk.activeLine->TargetType != line->TargetType ||
                                               walk.activeLine->TargetID != line->TargetID
                                         : !walk.passedOther;
            ASSERT_EQ(log.EventList->LogEvents.size(), before + (header ? 2 : 1)) << step;
            headers += header;
            // The active user's own lines keep Unknown and None, and so does everyone's line while
            // the active user has none to borrow from.
            const bool borrows = user != log.ActiveUserID && walk.activeLine;
            borrowed += borrows;
            ASSERT_EQ(line->StateOverride, borrows ? walk.activeLine->State : U) << step;
            ASSERT_EQ(line->TargetOverride, borrows ? walk.activeLine->TargetType : None) << step;
        } else if (kind < 8) {
            auto macro = std::make_shared<MacroEvent>(1, "m");
            log.AddMacroEvent(macro);
            Settle(log);
            // A macro copies whenever the active user has a line, even if others have sent newer
            // ones.
            macrosCopied += walk.activeLine != nullptr;
            ASSERT_EQ(macro->State, walk.activeLine ? walk.activeLine->State : U) << step;
            ASSERT_EQ(macro->TargetType, walk.activeLine ? walk.activeLine->TargetType : None)
                << step;
        } else if (kind == 8) {
            log.AddConnectionEvent(std::make_shared<ConnectionEvent>("x", true, false));
            Settle(log);
        } else {
            log.AddCueEvent(std::make_shared<CueEvent>(1, 1, 0.0f));
        }
    }
    // The run really exercised each decision.
    EXPECT_GT(headers, 100);
    EXPECT_GT(borrowed, 100);
    EXPECT_GT(macrosCopied, 100);

    // The layout too: shown entries stacked without gaps, hidden ones at -100.
    std::int64_t top = 0;
    // Only shown entries, headers included, move top on. Heights of 14, 22 and 0 must give tops of
    // 0, 14 and -100 and a total of 36.
    for (const auto& entry : log.EventList->LogEvents) {
        if (entry->Height == 0) {
            ASSERT_EQ(entry->Top, -100);
            continue;
        }
        ASSERT_EQ(entry->Top, top);
        top += entry->Height;
    }
    EXPECT_EQ(log.ContentHeight(), top);
}
