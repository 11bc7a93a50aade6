#pragma once
// A plain row standing in for the real log rows, its factory, and a list fixture with its own
// Preferences folder, time zone and clock.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "log/ShowLog.h"
#include "log/UILogList.h"
#include "log/uiLogItem.h"
#include "platform/Clock.h"
#include "platform/Dialogs.h"
#include "show/LogRowViews.h"
#include "tests/common/TestSupport.h"
#include "tests/show/ShowFixtures.h"

namespace logtest {

class TestRow : public uiLogItem {
public:
    TestRow(std::string kind, int height, int timeStampWidth) : Kind(std::move(kind)) {
        resize(100, height);
        MinimumTimeStampWidth = timeStampWidth;
    }
    std::string Kind;
    std::vector<bool> visibilityCalls;

protected:
    void UpdateTimeStampVisibility(bool visible) override { visibilityCalls.push_back(visible); }
};

// Makes TestRows of the events' heights; the time-stamp width of each new row comes from
// NextTimeStampWidth (0 when unset).
class TestRowFactory : public LogRowViewFactory {
public:
    std::function<int()> NextTimeStampWidth;
    int made = 0;

    std::shared_ptr<LogRowView> MakeConsoleRow(CommandLineEvent&, UILogList* list) override;
    std::shared_ptr<LogRowView> MakeTargetHeaderRow(ContextChangeEvent&) override;
    std::shared_ptr<LogRowView> MakeMacroRow(MacroEvent&) override;
    std::shared_ptr<LogRowView> MakeConnectionRow(const std::string&, bool, bool) override;

private:
    std::shared_ptr<LogRowView> Make(std::string kind, int height, UILogList* list = nullptr);
};

// Registers a TestRowFactory for the scope.
class ScopedTestRows {
public:
    ScopedTestRows();
    ~ScopedTestRows();
    TestRowFactory& factory() { return *factory_; }

private:
    std::shared_ptr<TestRowFactory> factory_;
};

// Counts the notices shown.
class ScopedNotices {
public:
    ScopedNotices();
    ~ScopedNotices();
    std::vector<std::string> texts;
};

// Ends the turn of the event loop for the list: the log's write and the redraw its adds asked
// for run, in that order.
void Settle(UILogList& list);
// Ends the turn for a log alone: its lines are handed to the writer, written, and what the
// writer tells is told.
void Settle(ShowLog& log);
// Waits for the writer's own retry to write every kept line (the disk takes them again), with
// no new line to bring it; false, with what was awaited told, when it did not come.
bool KeptLinesWrittenByTheRetry(ShowLog& log);

class LogListTest : public testing::Test {
protected:
    LogListTest();
    ~LogListTest() override;

    // A list of the given height, shown offscreen, showing `log` (a log of its own without).
    std::unique_ptr<UILogList> MakeList(int width = 300, int height = 229,
                                        std::shared_ptr<ShowLog> log = nullptr);
    // Rows of the list in event order, with their Tops inside the list.
    static TestRow* Row(const std::shared_ptr<LogEvent>& event);

    testsupport::ScopedTimeZone zone_{"Europe/Berlin"};
    showtest::ScopedPreferences preferences_;
    showtest::ScopedShow show_;
    ScopedTestRows rows_;
    ScopedNotices notices_;
    platform::DateTime now_{2026, 6, 15, 10, 0, 0};
};

}  // namespace logtest
