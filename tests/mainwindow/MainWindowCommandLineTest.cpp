// The window's handling of every user's command lines: the strip, OBS's variables, the log of
// executed lines and the GoToCue prompt.
#include "console/EOSOSC.h"
#include "controls/UICommandLine.h"
#include "log/UILogList.h"
#include "prefs/Preferences.h"
#include "show/CommandLineEvent.h"
#include "tests/mainwindow/MainWindowCuesFixture.h"

namespace {

// A command line given to the window and all it must cause. The before texts fill the user's slots
// first; the after texts show whether the line was remembered, left the slots as they were or
// emptied them.
struct CommandCase {
    const char* name;
    int activeUser;
    int user;
    const char* text;
    // The user's slots before and after; null: the user has none.
    const char* commandBefore;
    // The text between the two colons with its blanks, such as " Chan 1 "; a line with fewer
    // colons has an empty context.
    const char* contextBefore;
    bool recording;
    bool askFlag;
    bool stopFlag;
    bool onStrip;   // the strip and "CommandLine" show the text
    bool numbered;  // "CommandLine<user>" holds the text
    bool logged;
    const char* commandAfter;
    const char* contextAfter;
    Outcome outcome;
};

// T and F keep the flag columns short; they run recording, askFlag, stopFlag, onStrip, numbered,
// logged.
constexpr bool T = true;
constexpr bool F = false;
const char* const kGo = "LIVE: Go To Cue 5 #";

// The user limits differ by purpose: 100 still gets its numbered variable but no slot, log entry
// or prompt, while -1 and 1000 get no numbered variable either. The strip follows the active user
// even for 100 and -1. A repeated command is logged again when its context matches and not when
// only the context changed, yet it prompts either way. Asking wins when both flags are set, and
// without a recording neither flag acts.
const CommandCase kCommandCases[] = {
    {"a blank after the hash", 5, 5, "LIVE: Cue 1 : Go To Cue 5 # ", "Go To Cue 5 #", " Cue 1 ", T,
     T, F, T, T, F, "", "", Outcome::Nothing},
    {"one colon", 5, 5, kGo, "", "", T, T, F, T, T, T, "Go To Cue 5 #", "", Outcome::Prompt},
    {"no colon", 5, 5, "Go To Cue 5 #", "", "", T, T, F, T, T, T, "Go To Cue 5 #", "",
     Outcome::Prompt},
    {"same command in another context", 5, 5, "LIVE: Chan 2 : Go To Cue 5 #", "Go To Cue 5 #",
     " Chan 1 ", T, T, F, T, T, F, "Go To Cue 5 #", " Chan 1 ", Outcome::Prompt},
    {"the same line again", 5, 5, "LIVE: Chan 1 : Go To Cue 5 #", "Go To Cue 5 #", " Chan 1 ", T, T,
     F, T, T, T, "Go To Cue 5 #", " Chan 1 ", Outcome::Prompt},
    {"letter case", 5, 5, "LIVE: CHAN 1 :  GO TO CUE 5 #", "go to cue 5 #", " chan 1 ", T, T, F, T,
     T, T, "go to cue 5 #", " chan 1 ", Outcome::Prompt},
    {"a new command", 5, 5, "LIVE: Chan 1 : Chan 1 At Full #", "Go To Cue 5 #", " Chan 1 ", T, T, F,
     T, T, T, "Chan 1 At Full #", " Chan 1 ", Outcome::Nothing},
    {"a command that only starts alike", 5, 5, "LIVE: Go To Cue5 #", "", "", T, T, F, T, T, T,
     "Go To Cue5 #", "", Outcome::Nothing},
    {"another user", 5, 7, kGo, "", "", T, T, F, F, T, T, "Go To Cue 5 #", "", Outcome::Prompt},
    {"user 99", 99, 99, kGo, "", "", T, T, F, T, T, T, "Go To Cue 5 #", "", Outcome::Prompt},
    {"user 100", 100, 100, kGo, nullptr, nullptr, T, T, F, T, T, F, nullptr, nullptr,
     Outcome::Nothing},
    {"user -1", -1, -1, kGo, nullptr, nullptr, T, T, F, T, F, F, nullptr, nullptr,
     Outcome::Nothing},
    {"user 1000", 5, 1000, kGo, nullptr, nullptr, T, T, F, F, F, F, nullptr, nullptr,
     Outcome::Nothing},
    {"both flags", 5, 5, kGo, "", "", T, T, T, T, T, T, "Go To Cue 5 #", "", Outcome::Prompt},
    {"stop without asking", 5, 5, kGo, "", "", T, F, T, T, T, T, "Go To Cue 5 #", "",
     Outcome::Stop},
    {"neither flag", 5, 5, kGo, "", "", T, F, F, T, T, T, "Go To Cue 5 #", "", Outcome::Nothing},
    {"not recording", 5, 5, kGo, "", "", F, T, T, T, T, T, "Go To Cue 5 #", "", Outcome::Nothing},
};

// Counts command lines alone, since the log can also hold other entries such as context headers.
int CommandLinesLogged(const UILogList& list) {
    int logged = 0;
    for (const auto& event : list.Log().EventList->LogEvents)
        if (dynamic_cast<const CommandLineEvent*>(event.get())) ++logged;
    return logged;
}

// What the strip shows for a text.
std::pair<QString, QString> StripFor(const std::string& text) {
    // A second UICommandLine splits the text, so the expected halves come from the control itself
    // and not from a copy of its rules.
    UICommandLine reference;
    reference.SetValue(text);
    return {reference.leader->Text(), reference.command->Text()};
}

}  // namespace

TEST_F(MainWindowCues, CommandLinesReachTheStripOBSTheLogAndThePrompt) {
    winMainWindow& window = Connected();
    Preferences& prefs = *App().Prefs();
    for (const CommandCase& c : kCommandCases) {
        SCOPED_TRACE(c.name);
        window.ActiveUserID = c.activeUser;
        // The window and its log each keep their own ActiveUserID, so both are set.
        window.Log().ActiveUserID = c.activeUser;
        // Known values go in first, so that a text left by the previous case cannot pass for one
        // the window has just set.
        window.CommandLn().SetValue(std::string("LIVE: before"));
        obs->TextVariable("CommandLine", "before");
        const std::string numbered = "CommandLine" + std::to_string(c.user);
        obs->Forget(numbered);
        // Slots are used for users 0 to 99 only. For -1, 100 and 1000 the arrays must not be
        // indexed, and their null texts must not be assigned.
        const bool hasSlots = c.user >= 0 && c.user < 100;
        if (hasSlots) {
            window.PreviousCommandLines[c.user] = c.commandBefore;
            window.PreviousContexts[c.user] = c.contextBefore;
        }
        Record(c.recording);
        prefs.StopRecordingOnGoToCuePrompt = c.askFlag;
        prefs.StopRecordingOnGoToCue = c.stopFlag;
        // Called to discard the requests made so far, so that the outcome is judged by this line
        // alone.
        Sent();
        const int loggedBefore = CommandLinesLogged(window.LogList());

        window.SocketEOS().CommandLine(c.user, c.text);

        const auto strip = StripFor(c.onStrip ? c.text : "LIVE: before");
        EXPECT_EQ(window.CommandLn().leader->Text(), strip.first);
        EXPECT_EQ(window.CommandLn().command->Text(), strip.second);
        EXPECT_EQ(obs->Value("CommandLine"), c.onStrip ? c.text : "before");
        if (c.numbered) {
            EXPECT_EQ(obs->Value(numbered), c.text);
        } else {
            EXPECT_FALSE(obs->Has(numbered));
        }
        EXPECT_EQ(CommandLinesLogged(window.LogList()), loggedBefore + (c.logged ? 1 : 0));
        if (c.logged) {
            // A context header goes in before its line, so the newest entry must be the command
            // line itself.
            const auto* line = dynamic_cast<const CommandLineEvent*>(
                window.Log().EventList->LogEvents.back().get());
            ASSERT_NE(line, nullptr);
            EXPECT_EQ(line->Command, c.text);
            EXPECT_EQ(line->UserID, c.user);
        }
        if (hasSlots) {
            EXPECT_EQ(window.PreviousCommandLines[c.user], c.commandAfter);
            EXPECT_EQ(window.PreviousContexts[c.user], c.contextAfter);
        }

        ExpectOutcome(c.outcome, kGoToCueQuestion);
    }
}

// A repeated Go To Cue must act every time, although the slots already hold the same command. The
// first half checks the prompt, the second the stop without asking.
TEST_F(MainWindowCues, EachGoToCueWhileRecordingAsksOrStopsAgain) {
    winMainWindow& window = Connected();
    window.ActiveUserID = 5;
    Record(true);
    for (int i = 0; i < 2; ++i) {
        window.SocketEOS().CommandLine(5, kGo);
        ASSERT_NE(Prompt(), nullptr);
        // Closed so that the next round can only find a prompt of its own.
        Prompt()->Close();
    }
    // A line not executed empties the slots.
    window.SocketEOS().CommandLine(5, "LIVE: Go To Cue ");
    EXPECT_EQ(window.PreviousCommandLines[5], "");
    App().Prefs()->StopRecordingOnGoToCuePrompt = false;
    App().Prefs()->StopRecordingOnGoToCue = true;
    Sent();
    for (int i = 0; i < 2; ++i) {
        // Each round needs a running recording; the wait at its end lets the stop take effect
        // before the next round starts one.
        Record(true);
        window.SocketEOS().CommandLine(5, kGo);
        // Comparing the whole list shows that one stop was sent and nothing else.
        EXPECT_EQ(Sent(), std::vector<std::string>{"StopRecord"});
        EXPECT_TRUE(testsupport::WaitFor([] { return !App().Recording(); }));
    }
}
