/*
 * Tests what the log's row widgets show: console lines, macro rows, target headers and connection
 * rows. Most tests build a row directly from an event and read back its label texts, colours and
 * column positions, and expected text widths are measured with the platform's own font code. The
 * later tests register the row views, feed events to a real list, let it settle, and then look up
 * the row bound to each stored event. Those tests set the shared view factory and clear it again
 * on exit, so the next test starts without it. Rows whose drawing matters are grabbed as images
 * and compared with a row built for the same or an equivalent line.
 */
#include <QLocale>
#include <set>
#include <sstream>
#include <typeinfo>
#include <utility>

#include "log/RegisterLogRowViews.h"
#include "log/uiLogItemConnectionEvent.h"
#include "log/uiLogItemConsole.h"
#include "log/uiLogItemMacro.h"
#include "log/uiLogItemTargetHeader.h"
#include "platform/Anchors.h"
#include "platform/DateTimeNames.h"
#include "platform/Drawing.h"
#include "show/CommandLineEvent.h"
#include "show/ConnectionEvent.h"
#include "show/ContextChangeEvent.h"
#include "show/LogRowViews.h"
#include "show/MacroEvent.h"
#include "tests/common/Scoped.h"
#include "tests/controls/Render.h"
#include "tests/log/LogListFixtures.h"

using namespace logtest;
using EOS::ConsoleState;
using EOS::ConsoleTarget;
using platform::Colour;

namespace {

// Day, month/day, then a 24-hour clock with one digit for the fraction of a second: 5 March 2024
// at 9:05:30.25 shows as "Tue 3/5 09:05:30.2".
constexpr const char* kDefaultFormat = "eee M/d HH:mm:ss.S";

// The locale is fixed to US English so that expected day names and AM/PM don't depend on the
// machine running the tests. The names are built on the first call, and the reference stays good
// for the rest of the run.
const platform::DateTime::Names& English() {
    static const auto names =
        platform::DateTimeNames(QLocale(QLocale::English, QLocale::UnitedStates));
    return names;
}

// Measuring at run time instead of writing widths down keeps the expectations right whatever font
// the system supplies for Arial. The size has to match the label under test: 14 for the leader, 12
// for the time stamp. The cast drops any fraction of a pixel.
int Measured(const std::string& text, int size) {
    return static_cast<int>(
        platform::TextWidth(platform::PixelFont("Arial", size), QString::fromStdString(text)));
}

// The event is a local and is gone before the caller gets the row. A test that has to set more
// fields, such as a time or an override, makes its own event and sets them before constructing the
// row. A null list gives a row that has no active user to compare with.
std::unique_ptr<uiLogItemConsole> ConsoleRow(const std::string& text, std::int64_t user,
                                             UILogList* list) {
    CommandLineEvent event(text, user);
    return std::make_unique<uiLogItemConsole>(&event, list, kDefaultFormat, English());
}

class LogRowViews : public LogListTest {};

}  // namespace

// Three kinds of row stand under one another in the list, so their bars and text must start at the
// same x. With the stamp visible, the second state bar is at 17 plus the larger of the width
// passed in and the row's own TimeStampWidth: 17 + 83 = 100, or 17 + 120 = 137. Hidden, it moves
// to 2 whatever the width. The target bar follows 7 further on and the leader 11 after that.
TEST_F(LogRowViews, TimeStampColumnsLineUp) {
    auto console = ConsoleRow("LIVE: Cue 1 : Chan 1 #", 6, nullptr);
    MacroEvent macroEvent(1, "Go");
    uiLogItemMacro macro(&macroEvent, English());
    CommandLineEvent line("LIVE: Cue 1 : Chan 1 #", 6);
    ContextChangeEvent headerEvent(&line);
    uiLogItemTargetHeader header(&headerEvent);

    // The last case repeats the first, so a layout that added up its shifts from call to call,
    // instead of working from fixed positions, would fail there. It also leaves the rows at the
    // 118 leader column that the widening check below starts from.
    struct Case {
        bool visible;
        int width, timeStampWidth;
        int state2, target, leader;
    } cases[] = {
        {true, 83, 0, 100, 107, 118},   {true, 0, 0, 17, 24, 35},     {false, 83, 0, 2, 9, 20},
        {true, 83, 120, 137, 144, 155}, {true, 83, 0, 100, 107, 118},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.visible << " " << c.width << " " << c.timeStampWidth);
        // Set before ShowTimeStamp, which takes this width into account when it places the
        // columns; the fourth case, with 120 against 83, depends on it.
        for (uiLogItem* row : std::initializer_list<uiLogItem*>{console.get(), &macro, &header})
            row->TimeStampWidth = c.timeStampWidth;
        console->ShowTimeStamp(c.visible, c.width);
        macro.ShowTimeStamp(c.visible, c.width);
        header.ShowTimeStamp(c.visible, c.width);
        // isHidden reports whether the widget itself was hidden, which is what counts here: these
        // rows are not put on screen, so isVisible would be false in either case.
        EXPECT_EQ(console->indicatorState1()->isHidden(), !c.visible);
        EXPECT_EQ(console->TimeStampLabel()->isHidden(), !c.visible);
        EXPECT_EQ(console->indicatorState2()->x(), c.state2);
        EXPECT_EQ(console->indicatorTargetType()->x(), c.target);
        EXPECT_EQ(console->Leader()->x(), c.leader);
        // The command starts 6 pixels after the leader's text, and its right edge stays at 488, so
        // a longer leader or a wider stamp column takes its room from the command.
        EXPECT_EQ(console->CommandLabel()->x(), c.leader + console->Leader()->width() + 6);
        EXPECT_EQ(console->CommandLabel()->x() + console->CommandLabel()->width(), 488);
        // The same columns in the macro row and the header.
        EXPECT_EQ(macro.indicatorState2()->x(), c.state2);
        EXPECT_EQ(macro.indicatorTargetType()->x(), c.target);
        EXPECT_EQ(macro.MacroBG()->x(), c.leader);
        EXPECT_EQ(macro.MacroBG()->width(), 488 - c.leader - 5);
        EXPECT_EQ(macro.MacroLabel()->x(), c.leader + 10);
        EXPECT_EQ(macro.MacroLabel()->width(), 488 - c.leader - 20);
        EXPECT_EQ(header.indicatorState2()->x(), c.state2);
        EXPECT_EQ(header.HeaderBG()->x(), c.target);
        EXPECT_EQ(header.HeaderBG()->width(), 502 - c.target);
        EXPECT_EQ(header.HeaderText()->x(), c.target + 9);
        EXPECT_EQ(header.HeaderText()->width(), 502 - c.target - 9);
        if (c.visible) {
            EXPECT_EQ(console->TimeStampLabel()->width(), std::max(c.width, c.timeStampWidth));
        }
    }
    // The list widens the macro row: badge and label keep their right margins.
    platform::Anchors::SetWidth(&macro, 600);
    // The width grows from 488 to 600, which is 112 more. With the leader column at 118, the badge
    // was 488 - 118 - 5 = 365 wide and the label 488 - 118 - 20 = 350. Both take up the whole
    // gain, while the bars on the left stay put.
    EXPECT_EQ(macro.MacroBG()->width(), 365 + 112);
    EXPECT_EQ(macro.MacroLabel()->width(), 350 + 112);
    EXPECT_EQ(macro.indicatorState2()->x(), 100);
}

// The leader is the text up to and including the second colon, or the first if there is just one,
// and is empty if there is none. Later colons belong to the command, so the one in "Time 0:05"
// splits nothing. Spaces before the leader are kept, while the command loses those at both its
// ends.
TEST_F(LogRowViews, LeaderRunsToTheSecondColon) {
    struct Case {
        const char* text;
        const char* leader;
        const char* command;
    } cases[] = {
        {"Chan 1 @ Full #", "", "Chan 1 @ Full #"},
        {"", "", ""},
        {"LIVE: Chan 1 #", "LIVE:", "Chan 1 #"},
        {"LIVE: Cue 1 : Chan 1 Time 0:05 #", "LIVE: Cue 1 :", "Chan 1 Time 0:05 #"},
        {"LIVE:", "LIVE:", ""},
        {"LIVE: Cue 1 :", "LIVE: Cue 1 :", ""},
        {"  BLIND :  Preset 4  :  Chan 2  ", "  BLIND :  Preset 4  :", "Chan 2"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        auto row = ConsoleRow(c.text, 6, nullptr);
        EXPECT_EQ(row->Leader()->Text().toStdString(), c.leader);
        EXPECT_EQ(row->CommandLabel()->Text().toStdString(), c.command);
        EXPECT_EQ(row->Leader()->width(), Measured(c.leader, 14));
        // 118 is the leader's column in the default layout. An empty leader measures 0, so a line
        // without a colon has its command at 124: the gap of 6 stays.
        EXPECT_EQ(row->CommandLabel()->x(), 118 + Measured(c.leader, 14) + 6);
    }
}

// Colours depend on two things: the state that the line's text begins with, and whether its user
// is the list's active user, here 6. Lines of other users are italic and carry a user label; with
// a Live or Blind state their text is dimmed too, but a line with neither state keeps the bright
// text colours. User 0 is labelled "Bkgd" and has a background of its own.
TEST_F(LogRowViews, CommandLinesColourByStateAndUser) {
    auto list = MakeList();
    list->Log().ActiveUserID = 6;
    struct Case {
        const char* name;
        std::int64_t user;
        const char* text;
        bool italic;
        std::uint32_t background, leader, command, user_;
        const char* userText;
    } cases[] = {
        {"active Live", 6, "LIVE: Chan 1 #", false, 0x131313, 0xD09811, 0xE3E1E4, 0xE3E1E4, ""},
        {"active Blind", 6, "BLIND: Chan 1 #", false, 0x0E1923, 0x0082F2, 0x668EC9, 0x668EC9, ""},
        {"active other", 6, "Chan 1 #", false, 0x151515, 0xC57300, 0xE3E1E4, 0xE3E1E4, ""},
        {"other Live", 12, "LIVE: Chan 1 #", true, 0x111111, 0x4C3821, 0x444444, 0x444444,
         "User 12"},
        {"other Blind", 12, "BLIND: Chan 1 #", true, 0x111111, 0x334E65, 0x444444, 0x444444,
         "User 12"},
        {"other other", 12, "Chan 1 #", true, 0x111111, 0xC57300, 0xE3E1E4, 0xE3E1E4, "User 12"},
        {"user 0 Live", 0, "LIVE: Chan 1 #", true, 0x110022, 0x4C3821, 0x444444, 0x444444, "Bkgd"},
        {"user 0 Blind", 0, "BLIND: Chan 1 #", true, 0x110022, 0x334E65, 0x444444, 0x444444,
         "Bkgd"},
        {"user 0 other", 0, "Chan 1 #", true, 0x110022, 0xC57300, 0xE3E1E4, 0xE3E1E4, "Bkgd"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto row = ConsoleRow(c.text, c.user, list.get());
        EXPECT_EQ(row->Leader()->Italic(), c.italic);
        EXPECT_EQ(row->CommandLabel()->Italic(), c.italic);
        EXPECT_EQ(row->UserLabel()->Italic(), c.italic);
        // The time stamp stays upright even in another user's row, unlike the three labels above.
        EXPECT_FALSE(row->TimeStampLabel()->Italic());
        EXPECT_EQ(row->BackgroundColor(), Colour(c.background));
        EXPECT_EQ(row->Leader()->TextColour(), Colour(c.leader));
        EXPECT_EQ(row->CommandLabel()->TextColour(), Colour(c.command));
        EXPECT_EQ(row->UserLabel()->TextColour(), Colour(c.user_));
        EXPECT_EQ(row->UserLabel()->Text().toStdString(), c.userText);
    }

    // Another user's line borrows the active user's Live state for its bars and time stamp.
    CommandLineEvent borrowed("BLIND: Cue 1 : Chan 1 #", 12);
    // Both overrides must be in place before the row is built, since the checks read what the
    // constructor made of them. The text says BLIND, yet the bars and the stamp come out in the
    // Live colour; the background still shows that the line is another user's.
    borrowed.StateOverride = ConsoleState::Live;
    borrowed.TargetOverride = ConsoleTarget::Macro;
    uiLogItemConsole row(&borrowed, list.get(), "eee M/d HH:mm:ss.S", English());
    EXPECT_EQ(row.indicatorState1()->FillColour(), Colour(0xD09811));
    EXPECT_EQ(row.TimeStampLabel()->TextColour(), Colour(0xD09811));
    EXPECT_EQ(row.indicatorTargetType()->FillColour(), Colour(0x413837));
    EXPECT_EQ(row.BackgroundColor(), Colour(0x111111));
    // Other states change nothing.
    for (auto state : {ConsoleState::Unknown, ConsoleState::Connected, ConsoleState::Disconnected,
                       ConsoleState::Recording}) {
        // Just Live and Blind have a look of their own here. The other states must leave the
        // colours of the last state in place, so the bars keep the Live colour on each pass
        // instead of falling back to a default.
        row.SetIndicatorState(state);
        EXPECT_EQ(row.indicatorState2()->FillColour(), Colour(0xD09811));
        EXPECT_EQ(row.BackgroundColor(), Colour(0x111111));
    }
    row.SetTargetType(ConsoleTarget::None);
    EXPECT_TRUE(row.indicatorTargetType()->isHidden());

    // Without a list the row keeps its design look.
    auto alone = ConsoleRow("LIVE: Chan 1 #", 12, nullptr);
    // User 12 would be italic and labelled in a list whose active user is 6. With no list there is
    // nobody to compare with, so neither happens.
    EXPECT_FALSE(alone->Leader()->Italic());
    EXPECT_EQ(alone->UserLabel()->Text().toStdString(), "");
}

// Console rows use the pattern they are given, while macro rows use a 12-hour clock with AM or PM
// and no seconds. The names come from the locale passed to the row.
TEST_F(LogRowViews, TimeStampsFollowTheirPatterns) {
    CommandLineEvent line("LIVE: Chan 1 #", 6);
    line.EventTime = platform::DateTime(2024, 3, 5, 9, 5, 30.25);
    uiLogItemConsole console(&line, nullptr, "eee M/d HH:mm:ss.S", English());
    EXPECT_EQ(console.TimeStampLabel()->Text().toStdString(), "Tue 3/5 09:05:30.2");
    // The row reports the width its own stamp needs, so that a column can be made wide enough for
    // it. The text is measured at size 12, and the row's minimum width adds 18 to that.
    EXPECT_EQ(console.MinimumTimeStampWidth, Measured("Tue 3/5 09:05:30.2", 12));
    EXPECT_EQ(console.MinimumWidth, console.MinimumTimeStampWidth + 18);

    // Midnight and noon are the edge cases of a 12-hour clock: hour 0 and hour 12 both show as 12,
    // told apart by AM and PM. Hour 13 shows as 1, without a leading zero.
    struct Case {
        int hour, minute;
        const char* text;
    } cases[] = {{9, 5, "Tue 3/5 9:05AM"},
                 {0, 15, "Tue 3/5 12:15AM"},
                 {12, 15, "Tue 3/5 12:15PM"},
                 {13, 7, "Tue 3/5 1:07PM"}};
    for (const auto& c : cases) {
        MacroEvent event(1, "  Go||Now ");
        event.EventTime = platform::DateTime(2024, 3, 5, c.hour, c.minute, 30);
        uiLogItemMacro macro(&event, English());
        EXPECT_EQ(macro.TimeStampLabel()->Text().toStdString(), c.text);
        // A macro's text is shown untouched: outer spaces stay and "||" isn't turned into a space,
        // as it is in a target header.
        EXPECT_EQ(macro.MacroLabel()->Text().toStdString(), "  Go||Now ");
    }
    MacroEvent german(1, "x");
    german.EventTime = platform::DateTime(2024, 3, 5, 9, 5, 0);
    uiLogItemMacro macro(&german,
                         platform::DateTimeNames(QLocale(QLocale::German, QLocale::Germany)));
    // Just the first two letters are compared, so the check holds with or without a full stop
    // after the short day name.
    EXPECT_EQ(macro.TimeStampLabel()->Text().left(2), "Di");
}

// The header reads "context id", and adds a colon and the label when the show data has a matching
// target. The entries are therefore edited before the headers are built. In a label each "||"
// becomes one space.
TEST_F(LogRowViews, HeaderNamesItsTarget) {
    auto cue = show_.data.GetCueByUUID("a");
    cue->ID = 12.5, cue->Label = "Walk||In";
    auto partOnly = show_.data.GetCueByUUID("b");
    // A cue with a part number doesn't stand in for the whole cue, so its label must not appear:
    // the header for cue 7 is plain "Cue 7".
    partOnly->ID = 7, partOnly->Part = 1, partOnly->Label = "Part";
    auto preset = show_.data.GetTargetByUUID("p");
    // An empty label differs from a missing target: the preset is found, so its text keeps the
    // colon and the space, "Preset 4: ".
    preset->ID = 4, preset->Type = ConsoleTarget::Preset, preset->Label = "";
    auto bars = show_.data.GetTargetByUUID("q");
    // Pairs are replaced from the left, so of three bars the first two become a space and the
    // third remains: "A |B".
    bars->ID = 5, bars->Type = ConsoleTarget::Preset, bars->Label = "A|||B";

    // Some rows pin down the fallbacks: an Unknown state gets the same bars and background as
    // Blind, an Unknown target type gets the band colour of a cue, and an id is cut to three
    // decimals, 2.71828 giving 2.718. An empty context still leaves the space before the id.
    struct Case {
        const char* context;
        ConsoleTarget type;
        double id;
        ConsoleState state;
        const char* text;
        std::uint32_t band, bars, background;
    } cases[] = {
        {"Cue", ConsoleTarget::Cue, 12.5, ConsoleState::Live, "Cue 12.5: Walk In", 0x354858,
         0xD09811, 0x131313},
        {"Cue", ConsoleTarget::Cue, 7, ConsoleState::Blind, "Cue 7", 0x354858, 0x0082F2, 0x0E1923},
        {"Preset", ConsoleTarget::Preset, 4, ConsoleState::Unknown, "Preset 4: ", 0x063743,
         0x0082F2, 0x0E1923},
        {"Preset", ConsoleTarget::Preset, 5, ConsoleState::Live, "Preset 5: A |B", 0x063743,
         0xD09811, 0x131313},
        {"Intensity Palette", ConsoleTarget::IntensityPalette, 2.71828, ConsoleState::Live,
         "Intensity Palette 2.718", 0x702B12, 0xD09811, 0x131313},
        {"", ConsoleTarget::Unknown, 3, ConsoleState::Live, " 3", 0x354858, 0xD09811, 0x131313},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        ContextChangeEvent event(nullptr);
        event.Context = c.context, event.TargetType = c.type, event.TargetID = c.id;
        event.State = c.state;
        uiLogItemTargetHeader header(&event);
        EXPECT_EQ(header.HeaderText()->Text().toStdString(), c.text);
        EXPECT_EQ(header.HeaderBG()->FillColour(), Colour(c.band));
        EXPECT_EQ(header.indicatorState1()->FillColour(), Colour(c.bars));
        EXPECT_EQ(header.BackgroundColor(), Colour(c.background));
        EXPECT_FALSE(header.HeaderBG()->isHidden());
    }
    // A target type of None means there is no target to name, so the band is hidden altogether.
    ContextChangeEvent none(nullptr);
    none.TargetType = ConsoleTarget::None;
    uiLogItemTargetHeader hidden(&none);
    EXPECT_TRUE(hidden.HeaderBG()->isHidden());
}

// The band shows one result at a time. If both flags are passed to the constructor, success
// decides the colour; with neither, the band is grey.
TEST_F(LogRowViews, ConnectionRowColoursByItsFlags) {
    struct Case {
        bool error, success;
        std::uint32_t band;
    } cases[] = {{true, false, 0x600000},
                 {false, true, 0x006000},
                 {false, false, 0x333333},
                 {true, true, 0x006000}};
    for (const auto& c : cases) {
        uiLogItemConnectionEvent row("Connected to 10.0.0.5", c.error, c.success);
        EXPECT_EQ(row.HeaderBG()->FillColour(), Colour(c.band));
        EXPECT_EQ(row.Value(), "Connected to 10.0.0.5");
    }
    uiLogItemConnectionEvent row("x", false, true);
    // Setting the error later works differently from passing both flags at the start: it clears
    // success. Taking the error away again therefore leaves the neutral grey band and doesn't
    // bring success back.
    row.SetError(true);
    EXPECT_EQ(row.HeaderBG()->FillColour(), Colour(0x600000));
    EXPECT_FALSE(row.Success());
    row.SetError(false);
    EXPECT_EQ(row.HeaderBG()->FillColour(), Colour(0x333333));
    row.ShowTimeStamp(true, 90);
    // This row notes the column width it is given but doesn't move its text aside for it: the
    // status still starts at 0 and spans 499.
    EXPECT_EQ(row.MinimumTimeStampWidth, 90);
    EXPECT_EQ(row.Status()->x(), 0);
    EXPECT_EQ(row.Status()->width(), 499);
}

// Qt labels guess the format of their text by default and would draw "<b>" as bold. Text from the
// show or the console must appear with its tags readable, and a line break would not fit a row one
// line high, so it becomes a space.
TEST_F(LogRowViews, OutsideTextShowsAsPlainTextOnOneLine) {
    auto cue = show_.data.GetCueByUUID("a");
    cue->ID = 1, cue->Label = "<u>Walk</u>\nIn";
    LogRowViewFactory::Registered.Set(MakeLogRowViews("eee M/d HH:mm:ss.S"));
    // Runs when the test's scope ends, also when a failed ASSERT returns early, so the registered
    // views don't reach the next test.
    const testsupport::Undo restoreRows([] { LogRowViewFactory::Registered.Clear(); });
    auto list = MakeList(600, 229);
    list->Log().AddCommandLineEvent(
        std::make_shared<CommandLineEvent>("<b>LIVE</b>: Cue 1 : a\nb", 6));
    // The list is left to settle after each event, so that the row for it is made and bound before
    // RowOf is asked for it.
    Settle(*list);
    list->Log().AddMacroEvent(std::make_shared<MacroEvent>(1, "<i>x</i>"));
    Settle(*list);
    list->Log().AddConnectionEvent(
        std::make_shared<ConnectionEvent>("<b>up</b>\ndown", true, false));
    Settle(*list);
    int labels = 0;
    std::set<std::string> kinds;
    for (const auto& event : list->Log().EventList->LogEvents) {
        uiLogItem* row = RowOf(event->LogItem.get());
        ASSERT_TRUE(row);
        // typeid on the dereferenced pointer gives the row's actual class, so the set ends up with
        // one entry for each kind of row.
        kinds.insert(typeid(*row).name());
        for (QLabel* label : row->findChildren<QLabel*>()) {
            ++labels;
            EXPECT_EQ(label->textFormat(), Qt::PlainText);
            EXPECT_FALSE(label->text().contains('\n'));
        }
    }
    // Without this, a search that found no labels would pass, since the checks inside the loop
    // would not have run.
    EXPECT_GT(labels, 0);
    // The active user's line came with its target header.
    EXPECT_EQ(kinds.size(), 4u);
    // Three events were added, but the log holds four: the header that came with the command line
    // is stored ahead of it, at index 0, and the line itself is at index 1.
    auto* header = dynamic_cast<uiLogItemTargetHeader*>(
        RowOf(list->Log().EventList->LogEvents[0]->LogItem.get()));
    ASSERT_TRUE(header);
    EXPECT_EQ(header->HeaderText()->text().toStdString(), "Cue 1: <u>Walk</u> In");
    auto* console =
        dynamic_cast<uiLogItemConsole*>(RowOf(list->Log().EventList->LogEvents[1]->LogItem.get()));
    ASSERT_TRUE(console);
    EXPECT_EQ(console->Leader()->Text().toStdString(), "<b>LIVE</b>: Cue 1 :");
    EXPECT_EQ(console->CommandLabel()->text().toStdString(), "a b");
}

// An override, embedding or isolate without its end mark affects the text up to the end of the
// paragraph, and would move or mirror the closing " #". Images are compared rather than strings,
// because the fault would show in the drawing order and not in the characters.
TEST_F(LogRowViews, DirectionMarksInACommandLineStayInsideIt) {
    auto list = MakeList(600, 400);
    const struct {
        const char* name;
        const char* marked;
        const char* drawnAs;
    } kLines[] = {
        {"an override before the end mark", "LIVE: Chan \u202E1 #", "LIVE: Chan 1 #"},
        {"an isolate left open", "BLIND: Chan \u20671 #", "BLIND: Chan 1 #"},
        {"no leader", "Chan \u202E1 #", "Chan 1 #"},
    };
    for (const auto& line : kLines) {
        SCOPED_TRACE(line.name);
        auto marked = ConsoleRow(line.marked, 1, list.get());
        auto plain = ConsoleRow(line.drawnAs, 1, list.get());
        // Both rows get the same size, so that the two images can be compared pixel by pixel.
        platform::Anchors::SetSize(marked.get(), 500, 22);
        platform::Anchors::SetSize(plain.get(), 500, 22);
        EXPECT_TRUE(controlstest::NearlySame(marked->grab().toImage(), plain->grab().toImage()));
    }
}

// The rows the list makes and binds for lines as they come: a line with marks the console let
// through draws as the same line without them, its " #" where the console put it.
TEST_F(LogRowViews, DirectionMarksStayInsideTheLinesTheListShows) {
    LogRowViewFactory::Registered.Set(MakeLogRowViews(kDefaultFormat));
    const testsupport::Undo restoreRows([] { LogRowViewFactory::Registered.Clear(); });
    auto list = MakeList(600, 400);
    const struct {
        const char* name;
        const char* marked;
        const char* drawnAs;
    } kLines[] = {
        {"a closing mark with none open, then an override", "LIVE: Chan \u2069\u202E1 #",
         "LIVE: Chan 1 #"},
        {"an embedding left open", "LIVE: Chan \u202B12 #", "LIVE: Chan 12 #"},
    };
    // Each marked line is followed at once by its plain twin, which the index arithmetic below
    // relies on: pair n has its marked row at 2n and its plain row at 2n + 1.
    for (const auto& line : kLines) {
        for (const char* text : {line.marked, line.drawnAs}) {
            auto event = std::make_shared<CommandLineEvent>(text, 7);
            // Both lines of a pair carry the same time, so their stamps can't make the images
            // differ.
            event->EventTime = now_;
            list->Log().AddCommandLineEvent(event);
            Settle(*list);
        }
    }
    std::vector<uiLogItemConsole*> rows;
    for (const auto& event : list->Log().EventList->LogEvents) {
        // The log may hold other kinds of event between the lines, such as target headers. They
        // are skipped so that the pairs stay next to each other.
        if (dynamic_cast<CommandLineEvent*>(event.get()))
            rows.push_back(dynamic_cast<uiLogItemConsole*>(RowOf(event->LogItem.get())));
    }
    // Checked before the loop because it indexes up to the last pair; with two pairs there must be
    // four rows.
    ASSERT_EQ(rows.size(), 2 * std::size(kLines));
    for (std::size_t n = 0; n < std::size(kLines); ++n) {
        SCOPED_TRACE(kLines[n].name);
        uiLogItemConsole* marked = rows[2 * n];
        uiLogItemConsole* plain = rows[2 * n + 1];
        ASSERT_TRUE(marked && plain);
        EXPECT_EQ(marked->size(), plain->size());
        // Another user's line is drawn dim: a close tolerance tells its glyphs apart.
        EXPECT_TRUE(
            controlstest::NearlySame(marked->grab().toImage(), plain->grab().toImage(), 16));
    }
}

namespace {

// What a command line's row shows, part by part: texts, colours, fonts, bars and where each
// stands.
std::string Shown(const uiLogItemConsole& row) {
    // The result is text, so a failed comparison of two rows names the part that differs. std::hex
    // stays in force on a stream until changed, which is why each colour is followed by std::dec
    // before positions are written.
    std::ostringstream out;
    out << "row " << row.width() << "x" << row.height() << " bg " << std::hex
        << row.BackgroundColor().Value() << std::dec << " column " << row.MinimumTimeStampWidth
        << "\n";
    const std::pair<const char*, platform::Label*> labels[] = {{"time", row.TimeStampLabel()},
                                                               {"leader", row.Leader()},
                                                               {"command", row.CommandLabel()},
                                                               {"user", row.UserLabel()}};
    for (const auto& [name, label] : labels)
        out << name << " '" << label->text().toStdString() << "' " << std::hex
            << label->TextColour().Value() << std::dec << (label->Italic() ? " italic" : "")
            << (label->isHidden() ? " hidden" : "") << " at " << label->x() << "+" << label->width()
            << "\n";
    const std::pair<const char*, platform::Rectangle*> bars[] = {
        {"state1", row.indicatorState1()},
        {"state2", row.indicatorState2()},
        {"target", row.indicatorTargetType()}};
    for (const auto& [name, bar] : bars)
        out << name << " " << std::hex << bar->FillColour().Value() << std::dec
            << (bar->isHidden() ? " hidden" : "") << " at " << bar->x() << "+" << bar->width()
            << "\n";
    return out.str();
}

}  // namespace

// A row whose line has scrolled out is bound to a later line. Anything the binding forgot to
// reset, such as italics, a hidden stamp or a user label, would remain from the old line, so each
// visible row is compared with one newly built for the same event.
TEST_F(LogRowViews, RowsLeavingTheBandShowLaterLinesAsNewRowsWould) {
    LogRowViewFactory::Registered.Set(MakeLogRowViews(kDefaultFormat));
    const testsupport::Undo restoreRows([] { LogRowViewFactory::Registered.Clear(); });
    // A band of a few rows, so that each row comes back for lines of every kind.
    auto list = MakeList(600, 70);
    // With no buffer above or below the view, rows become free as soon as their lines leave it,
    // and reuse starts after a few lines.
    list->BufferHeight = 0;
    list->Log().ActiveUserID = 6;
    // Each line unlike the one before, so that a reused row changes every part it shows.
    const std::pair<const char*, std::int64_t> lines[] = {{"LIVE: Cue 1 : Chan 1 @ 50 #", 6},
                                                          {"BLIND: Chan 2 #", 12},
                                                          {"Chan 3 #", 0},
                                                          {"LIVE: Chan 4 @ Full #", 6},
                                                          {"BLIND: Macro 5 : Chan 5 #", 6},
                                                          {"Chan 6 #", 6},
                                                          {"BLIND: Chan 7 #", 0},
                                                          {"LIVE: Sub 8 : Chan 8 #", 12}};
    std::set<const uiLogItem*> rows;
    int added = 0;
    std::size_t rowsAfterTwoRounds = 0;
    // Counts the console rows the list owns at any depth, including those not in view, so rows
    // that were kept but no longer used would show up as growth.
    auto consoleChildren = [&] {
        std::size_t count = 0;
        for (QObject* child : list->findChildren<QObject*>())
            if (dynamic_cast<uiLogItemConsole*>(child)) ++count;
        return count;
    };
    for (int round = 0; round < 5; ++round) {
        for (const auto& [text, user] : lines) {
            // There are eight lines to a round, so the step of 11 puts the missing time on a
            // different line each time: additions 10, 21 and 32 are the third, the sixth and the
            // first line. A reused row thus has to hide its stamp and later show it again.
            auto line = std::make_shared<CommandLineEvent>(text, user);
            // A line without a time shows no time stamp.
            if (added % 11 == 10) line->EventTime.reset();
            list->Log().AddCommandLineEvent(line);
            ++added;
            Settle(*list);
            for (const auto& item : list->VisibleItems()) {
                auto* row = dynamic_cast<uiLogItemConsole*>(item.data());
                if (!row) continue;
                rows.insert(row);
                SCOPED_TRACE(row->CommandLabel()->text().toStdString());
                // The event the row shows now, built afresh at the row's size and column.
                const CommandLineEvent* event = nullptr;
                // Rows are found from events and not the other way round, so the stored events are
                // searched for the one whose item holds this row.
                for (const auto& stored : list->Log().EventList->LogEvents)
                    if (RowOf(stored->LogItem.get()) == row)
                        event = dynamic_cast<const CommandLineEvent*>(stored.get());
                ASSERT_TRUE(event);
                uiLogItemConsole fresh(event, list.get(), kDefaultFormat, English());
                platform::Anchors::SetSize(&fresh, row->width(), row->height());
                // The new row hasn't been lined up with the list's column, so it is given the
                // width the shown row uses; otherwise its columns could differ for a reason that
                // has nothing to do with reuse.
                fresh.ShowTimeStamp(true, row->MinimumTimeStampWidth);
                // The text comparison comes first because its message says what is wrong; the
                // exact image comparison then catches what the description leaves out.
                EXPECT_EQ(Shown(*row), Shown(fresh));
                EXPECT_EQ(row->grab().toImage(), fresh.grab().toImage());
            }
        }
        // Taken after 16 lines, when the small view has long been full and the number of rows
        // should have levelled out.
        if (round == 1) rowsAfterTwoRounds = consoleChildren();
    }
    // The rows of the lines that left were shown again, and the list holds no more of them as
    // lines go on arriving.
    EXPECT_LT(rows.size(), static_cast<std::size_t>(added) / 2);
    EXPECT_EQ(consoleChildren(), rowsAfterTwoRounds);
}
