// The cue list over a show learnt from the fake console through a real console link: the rows
// of part 0 in order with their bands, a scene given to a live cue, a deleted cue.
#include <map>

#include "CueListFixture.h"
#include "console/EOSOSC.h"
#include "osc/OSCMethod.h"
#include "tests/common/FakeConsole.h"
#include "tests/common/TestSupport.h"

using cuestest::CueListTest;
using fakeconsole::FakeConsole;
using testsupport::WaitFor;

namespace {

// What is compared for one cue, the same whether read from the list's widgets or worked out from
// the show. The maps using it are keyed by the top of the slot, including a band above the row.
struct Slot {
    double number;
    std::string scene;  // the band above, when any
    bool sceneEnd;
};

class CueListFromConsole : public CueListTest {
protected:
    void SetUp() override {
        // Must agree with the framing given to the fake console below, or neither side could find
        // where a message ends.
        link.UseSLIP = true;
        link.SyncTimer->SetPeriod(24 * 3600 * 1000);  // ticks come from the test only
        // As the main window does.
        link.SyncProgress.Set([this](double) { list->Redraw(true); });
        link.CueDeleted.Set([this](double) { list->Redraw(true); });
        // The approach moves only when the test ticks it.
        list->ScrollTimer().SetPeriod(24 * 3600 * 1000);
        link.Address = "127.0.0.1";
        link.Port = fake.Port();
        link.Connect();
        ASSERT_TRUE(WaitFor([&] { return link.IsConnected() && fake.HasClient(); }));
        // The link first learns how many cues and targets there are, and SyncSize holds both
        // together.
        const auto total = static_cast<std::int64_t>(fake.CurrentShow().cues.size() +
                                                     fake.CurrentShow().targets.size());
        ASSERT_TRUE(WaitFor([&] { return link.SyncSize == total; }));
        while (!link.SyncBuffer.empty()) {
            const std::size_t before = fake.Requests().size();
            // One tick sends one request. Waiting until the console has seen it before the next
            // tick keeps the sync in step and makes the loop's end certain.
            link.SyncTimer->RunAction();
            ASSERT_TRUE(WaitFor([&] { return fake.Requests().size() == before + 1; }));
        }
        const auto& last = fake.CurrentShow().cues.back();
        // An empty buffer only means that everything was asked for. The last cue's label arriving,
        // with the console idle, shows that the answers are in as well.
        ASSERT_TRUE(WaitFor([&] {
            return scopes.show.Cues.size() == fake.CurrentShow().cues.size() && fake.Idle() &&
                   scopes.show.Cues.back()->Label == last.label;
        }));
        link.SyncTimer->RunAction();
    }

    // Every slot of the content by its top, read by scrolling through the whole list.
    std::map<int, Slot> ReadAll() {
        std::map<int, Slot> placed;
        // Steps of 400 are shorter than the 561 pixels in view, so neighbouring screens overlap
        // and no row is skipped. A row seen twice lands on the same key.
        for (int scroll = 0;; scroll += 400) {
            list->SetScrollValue(scroll);
            for (auto* row : list->Rows()) {
                auto cue = row->Reference.As<EOSTargetCue>();
                std::string scene;
                // A row's y is relative to the view. Adding the scroll value the list really has,
                // and not the one asked for, stays right when the last step goes past the end.
                int top = row->y() + list->ScrollValue();
                if (row->RowBefore) {
                    scene = static_cast<UICueListScene*>(row->RowBefore.data())
                                ->LabelSceneLabel()
                                ->Text()
                                .toStdString();
                    // The row sits below its scene band, so its slot begins one band height
                    // higher.
                    top -= UICueListScene::kHeight;
                }
                placed[top] = {cue->ID, scene, row->RowAfter != nullptr};
            }
            // Checked after reading, so the screen at the very end is included before the loop
            // stops.
            if (scroll >= list->ScrollMax()) break;
        }
        return placed;
    }

    // Declared before the link, so it is listening when the link connects and is destroyed after
    // it.
    FakeConsole fake{FakeConsole::Framing::SLIP, fakeconsole::Show::Make(500, "A")};
    EOSOSC link;
};

// Works out the layout from the console's own data, without the list, so an error in the list
// cannot hide in the expected result.
std::map<int, Slot> Expected(const fakeconsole::Show& show) {
    std::vector<fakeconsole::Cue> cues;
    for (const auto& cue : show.cues) {
        if (cue.part == 0) cues.push_back(cue);
    }
    std::stable_sort(cues.begin(), cues.end(),
                     [](const auto& a, const auto& b) { return a.number < b.number; });
    std::map<int, Slot> placed;
    int y = 0;
    for (const auto& cue : cues) {
        placed[y] = {cue.number, cue.scene, cue.sceneEnd};
        // A row is 32 high and a band 28. A cue that starts a scene takes 60, and one that also
        // ends it takes 88.
        y += 32 + (cue.scene.empty() ? 0 : 28) + (cue.sceneEnd ? 28 : 0);
    }
    return placed;
}

// Puts a whole layout in one text, so a failed comparison prints something readable. A slot at 60
// for cue 2 that starts and ends scene Act reads "60:2[Act]_ ".
std::string Describe(const std::map<int, Slot>& placed) {
    std::string text;
    for (const auto& [y, slot] : placed) {
        text += std::to_string(y) + ":" + fakeconsole::NumberText(slot.number) +
                (slot.scene.empty() ? "" : "[" + slot.scene + "]") + (slot.sceneEnd ? "_" : "") +
                " ";
    }
    return text;
}

}  // namespace

TEST_F(CueListFromConsole, ShowsThePartZeroCuesInOrderWithTheirBands) {
    list->Redraw(true);
    const auto expected = Expected(fake.CurrentShow());
    EXPECT_EQ(expected.size(), 500u);
    EXPECT_EQ(Describe(ReadAll()), Describe(expected));
    EXPECT_EQ(list->ScrollMax(), list->Event_GetListHeight() - 561);
}

TEST_F(CueListFromConsole, FollowsANewSceneAndADeletedCue) {
    list->ActiveCue = 102;
    list->Progress = 0.5f;
    list->SetScrollValue(100 * 32);
    list->Redraw(true);
    // Looks the cue up anew on each call, because rows can be replaced or deleted between the
    // steps of the test.
    auto rowOf = [&](double number) { return RowOf(scopes.show.GetCueByNumber(number, 0)); };
    ASSERT_NE(rowOf(102), nullptr);
    ASSERT_NE(rowOf(101), nullptr);
    const int top102 = rowOf(102)->y();
    const int top103 = rowOf(103)->y();

    // The console reports a scene starting at the active cue.
    auto& cues = fake.CurrentShow().cues;
    auto source = std::find_if(cues.begin(), cues.end(),
                               [](const auto& c) { return c.number == 102 && c.part == 0; });
    source->scene = "Intermission";
    // Changing the fake's data sends nothing by itself. This notice names cue 102, and the new
    // scene then has to reach the show through the link.
    fake.SendList("/eos/out/notify/cue/1", {fakeconsole::I(9), fakeconsole::S("102")});
    ASSERT_TRUE(
        WaitFor([&] { return scopes.show.GetCueByNumber(102, 0)->Scene == "Intermission"; }));
    list->Redraw(true);
    ASSERT_NE(rowOf(102)->RowBefore, nullptr);
    EXPECT_EQ(static_cast<UICueListScene*>(rowOf(102)->RowBefore.data())->LabelSceneLabel()->Text(),
              "Intermission");
    // The scroll value has not changed, so the new band pushes its own row and those after it down
    // by 28.
    EXPECT_EQ(rowOf(102)->y(), top102 + 28);
    EXPECT_EQ(rowOf(103)->y(), top103 + 28);

    // Cue 101, which starts a scene, is deleted on the console.
    UICueListCue* gone = rowOf(101);
    // A QPointer turns null when its widget is deleted, so the band can be examined after the
    // wait. The plain pointer to the row is only compared from then on and never followed.
    QPointer<UIContainerListRow> band = gone->RowBefore;
    ASSERT_NE(band, nullptr);
    // An answer for a cue without any arguments tells the link that the cue no longer exists. The
    // redraw then comes from the CueDeleted handler, so none is asked for here.
    fake.Send("/eos/out/get/cue/1/101", {});
    ASSERT_TRUE(WaitFor([&] { return !scopes.show.GetCueByNumber(101, 0); }));
    // Closed, or already deleted if the loop ran its deferred deletions while waiting.
    EXPECT_TRUE(!band || band->IsClosed());
    for (auto* row : list->Rows()) {
        EXPECT_FALSE(row->IsClosed());
        EXPECT_NE(row, gone);
    }
    // Cue 101 took 32 for its row and 28 for its band, 60 in all, so the rows below end 32 higher
    // than before the new scene.
    EXPECT_EQ(rowOf(102)->y(), top102 + 28 - 60);
    EXPECT_EQ(rowOf(103)->y(), top103 + 28 - 60);
    EXPECT_EQ(Describe(ReadAll()).find(":101"), std::string::npos);
}
