// The eased approach to the active cue, its pauses and ends, the bar that slides in on a
// hovered scroll, the rows that narrow under it, and a click. Hover and wheel come through the
// window, as a person's pointer would.
#include <QTest>

#include "CueListFixture.h"
#include "tests/common/UserInput.h"

using cuestest::CueListTest;

namespace {

using Mode = platform::Timer::Mode;

// A wheel unit is a third of a notch; negative angles roll down, toward the end of the list.
constexpr int kAnglePerUnit = 40;
int WheelDown(int units) { return -units * kAnglePerUnit; }

}  // namespace

class CueListScroll : public CueListTest {
protected:
    // A list of 100 plain cues, 2639 px of scroll range, and no active cue in the table.
    void SetUp() override {
        list->yScroll()->Open();
        AddCues(100);
        list->Redraw(true);
        list->ActiveCue = -1;
    }
    // Ticks until the timer stops (at most 50 ticks), recording each step.
    std::vector<int> Approach() {
        std::vector<int> steps;
        for (int i = 0; i < 50 && list->ScrollTimer().RunMode() == Mode::Multiple; ++i) {
            const int before = list->ScrollValue();
            Tick();
            steps.push_back(list->ScrollValue() - before);
        }
        return steps;
    }
    // The window on screen, so that the pointer's moves reach the list; the approach moves
    // only when the test ticks it, not when the steps' event loop turns.
    void ShowWindow() {
        list->ScrollTimer().SetPeriod(24 * 3600 * 1000);
        window.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    }
};

TEST_F(CueListScroll, EasesInShrinkingStepsAndSnapsTheLastPixels) {
    list->ActiveCueY = 300;
    list->SetScrollValue(200);  // the redraw starts the timer
    ASSERT_EQ(list->ScrollTimer().RunMode(), Mode::Multiple);
    EXPECT_EQ(list->ScrollTimer().Period(), 50);
    EXPECT_EQ(Approach(), (std::vector<int>{30, 21, 14, 10, 7, 5, 3, 3, 2, 1, 1, 3}));
    EXPECT_EQ(list->ScrollValue(), 300);
    EXPECT_EQ(list->ScrollTimer().RunMode(), Mode::Off);

    // Upwards, and distances of 0 to 3 pixels end at once.
    for (int distance : {-100, 0, 1, -1, 2, 3, -3}) {
        SCOPED_TRACE(distance);
        list->SetScrollValue(300 - distance);
        list->ScrollTimer().SetRunMode(Mode::Multiple);
        std::vector<int> steps = Approach();
        EXPECT_EQ(list->ScrollValue(), 300);
        EXPECT_EQ(list->ScrollTimer().RunMode(), Mode::Off);
        if (distance > -4 && distance < 4) {
            EXPECT_EQ(steps.size(), 1u);
        }
    }
}

TEST_F(CueListScroll, EndsWhereTheRangeEnds) {
    struct Case {
        const char* name;
        int scrollMax;
        int scrollValue;
        std::int64_t target;
        int expected;
    } cases[] = {
        // The view grew after the list had been scrolled to its end.
        {"step beyond the end", 500, 900, 500, 500},
        {"target beyond the end", 500, 100, 800, 500},
        {"nothing to scroll", 0, 300, 200, 0},
        {"content shorter than the view", -40, 300, 200, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        list->SetScrollMax(2639);
        list->SetScrollValue(c.scrollValue);
        list->SetScrollMax(c.scrollMax);
        list->ActiveCueY = c.target;
        list->ScrollTimer().SetRunMode(Mode::Multiple);
        Tick();
        EXPECT_EQ(list->ScrollValue(), c.expected);
        EXPECT_EQ(list->ScrollTimer().RunMode(), Mode::Off);
    }
}

TEST_F(CueListScroll, HoveringPausesTheApproachUnlessRecording) {
    ShowWindow();
    list->ActiveCueY = 1000;
    list->ScrollTimer().SetRunMode(Mode::Multiple);
    userinput::MoveTo(list);
    userinput::Wheel(list, WheelDown(30));  // the user scrolls to 300
    EXPECT_EQ(list->ScrollValue(), 300);
    EXPECT_EQ(list->ScrollTimer().RunMode(), Mode::Multiple);
    Tick();
    Tick();
    EXPECT_EQ(list->ScrollValue(), 300);
    EXPECT_EQ(list->ScrollTimer().RunMode(), Mode::Multiple);

    scopes.app.recording = true;
    Tick();
    EXPECT_EQ(list->ScrollValue(), 300 + 210);
    EXPECT_TRUE(list->yScroll()->Show());  // a step while hovered slides the bar in

    // Leaving hides the bar and the approach goes on.
    scopes.app.recording = false;
    userinput::MoveOff(list);
    EXPECT_FALSE(list->yScroll()->Show());
    Tick();
    EXPECT_GT(list->ScrollValue(), 510);
    EXPECT_FALSE(list->yScroll()->Show());
}

TEST_F(CueListScroll, ThePointerPassingOverTheListLeavesItFollowingTheConsole) {
    ShowWindow();
    // In over a row, across to another, and out: each way out must end the hover.
    for (bool offTheWindow : {false, true}) {
        SCOPED_TRACE(offTheWindow ? "off the window" : "to another control");
        QWidget neighbour(&window);
        if (!offTheWindow) {
            window.resize(400, 561);
            neighbour.setGeometry(300, 0, 100, 561);
            neighbour.show();
        }
        list->SetScrollValue(0);
        list->ScrollTimer().SetRunMode(Mode::Off);
        userinput::MoveTo(list, QPoint(100, 10));
        userinput::MoveTo(list, QPoint(120, 200));
        if (offTheWindow) {
            userinput::MoveOff(list);
        } else {
            userinput::MoveTo(&neighbour);
        }
        list->ActiveCueY = 640;
        list->ScrollTimer().SetRunMode(Mode::Multiple);
        for (int i = 0; i < 50 && list->ScrollTimer().RunMode() == Mode::Multiple; ++i) Tick();
        EXPECT_EQ(list->ScrollValue(), 640);
        window.resize(300, 561);
    }
}

TEST_F(CueListScroll, TheBarShowsOnlyOnAScrollWhileHovered) {
    ShowWindow();
    EXPECT_EQ(list->yScroll()->TimeOut, 0);
    EXPECT_EQ(list->ScrollBar(), list->yScroll());
    userinput::MoveTo(list);
    EXPECT_FALSE(list->yScroll()->Show());
    userinput::Wheel(list, 120);  // up at the top: no change of position
    EXPECT_EQ(list->ScrollValue(), 0);
    EXPECT_FALSE(list->yScroll()->Show());
    userinput::Wheel(list, WheelDown(3));
    EXPECT_EQ(list->ScrollValue(), 30);
    EXPECT_TRUE(list->yScroll()->Show());
    userinput::MoveOff(list);
    EXPECT_FALSE(list->yScroll()->Show());
    list->SetScrollValue(60);  // scrolled from elsewhere
    EXPECT_FALSE(list->yScroll()->Show());
    // Dragging the bar moves the list.
    list->yScroll()->SetValue(700);
    EXPECT_EQ(list->ScrollValue(), 700);
}

TEST(CueListBar, AListThatFitsNeverShowsTheBar) {
    cuestest::CueScopes scopes;
    UICueList list;
    list.resize(300, 561);
    list.yScroll()->Open();
    auto cue = std::make_shared<EOSTargetCue>();
    scopes.show.Cues.push_back(cue);
    list.Redraw(true);
    list.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&list));
    userinput::MoveTo(&list);
    for (int angle : {WheelDown(3), 120}) userinput::Wheel(&list, angle);
    EXPECT_EQ(list.ScrollValue(), 0);
    EXPECT_FALSE(list.yScroll()->Show());
}

TEST_F(CueListScroll, RowsNarrowUnderTheSlidingBarAndBandsKeepTheirWidth) {
    scopes.show.Cues[1]->Scene = "Band";
    list->Redraw(true);
    UICueListCue* row = RowOf(scopes.show.Cues[1]);
    // The hidden bar waits beyond the right edge; rows reach to it.
    EXPECT_EQ(row->width(), list->yScroll()->Left());
    const int band = row->RowBefore->width();
    ShowWindow();
    userinput::MoveTo(list);
    userinput::Wheel(list, WheelDown(1));
    userinput::Wheel(list, WheelDown(-1));
    UISneakyScroller* bar = list->yScroll();
    for (int i = 0; i < 40 && bar->Animator().RunMode() != Mode::Off; ++i) {
        const int before = bar->Left();
        bar->Animator().RunAction();
        if (bar->Left() == before - 1) {
            for (auto* live : list->Rows()) EXPECT_EQ(live->width(), bar->Left());
        }
    }
    EXPECT_EQ(bar->Left(), 300 - 16);
    EXPECT_EQ(row->width(), 300 - 16);
    EXPECT_EQ(row->RowBefore->width(), band);
    // The next walk gives the bands the bar's edge too.
    list->Redraw(true);
    EXPECT_EQ(row->RowBefore->width(), 284);
}

TEST_F(CueListScroll, AClickRecalculatesWithoutScrollingAndIsNotConsumed) {
    list->SetScrollValue(200);
    list->ScrollTimer().SetRunMode(Mode::Off);
    AddCues(10);
    EXPECT_FALSE(list->Event_MouseDown(5, 5));
    EXPECT_EQ(list->ScrollMax(), 110 * 32 - 561);
    EXPECT_EQ(list->ScrollValue(), 200);
}
