// The writer thread: the order of what it writes and tells, its batching while a sync is slow,
// its failure road and its whole-file jobs.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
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

}  // namespace

TEST(FileWriter, WhileASyncIsSlowEverythingHandedOverGoesInTheNextWriteInOrder) {
    testsupport::TempFolder folder;
    const fs::path file = folder.Path() / "hour.txt";
    HeldSync sync(HeldSync::Mode::Held);
    Stream stream;
    stream.Append(file, 1, 3);
    ASSERT_TRUE(sync.WaitUntilASyncIsHeld(kDeadline)) << "the first batch's sync";
    // While the disk takes its time, forty more turns hand their lines over.
    for (int turn = 0; turn < 40; ++turn) stream.Append(file, 4 + 5 * turn, 5);
    sync.LetGo();
    ASSERT_TRUE(FileWriter::Drain(kDeadline)) << "the writer's rounds";

    EXPECT_EQ(Text(file), "created\n" + Numbers(1, 203));
    // One sync for the first batch, one for all forty that came while it ran.
    EXPECT_EQ(sync.DataSyncs(), 2);
    EXPECT_EQ(stream.Landed(), Ids(1, 203));
    ASSERT_EQ(stream.reports.size(), 2u);
    EXPECT_EQ(stream.reports[0].taken, 3u);
    EXPECT_EQ(stream.reports[1].taken, 200u);
    // Each line is where the report says it begins.
    const std::string text = Text(file);
    for (const auto& report : stream.reports) {
        EXPECT_TRUE(report.failure.empty());
        for (const auto& line : report.landed) {
            ASSERT_EQ(report.files.at(line.file), file);
            EXPECT_EQ(text.substr(line.offset, text.find('\n', line.offset) - line.offset),
                      std::to_string(line.id));
        }
    }
}

TEST(FileWriter, LinesAFileCannotTakeAreKeptAndWrittenFirstOnceItCan) {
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
    ASSERT_TRUE(FileWriter::Drain(kDeadline));
    EXPECT_EQ(Text(other), "created\n5\n");
    std::vector<std::uint64_t> dropped;
    std::size_t kept = 0;
    for (const auto& report : stream.reports) {
        dropped.insert(dropped.end(), report.dropped.begin(), report.dropped.end());
        kept = report.kept;
    }
    EXPECT_EQ(dropped, Ids(1, 1));
    EXPECT_EQ(kept, 4u);

    fs::remove(file);
    stream.reports.clear();
    stream.Retry();
    ASSERT_TRUE(FileWriter::Drain(kDeadline));
    EXPECT_EQ(Text(file), "created\n2\n3\n6\n7\n");
    ASSERT_EQ(stream.reports.size(), 1u);
    EXPECT_TRUE(stream.reports[0].failure.empty());
    EXPECT_EQ(stream.reports[0].kept, 0u);
    EXPECT_EQ(stream.Landed(), (std::vector<std::uint64_t>{2, 3, 6, 7}));
}

TEST(FileWriter, ANewerSaveOfAFileReplacesOneStillQueuedAndBothCallersHearHowItWent) {
    testsupport::TempFolder folder;
    const fs::path settings = folder.Path() / "settings.json";
    const fs::path other = folder.Path() / "router.txt";
    HeldSync sync(HeldSync::Mode::Held);
    std::vector<std::string> heard;
    // The first job holds the writer in its sync; the next two wait behind it.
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

TEST(FileWriter, DrainGivesUpAtItsBoundWhileTheDiskHoldsASync) {
    testsupport::TempFolder folder;
    HeldSync sync(HeldSync::Mode::Held);
    Stream stream;
    stream.Append(folder.Path() / "hour.txt", 1, 2);
    ASSERT_TRUE(sync.WaitUntilASyncIsHeld(kDeadline));
    EXPECT_FALSE(FileWriter::Drain(std::chrono::milliseconds(50)));
    EXPECT_TRUE(stream.reports.empty());
    sync.LetGo();
    ASSERT_TRUE(FileWriter::Drain(kDeadline));
    EXPECT_EQ(stream.Landed(), Ids(1, 2));
}
