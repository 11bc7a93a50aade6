/*
 * Drives UIContainerList with a fixture that plays the list's owner, and checks offsets, row
 * lifetimes and redraws by numbers. A full redraw asks the owner for the content height, which
 * sets the scroll range, then hands it a band of content coordinates. The owner fetches rows for
 * the objects in that band, marks other existing rows unused and has the list purge them. The row
 * factory is static, so it is set before rows are requested and cleared after each test. Some
 * tests swap the owner's handlers for simpler ones.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QWheelEvent>

#include "controls/UIContainerList.h"
#include "platform/Anchors.h"
#include "tests/common/UserInput.h"

namespace {

// Stands in for a console cue.
struct FakeCue {
    std::string scene;
    bool sceneEnd = false;
};
// Not a kind the list builds rows for.
struct Other {};

// The fake row's real size and the factory's estimate share this height, so a default cue measures
// the same before and after its row is built.
constexpr int kRowHeight = 32;

class FakeCueRow : public UIContainerListRow {
public:
    FakeCueRow(ListObject object, UIContainerList* list)
        : UIContainerListRow(std::move(object), list) {
        resize(200, kRowHeight);
    }
};

struct FakeFactory : UIContainerListRowFactory {
    std::unique_ptr<UIContainerListRow> CreateRow(const ListObject& object,
                                                  UIContainerList* list) override {
        if (!object.As<FakeCue>()) return nullptr;
        return std::make_unique<FakeCueRow>(object, list);
    }
    std::optional<int> EstimateHeight(const ListObject& object) override {
        auto cue = object.As<FakeCue>();
        if (!cue) return std::nullopt;
        // A non-empty scene and a set sceneEnd add 28 each, giving 32, 60 or 88.
        return kRowHeight + (cue->scene.empty() ? 0 : 28) + (cue->sceneEnd ? 28 : 0);
    }
};

// The list with an owner that follows the contract: rows for the band, the rest marked.
struct List : ::testing::Test {
    QWidget window;
    UIContainerList* list = new UIContainerList(&window);
    std::vector<std::shared_ptr<FakeCue>> cues;
    // Bands passed to the fixture's own DrawRows, newest last, so size() counts redraws. Tests
    // that replace or clear that handler add nothing here.
    std::vector<std::pair<int, int>> bands;

    void SetUp() override {
        UIContainerList::RowFactory.Set(std::make_shared<FakeFactory>());
        window.resize(200, 300);
        platform::Anchors::Place(list, 0, 0, 200, 300, platform::Anchors::LockAll);
        // The total and the row positions below add up the same heights; otherwise the scroll
        // range would not match where the last row is drawn.
        list->GetListHeight.Set([this] {
            int height = 0;
            for (auto& cue : cues) height += list->GetHeightForObject(cue);
            return height;
        });
        list->DrawRows.Set([this](int top, int bottom) {
            bands.emplace_back(top, bottom);
            int y = 0;
            for (auto& cue : cues) {
                const int height = list->GetHeightForObject(cue);
                // Both bounds are inclusive. With a band of 900 to 1400, the row at 864 ends at
                // 896 and is skipped; the one at 896 ends at 928 and is kept.
                if (y + height >= top && y <= bottom) {
                    UIContainerListRow* row = list->GetRowForObject(cue);
                    // Qt hides a widget when its parent changes, so show must come after this.
                    if (row->parentWidget() != list) row->setParent(list);
                    row->move(0, y - list->ScrollValue());
                    row->show();
                } else if (list->RowExists(cue)) {
                    // GetRowForObject builds a row where there is none, so without the RowExists
                    // check the loop would create rows outside the band just to discard them.
                    list->GetRowForObject(cue)->Unused = true;
                }
                y += height;
            }
            list->PurgeUnusedRows();
        });
    }
    void TearDown() override { UIContainerList::RowFactory.Clear(); }

    void MakeCues(int count) {
        cues.clear();
        for (int i = 0; i < count; ++i) cues.push_back(std::make_shared<FakeCue>());
    }
    // Indexes of the cues that have rows, in row order.
    std::vector<int> RowIndexes() const {
        std::vector<int> indexes;
        for (auto* row : list->Rows()) {
            for (std::size_t i = 0; i < cues.size(); ++i) {
                if (row->Reference == ListObject(cues[i])) indexes.push_back(int(i));
            }
        }
        return indexes;
    }
    // Fixes the content height and draws no rows, for tests of the offset alone. The fixture's
    // handlers are replaced, so cues no longer matter.
    void ContentOf(int height) {
        list->GetListHeight.Set([height] { return height; });
        list->DrawRows.Clear();
        list->Redraw(true);
    }
};

std::vector<int> Range(int first, int last) {
    std::vector<int> out;
    for (int i = first; i <= last; ++i) out.push_back(i);
    return out;
}

}  // namespace

TEST_F(List, OnlyRowsInTheBandAroundTheViewExist) {
    MakeCues(100);
    list->Redraw(true);
    EXPECT_EQ(list->ScrollMax(), 3200 - 300);
    // The band reaches 100 pixels past the 300 pixel view on both sides. Row 12 starts at 384 and
    // is in; row 13 would start at 416, beyond 400.
    ASSERT_EQ(bands.back(), std::make_pair(-100, 400));
    EXPECT_EQ(RowIndexes(), Range(0, 12));  // y 0 .. 384

    list->SetScrollValue(1000);
    EXPECT_EQ(bands.back(), std::make_pair(900, 1400));
    EXPECT_EQ(RowIndexes(), Range(28, 43));  // 896 + 32 reaches the band; 1376 starts in it
    EXPECT_EQ(list->Rows().front()->y(), 896 - 1000);
}

TEST_F(List, ScrollValueStaysWithinItsRange) {
    struct Case {
        int content, set, expected;
    };
    // Content of 1000 in a view of 300 allows offsets 0 to 700, so 900 is cut to 700. Content of
    // 200 makes the maximum -100, yet the offset must rest at 0.
    const Case cases[] = {{1000, 900, 700}, {1000, -5, 0}, {1000, 350, 350}, {200, 50, 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.set);
        list->SetScrollValue(0);
        ContentOf(c.content);
        EXPECT_EQ(list->ScrollMax(), c.content - 300);
        list->SetScrollValue(c.set);
        EXPECT_EQ(list->ScrollValue(), c.expected);
    }
}

TEST_F(List, WheelScrollsTenPixelsPerUnitWithinTheRange) {
    ContentOf(1000);
    list->Wheel(0, 0, 0, 3);
    EXPECT_EQ(list->ScrollValue(), 30);
    list->SetScrollValue(10);
    list->Wheel(0, 0, 0, -3);
    EXPECT_EQ(list->ScrollValue(), 0);
    // One notch of a real wheel turned toward the user is three units down.
    userinput::Wheel(list, -120, QPoint(10, 10));
    EXPECT_EQ(list->ScrollValue(), 30);
    // A handler that returns true claims the event, so the list must not move from 30 to 60.
    list->MouseWheel.Set([](int, int, int, int) { return true; });
    list->Wheel(0, 0, 0, 3);
    EXPECT_EQ(list->ScrollValue(), 30);
}

TEST_F(List, SameValueOrAHandledPositionChangeDoesNotRedraw) {
    MakeCues(100);
    list->Redraw(true);
    int changing = 0;
    list->ScrollPositionChanging.Set([&] {
        ++changing;
        return false;
    });
    const auto draws = bands.size();
    list->SetScrollValue(0);
    EXPECT_EQ(changing, 0);
    EXPECT_EQ(bands.size(), draws);

    // Returning true suppresses the redraw but not the move: the new offset is stored while the
    // rows still belong to the old one.
    list->ScrollPositionChanging.Set([&] {
        ++changing;
        return true;
    });
    list->SetScrollValue(500);
    EXPECT_EQ(changing, 1);
    EXPECT_EQ(list->ScrollValue(), 500);
    EXPECT_EQ(bands.size(), draws);
    EXPECT_EQ(RowIndexes(), Range(0, 12));  // rows stay until the next redraw
}

TEST_F(List, NestedRedrawDoesNothingAndAThrowingHandlerDoesNotStopLaterRedraws) {
    int draws = 0;
    list->DrawRows.Set([&](int, int) {
        ++draws;
        // Without a guard against reentry this call would recurse without end.
        list->Redraw(true);
        if (draws == 1) list->SetScrollMax(50);  // inside a redraw: no redraw of its own
    });
    list->Redraw(false);
    EXPECT_EQ(draws, 1);
    EXPECT_EQ(list->ScrollMax(), 50);

    // The failure comes before DrawRows, so draws stays at 1. The reentry guard must be released
    // as the exception passes, or the next redraw would be skipped as nested.
    list->GetListHeight.Set([]() -> int { throw std::runtime_error("model broke"); });
    EXPECT_THROW(list->Redraw(true), std::runtime_error);
    list->GetListHeight.Set([] { return 1000; });
    list->Redraw(true);
    EXPECT_EQ(draws, 2);
    EXPECT_EQ(list->ScrollMax(), 700);
}

TEST_F(List, HeightsAndRowsForObjects) {
    auto plain = std::make_shared<FakeCue>();
    auto scene = std::make_shared<FakeCue>(FakeCue{"Act 1", false});
    auto both = std::make_shared<FakeCue>(FakeCue{"Act 1", true});
    EXPECT_EQ(list->GetHeightForObject(plain), 32);
    EXPECT_EQ(list->GetHeightForObject(scene), 60);
    EXPECT_EQ(list->GetHeightForObject(both), 88);
    EXPECT_EQ(list->GetHeightForObject(nullptr), 0);

    auto other = std::make_shared<Other>();
    EXPECT_EQ(list->GetRowForObject(other), nullptr);
    EXPECT_EQ(list->GetRowForObject(nullptr), nullptr);
    EXPECT_FALSE(list->RowExists(nullptr));
    EXPECT_EQ(list->GetHeightForObject(other), 0);
    EXPECT_TRUE(list->Rows().empty());

    UIContainerListRow* row = list->GetRowForObject(plain);
    ASSERT_NE(row, nullptr);
    EXPECT_EQ(list->GetRowForObject(plain), row);
    EXPECT_EQ(list->Rows().size(), 1u);
    EXPECT_EQ(row->ParentList, list);
    EXPECT_TRUE(list->RowExists(plain));
    // With a row, its real height counts, whatever the cue's fields say.
    row->RowBefore = new UIContainerListRow(nullptr, list);
    row->RowBefore->resize(200, 28);
    EXPECT_EQ(list->GetHeightForObject(plain), 60);
}

TEST_F(List, PurgeDiscardsMarkedRowsWithTheirAttachedRowsAndKeepsTheOthers) {
    MakeCues(3);
    UIContainerListRow* a = list->GetRowForObject(cues[0]);
    UIContainerListRow* b = list->GetRowForObject(cues[1]);
    UIContainerListRow* c = list->GetRowForObject(cues[2]);
    auto* before = new UIContainerListRow(nullptr, list);
    a->RowBefore = before;
    a->Unused = b->Unused = true;
    list->PurgeUnusedRows();
    ASSERT_EQ(list->Rows().size(), 1u);
    EXPECT_EQ(list->Rows()[0], c);
    EXPECT_TRUE(a->IsClosed());
    EXPECT_TRUE(b->IsClosed());
    EXPECT_TRUE(before->IsClosed());
    EXPECT_TRUE(a->Reference.IsNil());
    EXPECT_EQ(a->ParentList, nullptr);
    EXPECT_FALSE(c->IsClosed());
    // The checks above read closed rows, so their deletion has to be deferred. It runs here, and
    // a, b and before must not be used afterwards.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

TEST_F(List, RemovingOneRowPurgesClosesAndForgetsItAtOnce) {
    MakeCues(3);
    UIContainerListRow* a = list->GetRowForObject(cues[0]);
    UIContainerListRow* b = list->GetRowForObject(cues[1]);
    auto* after = new UIContainerListRow(nullptr, list);
    b->RowAfter = after;
    EXPECT_TRUE(list->RemoveRow(b));
    ASSERT_EQ(list->Rows().size(), 1u);
    EXPECT_EQ(list->Rows()[0], a);
    EXPECT_TRUE(b->IsClosed());
    EXPECT_TRUE(after->IsClosed());
    EXPECT_TRUE(b->Reference.IsNil());
    EXPECT_FALSE(list->RowExists(cues[1]));
    // A row no longer (or never) in Rows is left alone.
    EXPECT_FALSE(list->RemoveRow(b));
    EXPECT_FALSE(list->RemoveRow(nullptr));
    // Names this list but never went through GetRowForObject, so Rows does not hold it and removal
    // must refuse it.
    UIContainerListRow loose(cues[2], list);
    EXPECT_FALSE(list->RemoveRow(&loose));
    EXPECT_FALSE(loose.IsClosed());
    EXPECT_EQ(list->Rows().size(), 1u);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

TEST_F(List, AttachedBarMirrorsTheOffsetBothWays) {
    auto* bar = new UISneakyScroller(list);
    list->SetScrollBar(bar);
    list->SetScrollBar(bar);
    MakeCues(100);
    list->Redraw(true);
    EXPECT_EQ(bar->MaximumValue(), 2900);
    list->SetScrollValue(400);
    EXPECT_EQ(bar->Value(), 400);
    bar->SetValue(1000);  // the user drags the bar
    EXPECT_EQ(list->ScrollValue(), 1000);
    EXPECT_EQ(bands.back(), std::make_pair(900, 1400));

    // Content shrinks below the view: the bar's maximum goes negative and the list rests at 0.
    MakeCues(5);
    list->Redraw(true);
    EXPECT_EQ(list->ScrollMax(), 160 - 300);
    EXPECT_EQ(bar->MaximumValue(), -140);
    EXPECT_EQ(list->ScrollValue(), 0);
    bar->SetShow(true);
    // A request to show the bar is overruled while its maximum is negative.
    EXPECT_FALSE(bar->Show());

    list->SetScrollBar(nullptr);
    bar->SetValue(3);
    EXPECT_EQ(list->ScrollValue(), 0);
}

TEST_F(List, ResizingRedrawsWithTheNewHeight) {
    MakeCues(100);
    // Locked to all sides, the list grows with the window from 300 to 500, which lowers the
    // maximum from 2900 to 2700.
    platform::Anchors::SetSize(&window, 200, 500);
    window.show();  // Qt delivers the resize of a hidden list when it is shown
    EXPECT_EQ(list->height(), 500);
    EXPECT_EQ(list->ScrollMax(), 3200 - 500);
    EXPECT_EQ(bands.back(), std::make_pair(-100, 600));
}
