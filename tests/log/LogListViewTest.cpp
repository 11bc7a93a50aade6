#include <QApplication>
#include <QScreen>
#include <QtTest/QTest>
#include <map>
#include <utility>
#include <vector>

#include "show/ConnectionEvent.h"
#include "show/CueEvent.h"
#include "show/MacroEvent.h"
#include "show/TimeCodeEvent.h"
#include "tests/common/UserInput.h"
#include "tests/log/LogListFixtures.h"

using namespace logtest;

namespace {

// A macro entry whose row is as tall as asked, to put the next entry at an exact Top.
std::shared_ptr<MacroEvent> Spacer(int height) {
    auto event = std::make_shared<MacroEvent>(1, "spacer");
    event->Height = height;
    return event;
}

void DeleteClosedRows() { QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete); }

// The row views the list holds, closed or not.
int RowChildren(const UILogList& list) {
    int rows = 0;
    for (QObject* child : list.findChildren<QObject*>())
        if (dynamic_cast<uiLogItem*>(child)) ++rows;
    return rows;
}

class LogListView : public LogListTest {};

}  // namespace

TEST_F(LogListView, EmptyLogHasNoRowsAndANegativeMaximum) {
    auto list = MakeList();
    EXPECT_EQ(list->yScroll()->MaximumValue(), -229);
    EXPECT_TRUE(list->VisibleItems().empty());
    EXPECT_EQ(rows_.factory().made, 0);
}

TEST_F(LogListView, RowsExistOnlyForTopsWithinTheBufferedBand) {
    auto list = MakeList(300, 229);
    list->BufferHeight = 100;
    list->Log().AddCueEvent(
        std::make_shared<CueEvent>(1, 5, 0.0f));  // Top -100, inside the band at 0
    std::vector<std::shared_ptr<MacroEvent>> events;
    for (int height : {899, 1, 429, 1, 1000}) {
        events.push_back(Spacer(height));
        list->Log().AddMacroEvent(events.back());
        Settle(*list);
    }
    ASSERT_EQ(events[1]->Top, 899);
    ASSERT_EQ(events[2]->Top, 900);
    ASSERT_EQ(events[3]->Top, 1329);
    ASSERT_EQ(events[4]->Top, 1330);

    list->yScroll()->SetValue(850);  // 899 in the band
    QPointer<uiLogItem> rowAt899 = Row(events[1]);
    ASSERT_TRUE(rowAt899);
    list->yScroll()->SetValue(1100);  // 1330 in the band
    QPointer<uiLogItem> rowAt1330 = Row(events[4]);
    ASSERT_TRUE(rowAt1330);

    list->yScroll()->SetValue(1000);
    EXPECT_FALSE(events[0]->HasUIObject());
    EXPECT_FALSE(events[1]->HasUIObject());
    EXPECT_TRUE(events[2]->HasUIObject());
    EXPECT_TRUE(events[3]->HasUIObject());
    EXPECT_FALSE(events[4]->HasUIObject());
    EXPECT_EQ(Row(events[2])->y(), -100);
    EXPECT_EQ(Row(events[3])->y(), 329);
    EXPECT_EQ(list->VisibleItems().size(), 2u);
    // The rows that left the band are gone at once, not left for the event loop.
    EXPECT_FALSE(rowAt899);
    EXPECT_FALSE(rowAt1330);

    // Hidden entries never get a row, also when -100 lies in the band.
    list->yScroll()->SetValue(0);
    EXPECT_FALSE(list->Log().EventList->LogEvents[0]->HasUIObject());
    EXPECT_TRUE(events[0]->HasUIObject());
}

TEST_F(LogListView, ABurstOfEventsCostsOneRedrawAtTheEndOfTheTurn) {
    auto list = MakeList(300, 229);
    for (int i = 0; i < 40; ++i) list->Log().AddMacroEvent(std::make_shared<MacroEvent>(i, "m"));
    Settle(*list);
    const int madeBefore = rows_.factory().made;
    // A console burst within one turn: stored at once, drawn once.
    std::vector<std::shared_ptr<MacroEvent>> burst;
    for (int i = 0; i < 500; ++i) {
        burst.push_back(std::make_shared<MacroEvent>(i, "m"));
        list->Log().AddMacroEvent(burst.back());
    }
    EXPECT_EQ(list->ContentHeight(), 540 * 22);
    EXPECT_TRUE(list->RefreshPending());
    EXPECT_EQ(rows_.factory().made, madeBefore);
    Settle(*list);
    EXPECT_FALSE(list->RefreshPending());
    // Only the rows of the band at the new end were made, and the old ones are gone.
    const int band = (229 + 2 * list->BufferHeight) / 22 + 1;
    EXPECT_LE(rows_.factory().made - madeBefore, band);
    EXPECT_EQ(RowChildren(*list), static_cast<int>(list->VisibleItems().size()));
    ASSERT_TRUE(Row(burst.back()));
    EXPECT_EQ(Row(burst.back())->y() + 22, 229);
}

TEST_F(LogListView, ARowLeavingTheBandInsideItsOwnPressGoesAfterThePress) {
    auto list = MakeList(300, 229);
    for (int i = 0; i < 40; ++i) list->Log().AddMacroEvent(std::make_shared<MacroEvent>(i, "m"));
    Settle(*list);
    list->yScroll()->SetValue(list->yScroll()->MaximumValue());
    // The bottom row in sight: the band's rows beyond the edge are out of the pointer's reach.
    QPointer<uiLogItem> pressed = Row(list->Log().EventList->LogEvents.back());
    ASSERT_TRUE(pressed);
    // The owner scrolls the pressed row out of the band from inside the press: the row is
    // hidden there and then, and deleted only once the press is over.
    bool aliveInPress = false, hiddenInPress = false;
    list->MouseDown.Set([&](int, int) {
        list->yScroll()->SetValue(0);
        aliveInPress = !pressed.isNull();
        hiddenInPress = aliveInPress && pressed->isHidden();
        return false;
    });
    userinput::Press(pressed.data(), QPoint(5, 6));
    EXPECT_TRUE(aliveInPress);
    EXPECT_TRUE(hiddenInPress);
    DeleteClosedRows();
    EXPECT_FALSE(pressed);
    userinput::Release(list.get(), QPoint(5, 6));
}

TEST_F(LogListView, FollowsTheEndUntilScrolledBack) {
    auto list = MakeList(300, 229);
    for (int i = 0; i < 40; ++i) list->Log().AddMacroEvent(std::make_shared<MacroEvent>(i, "m"));
    Settle(*list);
    UISneakyScroller* bar = list->yScroll();
    const int maximum = bar->MaximumValue();
    ASSERT_EQ(maximum, 40 * 22 - 229);
    ASSERT_EQ(bar->Value(), maximum);

    auto newest = std::make_shared<MacroEvent>(41, "m");
    list->Log().AddMacroEvent(newest);
    Settle(*list);
    EXPECT_EQ(bar->MaximumValue(), maximum + 22);
    EXPECT_EQ(bar->Value(), maximum + 22);
    EXPECT_EQ(Row(newest)->y() + 22, 229);  // at the bottom edge
    EXPECT_TRUE(bar->Show());

    for (int i = 0; i < 30; ++i) list->Log().AddMacroEvent(std::make_shared<MacroEvent>(i, "m"));
    Settle(*list);
    bar->SetValue(500);
    const int scrolledMaximum = bar->MaximumValue();
    std::vector<int> before;
    for (uiLogItem* row : list->VisibleItems()) before.push_back(row->y());
    list->Log().AddMacroEvent(std::make_shared<MacroEvent>(1, "m"));
    Settle(*list);
    EXPECT_EQ(bar->MaximumValue(), scrolledMaximum + 22);
    EXPECT_EQ(bar->Value(), 500);
    std::vector<int> after;
    for (uiLogItem* row : list->VisibleItems()) after.push_back(row->y());
    EXPECT_EQ(after, before);

    // Back at the very end, it follows again.
    bar->SetValue(bar->MaximumValue());
    list->Log().AddMacroEvent(std::make_shared<MacroEvent>(2, "m"));
    Settle(*list);
    EXPECT_EQ(bar->Value(), bar->MaximumValue());
}

TEST_F(LogListView, WheelMovesFivePixelsPerUnitWithinTheRange) {
    auto list = MakeList(300, 229);
    for (int i = 0; i < 40; ++i) list->Log().AddMacroEvent(std::make_shared<MacroEvent>(i, "m"));
    Settle(*list);
    UISneakyScroller* bar = list->yScroll();
    bar->SetValue(300);
    userinput::Wheel(list.get(), -120);  // one notch toward the user: three units down
    EXPECT_EQ(bar->Value(), 315);
    userinput::Wheel(list.get(), 120);
    EXPECT_EQ(bar->Value(), 300);
    // Parts of a notch add up.
    userinput::Wheel(list.get(), -60);
    userinput::Wheel(list.get(), -60);
    EXPECT_EQ(bar->Value(), 315);
    EXPECT_TRUE(list->Wheel(0, 0, 0, 1000));
    EXPECT_EQ(bar->Value(), bar->MaximumValue());
    list->Wheel(0, 0, 0, -1000);
    EXPECT_EQ(bar->Value(), 0);
    EXPECT_EQ(Row(list->Log().EventList->LogEvents[0])->y(), 0);
}

TEST_F(LogListView, ShortLogStartsAtTheTopAndTheBarNeverShows) {
    auto list = MakeList(300, 229);
    auto first = std::make_shared<MacroEvent>(1, "m");
    auto second = std::make_shared<ConnectionEvent>("up", false, true);
    list->Log().AddMacroEvent(first);
    Settle(*list);
    list->Log().AddConnectionEvent(second);
    Settle(*list);
    EXPECT_LT(list->yScroll()->Value(), 0);
    EXPECT_EQ(Row(first)->y(), 0);
    EXPECT_EQ(Row(second)->y(), 22);
    EXPECT_FALSE(list->yScroll()->Show());
    for (int i = 0; i < 20; ++i) list->yScroll()->Animator().RunAction();
    EXPECT_GE(list->yScroll()->Left(), list->width());  // never in sight
    list->Wheel(0, 0, 0, 3);
    EXPECT_EQ(Row(first)->y(), 0);
}

TEST_F(LogListView, RowsGiveWayToTheSlidingBarOnePixelPerStep) {
    auto list = MakeList(300, 229);
    for (int i = 0; i < 40; ++i) list->Log().AddMacroEvent(std::make_shared<MacroEvent>(i, "m"));
    Settle(*list);
    UISneakyScroller* bar = list->yScroll();
    list->Wheel(0, 0, 0, -3);
    ASSERT_TRUE(bar->Show());
    const int start = bar->Left();
    ASSERT_EQ(start, 301);  // one pixel beyond the edge
    for (int step = 1; step <= 16; ++step) {
        bar->Animator().RunAction();
        SCOPED_TRACE(step);
        ASSERT_EQ(bar->Left(), start - step);
        for (uiLogItem* row : list->VisibleItems()) ASSERT_EQ(row->width(), bar->Left());
    }
    EXPECT_EQ(bar->Left(), 300 - 15);
    bar->TimeoutTimer().RunAction();  // the time-out slides it out again
    bar->Animator().RunAction();
    for (uiLogItem* row : list->VisibleItems()) EXPECT_EQ(row->width(), 300 - 14);
    // A redraw while the bar is in keeps the rows short of it.
    list->Log().AddMacroEvent(std::make_shared<MacroEvent>(1, "m"));
    Settle(*list);
    for (uiLogItem* row : list->VisibleItems()) EXPECT_EQ(row->width(), bar->Left());
}

TEST_F(LogListView, TimeStampColumnTakesTheWidestRowAndKeepsIt) {
    auto list = MakeList(300, 229);
    list->BufferHeight = 0;
    std::vector<int> widths;
    rows_.factory().NextTimeStampWidth = [&] {
        if (widths.empty()) return 50;
        const int width = widths.front();
        widths.erase(widths.begin());
        return width;
    };
    auto wide = std::make_shared<MacroEvent>(1, "m");
    auto narrow = std::make_shared<MacroEvent>(2, "m");
    list->Log().AddMacroEvent(wide);
    Settle(*list);
    list->Log().AddMacroEvent(narrow);
    Settle(*list);
    list->Log().AddMacroEvent(
        Spacer(400));  // following the end takes the first two out of the band
    Settle(*list);

    widths = {118, 96};
    list->yScroll()->SetValue(0);
    ASSERT_TRUE(Row(wide) && Row(narrow));
    EXPECT_EQ(Row(wide)->MinimumTimeStampWidth, 118);
    EXPECT_EQ(Row(narrow)->MinimumTimeStampWidth, 118);
    EXPECT_EQ(Row(narrow)->visibilityCalls, std::vector<bool>{true});

    // The wide row leaves; the narrow one passes on the width it was given.
    list->yScroll()->SetValue(10);
    EXPECT_FALSE(wide->HasUIObject());
    TestRow* kept = Row(narrow);
    ASSERT_TRUE(kept);
    EXPECT_EQ(kept->MinimumTimeStampWidth, 118);
    EXPECT_EQ(kept->visibilityCalls.size(), 2u);

    // Setting ShowTimeStamps redraws once, and only when it changes; rows always show theirs.
    list->SetShowTimeStamps(true);
    EXPECT_EQ(kept->visibilityCalls, (std::vector<bool>{true, true, true}));
    list->SetShowTimeStamps(true);
    EXPECT_EQ(kept->visibilityCalls.size(), 3u);
}

TEST_F(LogListView, PressesGoToTheOwnerAsOnACanvas) {
    auto list = MakeList(300, 229);
    auto event = std::make_shared<MacroEvent>(1, "m");
    list->Log().AddMacroEvent(event);
    Settle(*list);
    std::vector<std::string> seen;
    bool claim = false;
    list->MouseDown.Set([&](int x, int y) {
        seen.push_back("down " + std::to_string(x) + "," + std::to_string(y));
        return claim;
    });
    list->MouseDrag.Set([&](int, int) { seen.push_back("drag"); });
    list->MouseUp.Set([&](int, int) { seen.push_back("up"); });
    userinput::Press(Row(event), QPoint(5, 6));
    userinput::Release(Row(event), QPoint(5, 6));
    claim = true;
    userinput::Press(list.get(), QPoint(7, 8));
    userinput::MoveTo(list.get(), QPoint(9, 40));
    userinput::Release(list.get(), QPoint(9, 40));
    EXPECT_EQ(seen, (std::vector<std::string>{"down 5,6", "down 7,8", "drag", "up"}));
}

namespace {

// Counts the paints of the widgets it watches.
class PaintCounter : public QObject {
public:
    std::map<const QObject*, int> paints;
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Paint) ++paints[watched];
        return false;
    }
};

// What the window shows now: the offscreen platform's copy of it, not a fresh render.
QImage OnScreen(QWidget& window) {
    return window.screen()
        ->grabWindow(window.winId())
        .toImage()
        .convertToFormat(QImage::Format_RGB32);
}

}  // namespace

TEST_F(LogListView, FollowingTheEndMovesWhatIsDrawnAndPaintsOnlyNewRows) {
    auto list = MakeList(300, 229);
    PaintCounter counter;
    std::vector<std::shared_ptr<MacroEvent>> events;
    // Each line arrives in a turn of its own, its row coloured apart from its neighbours, and is
    // drawn before the next comes.
    auto addLine = [&] {
        const int index = static_cast<int>(events.size());
        events.push_back(Spacer(22));
        list->Log().AddMacroEvent(events.back());
        Settle(*list);
        TestRow* row = Row(events.back());
        ASSERT_NE(row, nullptr);
        row->SetBackgroundColor(platform::Colour(0x203040 + 0x1F0B05 * (index % 7)));
        // A new row may take the address of one that has gone.
        counter.paints[row] = 0;
        row->installEventFilter(&counter);
        ASSERT_TRUE(testsupport::WaitFor([&] { return counter.paints[row] > 0; }));
    };
    for (int i = 0; i < 20; ++i) addLine();
    // The bar has slid in and the rows have made way for it.
    ASSERT_TRUE(testsupport::WaitFor([&] { return !list->yScroll()->Animator().IsRunning(); }));
    addLine();

    // The rows drawn before, by their event, and how often each was painted.
    std::vector<std::pair<std::size_t, int>> earlier;
    for (std::size_t i = 0; i < events.size(); ++i)
        if (TestRow* row = Row(events[i])) earlier.emplace_back(i, counter.paints[row]);
    ASSERT_GT(earlier.size(), 5u);
    for (int i = 0; i < 5; ++i) addLine();
    for (const auto& [index, paints] : earlier) {
        // A row that left the band has gone.
        if (TestRow* row = Row(events[index])) {
            EXPECT_EQ(counter.paints[row], paints) << index;
        }
    }
    // What was moved reads as a fresh drawing of the list.
    EXPECT_EQ(OnScreen(*list), list->grab().toImage().convertToFormat(QImage::Format_RGB32));
}

TEST_F(LogListView, FollowingTheEndLeavesABarThatLooksTheSameUndrawn) {
    auto list = MakeList(300, 229);
    // Long enough for the thumb to stand at its least length at the end.
    for (int i = 0; i < 400; ++i) list->Log().AddMacroEvent(Spacer(22));
    Settle(*list);
    list->yScroll()->SetShow(true);
    ASSERT_TRUE(testsupport::WaitFor(
        [&] { return !list->yScroll()->Animator().IsRunning() && !list->yScroll()->isHidden(); }));
    PaintCounter counter;
    list->yScroll()->installEventFilter(&counter);
    std::shared_ptr<MacroEvent> last;
    auto addLine = [&] {
        last = Spacer(22);
        list->Log().AddMacroEvent(last);
        Settle(*list);
        TestRow* row = Row(last);
        ASSERT_NE(row, nullptr);
        PaintCounter drawn;
        row->installEventFilter(&drawn);
        ASSERT_TRUE(testsupport::WaitFor([&] { return drawn.paints[row] > 0; }));
    };
    for (int i = 0; i < 5; ++i) addLine();
    EXPECT_EQ(counter.paints[list->yScroll()], 0);
    EXPECT_EQ(OnScreen(*list), list->grab().toImage().convertToFormat(QImage::Format_RGB32));
}
