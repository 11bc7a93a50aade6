// The window following the console's active cue, the gone-backwards prompt, fired cues and
// macros in the log, and OBS's chapters.
#include <QCoreApplication>
#include <algorithm>
#include <map>
#include <set>

#include "console/EOSOSC.h"
#include "cues/UICueList.h"
#include "cues/UICueListCue.h"
#include "cues/UICueStatusBar.h"
#include "fullscreen/FullScreenVideo.h"
#include "log/UILogList.h"
#include "moviepane/UIMoviePlayer.h"
#include "prefs/Preferences.h"
#include "show/CueEvent.h"
#include "show/LogFiles.h"
#include "show/MacroEvent.h"
#include "tests/common/FakeConsole.h"
#include "tests/common/LogLines.h"
#include "tests/common/UserInput.h"
#include "tests/mainwindow/MainWindowCuesFixture.h"

namespace {

// The console's show: cue 1 "One" in firstScene, then cue 2 "Two" in "Act 2".
fakeconsole::Show TwoCueShow(const std::string& firstScene) {
    fakeconsole::Show show;
    fakeconsole::Cue one;
    one.number = 1;
    one.uuid = "u1";
    one.label = "One";
    one.scene = firstScene;
    // Starting from a copy gives both cues the same values in the fields not set here, so they
    // differ just in number, uuid, label and scene. The uuids must differ for the two to stay
    // separate cues.
    fakeconsole::Cue two = one;
    two.number = 2;
    two.uuid = "u2";
    two.label = "Two";
    two.scene = "Act 2";
    show.cues = {one, two};
    return show;
}

// Puts a cue of list 1 straight into the application's show, without a console or a message to the
// window. Cues are appended in call order, not sorted by number, and the returned pointer shares
// the stored cue, so a change made through it changes the show.
std::shared_ptr<EOSTargetCue> AddCue(double number, const std::string& label,
                                     const std::string& scene, const std::string& note = "",
                                     const std::string& timeCode = "") {
    auto cue = std::make_shared<EOSTargetCue>();
    cue->ID = number;
    cue->CueList = 1;
    cue->Label = label;
    cue->Scene = scene;
    cue->Note = note;
    cue->TimeCode = timeCode;
    App().Cues().push_back(cue);
    return cue;
}

// Macros are kept among the palettes and told apart by their Type, so a macro is made known to the
// window by adding a target of type Macro there.
void AddMacro(double number, const std::string& label) {
    auto macro = std::make_shared<EOSTarget>();
    macro->ID = number;
    macro->Type = EOS::ConsoleTarget::Macro;
    macro->Label = label;
    App().Palettes().push_back(macro);
}

// The log records written for the given events, in file order.
std::vector<platform::Json> LogRecords(const std::vector<std::shared_ptr<LogEvent>>& events) {
    // The events may share one log file or fall into several, depending on their times. The set
    // holds each path once, so a file shared by five events is read once and its records are not
    // repeated.
    std::set<std::filesystem::path> files;
    for (const auto& event : events) files.insert(LogFilePath(*event->EventTime));
    std::vector<platform::Json> records;
    for (const auto& file : files) {
        for (const auto& line : testsupport::LogLines(file)) {
            // Lines without an event type are left out. What remains is everything logged in those
            // files, not just the given events, so callers still pick records by EventType.
            if (!line.EventType().empty()) records.push_back(line.Record());
        }
    }
    return records;
}

// A typed empty list, so that a failed comparison with Sent() prints what did reach OBS.
const std::vector<std::string> kNothing;

}  // namespace

// Runs the cases through one window without resetting it, so a case also proves that it replaces
// what the last one left: cue 7 after 12.5 must blank the note, label, scene and time code.
// Several steps go to a lower cue, which stays silent because nothing is recording.
TEST_F(MainWindowCues, ActiveCueMovesTheViewsAndFillsTheCueVariables) {
    winMainWindow& window = Connected();
    AddCue(12.5, "Top", "Act 2", "Fast", "01:00:00:00");
    struct Case {
        const char* name;
        double cue;
        float progress;
        const char* note;
        const char* label;
        const char* scene;
        const char* timeCode;
        const char* number;
        const char* progressText;
    };
    const Case kCases[] = {
        {"known", 12.5, 0.5f, "Fast", "Top", "Act 2", "01:00:00:00", "12.5", "50%"},
        {"unknown", 7, 0, "", "", "", "", "7", "0%"},
        {"known again, running", 12.5, 0.25f, "Fast", "Top", "Act 2", "01:00:00:00", "12.5", "25%"},
        {"more than three decimals", 0.12549, 1, "", "", "", "", "0.125", "100%"},
        // A half rounds up, as the console's float reads and as a progress-only report shows it.
        {"half a percent", 7, 0.005f, "", "", "", "", "7", "1%"},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        window.SocketEOS().ActiveCueNumber(1, c.cue, c.progress);
        // The views get the number as sent, while the text for OBS is cut to three decimals:
        // 0.12549 stays 0.12549 here and becomes "0.125" in CueNumber and Cue.
        EXPECT_EQ(window.CueList().ActiveCue, c.cue);
        EXPECT_EQ(window.CueList().Progress, c.progress);
        EXPECT_EQ(window.MP1().ActiveCue(), c.cue);
        EXPECT_EQ(window.MP2().ActiveCue(), c.cue);
        EXPECT_EQ(window.CueStatusBar().ActiveCue(), c.cue);
        EXPECT_EQ(window.CueStatusBar().CueNote(), c.note);
        EXPECT_EQ(obs->Value("CueNote"), c.note);
        EXPECT_EQ(obs->Value("CueLabel"), c.label);
        EXPECT_EQ(obs->Value("Scene"), c.scene);
        EXPECT_EQ(obs->Value("CueTimeCode"), c.timeCode);
        EXPECT_EQ(obs->Value("CueList"), "1");
        EXPECT_EQ(obs->Value("CueNumber"), c.number);
        EXPECT_EQ(obs->Value("Cue"), std::string("1 / ") + c.number);
        // 0.005f is stored slightly below 0.005. Multiplied by 100 in double it gives about
        // 0.49999999, which would round to 0%; the float product is exactly 0.5 and rounds up to
        // 1%. The arithmetic therefore has to stay in float for the last case to hold.
        EXPECT_EQ(obs->Value("CueProgress"), c.progressText);
        // Once a list 1 message has been handled, the mark equals the cue just shown. The next
        // message is compared with it to tell whether the show went backwards.
        EXPECT_EQ(window.PreviousActiveCue, c.cue);
    }
}

TEST_F(MainWindowCues, AnOpenFullScreenPlayerIsToldListOnesActiveCue) {
    winMainWindow& window = Connected();
    window.MP1().EnterFullScreen();
    FullScreenVideo* player = App().FullScreenVideoWindow();
    ASSERT_NE(player, nullptr);
    window.SocketEOS().ActiveCueNumber(1, 12.5, 0);
    EXPECT_EQ(player->ActiveCue(), 12.5);
    // Cue 3 of list 2 must not reach the player, which goes on showing 12.5 from list 1.
    window.SocketEOS().ActiveCueNumber(2, 3, 0);
    EXPECT_EQ(player->ActiveCue(), 12.5);
    player->Close();
}

namespace {

// A walk through list 1 and what its last step should cause. askFlag and stopFlag become the
// preferences StopRecordingOnBackPrompt and StopRecordingOnBack. Both count just for a lower cue
// during a recording, and with both set the question wins over the silent stop.
struct BackCase {
    const char* name;
    std::vector<double> cues;  // the cues of list 1 in turn; the outcome is the last one's
    bool recording;
    bool askFlag;
    bool stopFlag;
    Outcome outcome;
};

}  // namespace

// Drives all cases through one window, so the state left by one has to be undone before the next.
// The cues used are not in the show and have no scene, so no chapter request mixes with the
// StopRecord that is looked for.
TEST_F(MainWindowCues, GoingBackwardsWhileRecordingAsksOrStops) {
    const BackCase kCases[] = {
        {"10 to 9.5, ask", {10, 9.5}, true, true, false, Outcome::Prompt},
        {"10 to 9.5, both flags", {10, 9.5}, true, true, true, Outcome::Prompt},
        {"10 to 9.5, stop", {10, 9.5}, true, false, true, Outcome::Stop},
        {"10 to 9.5, neither", {10, 9.5}, true, false, false, Outcome::Nothing},
        {"10 to 9.5, not recording", {10, 9.5}, false, true, true, Outcome::Nothing},
        {"10 to 10", {10, 10}, true, true, true, Outcome::Nothing},
        {"forward", {5, 6}, true, true, true, Outcome::Nothing},
        {"repeats while running", {5, 5, 5}, true, true, true, Outcome::Nothing},
    };
    winMainWindow& window = Connected();
    // The window's first message compares with 0.
    Record(true);
    // 5 is above the starting mark of 0, so the first cue after start-up is a step forward even
    // during a recording.
    window.SocketEOS().ActiveCueNumber(1, 5, 0);
    EXPECT_EQ(Prompt(), nullptr);
    EXPECT_EQ(Sent(), kNothing);

    for (const BackCase& c : kCases) {
        SCOPED_TRACE(c.name);
        // Each case starts from cue 0, reached while not recording.
        Record(false);
        // Going to 0 is itself a step backwards, for instance from 9.5, so it has to come before
        // the recording is switched on again. With the mark at 0, the first cue of the case counts
        // as forward and the last step alone decides the outcome.
        window.SocketEOS().ActiveCueNumber(1, 0, 0);
        Record(c.recording);
        App().Prefs()->StopRecordingOnBackPrompt = c.askFlag;
        App().Prefs()->StopRecordingOnBack = c.stopFlag;
        float progress = 0;
        for (double cue : c.cues) {
            window.SocketEOS().ActiveCueNumber(1, cue, progress);
            // The rising progress makes a repeated cue look like one that is running: 5, 5, 5
            // arrives with 0, 0.25 and 0.5.
            progress += 0.25f;
        }
        // The mark moves to the last cue whatever the outcome was, including a prompt or a stop.
        EXPECT_EQ(window.PreviousActiveCue, c.cues.back());
        ExpectOutcome(c.outcome, kBackwardsQuestion);
    }
}

// Sets no preference, so the prompts here come from the default settings. Follows the mark through
// equal, higher and lower cues to show that a question needs a cue strictly below the last one.
TEST_F(MainWindowCues, OnlyANewLowerCueAsksAgain) {
    winMainWindow& window = Connected();
    // Going back while not recording only moves the mark the next cue compares with.
    window.SocketEOS().ActiveCueNumber(1, 10, 0);
    window.SocketEOS().ActiveCueNumber(1, 8, 0);
    Record(true);
    // 8 equals the mark left by the step before the recording. Had the mark stayed at 10, this
    // report would ask a question about a move made while nothing was recorded.
    window.SocketEOS().ActiveCueNumber(1, 8, 1);
    EXPECT_EQ(Prompt(), nullptr);

    // Raises the mark to 10 again, so that 5 is a step backwards made during the recording.
    window.SocketEOS().ActiveCueNumber(1, 10, 0);
    window.SocketEOS().ActiveCueNumber(1, 5, 0);
    ASSERT_NE(Prompt(), nullptr);
    Prompt()->Close();
    // The prompt for cue 5 was closed by hand. Further progress of the same cue compares 5 with 5
    // and must not bring it back, while cue 3 below is lower and asks anew.
    window.SocketEOS().ActiveCueNumber(1, 5, 0.5f);
    window.SocketEOS().ActiveCueNumber(1, 5, 1);
    EXPECT_EQ(Prompt(), nullptr);
    window.SocketEOS().ActiveCueNumber(1, 3, 0);
    EXPECT_NE(Prompt(), nullptr);
    // Asking alone sends OBS nothing; the recording goes on while the question is open.
    EXPECT_EQ(Sent(), kNothing);
}

TEST_F(MainWindowCues, ASecondQuestionReusesTheOpenPrompt) {
    winMainWindow& window = Connected();
    Record(true);
    // The command line below is reported for user 5, so the window has to be following that user
    // for it to raise the question.
    window.ActiveUserID = 5;
    window.SocketEOS().CommandLine(5, "LIVE: Go To Cue 3 #");
    winStopRecordingPopover* first = Prompt();
    ASSERT_NE(first, nullptr);
    // The fixture has switched the prompt's own timer off, so four ticks by hand bring the count
    // from 10 to exactly 6.
    for (int i = 0; i < 4; ++i) first->Timer1_Action();
    EXPECT_EQ(first->CountDown, 6);

    // The go-to-cue question did not move the mark, which is still at its start. Cue 10 raises it
    // first, so that 3 is a step backwards.
    window.SocketEOS().ActiveCueNumber(1, 10, 0);
    window.SocketEOS().ActiveCueNumber(1, 3, 0);
    // The second question takes over the open window: same object, new text, count back at 10.
    // PromptsShown looks through the top-level windows, so it would also find a second prompt that
    // the application no longer points to.
    EXPECT_EQ(Prompt(), first);
    EXPECT_EQ(PromptsShown(), 1);
    EXPECT_EQ(first->CountDown, 10);
    EXPECT_EQ(first->Prompt->Text().toStdString(), kBackwardsQuestion);

    // One tick takes the count to 9. Without it the count would already be 10 and the check after
    // cue 2 could not tell a restart from no change.
    first->Timer1_Action();
    window.SocketEOS().ActiveCueNumber(1, 2, 0);
    EXPECT_EQ(Prompt(), first);
    EXPECT_EQ(PromptsShown(), 1);
    EXPECT_EQ(first->CountDown, 10);
}

TEST_F(MainWindowCues, AnotherListsCueNamesItselfToOBSAndMovesNothingElse) {
    winMainWindow& window = Connected();
    AddCue(40, "Finale", "Act 3", "Last");
    // Cue 3 exists in list 1 with a note, label, scene and time code. If the message for cue 3 of
    // list 2 were looked up by number alone, these texts would turn up in the variables expected
    // to be empty.
    AddCue(3, "Three", "Act 1", "Early", "00:01:00:00");
    Record(true);
    // With the silent stop chosen, taking 40 to 3 for a step backwards would show as a StopRecord
    // request and an ended recording.
    App().Prefs()->StopRecordingOnBackPrompt = false;
    App().Prefs()->StopRecordingOnBack = true;
    window.SocketEOS().ActiveCueNumber(1, 40, 0.5f);
    // Reads off whatever cue 40 itself caused, so that the later check counts from the message of
    // list 2 onwards.
    Sent();

    window.SocketEOS().ActiveCueNumber(2, 3, 0.25f);
    EXPECT_EQ(window.ActiveCueList, 2);
    EXPECT_EQ(obs->Value("CueList"), "2");
    EXPECT_EQ(obs->Value("CueNumber"), "3");
    EXPECT_EQ(obs->Value("Cue"), "2 / 3");
    EXPECT_EQ(obs->Value("CueProgress"), "25%");
    // The spy stores names in lower case, so "CueTimecode" finds the variable that is set as
    // "CueTimeCode". A variable that was not set at all would read "(unset)" and fail here.
    for (const char* name : {"CueNote", "CueLabel", "Scene", "CueTimecode"})
        EXPECT_EQ(obs->Value(name), "") << name;
    // List 1's views and the backwards mark stay with cue 40; the recording goes on.
    EXPECT_EQ(window.CueList().ActiveCue, 40);
    EXPECT_EQ(window.CueList().Progress, 0.5f);
    EXPECT_EQ(window.MP1().ActiveCue(), 40);
    EXPECT_EQ(window.MP2().ActiveCue(), 40);
    EXPECT_EQ(window.CueStatusBar().ActiveCue(), 40);
    EXPECT_EQ(window.CueStatusBar().CueNote(), "Last");
    EXPECT_EQ(window.PreviousActiveCue, 40);
    EXPECT_EQ(Sent(), kNothing);
    EXPECT_TRUE(App().Recording());

    // Back on list 1 at the same cue: nothing went backwards.
    window.SocketEOS().ActiveCueNumber(1, 40, 0.75f);
    EXPECT_EQ(window.ActiveCueList, 1);
    EXPECT_EQ(obs->Value("Cue"), "1 / 40");
    EXPECT_EQ(obs->Value("CueLabel"), "Finale");
    // Returning to cue 40 also adds no further chapter for its scene.
    EXPECT_EQ(Sent(), kNothing);
}

TEST_F(MainWindowCues, MacrosAreLoggedWithTheirLabels) {
    winMainWindow& window = Connected();
    struct Case {
        int macro;
        const char* label;  // null: no such macro
        const char* text;
    };
    // Pairs of bars in a label become one space, taken from the left: "A|||B" gives "A |B" with
    // one bar over, and "||||" gives two spaces after the one that follows the colon. A macro with
    // an empty label keeps the colon and space; an unknown macro has neither.
    const Case kCases[] = {
        {7, nullptr, "FIRED MACRO 7"},      {8, "Preshow||Check", "FIRED MACRO 8: Preshow Check"},
        {9, "", "FIRED MACRO 9: "},         {10, "A|||B", "FIRED MACRO 10: A |B"},
        {11, "||||", "FIRED MACRO 11:   "},
    };
    for (const Case& c : kCases)
        if (c.label) AddMacro(c.macro, c.label);
    std::vector<std::shared_ptr<LogEvent>> logged;
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.text);
        window.SocketEOS().Macro(c.macro);
        // The new event must be the last in the list. The cast yields null for an event of another
        // kind, which the assertion catches before the pointer is used.
        auto macro =
            std::dynamic_pointer_cast<MacroEvent>(window.Log().EventList->LogEvents.back());
        ASSERT_NE(macro, nullptr);
        EXPECT_EQ(macro->Number, c.macro);
        EXPECT_EQ(macro->Value, c.text);
        logged.push_back(macro);
    }
    std::vector<std::string> values;
    LogWritten(window);  // the turn ends: the log is written
    for (const auto& record : LogRecords(logged))
        if (record["EventType"] == "Macro") values.push_back(record["Value"]);
    // Has to stop the test on a mismatch, since the loop below indexes both lists by the same
    // position. It also proves that each firing was written once and in order.
    ASSERT_EQ(values.size(), std::size(kCases));
    for (std::size_t i = 0; i < values.size(); ++i) EXPECT_EQ(values[i], kCases[i].text);
}

TEST_F(MainWindowCues, FiredCuesAreLoggedWithTheirDataOnlyForKnownListOneCues) {
    winMainWindow& window = Connected();
    AddCue(12.5, "Top", "Act 2");
    const std::size_t rowsBefore = window.LogList().VisibleItems().size();
    // A known cue, a number the show lacks, and the known number in another list. The third must
    // not borrow the data of cue 12.5 in list 1.
    const std::pair<int, double> kFired[] = {{1, 12.5}, {1, 99}, {2, 12.5}};
    std::vector<std::shared_ptr<LogEvent>> logged;
    for (const auto& [list, cue] : kFired) {
        window.SocketEOS().Cue(list, cue);
        logged.push_back(window.Log().EventList->LogEvents.back());
    }
    // Fired cues go into the log but add no visible row to the list in the window.
    EXPECT_EQ(window.LogList().VisibleItems().size(), rowsBefore);

    std::vector<platform::Json> cues;
    LogWritten(window);  // the turn ends: the log is written
    for (const auto& record : LogRecords(logged))
        if (record["EventType"] == "Cue") cues.push_back(record);
    ASSERT_EQ(cues.size(), 3u);
    for (std::size_t i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(cues[i]["List"], kFired[i].first);
        EXPECT_EQ(cues[i]["Number"], kFired[i].second);
        EXPECT_EQ(cues[i]["Progress"], 0);
        // For the unknown cue and the cue of list 2 the key is absent altogether, not present with
        // an empty value.
        EXPECT_EQ(cues[i].contains("CueData"), i == 0);
    }
    EXPECT_EQ(cues[0]["CueData"]["Label"], "Top");
}

TEST_F(MainWindowCues, ActiveCueChangesAddChaptersAsThePreferencesAsk) {
    struct Case {
        const char* name;
        bool cueChapters;
        bool sceneChapters;
        std::vector<double> cues;
        std::vector<std::string> chapters;
    };
    // The label is set between spaces, so the empty label of cue 13 leaves two spaces before
    // "(Fired)", while unknown cue 99 has just one. Bars in a label stay as they are, unlike in
    // the macro log. Cues 12.5 and 15 share a scene and still yield two chapters, as a chapter
    // belongs to the cue change and not to a change of scene.
    const Case kCases[] = {
        {"defaults, a scene", false, true, {12.5}, {"CreateRecordChapter Scene: Act 2"}},
        {"defaults, no scene", false, true, {14}, {}},
        {"both, in order",
         true,
         true,
         {12.5},
         {"CreateRecordChapter Cue 12.5 Top (Fired)", "CreateRecordChapter Scene: Act 2"}},
        {"an unknown cue", true, true, {99}, {"CreateRecordChapter Cue 99 (Fired)"}},
        {"an empty label", true, false, {13}, {"CreateRecordChapter Cue 13  (Fired)"}},
        {"bars kept", true, false, {14}, {"CreateRecordChapter Cue 14 A||B (Fired)"}},
        {"three decimals", true, false, {0.125}, {"CreateRecordChapter Cue 0.125 (Fired)"}},
        {"the same scene twice",
         false,
         true,
         {12.5, 15},
         {"CreateRecordChapter Scene: Act 2", "CreateRecordChapter Scene: Act 2"}},
        {"neither", false, false, {12.5}, {}},
    };
    winMainWindow& window = Connected();
    AddCue(12.5, "Top", "Act 2");
    AddCue(13, "", "");
    AddCue(14, "A||B", "");
    AddCue(15, "Again", "Act 2");
    // Gives the variable Cue a value, "1 / 5", so that the first case has an outgoing cue to keep.
    // Nothing is recording, so later steps such as 99 to 13 raise no prompt.
    window.SocketEOS().ActiveCueNumber(1, 5, 1);
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        App().Prefs()->CreateChaptersForCues = c.cueChapters;
        App().Prefs()->CreateChaptersForScenes = c.sceneChapters;
        for (double cue : c.cues) {
            // Read before the change is announced. ActiveCueChanged keeps the outgoing cue in
            // PreviousCue, and ActiveCueNumber then overwrites Cue, so the two calls must come in
            // this order.
            const std::string outgoing = obs->Value("Cue");
            window.SocketEOS().ActiveCueChanged(cue);
            EXPECT_EQ(obs->Value("PreviousCue"), outgoing);
            window.SocketEOS().ActiveCueNumber(1, cue, 0);
        }
        // Collected once after all cues of the case, so the order of the chapters is checked
        // across cues as well as within one.
        EXPECT_EQ(Sent(), c.chapters);
    }
}

// A fire from the console changes the cue, its label and its scene in one handler: each source
// that shows them is written once, with the whole new line, never with the new label beside the
// old cue and scene, which the recording would show for some frames.
TEST_F(MainWindowCues, AFireWritesEachTextSourceOnceWithTheWholeLine) {
    using fakeconsole::F;
    using fakeconsole::FakeConsole;
    const fakeconsole::Show show = TwoCueShow("Act 1");
    FakeConsole console(FakeConsole::Framing::LengthPrefix, show);
    // An OBS of its own, whose sources use none of the Previous variables that the fire sets
    // first in the same turn.
    FakeOBSPeer lines({"zevrin:{{Cue}} {{CueLabel}}", "zevrin:{{Cue}} | {{CueLabel}} | {{Scene}}"});
    ASSERT_GT(lines.Port(), 0) << "the fake OBS did not start: " << lines.Output();
    // Opened without Connected(), which would link the window to the peer shared by the suite
    // instead of the one made here.
    winMainWindow& window = Open();
    obs->Connect(lines.Url());
    ASSERT_TRUE(testsupport::WaitFor([&] { return obs->IsIdentified(); }, 10000));
    window.SocketEOS().Address = "127.0.0.1";
    window.SocketEOS().Port = console.Port();
    window.SocketEOS().Connect();
    // Cue 2 is the last of the show. Waiting for its label and an idle console ensures that the
    // fire finds both cues known and no show data still arriving.
    ASSERT_TRUE(testsupport::WaitFor([&] {
        auto cue = App().GetCueByNumber(2, 0);
        return cue && cue->Label == "Two" && console.Idle();
    }));

    // The sources by the fake's addresses: their place in its list.
    const std::map<std::string, std::string> sources = {
        {"arg-0", "{{Cue}} {{CueLabel}}"}, {"arg-1", "{{Cue}} | {{CueLabel}} | {{Scene}}"}};
    // Gathers the texts written since a mark, by source and in order of arrival. A source gets an
    // entry just when a text is added, so a list found in the result is not empty and back() may
    // be used on it.
    const auto textsSince = [&](std::size_t from) {
        std::map<std::string, std::vector<std::string>> texts;
        for (const auto& request : lines.Requests(from)) {
            if (request.value("requestType", std::string()) != "SetInputSettings") continue;
            const auto& data = request["requestData"];
            const std::string uuid = data.value("inputUuid", std::string());
            if (sources.count(uuid))
                texts[sources.at(uuid)].push_back(data["inputSettings"].value("text", ""));
        }
        return texts;
    };
    // The expected line alone is not proof of the end, as another write could still be queued or
    // on its way. Both counts of the link must be zero too, or a surplus write might arrive after
    // the texts were compared.
    const auto settledOn = [&](std::size_t from, const std::string& line) {
        return testsupport::WaitFor(
            [&] {
                const auto texts = textsSince(from);
                const auto full = texts.find("{{Cue}} | {{CueLabel}} | {{Scene}}");
                return full != texts.end() && full->second.back() == line &&
                       obs->WaitingTextUpdates() == 0 && obs->TextUpdatesInFlight() == 0;
            },
            10000, "the whole line \"" + line + "\" in OBS and nothing more on its way");
    };

    const std::size_t atStart = lines.Mark();
    console.Send("/eos/out/active/cue/1/1", {F(0)});
    ASSERT_TRUE(settledOn(atStart, "1 / 1 | One | Act 1"));
    // Taken after cue 1 has settled, so its writes are not counted with those of the fire.
    const std::size_t beforeFire = lines.Mark();
    console.Send("/eos/out/event/cue/1/2/fire", {});
    console.Send("/eos/out/active/cue/1/2", {F(0)});
    ASSERT_TRUE(settledOn(beforeFire, "1 / 2 | Two | Act 2"));
    const std::map<std::string, std::vector<std::string>> once = {
        {"{{Cue}} {{CueLabel}}", {"1 / 2 Two"}},
        {"{{Cue}} | {{CueLabel}} | {{Scene}}", {"1 / 2 | Two | Act 2"}}};
    // Compares the full lists, so a half-changed line such as "1 / 1 Two" written before the right
    // one fails as a second entry.
    EXPECT_EQ(textsSince(beforeFire), once);
}

TEST_F(MainWindowCues, UnconnectedOBSKeepsThePreviousCueAndGetsNoChapter) {
    winMainWindow& window = Open();
    AddCue(12.5, "Top", "Act 2");
    App().Prefs()->CreateChaptersForCues = true;
    window.SocketEOS().ActiveCueNumber(1, 5, 1);
    window.SocketEOS().ActiveCueChanged(12.5);
    window.SocketEOS().ActiveCueNumber(1, 12.5, 0);
    // The spy stores a variable before passing it to the link, so the values can be read although
    // OBS is not connected.
    EXPECT_EQ(obs->Value("PreviousCue"), "1 / 5");
    EXPECT_EQ(obs->Value("Cue"), "1 / 12.5");
    // Connecting later sends no chapter of the time before.
    obs->Connect(peer_->Url());
    ASSERT_TRUE(testsupport::WaitFor([&] { return obs->IsIdentified(); }, 10000));
    // Searching backwards from position 0 can match just at the start, so npos means that the
    // request is not a chapter.
    for (const std::string& sent : Sent())
        EXPECT_EQ(sent.rfind("CreateRecordChapter", 0), std::string::npos);
}

TEST_F(MainWindowCues, ConsoleMessagesKeepTheOutgoingCueInThePreviousVariables) {
    using fakeconsole::F;
    using fakeconsole::FakeConsole;
    // Cue 1 gets no scene, so the one chapter expected below can come from cue 2 alone.
    const fakeconsole::Show show = TwoCueShow("");
    FakeConsole console(FakeConsole::Framing::LengthPrefix, show);
    winMainWindow& window = Connected();
    window.SocketEOS().Address = "127.0.0.1";
    window.SocketEOS().Port = console.Port();
    window.SocketEOS().Connect();
    ASSERT_TRUE(testsupport::WaitFor([&] {
        auto cue = App().GetCueByNumber(2, 0);
        return cue && cue->Label == "Two" && console.Idle();
    }));

    console.Send("/eos/out/active/cue/1/1", {F(0)});
    ASSERT_TRUE(testsupport::WaitFor([&] { return obs->Value("Cue") == "1 / 1"; }));
    console.Send("/eos/out/event/cue/1/2/fire", {});
    console.Send("/eos/out/active/cue/1/2", {F(0.5f)});
    ASSERT_TRUE(testsupport::WaitFor([&] { return obs->Value("Cue") == "1 / 2"; }));
    EXPECT_EQ(obs->Value("PreviousCue"), "1 / 1");
    EXPECT_EQ(obs->Value("PreviousCueLabel"), "One");
    EXPECT_EQ(obs->Value("CueLabel"), "Two");
    EXPECT_EQ(obs->Value("CueProgress"), "50%");
    EXPECT_EQ(window.CueList().ActiveCue, 2);
    EXPECT_EQ(Sent(), std::vector<std::string>{"CreateRecordChapter Scene: Act 2"});
    // The fire is still the last event in the log, so the report of the active cue that followed
    // it added none.
    auto fired = std::dynamic_pointer_cast<CueEvent>(window.Log().EventList->LogEvents.back());
    ASSERT_NE(fired, nullptr);
    EXPECT_EQ(fired->Number, 2);
    EXPECT_EQ(fired->Label, "Two");

    // A progress report of the same cue changes no Previous variable.
    console.Send("/eos/out/active/cue/1/2", {F(1)});
    ASSERT_TRUE(testsupport::WaitFor([&] { return obs->Value("CueProgress") == "100%"; }));
    EXPECT_EQ(obs->Value("PreviousCue"), "1 / 1");
    EXPECT_EQ(Sent(), kNothing);
}

namespace {

// The look a cue row is drawn in, told by its badge.
enum class Look { Inactive, Running, Complete };

// The cue list's rows as they are drawn within its view: each row's number and the look of its
// badge, read from the list's picture at the badge's top edge, clear of the number's glyphs.
std::map<std::string, Look> DrawnRows(UICueList& list) {
    // The list is painted into a picture at the moment of the call, so the result tells what is on
    // screen and not merely what the rows hold.
    const QImage picture = list.grab().toImage();
    std::map<std::string, Look> drawn;
    for (auto* listRow : list.Rows()) {
        auto* row = static_cast<UICueListCue*>(listRow);
        const QPoint badge = row->geometry().topLeft() + QPoint(50, 5);
        // Rows that are hidden or scrolled out of the picture are left out of the map; asking for
        // their pixel would read outside the image.
        if (row->isHidden() || !picture.rect().contains(badge)) continue;
        const QRgb colour = picture.pixel(badge) & 0xFFFFFFu;
        // Allows 8 steps per channel for small differences in drawing. Red hardly separates the
        // two badges, 212 against 208, but green does: 0 for running and 152 for complete. A
        // colour near neither counts as inactive.
        const auto near = [&](QRgb want) {
            return std::abs(qRed(colour) - qRed(want)) <= 8 &&
                   std::abs(qGreen(colour) - qGreen(want)) <= 8 &&
                   std::abs(qBlue(colour) - qBlue(want)) <= 8;
        };
        drawn[row->LabelCueNumber()->Text().toStdString()] = near(0xD40000)   ? Look::Running
                                                             : near(0xD09811) ? Look::Complete
                                                                              : Look::Inactive;
    }
    return drawn;
}

// Only the rows drawn with a badge.
std::map<std::string, Look> DrawnActive(UICueList& list) {
    std::map<std::string, Look> active;
    for (const auto& [number, look] : DrawnRows(list))
        if (look != Look::Inactive) active[number] = look;
    return active;
}

// Words a set of rows for a failure message. It calls whatever is not running complete, so it fits
// the result of DrawnActive and not that of DrawnRows.
std::string Describe(const std::map<std::string, Look>& rows) {
    std::string text;
    for (const auto& [number, look] : rows)
        text += number + (look == Look::Running ? " running " : " complete ");
    return text.empty() ? "no active row" : text;
}

// The opened window linked to the fake console, which has taught it a show of forty cues.
class CueListOnScreen : public MainWindowTest {
protected:
    void SetUp() override {
        MainWindowTest::SetUp();
        fakeconsole::Show show;
        for (int n = 1; n <= 40; ++n) {
            fakeconsole::Cue cue;
            cue.number = n;
            cue.uuid = "u" + std::to_string(n);
            cue.label = "Cue " + std::to_string(n);
            show.cues.push_back(cue);
        }
        // The console must be listening before the window is opened and given its port.
        console = std::make_unique<fakeconsole::FakeConsole>(
            fakeconsole::FakeConsole::Framing::LengthPrefix, show);
        window = &Open();
        window->SocketEOS().Address = "127.0.0.1";
        window->SocketEOS().Port = console->Port();
        window->SocketEOS().Connect();
        // Cue 40 is the last one taught, so its label together with an idle console means that the
        // whole show has arrived.
        ASSERT_TRUE(testsupport::WaitFor([&] {
            auto cue = App().GetCueByNumber(40, 0);
            return cue && cue->Label == "Cue 40" && console->Idle();
        }));
        ASSERT_TRUE(window->isVisible());
    }
    void TearDown() override {
        console.reset();
        MainWindowTest::TearDown();
    }
    // Waits until the list draws exactly these active rows in its view.
    ::testing::AssertionResult Shows(const std::map<std::string, Look>& expected) {
        // Keeps the rows of the latest try, so that a failure can tell what was drawn when the
        // time ran out. The list is drawn afresh on each try, which lets it finish moving to the
        // cue.
        std::map<std::string, Look> last;
        if (testsupport::WaitFor(
                [&] { return (last = DrawnActive(window->CueList())) == expected; }))
            return ::testing::AssertionSuccess();
        return ::testing::AssertionFailure()
               << "draws " << Describe(last) << ", not " << Describe(expected);
    }

    std::unique_ptr<fakeconsole::FakeConsole> console;
    winMainWindow* window = nullptr;
};

}  // namespace

TEST_F(CueListOnScreen, TheActiveCueIsDrawnRunningThenCompleteAndTheListFollowsIt) {
    using fakeconsole::F;
    // No cue is active yet, so a badge seen later comes from the messages sent here.
    EXPECT_TRUE(Shows({}));
    console->Send("/eos/out/active/cue/1/3", {F(0.5f)});
    EXPECT_TRUE(Shows({{"3", Look::Running}}));
    console->Send("/eos/out/active/cue/1/3", {F(1)});
    EXPECT_TRUE(Shows({{"3", Look::Complete}}));
    // A new cue far down the list: the list eases to it and the old row loses its badge.
    console->Send("/eos/out/active/cue/1/36", {F(0.25f)});
    // The maps must be equal, so a badge still drawn for cue 3 would fail this as surely as a
    // missing one for cue 36.
    EXPECT_TRUE(Shows({{"36", Look::Running}}));
    // Back to the top.
    console->Send("/eos/out/active/cue/1/2", {F(0)});
    EXPECT_TRUE(Shows({{"2", Look::Running}}));
    // Another list's cue leaves list 1's row as it is.
    console->Send("/eos/out/active/cue/2/30", {F(0.5f)});
    // The message of list 2 should change nothing, so there is nothing to wait for. The next one
    // travels the same connection behind it, and once cue 2 is drawn complete, the earlier message
    // has been handled too.
    console->Send("/eos/out/active/cue/1/2", {F(1)});
    EXPECT_TRUE(Shows({{"2", Look::Complete}}));
}

TEST_F(CueListOnScreen, AfterThePointerHasPassedOverTheListItFollowsTheConsoleAgain) {
    using fakeconsole::F;
    UICueList& list = window->CueList();
    console->Send("/eos/out/active/cue/1/2", {F(1)});
    ASSERT_TRUE(Shows({{"2", Look::Complete}}));
    // While the pointer rests on the list, the list holds still for the user.
    userinput::MoveTo(&list);
    console->Send("/eos/out/active/cue/1/36", {F(0.5f)});
    // The number reaches the list even while it holds still, so waiting for it shows that the
    // message was handled before the picture is taken.
    ASSERT_TRUE(testsupport::WaitFor([&] { return list.ActiveCue == 36; }));
    // Cue 2 has lost its badge and the row of cue 36 is outside the view, so no active row is
    // drawn until the list moves.
    EXPECT_EQ(DrawnActive(list), (std::map<std::string, Look>{}));
    // Once it has left, the list goes on to the console's cue.
    userinput::MoveOff(&list);
    EXPECT_TRUE(Shows({{"36", Look::Running}}));
}
