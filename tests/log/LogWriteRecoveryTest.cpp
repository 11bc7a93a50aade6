#include <QCoreApplication>
#include <QEvent>
#include <QObject>
#include <set>

#include "log/LogFileWriter.h"
#include "log/LogWriteRecovery.h"
#include "platform/Timer.h"
#include "show/CommandLineEvent.h"
#include "show/CueEvent.h"
#include "show/HourFileReader.h"
#include "show/LogFiles.h"
#include "show/MacroEvent.h"
#include "tests/common/Mounts.h"
#include "tests/log/LogListFixtures.h"

using namespace logtest;
using showtest::Lines;
using testsupport::FillDiskLeaving;

namespace {

class LogWriteRecoveryTest : public LogListTest {};

}  // namespace

TEST_F(LogWriteRecoveryTest, BlockedHourFileKeepsEventsUntilItCanBeWritten) {
    auto list = MakeList(300, 229);
    const auto path = LogFilePath(now_);
    std::filesystem::create_directory(path);  // a folder where the hour's file should be

    std::vector<std::shared_ptr<CommandLineEvent>> lines;
    for (int i = 1; i <= 3; ++i) {
        lines.push_back(
            std::make_shared<CommandLineEvent>("LIVE: Chan " + std::to_string(i) + " #", 2));
        lines.back()->EventTime = now_.AddSeconds(i);
        list->Log().AddCommandLineEvent(lines.back());
        Settle(*list);
        EXPECT_TRUE(lines.back()->HasUIObject());  // shown although not written
    }
    EXPECT_EQ(list->Log().EventList->Count(), 3);
    EXPECT_EQ(list->Log().KeptLogLines(), 3u);
    ASSERT_EQ(notices_.texts.size(), 1u);
    EXPECT_NE(notices_.texts[0].find("The event log could not be written ("), std::string::npos);
    EXPECT_NE(notices_.texts[0].find(path.filename().string()), std::string::npos);

    std::filesystem::remove(path);
    lines.push_back(std::make_shared<CommandLineEvent>("LIVE: Chan 4 #", 2));
    lines.back()->EventTime = now_.AddSeconds(4);
    list->Log().AddCommandLineEvent(lines.back());
    Settle(*list);
    EXPECT_EQ(list->Log().KeptLogLines(), 0u);

    const auto written = Lines(path);
    ASSERT_EQ(written.size(), 5u);
    EXPECT_NE(written[0].find("FileCreated"), std::string::npos);
    for (int i = 1; i <= 4; ++i)
        EXPECT_NE(written[i].find("Chan " + std::to_string(i) + " #"), std::string::npos) << i;
    auto read = GetLogEvents(show_.data, now_, 10);
    ASSERT_EQ(read->Count(), 4);
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(std::static_pointer_cast<CommandLineEvent>(read->LogEvents[i])->Command,
                  lines[i]->Command);

    // The run of failures ended: the next one warns again.
    std::filesystem::rename(path, path.string() + ".moved");
    std::filesystem::create_directory(path);
    list->Log().AddCueEvent(std::make_shared<CueEvent>(1, 2, 0.0f));
    Settle(*list);
    EXPECT_EQ(notices_.texts.size(), 2u);
}

TEST_F(LogWriteRecoveryTest, BatchWritesEachHourFileOnceAndNamesWhatItCouldNotWrite) {
    const platform::DateTime blockedHour(2026, 6, 15, 8, 30, 0);
    std::filesystem::create_directory(LogFilePath(blockedHour));
    std::vector<std::shared_ptr<LogEvent>> events;
    for (const auto& moment : {now_, blockedHour, now_.AddSeconds(1), blockedHour.AddSeconds(1)}) {
        events.push_back(std::make_shared<MacroEvent>(events.size(), "m"));
        events.back()->EventTime = moment;
    }
    std::vector<const LogEvent*> batch;
    for (const auto& event : events) batch.push_back(event.get());
    try {
        LogFileWriter::WriteLogs(batch);
        FAIL() << "no error";
    } catch (const LogBatchError& error) {
        EXPECT_EQ(error.Unwritten, (std::vector<std::size_t>{1, 3}));
    }
    const auto written = Lines(LogFilePath(now_));
    ASSERT_EQ(written.size(), 3u);
    EXPECT_NE(written[1].find("\"Number\":0"), std::string::npos);
    EXPECT_NE(written[2].find("\"Number\":2"), std::string::npos);
}

TEST(LogWriteRecovery, KeepsAtMostTenThousandAndSaysHowManyWereLost) {
    ScopedNotices notices;
    bool failing = true;
    std::vector<const LogEvent*> lastBatch;
    LogWriteRecovery writes([&](std::span<const LogEvent* const> events) {
        lastBatch.assign(events.begin(), events.end());
        if (failing) throw LogFileError("disk full");
    });
    std::vector<std::shared_ptr<LogEvent>> events;
    auto add = [&] {
        events.push_back(std::make_shared<MacroEvent>(1, "m"));
        writes.Write(events.back());
    };
    for (std::size_t i = 0; i < LogWriteRecovery::kMaxKept + 5; ++i) add();
    EXPECT_EQ(writes.KeptCount(), LogWriteRecovery::kMaxKept);
    ASSERT_EQ(notices.texts.size(), 1u);
    EXPECT_NE(notices.texts[0].find("(disk full)"), std::string::npos);

    // Writing works again: the kept ones go first, oldest first, then the new one.
    failing = false;
    add();
    EXPECT_EQ(writes.KeptCount(), 0u);
    ASSERT_EQ(lastBatch.size(), LogWriteRecovery::kMaxKept + 1);
    EXPECT_EQ(lastBatch.front(), events[5].get());
    EXPECT_EQ(lastBatch.back(), events.back().get());

    // The next run's warning tells of the lost lines, once.
    failing = true;
    add();
    add();
    ASSERT_EQ(notices.texts.size(), 2u);
    EXPECT_NE(notices.texts[1].find("5 lines were lost"), std::string::npos);

    // A batch error keeps only what it names, in order.
    const std::set<const LogEvent*> blocked = {events[0].get(), events[2].get()};
    LogWriteRecovery partial([&](std::span<const LogEvent* const> batch) {
        lastBatch.assign(batch.begin(), batch.end());
        std::vector<std::size_t> unwritten;
        for (std::size_t i = 0; i < batch.size(); ++i)
            if (blocked.count(batch[i])) unwritten.push_back(i);
        if (!unwritten.empty()) throw LogBatchError("blocked", unwritten);
    });
    for (int i = 0; i < 4; ++i) partial.Write(events[i]);
    EXPECT_EQ(partial.KeptCount(), 2u);
    EXPECT_EQ(lastBatch,
              (std::vector<const LogEvent*>{events[0].get(), events[2].get(), events[3].get()}));
    // Any other error passes on and keeps nothing new.
    LogWriteRecovery broken(
        [](std::span<const LogEvent* const>) { throw std::runtime_error("not a file error"); });
    EXPECT_THROW(broken.Write(events[0]), std::runtime_error);
    EXPECT_EQ(broken.KeptCount(), 0u);
}

TEST_F(LogWriteRecoveryTest, ANearlyFullDiskNeitherDuplicatesNorTearsLines) {
    ZEVRIN_MOUNT_TMPFS(disk, preferences_.Path(), "256k");
    const auto filler = preferences_.Path() / "filler";
    const platform::DateTime nextHour = now_.AddSeconds(3600);
    LogWriteRecovery writes(
        [](std::span<const LogEvent* const> events) { LogFileWriter::WriteLogs(events); });
    std::vector<std::string> values;
    auto add = [&](const platform::DateTime& moment) {
        values.push_back("event " + std::to_string(values.size()) + " " + std::string(200, 'x'));
        auto event = std::make_shared<MacroEvent>(1, values.back());
        event->EventTime = moment.AddSeconds(static_cast<double>(values.size()));
        writes.Write(event);
    };

    add(now_);
    FillDiskLeaving(filler, 8 * 1024);
    // Each attempt writes part of the kept lines before the disk is full.
    for (int i = 0; i < 60; ++i) add(now_);
    EXPECT_GT(writes.KeptCount(), 0u);
    // The next hour's file is new: a failed first write must not leave it behind.
    const std::size_t keptBefore = writes.KeptCount();
    add(nextHour);
    EXPECT_EQ(writes.KeptCount(), keptBefore + 1);
    EXPECT_FALSE(std::filesystem::exists(LogFilePath(nextHour)));

    std::filesystem::remove(filler);
    add(nextHour);
    EXPECT_EQ(writes.KeptCount(), 0u);

    std::vector<std::string> read;
    int fileCreated = 0;
    for (const auto& hour : {now_, nextHour}) {
        for (const auto& line : Lines(LogFilePath(hour))) {
            ASSERT_TRUE(!line.empty() && line.back() == '}') << "a torn line: " << line;
            if (line.find("FileCreated") != std::string::npos) {
                ++fileCreated;
                continue;
            }
            const auto at = line.find("event ");
            ASSERT_NE(at, std::string::npos) << line;
            read.push_back(line.substr(at, line.find('"', at) - at));
        }
    }
    EXPECT_EQ(fileCreated, 2);
    EXPECT_EQ(read, values);
}

TEST_F(LogWriteRecoveryTest, EventsOfOneTurnAreWrittenTogetherAtItsEndAndNoneIsLostOnClosing) {
    auto list = MakeList(300, 229);
    const auto path = LogFilePath(now_);
    auto addLines = [&](int first, int count) {
        for (int i = first; i < first + count; ++i) {
            auto line =
                std::make_shared<CommandLineEvent>("LIVE: Chan " + std::to_string(i) + " #", 2);
            line->EventTime = now_.AddSeconds(i);
            list->Log().AddCommandLineEvent(line);
            auto cue = std::make_shared<CueEvent>(1, i, 0.0f);
            cue->EventTime = now_.AddSeconds(i);
            list->Log().AddCueEvent(cue);
        }
    };
    addLines(1, 100);
    EXPECT_EQ(list->Log().WaitingLogLines(), 200u);
    EXPECT_FALSE(std::filesystem::exists(path));
    Settle(*list);
    EXPECT_EQ(list->Log().WaitingLogLines(), 0u);
    auto written = Lines(path);
    ASSERT_EQ(written.size(), 201u);
    for (int i = 1; i <= 100; ++i) {
        EXPECT_NE(written[2 * i - 1].find("Chan " + std::to_string(i) + " #"), std::string::npos);
        EXPECT_NE(written[2 * i].find("\"Cue\""), std::string::npos);
    }
    // A list closed before its turn ends still writes what it stored.
    addLines(101, 5);
    list.reset();
    written = Lines(path);
    ASSERT_EQ(written.size(), 211u);
    EXPECT_NE(written.back().find("\"Cue\""), std::string::npos);
    EXPECT_NE(written[written.size() - 2].find("Chan 105 #"), std::string::npos);
}

namespace {

// Notes how many lines the hour file held when a widget was first painted.
class FirstPaint : public QObject {
public:
    explicit FirstPaint(std::filesystem::path file) : file_(std::move(file)) {
        QCoreApplication::instance()->installEventFilter(this);
    }
    ~FirstPaint() override { QCoreApplication::instance()->removeEventFilter(this); }
    int linesThen = -1;
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::Paint && linesThen < 0)
            linesThen = static_cast<int>(Lines(file_).size());
        return false;
    }

private:
    std::filesystem::path file_;
};

}  // namespace

// The lines are the record of the show: a turn's lines reach the disk before the redraws queued
// earlier in the turn (the cue list's) and before anything is painted.
TEST_F(LogWriteRecoveryTest, ATurnsLinesAreOnDiskBeforeItsRedrawsAndItsPainting) {
    auto list = MakeList(300, 229);
    Settle(*list);
    ASSERT_TRUE(testsupport::WaitFor([&] { return list->isVisible(); }));
    const auto path = LogFilePath(now_);
    int linesAtRedraw = -1;
    FirstPaint paint(path);

    platform::CallLater(0, [&] { linesAtRedraw = static_cast<int>(Lines(path).size()); });
    list->update();
    auto line = std::make_shared<CommandLineEvent>("LIVE: Go To Cue 5 #", 2);
    line->EventTime = now_;
    list->Log().AddCommandLineEvent(line);
    auto cue = std::make_shared<CueEvent>(1, 5, 0.0f);
    cue->EventTime = now_;
    list->Log().AddCueEvent(cue);

    ASSERT_TRUE(
        testsupport::WaitFor([&] { return linesAtRedraw >= 0 && paint.linesThen >= 0; }, 3000))
        << linesAtRedraw << " " << paint.linesThen;
    // The file's first line, then the turn's two.
    EXPECT_EQ(linesAtRedraw, 3);
    EXPECT_EQ(paint.linesThen, 3);
}
