// What the user is told of the hour files' failures, as the writer's reports come: one notice a
// run of failures, which tells lines lost as soon as they are dropped (again, once, if it was
// closed) and says the log is written again once it is while it is still open.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "log/LogWriteRecovery.h"
#include "platform/Dialogs.h"

namespace {

using Report = platform::FileWriter::Report;

// The notices as the user sees them: open by key until the user closes one.
class Notices {
public:
    // The handlers below capture this object, so it has to be in place before the code under test
    // raises a notice, and must not be moved or copied while they are installed.
    Notices() {
        platform::Dialogs::Fake fake;
        // Each call is recorded in shown, but a key that is already open keeps its text. A second
        // notice raised while the first is open therefore appears as an extra entry in shown, and
        // fails the case.
        fake.notice = [this](const std::string& key, const std::string& text) {
            shown.push_back(text);
            if (!open.count(key)) open[key] = text;
        };
        // Returns false when the key is not open, which is how the caller learns that the user
        // closed the notice. A replaced text goes to open only, so an update in place leaves shown
        // as it was.
        fake.replaceNotice = [this](const std::string& key, const std::string& text) {
            const auto found = open.find(key);
            if (found == open.end()) return false;
            found->second = text;
            return true;
        };
        platform::Dialogs::SetFake(fake);
    }
    // Installs an empty fake so that no handler is left pointing at this object once it is gone.
    ~Notices() { platform::Dialogs::SetFake({}); }

    std::vector<std::string> shown;
    std::map<std::string, std::string> open;
};

// An empty failure stands for a round that succeeded. Only the number of elements in dropped
// matters to these cases: 3 of them are told as "3 events were lost".
Report WriteRound(const std::string& failure, std::size_t kept, std::size_t dropped = 0) {
    Report report;
    report.roundEnd = true;
    report.failure = failure;
    report.kept = kept;
    report.dropped.assign(dropped, 1);
    return report;
}

// The outcome goes in syncFailure, not failure, and roundEnd keeps its default. An empty string is
// a good sync, which ends the run just as a good write round does.
Report SyncReport(const std::string& failure) {
    Report report;
    report.fromSyncer = true;
    report.syncFailure = failure;
    return report;
}

const std::string kFull = "cannot write hour.txt: No space left on device";
const std::string kFullNotice = "The event log could not be written (" + kFull +
                                "). Events are kept and written when writing works again.";
const std::string kWrittenAgain = "The event log is written again.";

// The caller passes the verb with the count, "1 event was" or "3 events were", because it has to
// agree with the number.
std::string LossNotice(const std::string& lost) {
    return "The event log could not be written (" + kFull + "). " + lost +
           " lost: too many were waiting for the disk. Newer events are kept and written when "
           "writing works again.";
}

}  // namespace

TEST(LogWriteNotices, TheFailuresNoticeSaysWhenTheLogIsWrittenAgain) {
    struct Step {
        Report report;
        bool userCloses = false;  // before the report
    };
    struct Case {
        const char* name;
        std::vector<Step> steps;
        std::vector<std::string> shown;  // notices shown, in order
        std::string open;                // what the failure's notice says at the end; "": closed
    };
    // Each case is one sequence of reports. In the one where the next run counts its own loss, the
    // first run drops 2 and recovers, and the user closes the notice. The second run then shows a
    // new plain notice, and its single dropped line turns that into "1 event was", not 3.
    const std::vector<Case> cases = {
        {"room comes back, nothing lost",
         {{WriteRound(kFull, 5)}, {WriteRound("", 0)}},
         {kFullNotice},
         kWrittenAgain},
        {"room comes back after the user closed the notice",
         {{WriteRound(kFull, 5)}, {WriteRound("", 0), true}},
         {kFullNotice},
         ""},
        {"lines lost while the notice is open",
         {{WriteRound(kFull, 5)}, {WriteRound(kFull, 5, 3)}},
         {kFullNotice},
         LossNotice("3 events were")},
        {"lines lost in the run's first round",
         {{WriteRound(kFull, 5, 1)}},
         {LossNotice("1 event was")},
         LossNotice("1 event was")},
        {"lines lost after the user closed the notice show it again",
         {{WriteRound(kFull, 5)}, {WriteRound(kFull, 5, 1), true}},
         {kFullNotice, LossNotice("1 event was")},
         LossNotice("1 event was")},
        {"more lost after the user closed the loss's notice do not",
         {{WriteRound(kFull, 5)}, {WriteRound(kFull, 5, 1)}, {WriteRound(kFull, 5, 2), true}},
         {kFullNotice},
         ""},
        {"room comes back after a loss",
         {{WriteRound(kFull, 5)}, {WriteRound(kFull, 5, 3)}, {WriteRound("", 0)}},
         {kFullNotice},
         kWrittenAgain + " 3 events were lost while it could not be."},
        {"room comes back after a loss, the notice closed",
         {{WriteRound(kFull, 5)}, {WriteRound(kFull, 5, 1)}, {WriteRound("", 0), true}},
         {kFullNotice},
         ""},
        {"the next run's notice counts its own loss",
         {{WriteRound(kFull, 5, 2)},
          {WriteRound("", 0)},
          {WriteRound(kFull, 5), true},
          {WriteRound(kFull, 5, 1)}},
         {LossNotice("2 events were"), kFullNotice},
         LossNotice("1 event was")},
        {"a failed sync, then a good one",
         {{SyncReport("cannot flush hour.txt: Input/output error")}, {SyncReport("")}},
         {"The event log could not be written (cannot flush hour.txt: Input/output error). "
          "Events are kept and written when writing works again."},
         kWrittenAgain},
        {"failing again while the notice says it is written again",
         {{WriteRound(kFull, 5)}, {WriteRound("", 0)}, {WriteRound(kFull, 2)}},
         {kFullNotice},
         kFullNotice},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Declared before the recovery so that the fake is installed first and removed last. Both
        // are new for each case, so no open notice or count of lost lines carries over.
        Notices notices;
        LogWriteRecovery recovery;
        for (const Step& step : c.steps) {
            // Only open is emptied. What was shown earlier still counts, and the next attempt to
            // replace the notice finds nothing.
            if (step.userCloses) notices.open.clear();
            recovery.Told(step.report);
        }
        EXPECT_EQ(notices.shown, c.shown);
        const auto open = notices.open.find("event-log-write");
        EXPECT_EQ(open == notices.open.end() ? "" : open->second, c.open);
        EXPECT_FALSE(recovery.Failing() && c.open == kWrittenAgain);
        // This holds for closed notices too: after 1 line lost and told, the 2 lost once the user
        // closed that notice raise no new one, yet must count as told.
        EXPECT_EQ(recovery.DroppedToldCount(), recovery.DroppedCount()) << "told at once";
    }
}
