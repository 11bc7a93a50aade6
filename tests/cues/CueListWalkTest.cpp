// The row walk: which cues get rows, in which order and where, the bands, the active cue, the
// scroll target, and rows that follow later changes of their cues.
#include "CueListFixture.h"

using cuestest::CueListTest;

namespace {

// Row positions are relative to the view, so the scroll value is added to get content coordinates.
// A band below the row extends the bottom; a band above it lies before the row's own y and needs
// no adding. Without rows the result is 0.
int ContentBottom(UICueList& list) {
    int bottom = 0;
    for (auto* row : list.Rows()) {
        int rowBottom = row->y() + row->height();
        if (row->RowAfter) rowBottom += row->RowAfter->height();
        bottom = std::max(bottom, rowBottom + list.ScrollValue());
    }
    return bottom;
}

}  // namespace

// The table is filled as 10, 2, 2 part 1, 2.5, so the walk has to sort by number while the table
// keeps its own order. The part brings a scene and a scene end, yet it takes no space: the height
// is 3 * 32 = 96, not 96 plus a row and two bands.
TEST_F(CueListTest, ShowsPartZeroCuesInNumberOrderAndLeavesTheTableAlone) {
    auto ten = AddCue(10);
    auto two = AddCue(2);
    auto part = AddCue(2, 1, "Part scene", true);
    auto twoHalf = AddCue(2.5);
    list->Redraw(true);

    EXPECT_EQ(NumbersByPosition(), (std::vector<double>{2, 2.5, 10}));
    EXPECT_EQ(RowOf(part), nullptr);
    EXPECT_FALSE(part->HasUIObject());
    EXPECT_EQ(list->Event_GetListHeight(), 3 * 32);
    EXPECT_EQ(scopes.show.Cues,
              (std::vector<std::shared_ptr<EOSTargetCue>>{ten, two, part, twoHalf}));
    EXPECT_EQ(RowOf(two)->y(), 0);
    EXPECT_EQ(RowOf(twoHalf)->y(), 32);
    EXPECT_EQ(RowOf(ten)->y(), 64);
    EXPECT_EQ(RowOf(two)->LabelCueNumber()->Text(), "2");
    EXPECT_EQ(RowOf(twoHalf)->LabelCueNumber()->Text(), "2.5");
    // Each cue points at its row.
    EXPECT_EQ(ten->UIObject.lock(), RowOf(ten)->Facet().lock());
}

// A band is 28 px high and a row 32. Cue 1 fills 0 to 32, the upper band 32 to 60, the row 60 to
// 92 and the lower band 92 to 120, where cue 3 begins. The slot of cue 2 is therefore 28 + 32 + 28
// = 88.
TEST_F(CueListTest, BandsStackAboveAndBelowTheirRow) {
    AddCue(1);
    auto both = AddCue(2, 0, "Act Two", true);
    auto after = AddCue(3);
    list->Redraw(true);

    UICueListCue* row = RowOf(both);
    ASSERT_NE(row->RowBefore, nullptr);
    ASSERT_NE(row->RowAfter, nullptr);
    auto* named = static_cast<UICueListScene*>(row->RowBefore.data());
    auto* blank = static_cast<UICueListScene*>(row->RowAfter.data());
    EXPECT_EQ(named->LabelSceneLabel()->Text(), "Act Two");
    EXPECT_EQ(blank->LabelSceneLabel()->Text(), "");
    EXPECT_EQ(named->y(), 32);
    EXPECT_EQ(row->y(), 60);
    EXPECT_EQ(blank->y(), 92);
    EXPECT_EQ(RowOf(after)->y(), 120);
    EXPECT_EQ(list->Event_GetListHeight(), 32 + 88 + 32);
    EXPECT_EQ(list->GetHeightForObject(both), 88);
    // Bands are the row's own, not rows of the list.
    EXPECT_EQ(list->Rows().size(), 3u);
    EXPECT_EQ(named->width(), row->width());
}

// A slot counts by where it begins, not by whether it overlaps the band. With 65 to 127 the slot
// at 64 is left out although most of it lies inside, and so is the one at 128, which leaves the
// slot at 96, cue 4.
TEST_F(CueListTest, VisitsSlotsThatBeginWithinTheBandBothEndsIncluded) {
    AddCues(10);  // slots at 0, 32, 64, ...
    struct Case {
        const char* name;
        int top, bottom;
        std::vector<double> rows;
    } cases[] = {
        {"slots at both ends", 64, 128, {3, 4, 5}},
        {"one pixel short of a slot", 65, 127, {4}},
        {"a slot 1 px below the bottom", 64, 127, {3, 4}},
        {"nothing in the band", 1000, 2000, {}},
    };
    // The cases share one list, so each walk must also drop the rows of the walk before it. The
    // last case shows this plainly, as it ends with no rows.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        list->Event_DrawRows(c.top, c.bottom);
        EXPECT_EQ(NumbersByPosition(), c.rows);
    }
}

TEST_F(CueListTest, TheActiveCueKeepsALiveRowFarBelowTheView) {
    AddCues(200);
    auto active = scopes.show.Cues[149];
    list->ActiveCue = 150;
    list->Progress = 0.5f;
    list->Redraw(true);
    UICueListCue* row = RowOf(active);
    ASSERT_NE(row, nullptr);
    EXPECT_EQ(row->y(), 149 * 32);
    EXPECT_TRUE(row->Active);
    // Only the cues near the view have rows besides it.
    for (auto* other : list->Rows()) {
        if (other != row) {
            EXPECT_LE(other->y(), 561 + 100);
        }
    }
    // Slots at 0, 32 and so on up to 640 begin within 561 + 100 = 661, which makes 21 rows; the
    // next would begin at 672. The active cue's row at 4768 is the one extra.
    EXPECT_EQ(list->Rows().size(), 1u + 21u);
}

// Completion is decided by the list's Progress reaching exactly 1, so 0.999 still counts as
// running. The row pointer is taken once and used after later redraws, which holds because a cue
// that stays in view keeps its row.
TEST_F(CueListTest, ProgressBelowOneRunsAndOneCompletes) {
    AddCues(3);
    list->ActiveCue = 2;
    list->Progress = 0.999f;
    list->Redraw(true);
    UICueListCue* row = RowOf(scopes.show.Cues[1]);
    EXPECT_TRUE(row->Active);
    EXPECT_FALSE(row->IsComplete);
    EXPECT_FLOAT_EQ(row->Progress, 0.999f);
    EXPECT_FALSE(RowOf(scopes.show.Cues[0])->Active);

    list->Progress = 1.0f;
    list->Redraw(true);
    EXPECT_TRUE(row->IsComplete);

    // The next cue fires: the old one turns inactive, keeping what it showed.
    list->ActiveCue = 3;
    list->Progress = 0;
    list->Redraw(true);
    EXPECT_FALSE(row->Active);
    EXPECT_TRUE(RowOf(scopes.show.Cues[2])->Active);
}

// The target is the slot's top less 168 px of headroom, held between 0 and the scroll maximum. For
// cue 27 that is 1000 - 168 = 832; a maximum of 500 cuts it to 500, and a negative maximum gives
// 0. The slot's 1000 comes from 26 * 32 + 6 * 28.
TEST_F(CueListTest, ActiveCueYLeavesTheHeadroomWithinTheScrollRange) {
    // 26 plain cues and six bands put the 27th cue's slot at y = 1000.
    for (int n = 1; n <= 26; ++n) AddCue(n, 0, n <= 6 ? "Scene " + std::to_string(n) : "");
    AddCue(27);
    AddCue(28);  // a slot at 1032
    list->ActiveCue = 27;
    struct Case {
        const char* name;
        int scrollMax;
        std::int64_t expected;
    } cases[] = {
        {"room below", 2000, 832},
        {"end of the list", 500, 500},
        {"everything fits", -100, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        list->SetScrollMax(c.scrollMax);  // redraws
        EXPECT_EQ(list->ActiveCueY, c.expected);
    }
    // Near the top there is no room for the headroom.
    list->ActiveCue = 3;  // slot at 92
    list->SetScrollMax(2001);
    EXPECT_EQ(list->ActiveCueY, 0);
    // A number that matches no cue keeps the last target.
    list->ActiveCue = 99;
    list->SetScrollMax(1500);
    EXPECT_EQ(list->ActiveCueY, 0);
    // A kept target of 0 looks the same as a reset one, so the unmatched number is tried again
    // after a target of 864, where the two can be told apart.
    list->ActiveCue = 28;
    list->SetScrollMax(1501);
    EXPECT_EQ(list->ActiveCueY, 1032 - 168);
    list->ActiveCue = 99;
    list->SetScrollMax(1500);
    EXPECT_EQ(list->ActiveCueY, 1032 - 168);
}

// The approach starts when the scroll value differs from the target and there is a range to
// scroll. For cue 60 of 100 the slot begins at 1888, so the target is 1720 and a list already
// scrolled there stays still. Ten cues take 320 px of a 561 px view, so nothing can move.
TEST_F(CueListTest, TheWalkStartsTheApproachOnlyTowardAReachableTarget) {
    struct Case {
        const char* name;
        int cues;
        double active;
        int scrollTo;
        bool starts;
    } cases[] = {
        {"target below the view", 100, 60, 0, true},
        {"already there", 100, 60, 60 * 32 - 32 - 168, false},
        {"everything fits", 10, 5, 0, false},
        // Before any active cue the target is the top: a manual scroll starts the approach.
        {"no active cue, scrolled", 100, 0, 300, true},
        {"no active cue, at the top", 100, 0, 0, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Hides the fixture's member of the same name and registers a fresh show for each case. It
        // is declared before the list so that it outlives it. The registrations are empty once the
        // loop body ends, so the fixture's own list must not be redrawn afterwards.
        cuestest::CueScopes scopes;
        UICueList list;
        list.resize(300, 561);
        for (int n = 1; n <= c.cues; ++n) {
            auto cue = std::make_shared<EOSTargetCue>();
            cue->ID = n;
            scopes.show.Cues.push_back(cue);
        }
        list.Redraw(true);
        list.SetScrollValue(c.scrollTo);
        // Setting the scroll value redraws and may already start the timer. Switching it off here
        // leaves the decision to the last redraw, made with the case's active cue.
        list.ScrollTimer().SetRunMode(platform::Timer::Mode::Off);
        list.ActiveCue = c.active;
        list.Redraw(true);
        EXPECT_EQ(list.ScrollTimer().RunMode() == platform::Timer::Mode::Multiple, c.starts);
    }
}

// With 100 cues the range ends at 3200 - 561 = 2639. Cue number 0 matches nothing, so the walk
// keeps the old target of 5000, which the list could never reach.
TEST_F(CueListTest, ATargetBeyondTheEndDoesNotStartTheApproach) {
    AddCues(100);
    list->ActiveCue = 0;
    list->ActiveCueY = 5000;  // left from a longer list
    list->Redraw(true);
    EXPECT_EQ(list->ScrollTimer().RunMode(), platform::Timer::Mode::Off);
}

TEST_F(CueListTest, ALiveRowTakesLaterChangesOfItsCue) {
    AddCues(30);
    auto active = scopes.show.Cues[4];
    auto below = scopes.show.Cues[5];
    list->ActiveCue = 5;
    list->Progress = 0.25f;
    list->Redraw(true);
    UICueListCue* row = RowOf(active);
    scopes.ticks += 120;  // 2 s
    row->RunTimer().RunAction();
    // Taken before any band exists, as the base for the shifts below: 28 px with one band, 56 with
    // two, and back to 0 when both are gone.
    const int belowTop = RowOf(below)->y();

    // A scene starts at the active cue: the band appears and the rows below move down.
    active->Scene = "Storm";
    list->Redraw(true);
    ASSERT_NE(row->RowBefore, nullptr);
    EXPECT_EQ(static_cast<UICueListScene*>(row->RowBefore.data())->LabelSceneLabel()->Text(),
              "Storm");
    EXPECT_EQ(RowOf(below)->y(), belowTop + 28);

    // Renamed, then ended here too, then both taken back.
    active->Scene = "Calm";
    active->SceneEnd = true;
    list->Redraw(true);
    EXPECT_EQ(static_cast<UICueListScene*>(row->RowBefore.data())->LabelSceneLabel()->Text(),
              "Calm");
    ASSERT_NE(row->RowAfter, nullptr);
    EXPECT_EQ(RowOf(below)->y(), belowTop + 56);
    // The replaced band is watched through a QPointer because the row drops its own pointer.
    // Reading IsClosed after the redraw relies on a closed band being deleted later rather than at
    // once.
    QPointer<UIContainerListRow> oldBefore = row->RowBefore;
    active->Scene.clear();
    active->SceneEnd = false;
    list->Redraw(true);
    EXPECT_EQ(row->RowBefore, nullptr);
    EXPECT_EQ(row->RowAfter, nullptr);
    EXPECT_TRUE(oldBefore->IsClosed());
    EXPECT_EQ(RowOf(below)->y(), belowTop);

    // Number and duration follow; the run goes on with its count.
    active->ID = 5.5;
    active->TimeUp = 4000;
    list->ActiveCue = 5.5;
    list->Redraw(true);
    EXPECT_EQ(RowOf(active), row);
    EXPECT_EQ(row->LabelCueNumber()->Text(), "5.5");
    EXPECT_DOUBLE_EQ(row->Duration, 4.0);
    // The run started before the changes and has seen 120 + 60 = 180 ticks, which is 3 s or 3000
    // ms. A restart at the renumbering would give 1000.
    scopes.ticks += 60;
    row->RunTimer().RunAction();
    EXPECT_EQ(row->Elapsed, 3000);
    EXPECT_EQ(row->LabelProgress()->Text(), "25%");
}

// Compares two separate results: where the placed rows end, and the height the list computes. At
// first there are 13 bands, so the content is 40 * 32 + 13 * 28 = 1644 px.
TEST_F(CueListTest, TheWalkEndsAtTheListHeightWhateverChanged) {
    for (int n = 1; n <= 40; ++n) AddCue(n, 0, n % 5 == 1 ? "S" : "", n % 7 == 0);
    list->resize(300, 2000);  // every cue has a row
    list->Redraw(true);
    // Flips the scene and scene end of 14 cues, which leaves 31 bands and 2148 px. The last slot
    // begins at 2060, a little below the 2000 px view but near enough to get a row, so the bottom
    // can still be measured.
    for (int n = 0; n < 40; n += 3) {
        scopes.show.Cues[n]->Scene = scopes.show.Cues[n]->Scene.empty() ? "New" : "";
        scopes.show.Cues[n]->SceneEnd = !scopes.show.Cues[n]->SceneEnd;
    }
    list->Redraw(true);
    EXPECT_EQ(ContentBottom(*list), list->Event_GetListHeight());
}

// The cue does not own its list row, so the link must go empty when scrolling takes the row away.
// A link left behind would let the cue close a row that is gone.
TEST_F(CueListTest, ARowLeavingTheListEmptiesItsCuesLink) {
    AddCues(100);
    list->Redraw(true);
    auto first = scopes.show.Cues[0];
    ASSERT_TRUE(first->HasUIObject());
    list->SetScrollValue(2000);
    EXPECT_EQ(RowOf(first), nullptr);
    EXPECT_FALSE(first->HasUIObject());
    // Nothing to close: the purge already did it.
    first->PurgeUIObject();
}

TEST_F(CueListTest, ADeletedCueLeavesTheListAtOnceWithItsBand) {
    AddCue(1);
    auto scene = AddCue(2, 0, "Act Two", true);
    AddCue(3);
    list->Redraw(true);
    UICueListCue* row = RowOf(scene);
    QPointer<UIContainerListRow> band = row->RowBefore;
    QPointer<UIContainerListRow> end = row->RowAfter;
    // Holding a strong reference keeps the link object alive after the deletion, so that Close can
    // be called on it a second time.
    auto link = scene->UIObject.lock();

    // No redraw comes before the checks that follow: deleting the cue from the show must itself
    // close the row and both bands and take the row out of the list. The next redraw then closes
    // the gap, moving cue 3 from 120 to 32.
    EXPECT_TRUE(scopes.show.DeleteCueByNumber(2));
    EXPECT_EQ(list->Rows().size(), 2u);
    for (auto* live : list->Rows()) EXPECT_FALSE(live->IsClosed());
    EXPECT_TRUE(row->IsClosed());
    EXPECT_TRUE(band->IsClosed());
    EXPECT_TRUE(end->IsClosed());
    EXPECT_FALSE(scene->HasUIObject());
    // A second close through a link kept elsewhere does nothing.
    link->Close();
    link.reset();
    list->Redraw(true);
    EXPECT_EQ(NumbersByPosition(), (std::vector<double>{1, 3}));
    EXPECT_EQ(list->Rows()[1]->y(), 32);
}

// The table still holds the same cue object, so matching rows to cues by object would not remove
// this row; the walk has to look at Part again on each redraw.
TEST_F(CueListTest, ACueThatBecomesAPartLosesItsRow) {
    AddCues(3);
    list->Redraw(true);
    auto second = scopes.show.Cues[1];
    second->Part = 1;
    list->Redraw(true);
    EXPECT_EQ(RowOf(second), nullptr);
    EXPECT_FALSE(second->HasUIObject());
    EXPECT_EQ(NumbersByPosition(), (std::vector<double>{1, 3}));
}

// The table is not literally empty: it holds one part, which the walk passes over. The content
// height is then 0 and the scroll maximum 0 - 561, a negative range that means there is nothing to
// scroll.
TEST_F(CueListTest, AnEmptyTableMakesNoRows) {
    AddCue(4, 2);
    list->Redraw(true);
    EXPECT_TRUE(list->Rows().empty());
    EXPECT_EQ(list->ScrollMax(), -561);
}

// Heights come from the cue's data before any row exists: 28 + 32 = 60 with a scene, 88 with a
// scene end too, 32 with neither. An object that is not a cue gets no row and a height of 0.
TEST(CueListRows, TheRegisteredFactoryBuildsCueRowsOnly) {
    cuestest::CueScopes scopes;
    UICueList list;
    auto cue = std::make_shared<EOSTargetCue>();
    cue->Scene = "S";
    EXPECT_EQ(list.GetHeightForObject(cue), 60);
    cue->SceneEnd = true;
    EXPECT_EQ(list.GetHeightForObject(cue), 88);
    cue->Scene.clear();
    cue->SceneEnd = false;
    EXPECT_EQ(list.GetHeightForObject(cue), 32);
    EXPECT_NE(dynamic_cast<UICueListCue*>(list.GetRowForObject(cue)), nullptr);
    EXPECT_EQ(list.GetRowForObject(std::make_shared<EOSTarget>()), nullptr);
    EXPECT_EQ(list.GetHeightForObject(std::make_shared<EOSTarget>()), 0);

    // A stand-alone row lives as long as its cue keeps it.
    auto other = std::make_shared<EOSTargetCue>();
    other->CreateUIObject();
    EXPECT_TRUE(other->HasUIObject());
    other->PurgeUIObject();
    EXPECT_FALSE(other->HasUIObject());

    // Without a registered factory even a cue measures 0. CueScopes clears the same registrations
    // again on its way out, so clearing an empty one has to be harmless.
    UIContainerList::RowFactory.Clear();

    CueListRow::Factories.Clear();
    EXPECT_EQ(list.GetHeightForObject(std::make_shared<EOSTargetCue>()), 0);
}
