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
#include "tests/common/HeldSync.h"
#include "tests/common/Mounts.h"
#include "tests/common/RealSyncs.h"
#include "tests/common/UserInput.h"
#include "tests/common/WriterBounds.h"
#include "tests/log/LogListFixtures.h"

using namespace logtest;
using showtest::Lines;
using testsupport::FillDiskLeaving;

namespace {

class LogWriteRecoveryTest : public LogListTest {};
const testsupport::RealSyncs kRealSyncs("LogWriteRecoveryTest");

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

    // The file can be written again: the writer's own retry writes the kept lines, and the next
    // one follows them.
    std::filesystem::remove(path);
    ASSERT_TRUE(KeptLinesWrittenByTheRetry(list->Log()));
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

// Past the writer's limit the oldest kept lines are dropped, and the loss is told at once; the
// rest are written once the disk takes them again. The limit is the test's, far below the
// program's.
TEST_F(LogWriteRecoveryTest, KeepsAtMostItsLimitAndTellsTheLossAtOnce) {
    constexpr std::size_t kLimit = 1000;
    testsupport::ScopedWriterBounds bounds(testsupport::KeepingAtMost(kLimit));
    ShowLog log;
    const auto path = LogFilePath(now_);
    std::filesystem::create_directory(path);
    std::vector<std::shared_ptr<MacroEvent>> events;
    auto add = [&] {
        events.push_back(std::make_shared<MacroEvent>(static_cast<double>(events.size()), "m"));
        events.back()->EventTime = now_;
        log.AddMacroEvent(events.back());
    };
    for (std::size_t i = 0; i < kLimit + 5; ++i) add();
    Settle(log);
    EXPECT_EQ(log.KeptLogLines(), kLimit);
    // Every line not on the disk counts: the kept and the dropped.
    EXPECT_EQ(log.LinesNotWritten(), kLimit + 5);
    EXPECT_TRUE(log.Writes().Failing());
    EXPECT_EQ(log.Writes().DroppedToldCount(), 5u) << "told while writing fails";
    EXPECT_EQ(log.DiskState().dropped, 5u);
    EXPECT_EQ(log.DiskState().notWritten, kLimit) << "the dropped do not wait";
    ASSERT_FALSE(notices_.texts.empty());
    EXPECT_NE(notices_.texts.back().find("(cannot open"), std::string::npos)
        << notices_.texts.back();
    EXPECT_NE(notices_.texts.back().find("5 events were lost: "), std::string::npos)
        << notices_.texts.back();
    const std::size_t noticesAtTheLoss = notices_.texts.size();

    // Writing works again: the writer's retry writes the kept ones, oldest first, and the next
    // one follows them.
    std::filesystem::remove(path);
    ASSERT_TRUE(KeptLinesWrittenByTheRetry(log));
    add();
    Settle(log);
    EXPECT_EQ(log.KeptLogLines(), 0u);
    EXPECT_FALSE(log.Writes().Failing());
    EXPECT_EQ(log.LinesNotWritten(), 5u);  // the dropped stay lost
    EXPECT_EQ(log.Writes().DroppedToldCount(), 5u);
    EXPECT_EQ(log.DiskState().dropped, 0u) << "writing works";
    const auto written = Lines(path);
    ASSERT_EQ(written.size(), kLimit + 2);
    EXPECT_NE(written[1].find("\"Number\":5,"), std::string::npos) << written[1];
    EXPECT_NE(written.back().find("\"Number\":" + std::to_string(kLimit + 5) + ","),
              std::string::npos)
        << written.back();
    // Told once, as it came.
    EXPECT_EQ(notices_.texts.size(), noticesAtTheLoss);
    std::filesystem::rename(path, path.string() + ".moved");
    std::filesystem::create_directory(path);
    add();
    Settle(log);
    add();
    Settle(log);
    ASSERT_EQ(notices_.texts.size(), noticesAtTheLoss + 1);
    EXPECT_EQ(notices_.texts.back().find("lost"), std::string::npos) << notices_.texts.back();
}

TEST_F(LogWriteRecoveryTest, ABlockedHourFileKeepsOnlyItsOwnLinesInOrder) {
    const platform::DateTime blockedHour(2026, 6, 15, 8, 30, 0);
    std::filesystem::create_directory(LogFilePath(blockedHour));
    ShowLog log;
    std::vector<std::shared_ptr<MacroEvent>> events;
    for (const auto& moment : {now_, blockedHour, now_.AddSeconds(1), blockedHour.AddSeconds(1)}) {
        events.push_back(std::make_shared<MacroEvent>(events.size(), "m"));
        events.back()->EventTime = moment;
        log.AddMacroEvent(events.back());
    }
    Settle(log);
    EXPECT_EQ(log.KeptLogLines(), 2u);
    auto written = Lines(LogFilePath(now_));
    ASSERT_EQ(written.size(), 3u);
    EXPECT_NE(written[1].find("\"Number\":0"), std::string::npos);
    EXPECT_NE(written[2].find("\"Number\":2"), std::string::npos);

    std::filesystem::remove(LogFilePath(blockedHour));
    log.RetryNow();
    ASSERT_TRUE(KeptLinesWrittenByTheRetry(log));
    Settle(log);
    EXPECT_EQ(log.LinesNotWritten(), 0u);
    written = Lines(LogFilePath(blockedHour));
    ASSERT_EQ(written.size(), 3u);
    EXPECT_NE(written[1].find("\"Number\":1"), std::string::npos);
    EXPECT_NE(written[2].find("\"Number\":3"), std::string::npos);
}

TEST_F(LogWriteRecoveryTest, ANearlyFullDiskTakesWhatFitsOldestFirstAndNeitherDuplicatesNorTears) {
    ZEVRIN_MOUNT_TMPFS(disk, preferences_.Path(), "256k");
    const auto filler = preferences_.Path() / "filler";
    const platform::DateTime nextHour = now_.AddSeconds(3600);
    ShowLog log;
    std::vector<std::string> values;
    auto add = [&](const platform::DateTime& moment) {
        values.push_back("event " + std::to_string(values.size()) + " " + std::string(200, 'x'));
        auto event = std::make_shared<MacroEvent>(1, values.back());
        event->EventTime = moment.AddSeconds(static_cast<double>(values.size()));
        log.AddMacroEvent(event);
        Settle(log);
    };

    add(now_);
    FillDiskLeaving(filler, 8 * 1024);
    // The lines that fit are written, oldest first; the rest wait.
    for (int i = 0; i < 60; ++i) add(now_);
    EXPECT_GT(log.KeptLogLines(), 0u);
    EXPECT_GT(Lines(LogFilePath(now_)).size(), 2u);
    // The next hour's file is new: a first write that takes no line must not leave it behind.
    const std::size_t keptBefore = log.KeptLogLines();
    add(nextHour);
    EXPECT_EQ(log.KeptLogLines(), keptBefore + 1);
    EXPECT_FALSE(std::filesystem::exists(LogFilePath(nextHour)));

    std::filesystem::remove(filler);
    ASSERT_TRUE(KeptLinesWrittenByTheRetry(log));
    add(nextHour);
    EXPECT_EQ(log.KeptLogLines(), 0u);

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

// Notes how many of the log's lines still waited to be handed to the writer when a widget was
// first painted.
class FirstPaint : public QObject {
public:
    explicit FirstPaint(const ShowLog& log) : log_(log) {
        QCoreApplication::instance()->installEventFilter(this);
    }
    ~FirstPaint() override { QCoreApplication::instance()->removeEventFilter(this); }
    int waitingThen = -1;
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::Paint && waitingThen < 0)
            waitingThen = static_cast<int>(log_.WaitingLogLines());
        return false;
    }

private:
    const ShowLog& log_;
};

}  // namespace

// The lines are the record of the show: a turn's lines are with the writer before the redraws
// queued earlier in the turn (the cue list's) and before anything is painted, and reach the disk
// in order.
TEST_F(LogWriteRecoveryTest, ATurnsLinesAreHandedOverBeforeItsRedrawsAndItsPainting) {
    auto list = MakeList(300, 229);
    Settle(*list);
    ASSERT_TRUE(testsupport::WaitFor([&] { return list->isVisible(); }));
    const auto path = LogFilePath(now_);
    int waitingAtRedraw = -1;
    FirstPaint paint(list->Log());

    platform::CallLater(0,
                        [&] { waitingAtRedraw = static_cast<int>(list->Log().WaitingLogLines()); });
    list->update();
    auto line = std::make_shared<CommandLineEvent>("LIVE: Go To Cue 5 #", 2);
    line->EventTime = now_;
    list->Log().AddCommandLineEvent(line);
    auto cue = std::make_shared<CueEvent>(1, 5, 0.0f);
    cue->EventTime = now_;
    list->Log().AddCueEvent(cue);
    EXPECT_EQ(list->Log().WaitingLogLines(), 2u);

    ASSERT_TRUE(
        testsupport::WaitFor([&] { return waitingAtRedraw >= 0 && paint.waitingThen >= 0; }, 30000))
        << "the redraw and the first paint; lines waiting at them: " << waitingAtRedraw << " "
        << paint.waitingThen;
    EXPECT_EQ(waitingAtRedraw, 0);
    EXPECT_EQ(paint.waitingThen, 0);
    Settle(*list);
    // The file's first line, then the turn's two.
    const auto written = Lines(path);
    ASSERT_EQ(written.size(), 3u);
    EXPECT_NE(written[1].find("Go To Cue 5"), std::string::npos);
    EXPECT_NE(written[2].find("\"Cue\""), std::string::npos);
}

// The disk may hold a sync for as long as it likes: the list still answers a press at once, and
// every line handed over meanwhile arrives, in order, once the disk lets go.
TEST_F(LogWriteRecoveryTest, WhileTheDiskHoldsASyncTheListAnswersAPressAndLinesArriveInOrder) {
    testsupport::HeldSync sync(testsupport::HeldSync::Mode::Held);
    auto list = MakeList(300, 229);
    ASSERT_TRUE(testsupport::WaitFor([&] { return list->isVisible(); }));
    int presses = 0;
    bool heldAtPress = false;
    list->MouseDown.Set([&](int, int) {
        ++presses;
        heldAtPress = sync.ASyncIsHeld();
        return true;
    });
    auto add = [&](int i) {
        auto line = std::make_shared<CommandLineEvent>("LIVE: Chan " + std::to_string(i) + " #", 2);
        line->EventTime = now_.AddSeconds(i);
        list->Log().AddCommandLineEvent(line);
    };
    add(1);
    ASSERT_TRUE(testsupport::WaitFor([&] { return sync.ASyncIsHeld(); }, 60000))
        << "the writer's sync of the first line";
    for (int i = 2; i <= 101; ++i) {
        add(i);
        if (i % 10 == 0) {
            ASSERT_TRUE(testsupport::RunQueuedWork());
        }
    }
    userinput::Press(list.get(), QPoint(20, 20));
    userinput::Release(list.get(), QPoint(20, 20));
    EXPECT_EQ(presses, 1);
    EXPECT_TRUE(heldAtPress) << "the press was answered only after the sync";
    EXPECT_EQ(list->Log().WaitingLogLines(), 0u);

    sync.LetGo();
    Settle(*list);
    const auto written = Lines(LogFilePath(now_));
    ASSERT_EQ(written.size(), 102u);
    for (int i = 1; i <= 101; ++i)
        EXPECT_NE(written[i].find("Chan " + std::to_string(i) + " #"), std::string::npos) << i;
}
