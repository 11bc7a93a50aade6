// The eased approach to the active cue, its pauses and ends, the bar that slides in on a
// hovered scroll, the rows that narrow under it, and a click.
#include "CueListFixture.h"

using cuestest::CueListTest;

namespace {

using Mode = platform::Timer::Mode;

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
    list->ActiveCueY = 1000;
    list->Event_MouseEnter();
    list->Wheel(0, 0, 0, 30);  // the user scrolls to 300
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
    list->Event_MouseExit();
    EXPECT_FALSE(list->yScroll()->Show());
    Tick();
    EXPECT_GT(list->ScrollValue(), 510);
    EXPECT_FALSE(list->yScroll()->Show());
}

TEST_F(CueListScroll, TheBarShowsOnlyOnAScrollWhileHovered) {
    EXPECT_EQ(list->yScroll()->TimeOut, 0);
    EXPECT_EQ(list->ScrollBar(), list->yScroll());
    list->Event_MouseEnter();
    EXPECT_FALSE(list->yScroll()->Show());
    list->Wheel(0, 0, 0, 0);  // no change of position
    EXPECT_FALSE(list->yScroll()->Show());
    list->Wheel(0, 0, 0, 3);
    EXPECT_TRUE(list->yScroll()->Show());
    list->Event_MouseExit();
    EXPECT_FALSE(list->yScroll()->Show());
    list->Wheel(0, 0, 0, 3);  // scrolled from elsewhere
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
    list.Event_MouseEnter();
    list.Wheel(0, 0, 0, 3);
    list.Event_ScrollPositionChanging();
    EXPECT_FALSE(list.yScroll()->Show());
}

TEST_F(CueListScroll, RowsNarrowUnderTheSlidingBarAndBandsKeepTheirWidth) {
    scopes.show.Cues[1]->Scene = "Band";
    list->Redraw(true);
    UICueListCue* row = RowOf(scopes.show.Cues[1]);
    // The hidden bar waits beyond the right edge; rows reach to it.
    EXPECT_EQ(row->width(), list->yScroll()->Left());
    const int band = row->RowBefore->width();
    list->Event_MouseEnter();
    list->Wheel(0, 0, 0, 1);
    list->Wheel(0, 0, 0, -1);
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
