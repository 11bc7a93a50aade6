// The writer and syncer threads: lines written at once whatever a sync does, the order of what
// they write and tell, one sync per file a round, the failure roads (a write, a sync) with their
// paced retries, the whole-file jobs, and their names.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "platform/FileWriter.h"
#include "platform/Files.h"
#include "tests/common/HeldSync.h"
#include "tests/common/RealSyncs.h"
#include "tests/common/TestSupport.h"

namespace fs = std::filesystem;
using platform::FileWriter;
using testsupport::HeldSync;
using testsupport::HeldWrite;

namespace {

const testsupport::RealSyncs kRealSyncs("FileWriter");

constexpr std::chrono::seconds kDeadline{60};

std::string Text(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// A stream that notes every report it is told.
class Stream {
public:
    explicit Stream(std::size_t maxKept = 100)
        : id_(FileWriter::OpenStream([this](const FileWriter::Report& r) { reports.push_back(r); },
                                     maxKept)) {}
    ~Stream() { FileWriter::CloseStream(id_); }

    // One batch of lines "<first>".."<first + count - 1>" for the file.
    void Append(const fs::path& file, int first, int count) {
        FileWriter::Batch batch;
        batch.files = {file};
        batch.newFileLines = {"created\n"};
        for (int i = first; i < first + count; ++i)
            batch.lines.push_back({static_cast<std::uint64_t>(i), 0, std::to_string(i) + "\n"});
        FileWriter::Append(id_, std::move(batch));
    }
    void Retry() { FileWriter::Retry(id_); }

    std::vector<std::uint64_t> Landed() const {
        std::vector<std::uint64_t> ids;
        for (const auto& report : reports)
            for (const auto& line : report.landed) ids.push_back(line.id);
        return ids;
    }
    std::vector<std::uint64_t> Confirmed() const {
        std::vector<std::uint64_t> ids;
        for (const auto& report : reports)
            for (const std::uint64_t id : report.confirmed) ids.push_back(id);
        return ids;
    }
    std::size_t Kept() const {
        for (auto report = reports.rbegin(); report != reports.rend(); ++report)
            if (report->roundEnd) return report->kept;
        return 0;
    }

    std::vector<FileWriter::Report> reports;

private:
    std::uint64_t id_;
};

std::string Numbers(int first, int last) {
    std::string text;
    for (int i = first; i <= last; ++i) text += std::to_string(i) + "\n";
    return text;
}

std::vector<std::uint64_t> Ids(int first, int last) {
    std::vector<std::uint64_t> ids;
    for (int i = first; i <= last; ++i) ids.push_back(static_cast<std::uint64_t>(i));
    return ids;
}

// Reports come to the loop: a wait runs it.
bool WaitFor(const std::function<bool()>& condition, const std::string& awaited) {
    return testsupport::WaitFor(condition, testsupport::kSlowFactMs, awaited);
}

}  // namespace

TEST(FileWriter, LinesAreWrittenAtOnceWhileASyncIsHeldAndSyncedBehindThemOncePerRound) {
    testsupport::TempFolder folder;
    const fs::path file = folder.Path() / "hour.txt";
    HeldSync sync(HeldSync::Mode::Held);
    Stream stream;
    stream.Append(file, 1, 3);
    ASSERT_TRUE(sync.WaitUntilASyncIsHeld(kDeadline)) << "the first batch's sync";
    // While the disk takes its time, forty more turns hand their lines over: each is in the file
    // and told where it landed before the sync is let go.
    for (int turn = 0; turn < 40; ++turn) {
        stream.Append(file, 4 + 5 * turn, 5);
        ASSERT_TRUE(WaitFor([&] { return stream.Landed().size() == 8u + 5 * turn; },
                            "turn " + std::to_string(turn) + "'s lines written"));
    }
    EXPECT_EQ(Text(file), "created\n" + Numbers(1, 203));
    EXPECT_TRUE(stream.Confirmed().empty());
    EXPECT_EQ(sync.DataSyncs(), 1);
    sync.LetGo();
    ASSERT_TRUE(WaitFor([&] { return stream.Confirmed().size() == 203u; }, "every line confirmed"));
    ASSERT_TRUE(FileWriter::Drain(kDeadline)) << "the writer's rounds";

    EXPECT_EQ(Text(file), "created\n" + Numbers(1, 203));
    // One sync for the first batch (with the new file's folder), one for all forty that came
    // while it ran.
    EXPECT_EQ(sync.DataSyncs(), 2);
    EXPECT_EQ(stream.Landed(), Ids(1, 203));
    EXPECT_EQ(stream.Confirmed(), Ids(1, 203));
    // Each line is where the report says it begins.
    const std::string text = Text(file);
    for (const auto& report : stream.reports) {
        EXPECT_TRUE(report.failure.empty());
        EXPECT_TRUE(report.syncFailure.empty());
        for (const auto& line : report.landed) {
            ASSERT_EQ(report.files.at(line.file), file);
            EXPECT_EQ(text.substr(line.offset, text.find('\n', line.offset) - line.offset),
                      std::to_string(line.id));
        }
    }
}

// A console that keeps sending: the lines of the turns that come within a tenth of a second of a
// sync share the next one, each written at once all the same; the next sync after a quiet spell
// comes at once.
TEST(FileWriter, TurnsThatKeepComingShareTheirSyncs) {
    testsupport::TempFolder folder;
    const fs::path file = folder.Path() / "hour.txt";
    HeldSync sync(HeldSync::Mode::Real);
    Stream stream;
    stream.Append(file, 1, 1);
    ASSERT_TRUE(WaitFor([&] { return stream.Confirmed().size() == 1u; }, "the first line"));
    const int before = sync.DataSyncs();
    const auto start = std::chrono::steady_clock::now();
    constexpr int kTurns = 40;
    for (int turn = 0; turn < kTurns; ++turn) {
        stream.Append(file, 2 + turn, 1);
        ASSERT_TRUE(WaitFor([&] { return stream.Landed().size() == 2u + turn; },
                            "turn " + std::to_string(turn) + "'s line written"));
    }
    ASSERT_TRUE(FileWriter::Drain(kDeadline)) << "every line confirmed";
    const auto elapsedMs = std::chrono::duration_cast<std::chrono::milliseconds>(
                               std::chrono::steady_clock::now() - start)
                               .count();
    EXPECT_EQ(stream.Confirmed(), Ids(1, kTurns + 1));
    EXPECT_EQ(Text(file), "created\n" + Numbers(1, kTurns + 1));
    // At most one sync a tenth of a second, and the drain's own.
    EXPECT_LE(sync.DataSyncs() - before, elapsedMs / 100 + 2) << "over " << elapsedMs << " ms";
}

TEST(FileWriter, LinesAFileCannotTakeAreKeptAndWrittenFirstOnTheWritersOwnRetry) {
    testsupport::TempFolder folder;
    const fs::path file = folder.Path() / "hour.txt";
    const fs::path other = folder.Path() / "next-hour.txt";
    fs::create_directory(file);  // a folder where the file should be
    Stream stream(4);
    stream.Append(file, 1, 3);
    ASSERT_TRUE(FileWriter::Drain(kDeadline));
    ASSERT_EQ(stream.reports.size(), 1u);
    EXPECT_NE(stream.reports[0].failure.find(file.string()), std::string::npos)
        << stream.reports[0].failure;
    EXPECT_EQ(stream.reports[0].kept, 3u);
    EXPECT_TRUE(stream.reports[0].landed.empty());

    // Another file goes on being written; beyond the limit the oldest kept line is dropped.
    stream.reports.clear();
    stream.Append(other, 5, 1);
    stream.Append(file, 6, 2);
    ASSERT_TRUE(WaitFor([&] { return Text(other) == "created\n5\n" && stream.Kept() == 4; },
                        "the other file written, the blocked one's lines kept"));
    std::vector<std::uint64_t> dropped;
    for (const auto& report : stream.reports)
        dropped.insert(dropped.end(), report.dropped.begin(), report.dropped.end());
    EXPECT_EQ(dropped, Ids(1, 1));

    // The file can be written again, and nothing new comes: the writer tries on its own.
    fs::remove(file);
    ASSERT_TRUE(WaitFor([&] { return stream.Kept() == 0 && stream.Confirmed().size() == 5; },
                        "the kept lines written and confirmed by the writer's own retry"));
    EXPECT_EQ(Text(file), "created\n2\n3\n6\n7\n");
    EXPECT_EQ(stream.Landed(), (std::vector<std::uint64_t>{5, 2, 3, 6, 7}));
}

// A full disk fails every write: the writer tries again about once a second on its own, not at
// every hand-over, and writes everything once the disk takes it again, with no new line.
TEST(FileWriter, WhileWritesFailTheWriterTriesAtItsOwnPaceNotAtEveryHandOver) {
    testsupport::TempFolder folder;
    const fs::path file = folder.Path() / "hour.txt";
    HeldWrite writes(HeldWrite::Mode::Failed);
    Stream stream(1000);
    const auto start = std::chrono::steady_clock::now();
    for (int turn = 0; turn < 50; ++turn) {
        stream.Append(file, 1 + 2 * turn, 2);
        ASSERT_TRUE(FileWriter::Drain(kDeadline));
    }
    // Lines for the failing file wait for the retry, which keeps them all.
    ASSERT_TRUE(WaitFor([&] { return stream.Kept() == 100u; }, "every line kept by a retry"));
    const auto seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start);
    EXPECT_LE(writes.Writes(),
              2 + static_cast<int>(seconds.count() / (FileWriter::kRetryInterval.count() / 1000.0)))
        << "attempts in " << seconds.count() << " s";

    writes.Set(HeldWrite::Mode::Real);
    ASSERT_TRUE(WaitFor([&] { return stream.Confirmed().size() == 100u; },
                        "every kept line written and confirmed with no new one"));
    EXPECT_EQ(Text(file), "created\n" + Numbers(1, 100));
    EXPECT_EQ(stream.Landed(), Ids(1, 100));
}

// A failed sync takes nothing back: its lines stay written and unconfirmed, the writer writes
// the same bytes again in place at its next retry, and the next good sync confirms them.
TEST(FileWriter, AFailedSyncCutsNothingAndTheNextGoodSyncConfirmsItsLines) {
    testsupport::TempFolder folder;
    const fs::path file = folder.Path() / "hour.txt";
    HeldSync sync(HeldSync::Mode::Failed);
    Stream stream;
    stream.Append(file, 1, 3);
    ASSERT_TRUE(WaitFor(
        [&] { return !stream.reports.empty() && !stream.reports.back().syncFailure.empty(); },
        "the failed sync told"));
    EXPECT_NE(stream.reports.back().syncFailure.find("Input/output error"), std::string::npos)
        << stream.reports.back().syncFailure;
    EXPECT_EQ(stream.Landed(), Ids(1, 3));
    EXPECT_TRUE(stream.Confirmed().empty());
    EXPECT_EQ(Text(file), "created\n" + Numbers(1, 3));
    // More lines meanwhile are written at once, after them.
    stream.Append(file, 4, 2);
    ASSERT_TRUE(WaitFor([&] { return stream.Landed().size() == 5u; }, "the next lines written"));
    EXPECT_EQ(Text(file), "created\n" + Numbers(1, 5));

    sync.Set(HeldSync::Mode::Real);
    ASSERT_TRUE(WaitFor([&] { return stream.Confirmed().size() == 5u; },
                        "the next good sync confirming every line"));
    EXPECT_GE(sync.FailedSyncs(), 1);
    EXPECT_EQ(Text(file), "created\n" + Numbers(1, 5));
    EXPECT_EQ(stream.Confirmed(), Ids(1, 5));
    EXPECT_TRUE(stream.reports.back().syncFailure.empty());
}

// The threads make several reports a round: a loop that was busy meanwhile hears all of them, in
// order, at its next turn, not one a turn, which would leave it ever further behind what was
// written.
TEST(FileWriter, AllThatWasToldWhileTheLoopWasBusyIsHeardAtItsNextTurn) {
    testsupport::TempFolder folder;
    const fs::path file = folder.Path() / "hour.txt";
    Stream stream;
    std::vector<std::string> saved;
    for (int round = 0; round < 20; ++round) {
        stream.Append(file, 1 + 3 * round, 3);
        ASSERT_TRUE(FileWriter::WaitUntilWritten(kDeadline, FileWriter::Until::OnDisk));
        if (round != 10) continue;
        FileWriter::WriteWholeFile(folder.Path() / "settings.json", "{}",
                                   [&](const std::string& failure) {
                                       saved.push_back(failure);
                                       // Told in its place among the reports.
                                       EXPECT_EQ(stream.Confirmed(), Ids(1, 33));
                                   });
        ASSERT_TRUE(FileWriter::WaitUntilWritten(kDeadline, FileWriter::Until::OnDisk));
    }
    EXPECT_TRUE(stream.reports.empty());
    // One pass over what was posted to the loop before it, as a turn of the loop takes it.
    QCoreApplication::sendPostedEvents();
    EXPECT_EQ(stream.Landed(), Ids(1, 60));
    EXPECT_EQ(stream.Confirmed(), Ids(1, 60));
    EXPECT_EQ(saved, std::vector<std::string>{""});
}

TEST(FileWriter, ANewerSaveOfAFileReplacesOneStillQueuedAndBothCallersHearHowItWent) {
    testsupport::TempFolder folder;
    const fs::path settings = folder.Path() / "settings.json";
    const fs::path other = folder.Path() / "router.txt";
    HeldSync sync(HeldSync::Mode::Held);
    std::vector<std::string> heard;
    // The first job holds the syncer in its sync; the next two wait behind it.
    FileWriter::WriteWholeFile(other, "router",
                               [&](const std::string& f) { heard.push_back("router " + f); });
    ASSERT_TRUE(sync.WaitUntilASyncIsHeld(kDeadline)) << "the first job's sync";
    FileWriter::WriteWholeFile(settings, "old",
                               [&](const std::string& f) { heard.push_back("old " + f); });
    FileWriter::WriteWholeFile(settings, "new",
                               [&](const std::string& f) { heard.push_back("new " + f); });
    EXPECT_TRUE(heard.empty());
    sync.LetGo();
    ASSERT_TRUE(FileWriter::Drain(kDeadline));
    EXPECT_EQ(Text(settings), "new");
    EXPECT_EQ(Text(other), "router");
    EXPECT_EQ(heard, (std::vector<std::string>{"router ", "old ", "new "}));

    // A failed write leaves the old file whole and says why.
    fs::create_directory(folder.Path() / "blocked");
    std::string failure;
    FileWriter::WriteWholeFile(folder.Path() / "blocked" / "missing" / "file", "x",
                               [&](const std::string& f) { failure = f; });
    ASSERT_TRUE(FileWriter::Drain(kDeadline));
    EXPECT_NE(failure.find("cannot create"), std::string::npos) << failure;
}

TEST(FileWriter, ASaveWhoseSyncFailsReportsFailureAndLeavesTheOldFileWhole) {
    testsupport::TempFolder folder;
    const fs::path settings = folder.Path() / "settings.json";
    std::ofstream(settings) << "old settings";
    HeldSync sync(HeldSync::Mode::Failed);
    std::string failure;
    FileWriter::WriteWholeFile(settings, "new settings",
                               [&](const std::string& f) { failure = f; });
    ASSERT_TRUE(FileWriter::Drain(kDeadline));
    EXPECT_NE(failure.find("cannot sync"), std::string::npos) << failure;
    EXPECT_NE(failure.find("Input/output error"), std::string::npos) << failure;
    EXPECT_EQ(Text(settings), "old settings");
    // Nothing of the attempt is left beside it.
    EXPECT_EQ(std::distance(fs::directory_iterator(folder.Path()), fs::directory_iterator()), 1);
}

TEST(FileWriter, DrainGivesUpAtItsBoundWhileTheDiskHoldsASync) {
    testsupport::TempFolder folder;
    HeldSync sync(HeldSync::Mode::Held);
    Stream stream;
    stream.Append(folder.Path() / "hour.txt", 1, 2);
    ASSERT_TRUE(sync.WaitUntilASyncIsHeld(kDeadline));
    EXPECT_FALSE(FileWriter::Drain(std::chrono::milliseconds(50)));
    // Written they are, and told so.
    EXPECT_TRUE(FileWriter::Drain(std::chrono::milliseconds(50), FileWriter::Until::Written));
    EXPECT_EQ(stream.Landed(), Ids(1, 2));
    EXPECT_TRUE(stream.Confirmed().empty());
    sync.LetGo();
    ASSERT_TRUE(FileWriter::Drain(kDeadline));
    EXPECT_EQ(stream.Confirmed(), Ids(1, 2));
}

TEST(FileWriter, ItsThreadsHaveNamesOfTheirOwn) {
    Stream stream;  // the threads start with the first stream
    std::vector<std::string> names;
    for (const QString& task :
         QDir("/proc/self/task").entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        QFile comm("/proc/self/task/" + task + "/comm");
        if (comm.open(QIODevice::ReadOnly)) names.push_back(comm.readAll().trimmed().toStdString());
    }
    EXPECT_EQ(std::count(names.begin(), names.end(), "file writer"), 1);
    EXPECT_EQ(std::count(names.begin(), names.end(), "file syncer"), 1);
}
