// Cue records, cue deletions and the palette, preset and macro lists, as tables of messages and
// the table entries they leave.
#include <gtest/gtest.h>

#include "tests/common/LinkTestSupport.h"

using namespace linktest;

namespace {

// A cue record as the console sends it, cut to count arguments.
Args CueRecord(const std::string& uuid, const std::string& label, std::size_t count) {
    // Builds the full record of 31 arguments, 0 to 30, and then cuts it, so that an argument keeps
    // its position whatever the count. The ten times run from 1000 to 1009, which lets a test tell
    // the first from the last.
    Args args{Int(0), Str(uuid), Str(label)};
    for (int i = 0; i < 10; ++i) args.push_back(Int(1000 + i));  // 3-12 times and delays
    args.push_back(Bool(false));                                 // 13 preheat
    args.push_back(Str(""));                                     // 14 curve
    args.push_back(Int(100));                                    // 15 rate
    args.push_back(Str("M"));                                    // 16 mark
    args.push_back(Str("B"));                                    // 17 block
    args.push_back(Str("A"));                                    // 18 assert
    args.push_back(Str(""));                                     // 19 link
    args.push_back(Int(2500));                                   // 20 follow
    args.push_back(Int(1500));                                   // 21 hang
    args.push_back(Bool(true));                                  // 22 all fade
    args.push_back(Int(0));                                      // 23 loop
    args.push_back(Bool(false));                                 // 24 solo
    args.push_back(Str("01:00:05:12"));                          // 25 time code
    args.push_back(Int(2));                                      // 26 part count
    args.push_back(Str("note"));                                 // 27 notes
    args.push_back(Str("scene"));                                // 28 scene
    args.push_back(Bool(true));                                  // 29 scene end
    args.push_back(Int(0));                                      // 30 part index
    // The minimum lets the record shrink but not grow: a count of 40 would still give 31
    // arguments, without blank ones at the end.
    args.resize(std::min(count, args.size()));
    return args;
}

// A cue whose every field holds a value no reply sends, to see which fields a reply writes.
std::shared_ptr<EOSTargetCue> OldCue(ShowData& show, const std::string& uuid) {
    // The lookup adds the cue to the table when the identifier is new. The returned pointer shares
    // that entry, so a test can watch a reply write into it.
    auto cue = show.GetCueByUUID(uuid);
    cue->ID = 99;
    cue->Part = 9;
    cue->Label = "old";
    cue->TimeUp = cue->DelayUp = cue->TimeDown = cue->DelayDown = cue->TimeFocus = -7;
    cue->DelayFocus = cue->TimeColor = cue->DelayColor = cue->TimeBeam = cue->DelayBeam = -7;
    cue->Mark = cue->Block = cue->Assert = cue->TimeCode = cue->Note = cue->Scene = "old";
    cue->Follow = cue->Hang = -7;
    // Both flags start as false because the full record carries true for them, so a write is
    // visible.
    cue->AllFade = false;
    cue->SceneEnd = false;
    return cue;
}

// Writes the fields as one line, so a case can state the whole expected cue in a single string. Of
// the ten times it shows the first and the last, which stand at arguments 3 and 12.
std::string Describe(const EOSTargetCue& cue) {
    return "list=" + Text(cue.CueList) + " id=" + Text(cue.ID) + " part=" + Text(cue.Part) +
           " label=" + cue.Label + " up=" + Text(cue.TimeUp) + " beamdelay=" + Text(cue.DelayBeam) +
           " mark=" + cue.Mark + " block=" + cue.Block + " assert=" + cue.Assert +
           " follow=" + Text(cue.Follow) + " hang=" + Text(cue.Hang) +
           " allfade=" + Text(cue.AllFade) + " tc=" + cue.TimeCode + " note=" + cue.Note +
           " scene=" + cue.Scene + " end=" + Text(cue.SceneEnd);
}

}  // namespace

TEST(EOSOSCCueRecords, WriteTheFieldsTheReplyCarries) {
    struct Case {
        const char* name;
        std::size_t count;
        const char* cue;
    };
    // The counts lie around the points where another group of fields begins to be written. With 12
    // arguments nine of the ten times are present, yet none is taken; argument 12 completes the
    // group and all ten are set. With 17 the mark at argument 16 is read but the block at 17 is
    // still missing. With 29 the scene at 28 is read and the scene end at 29 is not.
    const Case cases[] = {
        {"3 arguments", 3,
         "list=1 id=5 part=0 label=L up=-7 beamdelay=-7 mark=old block=old assert=old follow=-7 "
         "hang=-7 allfade=0 tc=old note=old scene=old end=0"},
        {"12 arguments leave the times", 12,
         "list=1 id=5 part=0 label=L up=-7 beamdelay=-7 mark=old block=old assert=old follow=-7 "
         "hang=-7 allfade=0 tc=old note=old scene=old end=0"},
        {"13 arguments set all ten times", 13,
         "list=1 id=5 part=0 label=L up=1000 beamdelay=1009 mark=old block=old assert=old "
         "follow=-7 hang=-7 allfade=0 tc=old note=old scene=old end=0"},
        {"17 arguments", 17,
         "list=1 id=5 part=0 label=L up=1000 beamdelay=1009 mark=M block=old assert=old "
         "follow=-7 hang=-7 allfade=0 tc=old note=old scene=old end=0"},
        {"23 arguments", 23,
         "list=1 id=5 part=0 label=L up=1000 beamdelay=1009 mark=M block=B assert=A follow=2500 "
         "hang=1500 allfade=1 tc=old note=old scene=old end=0"},
        // The console's time code is argument 25; argument 26 is the part count.
        {"26 arguments read the time code", 26,
         "list=1 id=5 part=0 label=L up=1000 beamdelay=1009 mark=M block=B assert=A follow=2500 "
         "hang=1500 allfade=1 tc=01:00:05:12 note=old scene=old end=0"},
        {"29 arguments", 29,
         "list=1 id=5 part=0 label=L up=1000 beamdelay=1009 mark=M block=B assert=A follow=2500 "
         "hang=1500 allfade=1 tc=01:00:05:12 note=note scene=scene end=0"},
        {"31 arguments", 31,
         "list=1 id=5 part=0 label=L up=1000 beamdelay=1009 mark=M block=B assert=A follow=2500 "
         "hang=1500 allfade=1 tc=01:00:05:12 note=note scene=scene end=1"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ScopedShow show;
        RecordingLink link;
        auto cue = OldCue(show.data, "uuid-5");
        // The number and the part come from the address, 5 and 0, while the label and the rest
        // come from the arguments. The last address segment gives the total, which equals the
        // arguments sent, so the reply is complete in one message.
        link.Event_MethodInvoked("/eos/out/get/cue/1/5/0/list/0/" + Text(c.count),
                                 CueRecord("UUID-5", "L", c.count), "", 0);
        // The reply spells the identifier in capitals. A comparison that minded case would add a
        // second cue and leave the old one as it was.
        ASSERT_EQ(show.data.Cues.size(), 1u);
        EXPECT_EQ(Describe(*cue), c.cue);
    }
}

TEST(EOSOSCCueRecords, AddressFormsAndMalformedReplies) {
    struct Case {
        std::string address;
        Args args;
        const char* cues;  // the table afterwards: "id/part label" per entry
    };
    // The first four cases are accepted. The segment "list" may be in capitals, a part of 1.9 is
    // cut to 1, and text that is no number, or an empty segment, reads as 0. Two arguments are too
    // few because the label is missing, and list "01" is not taken for list 1. The part
    // 99999999999 exceeds a 32-bit integer, and 400 nines exceed the largest double, about
    // 1.8e308.
    const std::vector<Case> cases = {
        {"/eos/out/get/cue/1/5/0/list", CueRecord("u1", "L", 3), "5/0 L"},
        {"/eos/out/get/cue/1/5/0/LIST/0/3", CueRecord("u1", "L", 3), "5/0 L"},
        {"/eos/out/get/cue/1/12.5/1.9/list/0/3", CueRecord("u1", "L", 3), "12.5/1 L"},
        {"/eos/out/get/cue/1/abc//list", CueRecord("u1", "L", 3), "0/0 L"},
        {"/eos/out/get/cue/1/5/0/list", CueRecord("u1", "L", 2), ""},
        {"/eos/out/get/cue/2/5/0/list", CueRecord("u1", "L", 31), ""},
        {"/eos/out/get/cue/01/5/0/list", CueRecord("u1", "L", 31), ""},
        {"/eos/out/get/cue/1/5/0/other", CueRecord("u1", "L", 31), ""},
        // A reply with an empty identifier cannot be matched to a cue.
        {"/eos/out/get/cue/1/5/0/list", CueRecord("", "L", 31), ""},
        // Numbers that cannot be held are dropped, never cast.
        {"/eos/out/get/cue/1/5/99999999999/list", CueRecord("u1", "L", 3), ""},
        {"/eos/out/get/cue/1/" + std::string(400, '9') + "/0/list", CueRecord("u1", "L", 3), ""},
        // The sub-lists a console sends after each cue are neither records nor deletions.
        {"/eos/out/get/cue/1/5/0/fx/list/0/2", {Int(0), Str("u1"), Str("L")}, ""},
        {"/eos/out/get/cue/1/5/0/links/list/0/3", {Int(0), Str("u1"), Str("L")}, ""},
        {"/eos/out/get/cue/1/5/0/actions/list/0/3", {Int(0), Str("u1"), Str("")}, ""},
        {"/eos/out/get/cue/1/5/0/list/extra", CueRecord("u1", "L", 3), ""},
        // A continuation without its head.
        {"/eos/out/get/cue/1/5/0/list/3/6", {Int(1), Int(2), Int(3)}, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.address);
        // A new show for each case, so what the table holds afterwards comes from this one
        // message.
        ScopedShow show;
        RecordingLink link;
        link.Event_MethodInvoked(c.address, c.args, "", 0);
        std::vector<std::string> cues;
        for (const auto& cue : show.data.Cues) {
            cues.push_back(Text(cue->ID) + "/" + Text(cue->Part) + " " + cue->Label);
        }
        EXPECT_EQ(Join(cues), c.cues);
        // No case may end up in the other table, whether it is accepted or ignored.
        EXPECT_TRUE(show.data.Palettes.empty());
    }
}

TEST(EOSOSCCueRecords, FindTheCueByItsIdentifierAndRelabelItsRow) {
    ScopedShow show;
    RecordingLink link;
    link.Event_MethodInvoked("/eos/out/get/cue/1/5/0/list", CueRecord("ab-CD", "First", 3), "", 0);
    auto row = std::make_shared<FakeRow>();
    // The row's number is set by hand, so the last check can tell whether the second reply touches
    // it.
    row->number = "5";
    show.data.Cues[0]->UIObject = row;
    link.Event_MethodInvoked("/eos/out/get/cue/1/6/0/list", CueRecord("AB-cd", "Two||lines", 3), "",
                             0);
    ASSERT_EQ(show.data.Cues.size(), 1u);
    // The same identifier in another case finds the same record, which takes over the new number
    // 6.
    EXPECT_EQ(show.data.Cues[0]->ID, 6);
    // The label reaches the row exactly as it was sent, with the two bars still in it.
    EXPECT_EQ(row->label, "Two||lines");
    // The row keeps the 5 it was given: a record reply passes on the label but not the changed
    // number.
    EXPECT_EQ(row->number, "5");
}

TEST(EOSOSCCueRecords, ASplitRecordIsReadWhole) {
    ScopedShow show;
    RecordingLink link;
    Args whole = CueRecord("u1", "L", 31);
    // A long note at argument 27, which puts it in the second message.
    whole[27] = Str(std::string(300, 'n'));
    // The head carries arguments 0 to 19 and the tail 20 to 30, so 20 + 11 = 31. The addresses say
    // the same: "list/0/31" starts at 0 and "list/20/31" at 20, both out of 31.
    Args head(whole.begin(), whole.begin() + 20);
    Args tail(whole.begin() + 20, whole.end());
    link.Event_MethodInvoked("/eos/out/get/cue/1/5/0/list/0/31", head, "", 0);
    // An incomplete record must leave the table alone; otherwise a cue with half its fields would
    // be visible until the tail arrives.
    EXPECT_TRUE(show.data.Cues.empty());
    link.Event_MethodInvoked("/eos/out/get/cue/1/5/0/list/20/31", tail, "", 0);
    ASSERT_EQ(show.data.Cues.size(), 1u);
    // The note is entry 7 of the tail but argument 20 + 7 = 27 of the record, so the tail has to
    // be placed by its start index before the fields are read.
    EXPECT_EQ(show.data.Cues[0]->Note, std::string(300, 'n'));
    EXPECT_EQ(show.data.Cues[0]->TimeCode, "01:00:05:12");
    EXPECT_TRUE(show.data.Cues[0]->SceneEnd);
}

TEST(EOSOSCCueRecords, DeletionRemovesOnlyWhatTheAddressNames) {
    struct Case {
        const char* address;
        Args args;
        const char* left;
        const char* events;
    };
    // Without a part the address removes both parts of cue 5, but the event is raised once. With a
    // part it removes that part alone, and the event still names just the number. A number that is
    // not in the table raises nothing. Arguments in the message, a leading zero as in "05", a
    // trailing zero as in "5.50" and a fractional part number all keep the message from deleting.
    const std::vector<Case> cases = {
        {"/eos/out/get/cue/1/5", {}, "6/0", "CueDeleted(5)"},
        {"/eos/out/get/cue/1/5/2", {}, "5/0 6/0", "CueDeleted(5)"},
        {"/eos/out/get/cue/1/5/0", {}, "5/2 6/0", "CueDeleted(5)"},
        {"/eos/out/get/cue/1/7", {}, "5/0 5/2 6/0", ""},
        {"/eos/out/get/cue/1/5/1", {}, "5/0 5/2 6/0", ""},
        {"/eos/out/get/cue/1/5", {Int(1)}, "5/0 5/2 6/0", ""},
        {"/eos/out/get/cue/1/05", {}, "5/0 5/2 6/0", ""},
        {"/eos/out/get/cue/1/5.50", {}, "5/0 5/2 6/0", ""},
        {"/eos/out/get/cue/1/5/2.5", {}, "5/0 5/2 6/0", ""},
        {"/eos/out/get/cue/1/count", {}, "5/0 5/2 6/0", ""},
        {"/eos/out/get/cue/2/5", {}, "5/0 5/2 6/0", ""},
        // Only the exact deletion forms delete.
        {"/eos/out/get/cue/1/5/0/list", {}, "5/0 5/2 6/0", ""},
        {"/eos/out/get/cue/1/5/0/list/0/0", {}, "5/0 5/2 6/0", ""},
        {"/eos/out/get/cue/1/5/0/fx/list/0/0", {}, "5/0 5/2 6/0", ""},
        {"/eos/out/get/cue/1/5/0/links/list/0/0", {}, "5/0 5/2 6/0", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.address);
        ScopedShow show;
        RecordingLink link;
        std::vector<std::string> log;
        SpyOnEvents(link, log);
        // The test holds the rows too, so they can still be examined after their cues have left
        // the table.
        std::vector<std::shared_ptr<FakeRow>> rows;
        // Two parts of one cue and a second cue, under the identifiers "u5-0", "u5-2" and "u6-0".
        // This tells a deletion by number from a deletion by number and part.
        for (auto [number, part] : {std::pair{5.0, 0}, {5.0, 2}, {6.0, 0}}) {
            auto cue = show.data.GetCueByUUID("u" + Text(number) + "-" + Text(part));
            cue->ID = number;
            cue->Part = part;
            rows.push_back(std::make_shared<FakeRow>());
            cue->UIObject = rows.back();
        }
        link.Event_MethodInvoked(c.address, c.args, "", 0);
        std::vector<std::string> left;
        for (const auto& cue : show.data.Cues)
            left.push_back(Text(cue->ID) + "/" + Text(cue->Part));
        std::string joined;
        // Entries are separated by one space here, as in the expected strings, where Join would
        // put "; ".
        for (const auto& entry : left) joined += (joined.empty() ? "" : " ") + entry;
        EXPECT_EQ(joined, c.left);
        EXPECT_EQ(Join(log), c.events);
        int closed = 0;
        // Adds 1 for a row that is both closed and hidden; one of the two is not enough.
        for (const auto& row : rows) closed += row->closed && !row->visible;
        // As many rows must be closed as cues are gone: deleting cue 5 leaves one entry, so 3 - 1
        // = 2 rows.
        EXPECT_EQ(closed, static_cast<int>(3 - left.size()));
    }
}

TEST(EOSOSCTargetLists, FillTheTargetTableOnly) {
    ScopedShow show;
    RecordingLink link;
    // A cue whose identifier a palette reply repeats further down, to show that the two tables are
    // searched separately.
    auto cue = show.data.GetCueByUUID("shared-id");
    cue->ID = 5;
    cue->Label = "a cue";
    auto send = [&](const std::string& address, const Args& args) {
        link.Event_MethodInvoked(address, args, "", 0);
    };
    send("/eos/out/get/ip/12.5/list/0/5", {Int(0), Str("UID-1"), Str("Red"), Bool(false), Str("")});
    ASSERT_EQ(show.data.Palettes.size(), 1u);
    // Keeps the entry itself, so the later checks show that replies change it in place and do not
    // put a new one beside it.
    auto target = show.data.Palettes[0];
    EXPECT_EQ(target->Type, EOS::ConsoleTarget::IntensityPalette);
    EXPECT_EQ(target->ID, 12.5);
    EXPECT_EQ(target->Label, "Red");
    EXPECT_EQ(target->UUID, "UID-1");

    send("/EOS/OUT/GET/IP/12.5/LIST", {Int(0), Str("uid-1"), Str("Crimson")});
    // The same identifier arrives as a preset with another number. The identifier decides which
    // entry is meant, so its type, number and label are overwritten.
    send("/eos/out/get/preset/3/list/0/3", {Int(0), Str("uid-1"), Str("Look")});
    ASSERT_EQ(show.data.Palettes.size(), 1u);
    EXPECT_EQ(target->Type, EOS::ConsoleTarget::Preset);
    EXPECT_EQ(target->ID, 3);
    EXPECT_EQ(target->Label, "Look");

    struct Case {
        std::string address;
        Args args;
        EOS::ConsoleTarget type;
        double id;
    };
    // These cases share one table, so their identifiers must differ from those already in it; a
    // repeated one would update an entry and the size would not grow by one. The number "abc"
    // reads as 0, as it does for cues.
    const std::vector<Case> added = {
        {"/eos/out/get/fp/1/list/0/3",
         {Int(0), Str("f"), Str("x")},
         EOS::ConsoleTarget::FocusPalette,
         1},
        {"/eos/out/get/cp/2/list/0/3",
         {Int(0), Str("c"), Str("x")},
         EOS::ConsoleTarget::ColorPalette,
         2},
        {"/eos/out/get/bp/3/list/0/3",
         {Int(0), Str("b"), Str("x")},
         EOS::ConsoleTarget::BeamPalette,
         3},
        {"/eos/out/get/macro/4/list/0/5",
         {Int(0), Str("m"), Str("x"), Str("Normal"), Str("Go")},
         EOS::ConsoleTarget::Macro,
         4},
        {"/eos/out/get/macro/abc/list/0/3",
         {Int(0), Str("m2"), Str("x")},
         EOS::ConsoleTarget::Macro,
         0},
        // A palette never takes over a cue's record, even with the cue's identifier.
        {"/eos/out/get/ip/7/list/0/3",
         {Int(0), Str("SHARED-ID"), Str("x")},
         EOS::ConsoleTarget::IntensityPalette,
         7},
    };
    for (const auto& c : added) {
        SCOPED_TRACE(c.address);
        std::size_t before = show.data.Palettes.size();
        send(c.address, c.args);
        ASSERT_EQ(show.data.Palettes.size(), before + 1);
        EXPECT_EQ(show.data.Palettes.back()->Type, c.type);
        EXPECT_EQ(show.data.Palettes.back()->ID, c.id);
    }
    EXPECT_EQ(cue->Type, EOS::ConsoleTarget::Cue);
    EXPECT_EQ(cue->Label, "a cue");

    // Type and number are mere fillers here, since nothing is added that could be compared with
    // them. The replies fail in turn for a missing label, an empty identifier, a segment other
    // than "list", a kind that has no table, a number too large for a double and an additional
    // segment after "list".
    const std::vector<Case> ignored = {
        {"/eos/out/get/ip/8/list/0/2", {Int(0), Str("new")}, {}, 0},
        {"/eos/out/get/ip/8/list/0/3", {Int(0), Str(""), Str("x")}, {}, 0},
        {"/eos/out/get/ip/8/other", {Int(0), Str("new"), Str("x")}, {}, 0},
        {"/eos/out/get/group/8/list/0/3", {Int(0), Str("new"), Str("x")}, {}, 0},
        {"/eos/out/get/ip/" + std::string(400, '9') + "/list/0/3",
         {Int(0), Str("new"), Str("x")},
         {},
         0},
        {"/eos/out/get/ip/8/list/extra/0/3", {Int(0), Str("new"), Str("x")}, {}, 0},
    };
    const std::size_t before = show.data.Palettes.size();
    for (const auto& c : ignored) {
        SCOPED_TRACE(c.address);
        send(c.address, c.args);
        EXPECT_EQ(show.data.Palettes.size(), before);
    }
    // The cue from the start is still the only one, so no palette, preset or macro reply has added
    // to the cue table.
    EXPECT_EQ(show.data.Cues.size(), 1u);
}

namespace {

// Tables holding an old show: cue 1 with a row, cue 2, and one palette.
struct OldShow {
    // The row is declared below but initialised before this body runs, so it can be handed to the
    // first cue. New cues are appended, which makes entry 0 cue 1.
    explicit OldShow(ShowData& data) {
        for (double number : {1.0, 2.0}) {
            auto cue = data.GetCueByUUID("old-" + Text(number));
            cue->ID = number;
        }
        data.Cues[0]->UIObject = row;
        data.GetTargetByUUID("old-palette")->Type = EOS::ConsoleTarget::IntensityPalette;
    }
    std::shared_ptr<FakeRow> row = std::make_shared<FakeRow>();
};

// Answers the count requests of a pass, giving zero for everything but the cues. Leaving out the
// macro count keeps the pass open, because one kind is then still unknown.
void CountReplies(EOSOSC& link, int cues, bool withMacros) {
    link.Event_MethodInvoked("/eos/out/get/cue/1/count", {Int(cues)}, "", 0);
    for (const char* kind : {"ip", "fp", "cp", "bp", "preset"}) {
        link.Event_MethodInvoked(std::string("/eos/out/get/") + kind + "/count", {Int(0)}, "", 0);
    }
    if (withMacros) link.Event_MethodInvoked("/eos/out/get/macro/count", {Int(0)}, "", 0);
}

}  // namespace

// A cue fired before the new show is learnt must not be labelled from the old one.
TEST(EOSOSCNewShow, ALoadedOrClearedShowEmptiesTheTablesAtOnce) {
    for (const char* event : {"/eos/out/event/show/cleared", "/eos/out/event/show/loaded"}) {
        SCOPED_TRACE(event);
        ScopedShow show;
        OldShow old(show.data);
        RecordingLink link;
        std::vector<std::string> log;
        SpyOnEvents(link, log);
        // The event alone empties both tables, closes the row and sends the requests for a new
        // pass; no count reply is needed for that.
        link.Event_MethodInvoked(event, {}, "", 0);
        EXPECT_TRUE(show.data.Cues.empty());
        EXPECT_TRUE(show.data.Palettes.empty());
        EXPECT_TRUE(old.row->closed);
        EXPECT_EQ(Join(link.sent),
                  "/eos/get/cue/1/count; /eos/get/ip/count; /eos/get/fp/count; "
                  "/eos/get/cp/count; /eos/get/bp/count; /eos/get/preset/count; "
                  "/eos/get/macro/count; /eos/subscribe i:1");
        // Which numbers are gone is known once the new show is learnt: here, both.
        EXPECT_TRUE(log.empty());
        // Seven counts of zero leave nothing to wait for, so the pass ends here. It found no cue,
        // and both old numbers are named.
        CountReplies(link, 0, true);
        EXPECT_EQ(Join(log), "CueDeleted(1); CueDeleted(2)");
    }
}

TEST(EOSOSCNewShow, ALateCountReplyExtendsTheSameSynchronisation) {
    ScopedShow show;
    OldShow old(show.data);
    RecordingLink link;
    // Called directly, this starts a pass without a socket, as no Connected handler is set to take
    // over.
    link.Event_Connected();
    CountReplies(link, 1, false);
    // The one queued cue is answered; the macro count is still out, so nothing goes yet.
    link.Event_MethodInvoked("/eos/out/get/cue/1/2/0/list/0/3", CueRecord("old-2", "kept", 3), "",
                             0);
    // Cue 1 was not among the answers, but it must stay while the pass is open, because an
    // outstanding count could still bring more requests.
    EXPECT_EQ(show.data.Cues.size(), 2u);
    EXPECT_EQ(show.data.Palettes.size(), 1u);
    link.Event_MethodInvoked("/eos/out/get/macro/count", {Int(1)}, "", 0);
    // The count has arrived but now one macro is awaited, so the tables still keep their old
    // entries.
    EXPECT_EQ(show.data.Cues.size(), 2u);
    link.Event_MethodInvoked("/eos/out/get/macro/4/list/0/3", {Int(0), Str("new-macro"), Str("Go")},
                             "", 0);
    // The macro's answer was the last one missing. Cue 1 and the old palette were not confirmed
    // during the pass and go; cue 2 stays because its identifier was answered.
    ASSERT_EQ(show.data.Cues.size(), 1u);
    EXPECT_EQ(show.data.Cues[0]->Label, "kept");
    ASSERT_EQ(show.data.Palettes.size(), 1u);
    EXPECT_EQ(show.data.Palettes[0]->UUID, "new-macro");
    // The next record belongs to no synchronisation and removes nothing.
    link.Event_MethodInvoked("/eos/out/get/cue/1/3/0/list/0/3", CueRecord("new-3", "new", 3), "",
                             0);
    // The kept cue and the new one: with the pass over, a single record no longer decides what
    // else may stay.
    EXPECT_EQ(show.data.Cues.size(), 2u);
}

TEST(EOSOSCNewShow, ASynchronisationThatMissedPartOfTheShowRemovesNothing) {
    ScopedShow show;
    OldShow old(show.data);
    RecordingLink link;
    link.Event_Connected();
    // One request more than the queue takes, so the pass cannot learn the whole show from this
    // count.
    link.Event_MethodInvoked("/eos/out/get/cue/1/count", {Int(100001)}, "", 0);
    // With the counts that follow, nothing is left to wait for. In a pass that missed nothing,
    // this would remove both old cues and the palette.
    CountReplies(link, 0, true);
    link.Event_MethodInvoked("/eos/out/get/cue/1/count", {Int(0)}, "", 0);
    // The later counts of zero do not make up for the requests that had no room, so absence from
    // this pass proves nothing and the old entries stay.
    EXPECT_EQ(show.data.Cues.size(), 2u);
    EXPECT_EQ(show.data.Palettes.size(), 1u);
    EXPECT_FALSE(old.row->closed);
}

// The cue list drops a row for each CueDeleted: a number a new record holds must not be named.
TEST(EOSOSCNewShow, APruningPassNamesOnlyNumbersNoRecordHolds) {
    ScopedShow show;
    OldShow old(show.data);
    RecordingLink link;
    std::vector<std::string> log;
    SpyOnEvents(link, log);
    link.Event_Connected();
    // One cue is announced and the other kinds are empty, so the single record below completes the
    // pass.
    CountReplies(link, 1, true);
    // Cue 2 is another record now; cue 1 is gone.
    link.Event_MethodInvoked("/eos/out/get/cue/1/2/0/list/0/3", CueRecord("new-2", "new two", 3),
                             "", 0);
    // The old records of cue 1 and cue 2 are both removed, but number 2 is held by the new record.
    // Naming it would take away the row of a cue that exists.
    EXPECT_EQ(Join(log), "CueDeleted(1)");
    ASSERT_EQ(show.data.Cues.size(), 1u);
    EXPECT_EQ(show.data.Cues[0]->UUID, "new-2");
    EXPECT_TRUE(old.row->closed);
}

// A notification names palettes, presets and macros as it names cues.
TEST(EOSOSCNotify, PaletteNotificationsRequestTheNamedTargets) {
    ScopedShow show;
    RecordingLink link;
    // The first argument, 9, is not requested; the targets start at the second. The text "3-5" is
    // a range that becomes 3, 4 and 5, and 7.5 goes out as a number with its fraction.
    link.Event_MethodInvoked("/eos/out/notify/ip/list/0/3", {Int(9), Str("3-5"), Flt(7.5f)}, "", 0);
    link.Event_MethodInvoked("/eos/out/notify/preset/list/0/2", {Int(10), Int(12)}, "", 0);
    // A range of 20000 numbers leads to no request at all, not even a shortened series, which is
    // why the expected list holds no macro.
    link.Event_MethodInvoked("/eos/out/notify/macro/list/0/2", {Int(11), Str("1-20000")}, "", 0);
    EXPECT_EQ(Join(link.sent),
              "/eos/get/ip/3; /eos/get/ip/4; /eos/get/ip/5; /eos/get/ip/7.5; /eos/get/preset/12");
}
