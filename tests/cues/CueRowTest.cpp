// A cue row's run states and readouts on a replaced tick clock, its looks in pixels, and the
// scene band's drawing.
#include <QImage>

#include "CueListFixture.h"
#include "tests/controls/Render.h"

using controlstest::Contains;
using controlstest::Near;
using controlstest::Render;
using controlstest::Rgb;
using cuestest::CueScopes;

namespace {

// TimeUp is in milliseconds; the default of 2500 reads as "2.5 s" in a row.
std::shared_ptr<EOSTargetCue> MakeCue(double number, std::int64_t timeUp = 2500) {
    auto cue = std::make_shared<EOSTargetCue>();
    cue->ID = number;
    cue->Label = "Sunrise";
    cue->TimeUp = timeUp;
    return cue;
}

// What a row shows and the state behind it, reduced to values that can be compared. CompleteTime
// keeps just its sign, since the sign tells the cases apart: negative for a run that has not
// completed, 0 for one that was complete from its start, positive for one that completed on the
// way.
struct Readouts {
    bool active, isComplete;
    int completeTimeSign;  // -1, 0 or 1
    bool timer;
    std::string above, below;
};

// The initialisers follow the field order of Readouts. The two strings and the flags would still
// compile if swapped, so a change of order must be made in both places.
Readouts Read(UICueListCue& row) {
    return {row.Active,
            row.IsComplete,
            row.CompleteTime < 0 ? -1 : (row.CompleteTime == 0 ? 0 : 1),
            row.RunTimer().RunMode() == platform::Timer::Mode::Multiple,
            row.LabelProgress()->Text().toStdString(),
            row.LabelTime()->Text().toStdString()};
}

void ExpectState(UICueListCue& row, const Readouts& want) {
    Readouts have = Read(row);
    EXPECT_EQ(have.active, want.active);
    EXPECT_EQ(have.isComplete, want.isComplete);
    EXPECT_EQ(have.completeTimeSign, want.completeTimeSign);
    EXPECT_EQ(have.timer, want.timer);
    EXPECT_EQ(have.above, want.above);
    EXPECT_EQ(have.below, want.below);
}

}  // namespace

TEST(CueRow, WalksThroughItsSixStates) {
    CueScopes scopes;
    auto cue = MakeCue(7);
    UICueListCue row(cue, nullptr);
    EXPECT_EQ(row.LabelCueNumber()->Text(), "7");
    EXPECT_EQ(row.LabelCueLabel()->Text(), "Sunrise");
    {
        SCOPED_TRACE("new");
        // Before the first look is applied the upper readout has no progress to show. Inactive
        // then replaces the dashes with an elapsed time of 0.
        ExpectState(row, {false, false, 0, false, "--%", "2.5 s"});
    }
    row.Inactive();
    {
        SCOPED_TRACE("never active");
        ExpectState(row, {false, false, 0, false, "0.0 s", "2.5 s"});
    }
    row.Progress = 0.42;
    row.Running();
    // Elapsed time comes from the clock difference, 195 / 60 = 3.25 s, and not from counting timer
    // actions, so a single action catches up.
    scopes.ticks += 195;  // 3.25 s, however few ticks came
    row.RunTimer().RunAction();
    {
        SCOPED_TRACE("running");
        ExpectState(row, {true, false, -1, true, "42%", "3.25 s"});
    }
    // This run never completed, so CompleteTime stays negative and the row keeps its progress and
    // its two-decimal time. A run that completed ends with elapsed time above and duration below
    // instead.
    row.Inactive();
    {
        SCOPED_TRACE("ended while running");
        ExpectState(row, {false, false, -1, false, "42%", "3.25 s"});
    }
    // Called from the inactive state, this begins a new run: the count restarts and completion is
    // set at 0. The 78 ticks that follow therefore read 1.3 s, not 1.3 s on top of the earlier
    // 3.25.
    row.Complete();
    scopes.ticks += 78;  // 1.3 s
    row.RunTimer().RunAction();
    {
        SCOPED_TRACE("complete, never seen running");
        ExpectState(row, {true, true, 0, true, "1.3 s", "2.5 s"});
    }
    // No timer action follows these ticks, so Inactive must read the clock itself before it stops:
    // 78 + 6 = 84 ticks, or 1.4 s.
    scopes.ticks += 6;
    row.Inactive();
    {
        SCOPED_TRACE("ended after completing");
        ExpectState(row, {false, false, 0, false, "1.4 s", "2.5 s"});
    }
    // Inactive again changes nothing.
    row.Inactive();
    ExpectState(row, {false, false, 0, false, "1.4 s", "2.5 s"});
    scopes.ticks += 600;
    row.RunTimer().RunAction();  // a late tick of a stopped timer
    ExpectState(row, {false, false, 0, false, "1.4 s", "2.5 s"});
}

// Follows one run with a single start through running, complete and running again. The count goes
// on through each change of look: 120 ticks, then 150, then 180. Only Inactive ends the run, and
// the next Running starts over.
TEST(CueRow, ARunContinuesAcrossLooksAndRestartsOnlyFromInactive) {
    CueScopes scopes;
    UICueListCue row(MakeCue(1), nullptr);
    row.Progress = 0.1;
    row.Running();
    scopes.ticks += 60;
    row.Running();  // again: no restart
    scopes.ticks += 60;
    row.RunTimer().RunAction();
    EXPECT_EQ(row.Elapsed, 2000);
    EXPECT_EQ(row.LabelTime()->Text(), "2.00 s");

    row.Progress = 1;
    row.Complete();
    // The elapsed time at the moment of completion, 120 ticks or 2000 ms, is kept while the count
    // goes on.
    EXPECT_EQ(row.CompleteTime, 2000);
    scopes.ticks += 30;
    row.RunTimer().RunAction();
    EXPECT_EQ(row.LabelProgress()->Text(), "2.5 s");
    EXPECT_EQ(row.LabelTime()->Text(), "2.5 s");

    // Progress falls back below 1: running again, the count goes on.
    row.Progress = 0.9;
    row.Running();
    scopes.ticks += 30;
    row.RunTimer().RunAction();
    EXPECT_EQ(row.LabelProgress()->Text(), "90%");
    EXPECT_EQ(row.LabelTime()->Text(), "3.00 s");
    // It had completed in this run, so the ended row shows elapsed and duration.
    row.Inactive();
    EXPECT_EQ(row.LabelProgress()->Text(), "3.0 s");
    EXPECT_EQ(row.LabelTime()->Text(), "2.5 s");

    // A new run counts from 0.
    row.Running();
    // Both values are reset by Running itself, before any tick, so nothing from the previous run
    // shows. Three ticks later the readout is 3 / 60 = 0.05 s.
    EXPECT_EQ(row.Elapsed, 0);
    EXPECT_EQ(row.CompleteTime, -1);
    scopes.ticks += 3;
    row.RunTimer().RunAction();
    EXPECT_EQ(row.LabelTime()->Text(), "0.05 s");
}

// The label is user text, so tags must appear as typed, and a line break becomes a space to fit
// the 32 px row.
TEST(CueRow, ShowsALabelLiterallyOnOneLine) {
    CueScopes scopes;
    auto cue = MakeCue(1);
    cue->Label = "<i>x</i>\nNext";
    UICueListCue row(cue, nullptr);
    row.resize(300, 32);
    platform::Label* label = row.LabelCueLabel();
    EXPECT_EQ(label->textFormat(), Qt::PlainText);
    EXPECT_FALSE(label->wordWrap());
    EXPECT_EQ(label->QLabel::text(), "<i>x</i> Next");
    // One line: the text is no taller than a single line of its font.
    EXPECT_LE(label->sizeHint().height(), QFontMetrics(label->font()).height() + 2);
}

TEST(CueRow, LooksInPixels) {
    CueScopes scopes;
    struct Case {
        const char* name;
        void (UICueListCue::*look)();
        bool badge;
        std::uint32_t badgeColour, numberColour, textColour;
    } cases[] = {
        {"running", &UICueListCue::Running, true, 0xD40000, 0xFFFFFF, 0xD40000},
        {"complete", &UICueListCue::Complete, true, 0xD09811, 0x010101, 0xD09811},
        {"inactive", &UICueListCue::Inactive, false, 0, 0xFFFFFF, 0xFFFFFF},
    };
    // Each case builds a new row and applies one look to it, so no colour can carry over from the
    // look before.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto cue = MakeCue(1);
        // Wide strokes leave pixels in the full text colour, which the narrow tolerance of 4
        // needs; thin glyphs may be smoothed throughout.
        cue->Label = "WWWW";
        UICueListCue row(cue, nullptr);
        row.resize(300, 32);
        (row.*c.look)();
        QImage image = Render(row);
        // The badge's top edge, clear of the number's glyphs.
        const std::uint32_t badge = Rgb(image, 50, 5);
        if (c.badge) {
            EXPECT_TRUE(Near(badge, c.badgeColour)) << std::hex << badge;
        } else {
            EXPECT_TRUE(Near(badge, 0x000000)) << std::hex << badge;
        }
        EXPECT_TRUE(Contains(image, QRect(9, 6, 20, 20), c.numberColour, 4));
        EXPECT_TRUE(Contains(image, QRect(76, 6, 100, 20), c.textColour, 4));
        // The separator along the bottom.
        EXPECT_TRUE(Near(Rgb(image, 150, 31), 0x222222));
        EXPECT_TRUE(Near(Rgb(image, 299, 31), 0x222222));
    }
}

TEST(SceneBand, DrawsItsBarWithTheNameCentredAndTheBottomLine) {
    CueScopes scopes;
    UICueListScene band("SCENE", nullptr);
    band.resize(300, UICueListScene::kHeight);
    QImage image = Render(band);
    EXPECT_TRUE(Near(Rgb(image, 3, 10), 0x001F10));   // the bar
    EXPECT_TRUE(Near(Rgb(image, 3, 2), 0x000000));    // black above it
    EXPECT_TRUE(Near(Rgb(image, 20, 27), 0x222222));  // the bottom line
    // The name's light grey pixels sit around the middle.
    int left = 300, right = 0;
    // Finds the leftmost and rightmost pixels near the text colour. With no match, left stays 300
    // and right 0, so the assertion below fails instead of averaging the start values to a middle
    // of 150.
    for (int y = 5; y < 22; ++y) {
        for (int x = 0; x < 300; ++x) {
            if (Near(Rgb(image, x, y), 0xCCCCCC, 20)) {
                left = std::min(left, x);
                right = std::max(right, x);
            }
        }
    }
    ASSERT_LT(left, right);
    EXPECT_NEAR((left + right) / 2.0, 150, 3);

    // An empty name still draws the bar, as for the band below a scene's last cue. The searched
    // area stops at y = 26, just above the bottom line.
    UICueListScene blank("", nullptr);
    blank.resize(300, UICueListScene::kHeight);
    QImage empty = Render(blank);
    EXPECT_FALSE(Contains(empty, QRect(0, 0, 300, 27), 0xCCCCCC, 20));
    EXPECT_TRUE(Near(Rgb(empty, 150, 10), 0x001F10));
}
