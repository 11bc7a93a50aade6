// The window's handlers of the console's command lines, active cues, fired cues and macros: what
// the strip, the cue views, the event log and OBS make of them, and the stop-recording prompt.
#include <QString>
#include <memory>
#include <optional>
#include <string>

#include "app/App.h"
#include "console/EOSOSC.h"
#include "controls/UICommandLine.h"
#include "controls/UIConnection.h"
#include "controls/winStopRecordingPopover.h"
#include "cues/UICueList.h"
#include "cues/UICueStatusBar.h"
#include "fullscreen/FullScreenVideo.h"
#include "log/ShowLog.h"
#include "mainwindow/WindowSupport.h"
#include "mainwindow/winMainWindow.h"
#include "moviepane/UIMoviePlayer.h"
#include "obs/ChapterNames.h"
#include "platform/Clock.h"
#include "platform/Errors.h"
#include "platform/Label.h"
#include "platform/NumberFormat.h"
#include "prefs/Preferences.h"
#include "show/CommandLineEvent.h"
#include "show/CueEvent.h"
#include "show/EOS.h"
#include "show/MacroEvent.h"

namespace {

// Users that get a numbered "CommandLine" variable: a faulty console sending ever new numbers
// must not grow the OBS link's variables without end.
constexpr int kVariableUsers = 1000;

const char* const kGoToCueMessage =
    "A GoToCue has been detected, would you like to stop the current recording?";
const char* const kGoneBackwardsMessage =
    "It appears that you have gone backwards, would you like to stop the current recording?";

OBSRecordControl& OBS() {
    OBSRecordControl* obs = App().OBS();
    if (!obs) throw platform::NilObjectException("no OBS link");
    return *obs;
}

// The parts of a command line the repeat test compares: the second ":" field as it stands, and
// the trimmed rest after it. A line with one colon has no context; one with none is all command.
struct CommandLineParts {
    QString context;
    QString command;
};

CommandLineParts SplitCommandLine(const std::string& text) {
    const QString line = QString::fromStdString(text);
    const qsizetype first = line.indexOf(QLatin1Char(':'));
    if (first < 0) return {QString(), line.trimmed()};
    const qsizetype second = line.indexOf(QLatin1Char(':'), first + 1);
    if (second < 0) return {QString(), line.mid(first + 1).trimmed()};
    return {line.mid(first + 1, second - first - 1), line.mid(second + 1).trimmed()};
}

bool SameText(const QString& a, const QString& b) {
    return QString::compare(a, b, Qt::CaseInsensitive) == 0;
}

// The cue variables that name the list and the cue; every active-cue report sets them.
void SetCuePositionVariables(int cueList, double cue, float progress) {
    class App& app = App();
    const std::string number = platform::FormatNumber(cue, "0.###");
    app.SetTextVariable("CueList", std::to_string(cueList));
    app.SetTextVariable("CueNumber", number);
    app.SetTextVariable("Cue", std::to_string(cueList) + " / " + number);
    app.SetTextVariable("CueProgress", CueProgressText(progress));
}

}  // namespace

void winMainWindow::SocketEOS_CommandLine(int user, const std::string& text) {
    class App& app = App();
    if (user == ActiveUserID) {
        CommandLn().SetValue(text);
        app.SetTextVariable("CommandLine", text);
    }
    if (user >= 0 && user < kVariableUsers)
        app.SetTextVariable("CommandLine" + std::to_string(user), text);
    // Only users with a table slot are logged or checked for a GoToCue.
    if (user < 0 || user >= kTableUsers) return;

    std::string& previousCommand = PreviousCommandLines[static_cast<std::size_t>(user)];
    std::string& previousContext = PreviousContexts[static_cast<std::size_t>(user)];
    // A line resent as the connection begins is the console's current state, executed maybe
    // long ago, or while the link was down: nobody can tell when, so it is neither logged nor a
    // reason to stop the recording; it only tells what the next line is compared with. What a
    // console sends as it connects, and after /eos/user, is not documented, so no time window
    // alone tells a resend from an execution: long, it swallows the first command of a user
    // the desk links as; short, it logs a late resend. The order does: a console answers in
    // order, and resends a user's line right after naming that user (/eos/out/user), with
    // nothing between, while the answers to the link's first requests follow its answer to
    // /eos/user. So a line is the resend only as the very next message after its user was
    // named, while the connection is new; a line after any other message is an execution.
    const bool currentState =
        SocketEOS().UserNamedJustBefore() == user &&
        platform::Clock::Ticks() - linkConnectedTicks_ < kResentLineWindowMs * 60.0 / 1000.0;
    if (text.empty() || text.back() != '#') {
        previousContext.clear();
        previousCommand.clear();
        return;
    }

    const CommandLineParts parts = SplitCommandLine(text);
    if (currentState) {
        previousContext = parts.context.toStdString();
        previousCommand = parts.command.toStdString();
        return;
    }
    if (!SameText(parts.command, QString::fromStdString(previousCommand))) {
        Log().AddCommandLineEvent(std::make_shared<CommandLineEvent>(text, user));
        previousContext = parts.context.toStdString();
        previousCommand = parts.command.toStdString();
    } else if (SameText(parts.context, QString::fromStdString(previousContext))) {
        // The same line executed again is a new execution.
        Log().AddCommandLineEvent(std::make_shared<CommandLineEvent>(text, user));
    }

    if (!app.Recording() ||
        !parts.command.startsWith(QStringLiteral("Go To Cue "), Qt::CaseInsensitive))
        return;
    if (RequirePrefs().StopRecordingOnGoToCuePrompt) {
        ShowStopRecordingPrompt(kGoToCueMessage);
    } else if (RequirePrefs().StopRecordingOnGoToCue) {
        OBS().StopRecord();
    }
}

void winMainWindow::SocketEOS_ActiveCueNumber(int cueList, double cue, float progress) {
    ActiveCueList = cueList;
    class App& app = App();
    if (cueList != 1) {
        // The cue table, the cue views and the backwards test all belong to list 1: another
        // list's cue only names itself to OBS.
        for (const char* name : {"CueNote", "CueLabel", "Scene", "CueTimecode"})
            app.SetTextVariable(name, std::string());
        SetCuePositionVariables(cueList, cue, progress);
        return;
    }

    UICueList& cueListView = CueList();
    cueListView.ActiveCue = cue;
    cueListView.Progress = progress;
    cueListView.Redraw(true);
    MP1().SetActiveCue(cue);
    MP2().SetActiveCue(cue);
    if (FullScreenVideo* window = app.FullScreenVideoWindow()) window->SetActiveCue(cue);
    CueStatusBar().SetActiveCue(cue);

    const std::shared_ptr<EOSTargetCue> found = app.GetCueByNumber(cue, 0);
    CueStatusBar().SetCueNote(found ? found->Note : std::string());
    app.SetTextVariable("CueNote", found ? found->Note : std::string());
    app.SetTextVariable("CueLabel", found ? found->Label : std::string());
    app.SetTextVariable("Scene", found ? found->Scene : std::string());
    app.SetTextVariable("CueTimecode", found ? found->TimeCode : std::string());
    SetCuePositionVariables(cueList, cue, progress);

    if (app.Recording() && PreviousActiveCue > cue) {
        if (RequirePrefs().StopRecordingOnBackPrompt) {
            ShowStopRecordingPrompt(kGoneBackwardsMessage);
        } else if (RequirePrefs().StopRecordingOnBack) {
            OBS().StopRecord();
        }
    }
    PreviousActiveCue = cue;
}

void winMainWindow::SocketEOS_Macro(int macro) {
    std::string value = "FIRED MACRO " + std::to_string(macro);
    if (auto target = App().GetTargetByTypeAndNumber(EOS::ConsoleTarget::Macro, macro))
        value += ": " + EOS::ShownLabel(target->Label);
    Log().AddMacroEvent(std::make_shared<MacroEvent>(macro, value));
}

void winMainWindow::SocketEOS_Cue(int cueList, double cue) {
    Log().AddCueEvent(std::make_shared<CueEvent>(cueList, cue, 0.0f));
}

void winMainWindow::SocketEOS_ActiveCueChanged(double cue) {
    class App& app = App();
    OBSRecordControl& obs = OBS();
    // The cue variables still describe the outgoing cue: the new one's come with ActiveCueNumber.
    // Only the real link keeps text variables.
    if (OBSSocket* link = app.OBSLink()) link->CopyCueVariablesToPrevious();
    const std::shared_ptr<EOSTargetCue> found = app.GetCueByNumber(cue, 0);
    const Preferences& prefs = RequirePrefs();
    for (const std::string& name : ChapterNamesForActiveCue(
             cue, found.get(), prefs.CreateChaptersForCues, prefs.CreateChaptersForScenes))
        obs.CreateRecordChapter(name);
}

void winMainWindow::ShowStopRecordingPrompt(const std::string& message) {
    // An open prompt is shown again with a fresh countdown and the new question.
    winStopRecordingPopover* prompt = winStopRecordingPopover::Instance();
    ShowStripPopover(*prompt, ConnectionOBS());
    prompt->CountDown = 10;
    prompt->Prompt->SetText(QString::fromStdString(message));
}
