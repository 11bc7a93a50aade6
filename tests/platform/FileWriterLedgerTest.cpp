// The writer's account of one open file, step by step with no thread and no disk: what is written,
// what a sync confirms, what a failed sync keeps for the rewrite and what each step tells.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "platform/FileWriterLedger.h"

using platform::FileWriterLedger;

namespace {

enum class Op {
    // Appends the lines of `arg` ("a bb", "2:c" for stream 2, "[F] a" with a new file's first
    // line F, "@10 a" at offset 10 as though another program had written before it): tells
    // where each begins.
    Write,
    // Takes the round's syncs: tells where the sync ends, or "none".
    Start,
    // The sync taken ends well, or fails with "EIO": tells each stream's report.
    Done,
    Fail,
    // A retry: tells what is written again ("from 2: bb|" with | for a line feed), or "none",
    // and has it written.
    Retry,
    // Whether a sync is due; whether everything written is settled.
    Due,
    Settled,
    // A writer's round that touches nothing: tells how many files stay open.
    Round,
};

struct Step {
    Op op;
    const char* arg;
    const char* told;
};

struct Case {
    const char* name;
    std::vector<Step> steps;
};

const std::vector<Case> kCases = {
    {"written, then confirmed by one sync",
     {{Op::Write, "[F] a bb", "at 2 4"},
      {Op::Due, "", "yes"},
      {Op::Settled, "", "no"},
      {Op::Start, "", "to 7"},
      {Op::Done, "", "1: 1 2"},
      {Op::Due, "", "no"},
      {Op::Settled, "", "yes"}}},
    {"lines written while a sync runs wait for the next one",
     {{Op::Write, "a", "at 0"},
      {Op::Start, "", "to 2"},
      {Op::Write, "bb", "at 2"},
      {Op::Start, "", "none"},
      {Op::Done, "", "1: 1"},
      {Op::Start, "", "to 5"},
      {Op::Done, "", "1: 2"}}},
    {"a failed sync of a file with confirmed lines tells nothing as on the disk, keeps only what "
     "follows them, and the next good sync confirms that",
     {{Op::Write, "a", "at 0"},
      {Op::Start, "", "to 2"},
      {Op::Done, "", "1: 1"},
      {Op::Write, "bb cc", "at 2 5"},
      {Op::Start, "", "to 8"},
      {Op::Fail, "", "1: - (EIO)"},
      {Op::Due, "", "no"},
      {Op::Settled, "", "yes"},
      {Op::Write, "d", "at 8"},
      {Op::Start, "", "none"},
      {Op::Retry, "", "from 2: bb|cc|d|"},
      {Op::Due, "", "yes"},
      {Op::Start, "", "to 10"},
      {Op::Done, "", "1: 2 3 4"},
      {Op::Retry, "", "none"}}},
    {"a failed sync is told to every stream with lines in the file",
     {{Op::Write, "a 2:b", "at 0 2"},
      {Op::Start, "", "to 4"},
      {Op::Fail, "", "1: - (EIO); 2: - (EIO)"},
      {Op::Retry, "", "from 0: a|b|"},
      {Op::Start, "", "to 4"},
      {Op::Done, "", "1: 1; 2: 2"}}},
    {"bytes another program wrote in between are not the writer's to write again",
     {{Op::Write, "a", "at 0"},
      {Op::Write, "@10 bb", "at 10"},
      {Op::Start, "", "to 13"},
      {Op::Fail, "", "1: - (EIO)"},
      {Op::Retry, "", "from 10: bb|"}}},
    {"a round closes a file once nothing waits on it",
     {{Op::Write, "a", "at 0"},
      {Op::Round, "", "1 open"},
      {Op::Start, "", "to 2"},
      {Op::Round, "", "1 open"},
      {Op::Fail, "", "1: - (EIO)"},
      {Op::Round, "", "1 open"},
      {Op::Retry, "", "from 0: a|"},
      {Op::Start, "", "to 2"},
      {Op::Done, "", "1: 1"},
      {Op::Round, "", "0 open"}}},
};

// Plays a case's steps on a ledger of one file.
class Player {
public:
    Player() { file_ = ledger_.Opened("hour.txt", nullptr, 0); }

    std::string Play(const Step& step) {
        switch (step.op) {
            case Op::Write:
                return Write(step.arg);
            case Op::Start: {
                const auto taken = ledger_.TakeSyncs();
                if (taken.empty()) return "none";
                syncs_.insert(syncs_.end(), taken.begin(), taken.end());
                return "to " + std::to_string(taken.front().end);
            }
            case Op::Done:
            case Op::Fail:
                return Sync(step.op == Op::Done);
            case Op::Retry: {
                const auto rewrites = ledger_.TakeRewrites();
                if (rewrites.empty()) return "none";
                std::string bytes = rewrites.front().bytes;
                for (char& c : bytes)
                    if (c == '\n') c = '|';
                ledger_.Rewritten(*rewrites.front().file);
                return "from " + std::to_string(rewrites.front().from) + ": " + bytes;
            }
            case Op::Due:
                return ledger_.AnySyncDue() ? "yes" : "no";
            case Op::Settled:
                return ledger_.Settled() ? "yes" : "no";
            case Op::Round:
                ledger_.RoundBegins();
                ledger_.RoundEnded();
                return std::to_string(ledger_.Files().size()) + " open";
        }
        return "?";
    }

private:
    std::string Write(const std::string& arg) {
        std::istringstream words(arg);
        std::string prefix;
        std::uint64_t offset = file_->WrittenEnd();
        std::string bytes;
        std::vector<FileWriterLedger::LineWritten> lines;
        for (std::string word; words >> word;) {
            if (word.front() == '[') {
                prefix = word.substr(1, word.size() - 2) + "\n";
                continue;
            }
            if (word.front() == '@') {
                offset = std::stoull(word.substr(1));
                continue;
            }
            std::uint64_t stream = 1;
            if (const auto colon = word.find(':'); colon != std::string::npos) {
                stream = std::stoull(word.substr(0, colon));
                word = word.substr(colon + 1);
            }
            bytes += word + "\n";
            lines.push_back({stream, nextId_++, word.size() + 1});
        }
        std::string told = "at";
        for (const std::uint64_t begin : ledger_.Appended(*file_, offset, prefix, bytes, lines))
            told += " " + std::to_string(begin);
        return told;
    }

    std::string Sync(bool ok) {
        if (syncs_.empty()) return "no sync under way";
        const FileWriterLedger::Sync sync = syncs_.front();
        syncs_.erase(syncs_.begin());
        std::string told;
        for (const auto& [stream, report] : ledger_.Synced(*sync.file, sync.end, ok, "EIO")) {
            if (!told.empty()) told += "; ";
            told += std::to_string(stream) + ":";
            if (report.confirmed.empty()) told += " -";
            for (const std::uint64_t id : report.confirmed) told += " " + std::to_string(id);
            if (!report.syncFailure.empty()) told += " (" + report.syncFailure + ")";
        }
        return told;
    }

    FileWriterLedger ledger_;
    FileWriterLedger::FileRef file_;
    std::vector<FileWriterLedger::Sync> syncs_;
    std::uint64_t nextId_ = 1;
};

}  // namespace

TEST(FileWriterLedger, FollowsEachFileFromWrittenToConfirmedThroughFailedSyncsAndRewrites) {
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        Player player;
        for (std::size_t i = 0; i < c.steps.size(); ++i) {
            SCOPED_TRACE("step " + std::to_string(i + 1));
            EXPECT_EQ(player.Play(c.steps[i]), c.steps[i].told);
        }
    }
}

// Confirmed bytes are let go of as they are confirmed: what a rewrite would write is only what
// waits, however long the file has been written.
TEST(FileWriterLedger, KeepsOnlyTheBytesNotYetConfirmed) {
    FileWriterLedger ledger;
    const auto file = ledger.Opened("hour.txt", nullptr, 0);
    std::uint64_t id = 1;
    for (int round = 0; round < 1000; ++round) {
        const std::string bytes(100, 'x');
        ledger.Appended(*file, file->WrittenEnd(), "", bytes, {{1, id++, bytes.size()}});
        for (const auto& sync : ledger.TakeSyncs()) ledger.Synced(*sync.file, sync.end, true, "");
    }
    EXPECT_EQ(file->ConfirmedEnd(), 100000u);
    EXPECT_TRUE(file->KeptBytes().empty());
    EXPECT_EQ(file->KeptFrom(), 100000u);
    EXPECT_EQ(file->LinesWaiting(), 0u);
}
