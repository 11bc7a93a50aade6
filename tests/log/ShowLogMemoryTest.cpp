// A long show: older shown entries leave memory for their lines in the hour files and come back
// as they were when a view asks for them.
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "log/LogWriteRecovery.h"
#include "log/ShowLog.h"
#include "platform/Application.h"
#include "show/CommandLineEvent.h"
#include "show/ConnectionEvent.h"
#include "show/ContextChangeEvent.h"
#include "show/CueEvent.h"
#include "show/LogFiles.h"
#include "show/MacroEvent.h"
#include "tests/common/HeldSync.h"
#include "tests/common/UserInput.h"
#include "tests/common/WriterBounds.h"
#include "tests/log/LogListFixtures.h"

using namespace logtest;
using EOS::ConsoleState;
using EOS::ConsoleTarget;

namespace {

// What a view shows of a shown entry.
struct Seen {
    std::string kind;
    std::int64_t top = 0;
    std::int64_t height = 0;
    std::string text;
    int state = 0;
    int target = 0;
    double seconds = 0;

    bool operator==(const Seen&) const = default;
};

void PrintTo(const Seen& seen, std::ostream* out) {
    *out << seen.kind << " at " << seen.top << ": \"" << seen.text << "\"";
}

Seen SeenOf(const LogEvent& entry) {
    Seen seen;
    seen.top = entry.Top;
    seen.height = entry.Height;
    seen.seconds = entry.EventTime ? entry.EventTime->SecondsFrom1970() : -1;
    if (const auto* header = dynamic_cast<const ContextChangeEvent*>(&entry)) {
        seen.kind = "header";
        seen.text = header->Context + " " + std::to_string(header->TargetID);
        seen.state = static_cast<int>(header->State);
        seen.target = static_cast<int>(header->TargetType);
    } else if (const auto* line = dynamic_cast<const CommandLineEvent*>(&entry)) {
        seen.kind = "console";
        seen.text = std::string(line->Command) + " / " + std::to_string(line->UserID);
        seen.state = static_cast<int>(line->StateOverride);
        seen.target = static_cast<int>(line->TargetOverride);
    } else if (const auto* macro = dynamic_cast<const MacroEvent*>(&entry)) {
        seen.kind = "macro";
        seen.text = std::to_string(macro->Number) + " " + macro->Value;
        seen.state = static_cast<int>(macro->State);
        seen.target = static_cast<int>(macro->TargetType);
    } else if (const auto* connection = dynamic_cast<const ConnectionEvent*>(&entry)) {
        seen.kind = "connection";
        seen.text = connection->Message + (connection->Error ? " error" : "") +
                    (connection->Success ? " success" : "");
    }
    return seen;
}

class ShowLogMemory : public LogListTest {
protected:
    // Tens of thousands of lines: what they hold matters here, not that each reached the disk.
    testsupport::HeldSync sync_{testsupport::HeldSync::Mode::Skipped};

    // Adds `count` steps of a mix of every shown kind (with headers and borrowed state) and
    // fired cues, a millisecond apart, ending each hundred steps' turn.
    void AddMix(ShowLog& log, int count) {
        for (int i = 0; i < count; ++i, ++step_) {
            const platform::DateTime moment = now_.AddSeconds(step_ / 1000.0);
            std::shared_ptr<LogEvent> added;
            switch (step_ % 6) {
                case 0:
                case 1: {
                    const std::string text = (step_ % 12 < 6 ? "LIVE: Cue " : "BLIND: Cue ") +
                                             std::to_string(step_ % 7) + " : Chan " +
                                             std::to_string(step_) + " #";
                    auto line = std::make_shared<CommandLineEvent>(text, step_ % 2 ? 2 : 6);
                    line->EventTime = moment;
                    log.AddCommandLineEvent(line);
                    break;
                }
                case 2: {
                    auto macro =
                        std::make_shared<MacroEvent>(step_ % 50, "m " + std::to_string(step_));
                    macro->EventTime = moment;
                    log.AddMacroEvent(macro);
                    break;
                }
                case 3: {
                    auto connection = std::make_shared<ConnectionEvent>(
                        "link " + std::to_string(step_), step_ % 4 == 3, step_ % 3 == 0);
                    connection->EventTime = moment;
                    log.AddConnectionEvent(connection);
                    break;
                }
                default: {
                    auto cue = std::make_shared<CueEvent>(1, step_ % 9, 0.0f);
                    cue->EventTime = moment;
                    log.AddCueEvent(cue);
                    break;
                }
            }
            if (step_ % 100 == 99) Settle(log);
        }
        Settle(log);
    }

    std::vector<Seen> SeenNow(const ShowLog& log) {
        std::vector<Seen> seen;
        for (std::size_t i = 0; i < log.ShownCount(); ++i) {
            const auto entry = log.ShownEntry(i);
            Seen unreadable;
            unreadable.kind = "unreadable";
            seen.push_back(entry ? SeenOf(*entry) : unreadable);
        }
        return seen;
    }

    int step_ = 0;
};

}  // namespace

TEST_F(ShowLogMemory, OlderEntriesLeaveMemoryAndComeBackAsTheyWere) {
    auto log = std::make_shared<ShowLog>();
    AddMix(*log, 60);
    // What every shown entry looks like while all are in memory.
    std::vector<Seen> expected = SeenNow(*log);
    std::vector<std::weak_ptr<LogEvent>> early;
    for (std::size_t i = 0; i < log->ShownCount(); ++i) early.push_back(log->ShownEntry(i));

    AddMix(*log, 2 * static_cast<int>(ShowLog::kKeptEvents));
    for (std::size_t i = expected.size(); i < log->ShownCount(); ++i)
        if (i + ShowLog::kKeptEvents >= log->ShownCount())
            expected.push_back(SeenOf(*log->ShownEntry(i)));
    ASSERT_GT(log->ShownCount(), ShowLog::kKeptEvents + 1000);

    // The early ones have left memory, and the event list keeps the newest only.
    for (const auto& entry : early) EXPECT_TRUE(entry.expired());
    EXPECT_LE(log->EventList->LogEvents.size(), 2 * ShowLog::kKeptEvents);
    EXPECT_EQ(log->EventList->LogEvents.back(), log->ShownEntry(log->ShownCount() - 1));

    // Each read back as it was: kind, place, text, borrowed state and moment.
    const std::vector<Seen> now = SeenNow(*log);
    for (std::size_t i = 0; i < 60 * 4 / 6; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(now[i].kind, expected[i].kind);
        EXPECT_EQ(now[i].top, expected[i].top);
        EXPECT_EQ(now[i].height, expected[i].height);
        EXPECT_EQ(now[i].text, expected[i].text);
        EXPECT_EQ(now[i].state, expected[i].state);
        EXPECT_EQ(now[i].target, expected[i].target);
        EXPECT_NEAR(now[i].seconds, expected[i].seconds, 1e-6);
    }
    // The whole log stays stacked without gaps, the read-back part too.
    std::int64_t top = 0;
    for (std::size_t i = 0; i < now.size(); ++i) {
        ASSERT_NE(now[i].kind, "unreadable") << i;
        ASSERT_EQ(now[i].top, top) << i;
        top += now[i].height;
    }
    EXPECT_EQ(log->ContentHeight(), top);
    // The newest are the very events that were added.
    for (std::size_t i = now.size() - 100; i < now.size(); ++i)
        EXPECT_EQ(now[i], expected[i - now.size() + expected.size()]);
}

TEST_F(ShowLogMemory, ScrollingToTheStartShowsRowsReadBackFromTheHourFile) {
    auto log = std::make_shared<ShowLog>();
    auto list = MakeList(300, 229, log);
    Settle(*list);
    AddMix(*log, 60);
    const std::vector<Seen> first = SeenNow(*log);
    AddMix(*log, 2 * static_cast<int>(ShowLog::kKeptEvents));
    Settle(*list);
    ASSERT_GT(list->yScroll()->Value(), 100000);

    // A fast turn of the wheel to the very start.
    userinput::Wheel(list.get(), 120 * 40000);
    Settle(*list);
    ASSERT_EQ(list->yScroll()->Value(), 0);
    const auto& rows = list->VisibleItems();
    ASSERT_GE(rows.size(), 10u);
    for (std::size_t i = 0; i < rows.size(); ++i) {
        SCOPED_TRACE(i);
        ASSERT_TRUE(rows[i]);
        EXPECT_EQ(static_cast<TestRow*>(rows[i].data())->Kind, first[i].kind);
        EXPECT_EQ(rows[i]->y(), first[i].top);
    }

    // An hour file that went away leaves its old entries without rows, and the list goes on.
    std::filesystem::remove(LogFilePath(now_));
    userinput::Wheel(list.get(), -120 * 40000);
    Settle(*list);
    userinput::Wheel(list.get(), 120 * 40000);
    Settle(*list);
    EXPECT_TRUE(list->VisibleItems().empty());
    EXPECT_EQ(log->ShownEntry(0), nullptr);
}

TEST_F(ShowLogMemory, EntriesWhoseLinesWereNotWrittenStayInMemory) {
    std::filesystem::create_directory(LogFilePath(now_));  // the hour's file cannot be written
    // The writer keeps fewer than come (a limit far below the program's).
    testsupport::ScopedWriterBounds bounds(testsupport::KeepingAtMost(5000));
    auto log = std::make_shared<ShowLog>();
    AddMix(*log, 60);
    std::vector<std::shared_ptr<LogEvent>> early;
    for (std::size_t i = 0; i < log->ShownCount(); ++i) early.push_back(log->ShownEntry(i));
    AddMix(*log, static_cast<int>(ShowLog::kKeptEvents) + 6000);
    EXPECT_FALSE(notices_.texts.empty());

    // More were waiting than the recovery keeps, so the oldest lines are lost to the file; their
    // rows are not.
    for (std::size_t i = 0; i < early.size(); ++i) EXPECT_EQ(log->ShownEntry(i), early[i]) << i;

    // Once the file can be written, the kept ones go to it and later ones leave memory again.
    std::filesystem::remove(LogFilePath(now_));
    ASSERT_TRUE(KeptLinesWrittenByTheRetry(*log));
    AddMix(*log, 2 * static_cast<int>(ShowLog::kKeptEvents));
    EXPECT_EQ(log->KeptLogLines(), 0u);
    EXPECT_EQ(log->ShownEntry(0), early[0]);
    const std::size_t newest = log->ShownCount() - 1;
    EXPECT_NE(log->ShownEntry(newest - ShowLog::kKeptEvents - 100), nullptr);
}

// The hour file changed under the log: a line gone (every later one moves up) or a line's text
// changed in place (every offset stays). An old entry reads back as it was or not at all, never
// as another line.
TEST_F(ShowLogMemory, ARewrittenHourFileGivesNothingInPlaceOfAnotherLine) {
    const struct {
        const char* name;
        void (*rewrite)(std::string& text);
    } kCases[] = {
        {"less its second line",
         [](std::string& text) {
             const std::size_t first = text.find('\n') + 1;
             text.erase(first, text.find('\n', first) + 1 - first);
         }},
        {"a digit changed in place",
         [](std::string& text) {
             // In the first command line: "Chan 0 #" becomes "Chan 9 #", the same length.
             const std::size_t at = text.find("Chan 0 #");
             ASSERT_NE(at, std::string::npos);
             text[at + 5] = '9';
         }},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        step_ = 0;
        std::filesystem::remove(LogFilePath(now_));
        auto log = std::make_shared<ShowLog>();
        AddMix(*log, 600);
        const std::vector<Seen> expected = SeenNow(*log);
        AddMix(*log, 2 * static_cast<int>(ShowLog::kKeptEvents));
        // The first entries are read back from the file.
        ASSERT_GT(log->ShownCount(), ShowLog::kKeptEvents + expected.size());
        ASSERT_EQ(log->ShownEntry(0) ? SeenOf(*log->ShownEntry(0)) : Seen{}, expected[0]);

        std::string text;
        {
            std::ifstream in(LogFilePath(now_), std::ios::binary);
            std::stringstream bytes;
            bytes << in.rdbuf();
            text = bytes.str();
        }
        c.rewrite(text);
        std::ofstream(LogFilePath(now_), std::ios::binary | std::ios::trunc) << text;

        int unreadable = 0;
        for (std::size_t i = 0; i < expected.size(); ++i) {
            const auto entry = log->ShownEntry(i);
            if (!entry) {
                ++unreadable;
                continue;
            }
            EXPECT_EQ(SeenOf(*entry), expected[i]) << i;
        }
        // The damage shows: the changed line, or every line after the gap.
        EXPECT_GE(unreadable, 1);
    }
}

// A report places the lines it landed through an index from its lines to their entries: it looks
// at each of them (and a header before one) and at none of the entries still waiting, here a
// blocked hour's hundred thousand, which stay in memory meanwhile. Entries that left memory
// before their line landed find their place all the same and read back as they were.
TEST_F(ShowLogMemory, AReportLooksOnlyAtTheEntriesOfTheLinesItLanded) {
    const platform::DateTime blockedHour = now_.AddSeconds(-3600);
    std::filesystem::create_directory(LogFilePath(blockedHour));
    auto log = std::make_shared<ShowLog>();
    constexpr int kBlocked = 100000;
    std::vector<std::weak_ptr<LogEvent>> blocked;
    for (int i = 0; i < kBlocked; ++i) {
        auto connection =
            std::make_shared<ConnectionEvent>("blocked " + std::to_string(i), false, true);
        connection->EventTime = blockedHour.AddSeconds(i / 1000.0);
        log->AddConnectionEvent(connection);
        if (i < 10) blocked.push_back(connection);
        if (i % 5000 == 4999) log->WriteWaiting();
    }
    Settle(*log);
    ASSERT_EQ(log->KeptLogLines(), static_cast<std::size_t>(kBlocked));

    // The next lines leave memory before the disk takes them: their write is held.
    testsupport::HeldWrite writes(testsupport::HeldWrite::Mode::Held);
    const std::size_t firstLanding = log->ShownCount();
    for (int i = 0; i < 2 * static_cast<int>(ShowLog::kKeptEvents); ++i, ++step_) {
        const std::string text =
            "LIVE: Cue " + std::to_string(step_ % 7) + " : Chan " + std::to_string(step_) + " #";
        auto line = std::make_shared<CommandLineEvent>(text, step_ % 3 ? 6 : 2);
        line->EventTime = now_.AddSeconds(step_ / 1000.0);
        log->AddCommandLineEvent(line);
    }
    std::vector<Seen> expected;
    for (std::size_t i = firstLanding; i < log->ShownCount(); ++i)
        expected.push_back(SeenOf(*log->ShownEntry(i)));
    std::weak_ptr<LogEvent> firstLanded = log->ShownEntry(firstLanding);
    log->WriteWaiting();
    ASSERT_TRUE(writes.WaitUntilAWriteIsHeld(std::chrono::seconds(60))) << "the lines' write";

    const std::uint64_t visitsBefore = log->PlacingVisits();
    writes.LetGo();
    Settle(*log);
    const std::size_t landed = log->ShownCount() - firstLanding;
    const std::uint64_t visits = log->PlacingVisits() - visitsBefore;
    EXPECT_GE(visits, 2 * ShowLog::kKeptEvents) << "one for each command line";
    EXPECT_LE(visits, 2 * landed) << "with " << kBlocked << " entries waiting";

    // The blocked hour's entries wait in memory; the landed ones have left it and read back from
    // their lines.
    for (const auto& entry : blocked) EXPECT_FALSE(entry.expired());
    EXPECT_TRUE(firstLanded.expired());
    EXPECT_EQ(log->ShownEntry(0), blocked[0].lock());
    for (std::size_t i = 0; i < expected.size(); i += 97) {
        SCOPED_TRACE(i);
        const auto entry = log->ShownEntry(firstLanding + i);
        ASSERT_NE(entry, nullptr);
        EXPECT_EQ(SeenOf(*entry).kind, expected[i].kind);
        EXPECT_EQ(SeenOf(*entry).text, expected[i].text);
        EXPECT_EQ(SeenOf(*entry).top, expected[i].top);
    }
}

// A log that goes as the program quits leaves what it holds to the process's end, where freeing
// a backlog would run past the quit's bound; one that goes while the program runs frees it.
TEST_F(ShowLogMemory, ALogGoingAsTheProgramQuitsLeavesItsEntriesToTheProcessEnd) {
    for (const bool quitting : {false, true}) {
        SCOPED_TRACE(quitting ? "as the program quits" : "while it runs");
        std::vector<std::weak_ptr<LogEvent>> entries;
        {
            auto log = std::make_shared<ShowLog>();
            for (int i = 0; i < 100; ++i) {
                auto connection =
                    std::make_shared<ConnectionEvent>("line " + std::to_string(i), false, true);
                log->AddConnectionEvent(connection);
                entries.push_back(connection);
            }
            Settle(*log);
            if (quitting) {
                platform::Application::StartQuitBound();
                platform::Application::EndQuitBound();
            }
        }
        platform::Application::ForgetQuitBound();
        for (const auto& entry : entries) ASSERT_EQ(entry.expired(), !quitting);
    }
}
