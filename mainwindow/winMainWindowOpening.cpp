// The one instance, its Opening and its Closing.
#include <QApplication>
#include <QCloseEvent>
#include <QPointer>
#include <algorithm>
#include <filesystem>
#include <iostream>
#include <memory>
#include <string>
#include <vector>

#include "app/App.h"
#include "app/OBSLinkViews.h"
#include "console/EOSOSC.h"
#include "controls/UICommandLine.h"
#include "controls/UIConnection.h"
#include "devices/TimeCodeSocket.h"
#include "log/ShowLog.h"
#include "mainwindow/WindowSupport.h"
#include "mainwindow/winMainWindow.h"
#include "menus/MainMenuBar.h"
#include "moviepane/UIMoviePlayer.h"
#include "obs/OBSSocket.h"
#include "osc/OSCMethodDelegate.h"
#include "osc/OSCUDPSocket.h"
#include "platform/Appearance.h"
#include "platform/Application.h"
#include "platform/Dialogs.h"
#include "platform/FileWriter.h"
#include "platform/Guard.h"
#include "popovers/ConsoleConnectHost.h"
#include "prefs/Preferences.h"
#include "show/ConnectionEvent.h"
#include "show/EOS.h"

namespace {

std::string Events(std::size_t count) {
    return std::to_string(count) + (count == 1 ? " event" : " events");
}

QPointer<winMainWindow>& TheInstance() {
    static QPointer<winMainWindow> instance;
    return instance;
}

// The window as the console popover sees it; registered while the window lives.
class MainWindowConsoleHost final : public ConsoleConnectHost {
public:
    explicit MainWindowConsoleHost(winMainWindow& window) : window_(window) {}
    ~MainWindowConsoleHost() override { Registered.ClearIf(this); }

    std::int64_t ActiveUserID() const override { return window_.ActiveUserID; }
    void SetActiveUserID(std::int64_t user) override {
        window_.ActiveUserID = user;
        window_.Log().ActiveUserID = user;
    }
    EOSOSC& SocketEOS() override { return window_.SocketEOS(); }

private:
    winMainWindow& window_;
};

bool FileExists(const std::optional<std::filesystem::path>& file) {
    if (!file || file->empty()) return false;
    std::error_code error;
    return std::filesystem::exists(*file, error);
}

}  // namespace

winMainWindow& winMainWindow::Instance(MainWindowPorts ports) {
    auto& instance = TheInstance();
    if (!instance) {
        // A construction that throws frees what it made; nothing is kept for the next call.
        std::unique_ptr<winMainWindow> window(new winMainWindow(ports));
        instance = window.release();
    }
    return *instance;
}

winMainWindow* winMainWindow::Existing() { return TheInstance().data(); }

void winMainWindow::setVisible(bool visible) {
    if (visible && !opened_ && !isVisible()) {
        opened_ = true;
        platform::Guard([this] { Event_Opening(); });
    }
    QMainWindow::setVisible(visible);
}

void winMainWindow::Event_Opening() {
    // Each step stands on its own: one that fails is reported and the next runs, so a bad
    // remembered movie in one pane cannot keep the other's from opening.
    platform::Guard([this] {
        if (const platform::Appearance* look = App().DarkMode()) look->ApplyTo(*this);
    });
    platform::Guard([this] {
        GenericOSC().DestinationPort = 8899;
        GenericOSC().Bind(ports_.GenericOSC);
    });
    platform::Guard([this] { TimeCode().Init(); });
    platform::Guard([this] {
        CommandLn().SetValue(QStringLiteral(":Not Connected!"));
        CommandLn().SetState(static_cast<std::int64_t>(EOS::ConsoleState::Disconnected));
    });
    platform::Guard([this] {
        ConnectionEOS().SetValue(QStringLiteral("EOS Disconnected"));
        ConnectionEOS().SetState(static_cast<std::int64_t>(EOS::ConsoleState::Disconnected));
    });
    platform::Guard([this] {
        ConnectionOBS().SetValue(QStringLiteral("OBS Disconnected"));
        ConnectionOBS().SetState(static_cast<std::int64_t>(EOS::ConsoleState::Disconnected));
    });
    // The recording strip has entered the application's list itself when it was made.
    platform::Guard([this] {
        // Nothing yields to the event loop between binding GenericOSC and this step, so no
        // playback command arrives before its delegate is in place.
        auto playback = std::make_shared<ObrelOSC::OSCMethodDelegate>("/zevrin/playback");
        playback->MatchDescendants = true;
        playback->Invoked.Set([this](ObrelOSC::OSCMethodDelegate& delegate,
                                     const std::string& address,
                                     const std::vector<ObrelOSC::OSCParameter>& parameters,
                                     const std::string& remoteAddress, std::int64_t port,
                                     ObrelOSC::OSCSocket* socket) {
            PlaybackMethodInvoked(delegate, address, parameters, remoteAddress, port, socket);
        });
        SocketEOS().AddMethodDelegate(playback);
        GenericOSC().AddMethodDelegate(playback);
    });
    platform::Guard([this] { RecallViewPositions(0); });
    platform::Guard([this] {
        const auto& file = RequirePrefs().FileLocation1;
        if (FileExists(file)) MP1().OpenMovieFile(*file);
    });
    platform::Guard([this] {
        const auto& file = RequirePrefs().FileLocation2;
        if (FileExists(file)) MP2().OpenMovieFile(*file);
    });
    // No update framework on this platform: there is no background update check.
    platform::Guard([this] {
        OBSSocket* link = App().OBSLink();
        // A stand-in recording control has no strip to write and nothing to tell.
        if (!link) return;
        // From here on the strip shows the link's text and state.
        ShowOBSLinkOnStrip(*link, ConnectionOBS());
        link->Notice.Set([window = QPointer<winMainWindow>(this)](const std::string& text) {
            if (!window) return;
            window->Log().AddConnectionEvent(std::make_shared<ConnectionEvent>(text, true, false));
        });
        link->RecordStateChanged.Set(
            [window = QPointer<winMainWindow>(this)](const RecordMark& change) {
                if (window) window->OBSLink_RecordStateChanged(change);
            });
        link->RecordingFileChanged.Set(
            [window = QPointer<winMainWindow>(this)](const std::string& file) {
                if (window) window->OBSLink_RecordingFileChanged(file);
            });
        OBSLink_RecordingFileChanged(link->RecordingFile());
    });
    platform::Guard([this] {
        consoleHost_ = std::make_unique<MainWindowConsoleHost>(*this);
        ConsoleConnectHost::Registered.Set(consoleHost_.get());
    });
}

void winMainWindow::closeEvent(QCloseEvent* event) {
    event->accept();
    platform::Guard([this] { Event_Closing(); });
}

void winMainWindow::Event_Closing() {
    // Closing the window quits as the Quit command does; a signal's quit tells no box.
    WriteKeptLogLinesAtQuit(!platform::Application::ClosingOnSignal());
    QuitApplication();
}

bool winMainWindow::FileQuit_Action() {
    WriteKeptLogLinesAtQuit(true);
    return QuitApplication();
}

namespace {

// What the quit tells of the lines the hour files lack: those it loses, and apart from them those
// whose loss was told as it happened.
std::string LostAtQuitText(ShowLog& log) {
    const std::size_t lost = log.LinesNotWritten();
    const std::size_t earlier = std::min(lost, log.Writes().DroppedToldCount());
    const std::size_t now = lost - earlier;
    const char* const earlierVerb = earlier == 1 ? " was" : " were";
    if (lost == 0) return {};
    if (now == 0)
        return Events(earlier) + " could not be written to the event log and" + earlierVerb +
               " lost earlier.";
    std::string text = Events(now) + " could not be written to the event log before quitting and " +
                       (now == 1 ? "is" : "are") + " lost";
    if (earlier > 0)
        text += "; " + std::to_string(earlier) + " more" + earlierVerb + " lost earlier";
    return text + ".";
}

bool SettingsSaving() { return Prefs() && Prefs()->Saving(); }

}  // namespace

void winMainWindow::WriteKeptLogLinesAtQuit(bool tellUser) {
    // Told once: the later steps of quitting have nothing more to wait for.
    if (logToldAtQuit_) return;
    class App* const app = ExistingApp();
    if (!quitting_) {
        quitting_ = true;
        platform::Application::StartQuitBound();
        // What the console sent and we received is logged; then its link closes, since events
        // taken later would be lost beyond the count the user is told.
        if (socketEOS_) {
            socketEOS_->HandOnAllReceived();
            socketEOS_->Close();
        }
        // The settings go to the disk beside the log's last lines, within the same bound, and
        // what did not get there is told with them.
        if (app) app->SaveSettingsAtQuit();
    }
    ShowLog& log = Log();
    log.RetryNow();
    // A disk that keeps up is done within a moment, and no box shows for it.
    platform::FileWriter::Drain(std::min(kQuitWithoutBoxMs, platform::Application::QuitTimeLeft()));
    // The wait leaves the last round below its share of the bound, so that a write held for ever
    // still ends the quit within it.
    const auto waitLeft = [] {
        const std::chrono::milliseconds left = platform::Application::QuitTimeLeft();
        return left - std::min(left, kLastRoundMs);
    };
    const auto standing = [this, waitLeft]() -> std::optional<std::string> {
        if (waitLeft().count() == 0) return std::nullopt;
        return QuittingText(Log(), SettingsSaving());
    };
    if (!tellUser) {
        platform::FileWriter::Drain(waitLeft());
    } else if (platform::Dialogs::WaitWhile(standing, "Quit Now")) {
        platform::Application::EndQuitBound();
    }
    // What is not written by now is not: the count told is what the hour files lack. A write
    // under way may still land; what it brings is heard first.
    const std::size_t notWritten = log.DiskState().notWritten;
    if (notWritten > 0) {
        log.StopWriting();
        if (notWritten > log.KeptLogLines())
            platform::FileWriter::Drain(kLastRoundMs, platform::FileWriter::Until::Written);
    }
    logToldAtQuit_ = true;
    std::vector<std::string> texts;
    if (std::string lost = LostAtQuitText(log); !lost.empty()) texts.push_back(std::move(lost));
    if (app) {
        if (std::string settings = app->TellSettingsAtQuit(); !settings.empty())
            texts.push_back(std::move(settings));
    }
    // Nothing is followed or logged from here on: nothing left on screen may look connected.
    if (OBSSocket* link = app ? app->OBSLink() : nullptr) link->Disconnect();
    if (tellUser) HideEveryWindowAtQuit();
    if (texts.empty()) return;
    std::string box;
    for (const std::string& text : texts) {
        std::cerr << text << '\n';
        box += (box.empty() ? "" : "\n\n") + text;
    }
    // Nobody may be there to answer: the box goes by itself and the quit goes on.
    if (tellUser) platform::Dialogs::MessageBoxAlone(box, kEndBoxReadMs);
}

void winMainWindow::HideEveryWindowAtQuit() {
    // Hidden, not closed: a close would start the quit's closing steps over again.
    for (QWidget* window : QApplication::topLevelWidgets())
        if (window->isVisible()) window->hide();
}

std::optional<std::string> winMainWindow::QuittingText(const ShowLog& log, bool settingsSaving) {
    const ShowLog::NotOnDisk state = log.DiskState();
    // Lines a failing disk keeps will not come by waiting.
    const std::size_t kept = log.KeptLogLines();
    const std::size_t notWritten = state.notWritten - std::min(state.notWritten, kept);
    if (notWritten == 0 && state.notConfirmed == 0) {
        if (!settingsSaving) return std::nullopt;
        return std::string("Zevrin quits once the settings are saved.");
    }
    return "Zevrin quits once the event log is on the disk. " + Events(state.notConfirmed) +
           " written, not yet confirmed on the disk; " + Events(notWritten) + " not yet written." +
           (settingsSaving ? " The settings are not saved yet." : "");
}

std::string winMainWindow::LogWriteSignText(const ShowLog::NotOnDisk& state) {
    // The count first: the sign is one or two lines over the log's foot, and what matters is how
    // many events are not on the disk; the reason follows, its paths cut to their files' names.
    const std::size_t waiting = state.notWritten + state.notConfirmed;
    const bool one = waiting == 1;
    std::string text;
    if (state.failing && state.dropped > 0) {
        // What is lost is told apart from what waits, and first.
        text = Events(state.dropped) + (state.dropped == 1 ? " was" : " were") +
               " lost: the event log cannot be written (" + WithFileNames(state.failure) +
               ") and too many were waiting. " + Events(waiting) +
               (one ? " waits, and is" : " wait, and are") + " written when writing works again.";
    } else if (state.failing) {
        text = Events(waiting) + (one ? " waits, and is" : " wait, and are") +
               " written when writing works again: the event log cannot be written (" +
               WithFileNames(state.failure) + ").";
    } else {
        text = Events(waiting) + (one ? " is" : " are") + " not on the disk yet: the disk is slow";
        if (state.notWritten > 0 && state.notConfirmed > 0) {
            text += " (" + std::to_string(state.notWritten) + " not yet written, " +
                    std::to_string(state.notConfirmed) + " written and not yet confirmed).";
        } else if (state.notConfirmed > 0) {
            text += " (written, not yet confirmed).";
        } else {
            text += " (not yet written).";
        }
    }
    if (state.behind) text += " The console is not read until the disk catches up.";
    return text;
}

std::string winMainWindow::WithFileNames(const std::string& reason) {
    // A path begins with "/" at the start or after a blank or a bracket, and runs to the ": "
    // before the system's own words, or to the end.
    std::string shortened;
    std::size_t at = 0;
    while (at < reason.size()) {
        const bool pathStarts =
            reason[at] == '/' && (at == 0 || reason[at - 1] == ' ' || reason[at - 1] == '(');
        if (!pathStarts) {
            shortened += reason[at++];
            continue;
        }
        const std::size_t colon = reason.find(": ", at);
        const std::size_t end = colon == std::string::npos ? reason.size() : colon;
        std::filesystem::path path(reason.substr(at, end - at));
        if (!path.has_filename()) path = path.parent_path();
        const std::string name = path.filename().string();
        shortened += name.empty() ? reason.substr(at, end - at) : name;
        at = end;
    }
    return shortened;
}
