/*
 * Checks the show's records: how labels, colours and durations are worked out, what a cue writes
 * as JSON, how it makes and closes its row, and how ShowData finds, makes and deletes cues and
 * targets. Records are shared, so a pointer from a lookup is the very object the show holds. Tests
 * that let cues make rows first set up ScopedCueRows, which collects the rows in the order they
 * are made. ScopedShow registers a show for Show() as long as it lives.
 */
#include <gtest/gtest.h>

#include "platform/Errors.h"
#include "show/CueEvent.h"
#include "show/ShowData.h"
#include "tests/show/ShowFixtures.h"

using EOS::ConsoleTarget;
using showtest::ScopedCueRows;
using showtest::ScopedShow;

// Pairs are taken from the left and do not overlap: three bars give a blank and the bar left over,
// four give two blanks.
TEST(ShownLabel, TurnsEachDoubleBarIntoABlank) {
    const std::pair<const char*, const char*> cases[] = {
        {"", ""},       {"Warm||wash", "Warm wash"}, {"|||", " |"}, {"||||", "  "},
        {"a|b", "a|b"}, {"||end||", " end "},
    };
    for (const auto& [label, shown] : cases) EXPECT_EQ(EOS::ShownLabel(label), shown) << label;
}

// 1, 7, 9, 12, 16 and 17 share their colour with -1 and 1000000, so a number with no colour of its
// own gets 0x354858 and is not an error.
TEST(ColorForTarget, GivesEachKindItsRowColour) {
    struct Case {
        int target;
        std::uint32_t colour;
    } cases[] = {
        {0, 0xFF000000}, {1, 0x354858},       {2, 0x702B12},  {3, 0x003824},  {4, 0x31323E},
        {5, 0x0C1C4B},   {6, 0x063743},       {7, 0x354858},  {8, 0x413837},  {9, 0x354858},
        {10, 0x36184B},  {11, 0x63130F},      {12, 0x354858}, {16, 0x354858}, {17, 0x354858},
        {-1, 0x354858},  {1000000, 0x354858},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(EOS::ColorForTarget(static_cast<ConsoleTarget>(c.target)).Value(), c.colour)
            << "target " << c.target;
    }
    EXPECT_EQ(EOS::ColorForTarget(ConsoleTarget::None), platform::kNoColour);
}

TEST(EOSTargetCue, NewRecordsHaveTheirKinds) {
    EXPECT_EQ(EOSTarget().Type, ConsoleTarget::Unknown);
    EOSTargetCue cue;
    EXPECT_EQ(cue.Type, ConsoleTarget::Cue);
    EXPECT_EQ(cue.CueList, 0);
    EXPECT_FALSE(cue.HasUIObject());
}

// Each group is its delay plus its time in milliseconds, with each negative set to zero on its
// own, and the largest sum counts. In the first row up has 2000 + 3000 against 4000 for down,
// giving 5.0. In the second, 1500 with a time of -1 gives 1.5, not 1.499.
TEST(EOSTargetCue, DurationIsTheLongestGroupWithNegativesAsZero) {
    struct Case {
        std::int64_t delayUp, timeUp, delayDown, timeDown, delayFocus, timeFocus, delayColor,
            timeColor, delayBeam, timeBeam;
        double seconds;
    } cases[] = {
        {2000, 3000, 0, 4000, 0, 0, 0, 0, 0, 0, 5.0},
        {0, 0, 0, 0, 1500, -1, 0, 0, 0, 0, 1.5},
        {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0.0},
        {-1, -2, -3, -4, -5, -6, -7, -8, -9, -10, 0.0},
        {0, 0, 0, 0, 0, 0, 0, 0, 250, 1, 0.251},
        {0, 0, 0, 0, 0, 0, 100, 9000, 0, 0, 9.1},
    };
    for (const auto& c : cases) {
        EOSTargetCue cue;
        cue.DelayUp = c.delayUp, cue.TimeUp = c.timeUp, cue.DelayDown = c.delayDown;
        cue.TimeDown = c.timeDown, cue.DelayFocus = c.delayFocus, cue.TimeFocus = c.timeFocus;
        cue.DelayColor = c.delayColor, cue.TimeColor = c.timeColor;
        cue.DelayBeam = c.delayBeam, cue.TimeBeam = c.timeBeam;
        EXPECT_DOUBLE_EQ(cue.Duration(), c.seconds);
    }
}

// The text is compared whole, so the order of the entries counts as well as their names. The entry
// Number comes from ID.
TEST(EOSTargetCue, RecordHasSeventeenEntriesInOrder) {
    EXPECT_EQ(platform::DumpCompact(EOSTargetCue().Dict()),
              R"({"CueList":0,"Number":0.0,"Part":0,"Label":"","Note":"","Scene":"",)"
              R"("SceneEnd":false,"DelayUp":0,"TimeUp":0,"DelayDown":0,"TimeDown":0,)"
              R"("DelayFocus":0,"TimeFocus":0,"DelayColor":0,"TimeColor":0,"DelayBeam":0,)"
              R"("TimeBeam":0})");

    EOSTargetCue cue;
    cue.CueList = 1, cue.ID = 12.5, cue.Part = 2, cue.Label = "Sunrise \"east\"";
    cue.Note = "n", cue.Scene = "Act 1", cue.SceneEnd = true;
    // Ten different numbers, so that two swapped entries would show.
    cue.DelayUp = 1, cue.TimeUp = 2, cue.DelayDown = 3, cue.TimeDown = 4, cue.DelayFocus = 5;
    cue.TimeFocus = 6, cue.DelayColor = 7, cue.TimeColor = 8, cue.DelayBeam = 9;
    cue.TimeBeam = 10;
    // These five are set to show that they stay out of the text.
    cue.Mark = "M", cue.Block = "B", cue.Assert = "A", cue.Follow = 3, cue.TimeCode = "1:00";
    EXPECT_EQ(platform::DumpCompact(cue.Dict()),
              R"({"CueList":1,"Number":12.5,"Part":2,"Label":"Sunrise \"east\"","Note":"n",)"
              R"("Scene":"Act 1","SceneEnd":true,"DelayUp":1,"TimeUp":2,"DelayDown":3,)"
              R"("TimeDown":4,"DelayFocus":5,"TimeFocus":6,"DelayColor":7,"TimeColor":8,)"
              R"("DelayBeam":9,"TimeBeam":10})");
}

TEST(EOSTargetCue, FillsItsOwnRowOnceAndClosesIt) {
    ScopedCueRows rows;
    auto cue = std::make_shared<EOSTargetCue>();
    cue->ID = 12.5;
    cue->Label = "Storm";
    cue->TimeUp = 2345;
    cue->CreateUIObject();
    ASSERT_EQ(rows.made.size(), 1u);
    auto row = rows.made[0];
    EXPECT_EQ(row->number, "12.5");
    EXPECT_EQ(row->label, "Storm");
    EXPECT_EQ(row->progress, "--%");
    // The text is rounded, 2.345 s to 2.35, while the row's duration keeps the full value.
    EXPECT_EQ(row->time, "2.35 s");
    EXPECT_DOUBLE_EQ(row->duration, 2.345);

    // A second call leaves the row as it is, labels included.
    cue->Label = "Changed";
    cue->CreateUIObject();
    EXPECT_EQ(rows.made.size(), 1u);
    EXPECT_EQ(row->label, "Storm");

    cue->PurgeUIObject();
    EXPECT_FALSE(cue->HasUIObject());
    EXPECT_FALSE(row->visible);
    EXPECT_EQ(row->closed, 1);
    cue->PurgeUIObject();
    EXPECT_EQ(row->closed, 1);
}

TEST(EOSTargetCue, TheRowLinkReadsEmptyOnceTheRowsOwnerLetsGo) {
    auto cue = std::make_shared<EOSTargetCue>();
    auto row = std::make_shared<showtest::FakeCueRow>();
    // The cue does not own a row handed to it this way. The local pointer is the only owner, so
    // letting go of it ends the row.
    cue->UIObject = row;
    EXPECT_TRUE(cue->HasUIObject());
    row.reset();  // the list purged the row
    EXPECT_FALSE(cue->HasUIObject());
    cue->PurgeUIObject();  // nothing left to close
    EXPECT_FALSE(cue->HasUIObject());

    // A row the cue made itself lives as long as the cue keeps it.
    ScopedCueRows rows;
    cue->CreateUIObject();
    ASSERT_EQ(rows.made.size(), 1u);
    std::weak_ptr<showtest::FakeCueRow> made = rows.made[0];
    // Drops the fixture's own pointer, which leaves the cue as the row's only owner. Otherwise the
    // row would outlive the purge and the last check would fail.
    rows.made.clear();
    EXPECT_TRUE(cue->HasUIObject());
    cue->PurgeUIObject();
    EXPECT_TRUE(made.expired());
}

// Cue numbers show up to three decimals and times up to two, rounded, with no trailing zeros and
// no exponent: 7.0006 gives 7.001, 1006 ms gives 1.01 s, and 1e9 is written out.
TEST(EOSTargetCue, RowNumbersFollowTheirPatterns) {
    ScopedCueRows rows;
    struct Case {
        double number;
        std::int64_t timeUp;
        const char* numberText;
        const char* timeText;
    } cases[] = {
        {5, 0, "5", "0 s"},
        {0.1234, 1000, "0.123", "1 s"},
        {7.0006, 1006, "7.001", "1.01 s"},
        {-2.5, 500, "-2.5", "0.5 s"},
        {1e9, 60000, "1000000000", "60 s"},
    };
    for (const auto& c : cases) {
        EOSTargetCue cue;
        cue.ID = c.number;
        cue.TimeUp = c.timeUp;
        cue.CreateUIObject();
        EXPECT_EQ(rows.made.back()->number, c.numberText);
        EXPECT_EQ(rows.made.back()->time, c.timeText);
    }
}

namespace {

// The lookup makes the cue and puts it in the show, so filling the returned object is enough to
// add it. A uuid used before would hand back that cue and overwrite its values.
std::shared_ptr<EOSTargetCue> AddCue(ShowData& show, const std::string& uuid, double number,
                                     std::int64_t part = 0) {
    auto cue = show.GetCueByUUID(uuid);
    cue->ID = number;
    cue->Part = part;
    cue->CueList = 1;
    return cue;
}

// The target lands in Palettes provided no cue holds the uuid; otherwise the lookup gives that
// cue, and its Type would be changed here.
std::shared_ptr<EOSTarget> AddTarget(ShowData& show, const std::string& uuid, ConsoleTarget type,
                                     double number) {
    auto target = show.GetTargetByUUID(uuid);
    target->Type = type;
    target->ID = number;
    return target;
}

}  // namespace

TEST(ShowData, LookupsGiveTheFirstExactMatchInArrivalOrder) {
    ShowData show;
    auto five = AddCue(show, "a", 5, 0);
    auto fivePart = AddCue(show, "b", 5, 1);
    auto fiveAgain = AddCue(show, "c", 5, 0);
    auto twelve = AddCue(show, "d", 12.500001);
    auto palette = AddTarget(show, "p", ConsoleTarget::IntensityPalette, 3);
    auto macro = AddTarget(show, "m", ConsoleTarget::Macro, 4);
    auto unset = show.GetTargetByUUID("fresh");

    EXPECT_EQ(show.GetCueByNumber(5, 0), five);
    EXPECT_EQ(show.GetCueByNumber(5, 1), fivePart);
    EXPECT_EQ(show.GetCueByNumber(5, 2), nullptr);
    // Numbers are compared without tolerance, so 12.5 does not find 12.500001.
    EXPECT_EQ(show.GetCueByNumber(12.5, 0), nullptr);
    EXPECT_EQ(show.GetCueByNumber(12.500001, 0), twelve);

    EXPECT_EQ(show.GetTargetByTypeAndNumber(ConsoleTarget::Cue, 5), five);
    EXPECT_EQ(show.GetTargetByTypeAndNumber(ConsoleTarget::IntensityPalette, 3), palette);
    EXPECT_EQ(show.GetTargetByTypeAndNumber(ConsoleTarget::Macro, 3), nullptr);
    EXPECT_EQ(show.GetTargetByTypeAndNumber(ConsoleTarget::Macro, 4), macro);
    EXPECT_EQ(show.GetTargetByTypeAndNumber(ConsoleTarget::Unknown, 0), unset);
    EXPECT_EQ(show.GetTargetByTypeAndNumber(ConsoleTarget::Macro, 5), nullptr);
    (void)fiveAgain;
}

// Identifiers match without regard to case, and the record keeps the spelling it was made with.
// Finding and making are one call, so a mistyped uuid adds a record rather than failing.
TEST(ShowData, IdentifierLookupsMakeEachRecordOnce) {
    ShowData show;
    auto cue = show.GetCueByUUID("abc-def");
    EXPECT_EQ(cue->Type, ConsoleTarget::Cue);
    EXPECT_EQ(cue->UUID, "abc-def");
    EXPECT_EQ(cue->ID, 0);
    EXPECT_EQ(cue->CueList, 0);
    EXPECT_EQ(show.GetCueByUUID("ABC-DEF"), cue);
    EXPECT_EQ(show.Cues.size(), 1u);

    // An identifier a cue holds gives the cue; Palettes stays as it was.
    EXPECT_EQ(show.GetTargetByUUID("Abc-Def"), cue);
    EXPECT_TRUE(show.Palettes.empty());

    auto target = show.GetTargetByUUID("XYZ");
    EXPECT_EQ(target->Type, ConsoleTarget::Unknown);
    EXPECT_EQ(show.Palettes.size(), 1u);
    EXPECT_EQ(show.Cues.size(), 1u);
    EXPECT_EQ(show.GetTargetByUUID("xyz"), target);
    EXPECT_EQ(show.Palettes.size(), 1u);

    // The cue lookup does not search Palettes.
    auto cueFromPaletteId = show.GetCueByUUID("xyz");
    // The same identifier now stands for two records, one in each list.
    EXPECT_NE(std::static_pointer_cast<EOSTarget>(cueFromPaletteId), target);
    EXPECT_EQ(show.Cues.size(), 2u);

    // The empty identifier is an identifier like any other.
    auto empty = show.GetTargetByUUID("");
    EXPECT_EQ(show.GetTargetByUUID(""), empty);
}

TEST(ShowData, DeletingACueRemovesAllItsPartsAndClosesTheirRows) {
    ScopedCueRows rows;
    ShowData show;
    auto five = AddCue(show, "a", 5, 0);
    auto six = AddCue(show, "b", 6);
    auto fivePart1 = AddCue(show, "c", 5, 1);
    auto fivePart2 = AddCue(show, "d", 5, 2);
    // Rows are made in the order of Cues, so rows.made[1] belongs to cue 6 and the other three to
    // the parts of cue 5.
    for (auto& cue : show.Cues) cue->CreateUIObject();
    five->Label = "Last";

    ScopedShow registered;
    // A second list of the same cue objects, which the delete on show leaves alone.
    registered.data.Cues = show.Cues;
    CueEvent earlier(registered.data, 1, 5, 0);

    EXPECT_TRUE(show.DeleteCueByNumber(5));
    ASSERT_EQ(show.Cues.size(), 1u);
    EXPECT_EQ(show.Cues[0], six);
    EXPECT_EQ(rows.made[0]->closed, 1);
    EXPECT_EQ(rows.made[1]->closed, 0);
    EXPECT_EQ(rows.made[2]->closed, 1);
    EXPECT_EQ(rows.made[3]->closed, 1);
    EXPECT_FALSE(show.DeleteCueByNumber(5));

    // An event that found the cue keeps it with its last values.
    EXPECT_EQ(earlier.CueObject, five);
    EXPECT_EQ(earlier.CueObject->Label, "Last");
    (void)fivePart1, (void)fivePart2;
}

// Show() throws while no show is registered, before the block and again after it, so the end of
// the scope must undo the registration.
TEST(ShowData, AccessorGivesTheRegisteredShow) {
    EXPECT_THROW(Show(), platform::NilObjectException);
    {
        ScopedShow registered;
        EXPECT_EQ(&Show(), &registered.data);
    }
    EXPECT_THROW(Show(), platform::NilObjectException);
}
