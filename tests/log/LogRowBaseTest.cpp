#include <QCoreApplication>

#include "show/ConnectionEvent.h"
#include "show/MacroEvent.h"
#include "tests/log/LogListFixtures.h"

using namespace logtest;

namespace {

void DeleteClosedRows() { QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete); }

class LogRowBase : public LogListTest {};

}  // namespace

TEST_F(LogRowBase, ShowTimeStampStoresTheWidthThenTellsTheRow) {
    TestRow row("plain", 22, 96);
    row.ShowTimeStamp(false, 80);
    EXPECT_EQ(row.MinimumTimeStampWidth, 80);
    EXPECT_EQ(row.visibilityCalls, std::vector<bool>{false});

    // A row without a handler only stores the width.
    uiLogItem bare;
    EXPECT_EQ(bare.MinimumTimeStampWidth, 0);
    bare.ShowTimeStamp(true, 118);
    EXPECT_EQ(bare.MinimumTimeStampWidth, 118);
    EXPECT_EQ(bare.TimeStampWidth, 0);
}

TEST_F(LogRowBase, ParentListIsNullWhenNeverSetOrWhenTheListHasGone) {
    TestRow row("plain", 22, 0);
    EXPECT_EQ(row.ParentList(), nullptr);
    auto list =
        std::make_unique<UILogList>(nullptr, std::make_shared<ShowLog>(ShowLog::WithoutFiles{}));
    row.SetParentList(list.get());
    EXPECT_EQ(row.ParentList(), list.get());
    list.reset();
    EXPECT_EQ(row.ParentList(), nullptr);
}

TEST_F(LogRowBase, ClosingTheHandleDeletesTheRow) {
    auto* row = new TestRow("plain", 22, 0);
    QPointer<uiLogItem> watch(row);
    auto handle = MakeRowHandle(row);
    EXPECT_EQ(RowOf(handle.get()), row);
    handle->Close();
    EXPECT_EQ(RowOf(handle.get()), nullptr);
    EXPECT_FALSE(watch);
    handle->Close();  // nothing more

    // Dropping the handle closes too.
    auto* dropped = new TestRow("plain", 22, 0);
    QPointer<uiLogItem> watchDropped(dropped);
    MakeRowHandle(dropped).reset();
    DeleteClosedRows();
    EXPECT_FALSE(watchDropped);
}

// Run under ASan: nothing may dangle whichever of the two goes first.
TEST_F(LogRowBase, ListAndEventsMayGoInEitherOrder) {
    std::vector<std::shared_ptr<LogEvent>> events;
    {
        auto list = MakeList(300, 229);
        for (int i = 0; i < 30; ++i) {
            auto event = std::make_shared<MacroEvent>(i, "m");
            events.push_back(event);
            list->Log().AddMacroEvent(event);
            Settle(*list);
        }
        ASSERT_TRUE(events.back()->HasUIObject());
    }
    // The list went first: its rows went with it, and the events hold none.
    for (const auto& event : events) EXPECT_FALSE(event->HasUIObject());
    events.clear();
    DeleteClosedRows();

    auto list = MakeList(300, 229);
    {
        std::vector<std::shared_ptr<LogEvent>> held;
        for (int i = 0; i < 30; ++i) {
            auto event = std::make_shared<ConnectionEvent>("up", false, true);
            held.push_back(event);
            list->Log().AddConnectionEvent(event);
            Settle(*list);
        }
        // A row closed from outside the list, then the bar slides before the next redraw.
        held.back()->PurgeUIObject();
        DeleteClosedRows();
        ASSERT_TRUE(list->yScroll()->Show());
        list->yScroll()->Animator().RunAction();
        list->RefreshView();
    }
    // The caller's events went first; the list goes with the last hold on them.
    list.reset();
    DeleteClosedRows();
}
