// The window's handlers of the console link's events.
#include <QPointer>
#include <limits>
#include <memory>
#include <string>
#include <string_view>

#include "app/App.h"
#include "console/EOSOSC.h"
#include "controls/UICommandLine.h"
#include "controls/UIConnection.h"
#include "cues/UICueList.h"
#include "cues/UICueStatusBar.h"
#include "devices/TimeCodeSocket.h"
#include "log/ShowLog.h"
#include "mainwindow/WindowSupport.h"
#include "mainwindow/winMainWindow.h"
#include "menus/MainMenuBar.h"
#include "osc/OSCUDPSocket.h"
#include "platform/Clock.h"
#include "platform/Drawing.h"
#include "platform/Popover.h"
#include "platform/ProgressBar.h"
#include "platform/Text.h"
#include "platform/Timer.h"
#include "popovers/winConsoleConnect.h"
#include "popovers/winOBSConnect.h"
#include "show/ConnectionEvent.h"
#include "show/EOS.h"

namespace {

// The console reads -1 as "follow the console's own user"; a number it cannot hold is no user.
std::int32_t ConsoleUserArgument(std::int64_t user) {
    if (user < std::numeric_limits<std::int32_t>::min() ||
        user > std::numeric_limits<std::int32_t>::max()) {
        return -1;
    }
    return static_cast<std::int32_t>(user);
}

}  // namespace

bool winMainWindow::SocketEOS_Connected() {
    // A new connection may bring another show.
    ForgetActiveCue();
    // The console may resend its users' current lines now (SocketEOS_CommandLine).
    linkConnectedTicks_ = platform::Clock::Ticks();
    SetConsoleStripState(EOS::ConsoleState::Connected);
    RestoreConsoleStripText();
    EOSOSC& link = SocketEOS();
    ObrelOSC::SendOSCMethod(&link, "/eos/user",
                            {ObrelOSC::OSCParameter(ObrelOSC::OSCParameterType::Int32,
                                                    ConsoleUserArgument(ActiveUserID))});
    Log().AddConnectionEvent(
        std::make_shared<ConnectionEvent>("Connected to " + link.Address, false, true));
    const auto timeCodeItem = TimeCodeUDP();
    if (timeCodeItem && timeCodeItem->HasCheckMark()) TimeCode().Bind(ports_.TimeCode);
    D3().Bind(ports_.D3);
    return false;
}

void winMainWindow::SocketEOS_Error(int /*code*/) {
    Log().AddConnectionEvent(std::make_shared<ConnectionEvent>("Connection Error", true, false));
}

void winMainWindow::ShowLinkWord(const QString& word, EOS::ConsoleState look) {
    if (!linkWordShown_) textBeforeLinkWord_ = ConnectionEOS().leader->Text();
    ConnectionEOS().SetValue(word);
    ConnectionEOS().SetState(static_cast<std::int64_t>(look));
    linkWordShown_ = true;
}

void winMainWindow::RestoreConsoleStripText() {
    if (!linkWordShown_) return;
    ConnectionEOS().SetValue(textBeforeLinkWord_);
    ConnectionEOS().SetState(static_cast<std::int64_t>(consoleStripState_));
    linkWordShown_ = false;
}

void winMainWindow::SetConsoleStripState(EOS::ConsoleState state) {
    consoleStripState_ = state;
    // The link's word keeps its own colour until it goes.
    if (!linkWordShown_) ConnectionEOS().SetState(static_cast<std::int64_t>(state));
}

void winMainWindow::SocketEOS_Connecting() {
    ShowLinkWord(QStringLiteral("EOS Connecting…"), EOS::ConsoleState::Unknown);
}

void winMainWindow::SocketEOS_NoReply() {
    Log().AddConnectionEvent(std::make_shared<ConnectionEvent>(
        "The console does not answer. Check that its OSC settings send and receive strings over "
        "TCP in the chosen format.",
        true, false));
    // Not the Connected green: nothing works while the console does not answer.
    ShowLinkWord(QStringLiteral("EOS No Reply"), EOS::ConsoleState::Disconnected);
}

void winMainWindow::SocketEOS_FirstReply() { RestoreConsoleStripText(); }

void winMainWindow::SocketEOS_ShowChanged() { ForgetActiveCue(); }

void winMainWindow::ForgetActiveCue() {
    // The new show's first cue is never compared with the last one of the old show.
    PreviousActiveCue = 0;
    ActiveCueList = 1;
    ClearActiveCueViews();
}

void winMainWindow::ClearActiveCueViews() {
    CueList().ClearActiveCue();
    CueStatusBar().ClearActiveCue();
}

void winMainWindow::SocketEOS_ShowName(const std::string& name) {
    App().SetTextVariable("ShowName", name);
}

void winMainWindow::SocketEOS_ActiveCueProgress(float progress) {
    App().SetTextVariable("CueProgress", CueProgressText(progress));
    // Only cue list 1 is on the cue list.
    if (ActiveCueList != 1) return;
    UICueList& list = CueList();
    list.Progress = progress;
    list.Redraw(true);
}

void winMainWindow::SocketEOS_ActiveCueText(const std::string& text) {
    if (ActiveCueList != 1) return;
    const std::string_view received(text);
    const std::string_view cueText =
        received.starts_with("1/") ? platform::TrimBlanks(received.substr(2)) : received;
    CueStatusBar().SetCueText(std::string(cueText));
}

void winMainWindow::SocketEOS_CueDeleted(double /*cue*/) {
    // The link has taken the cue out of the table already; the new layout leaves it out.
    CueList().Redraw(true);
}

bool winMainWindow::ConnectionEOS_MouseDown(int /*x*/, int /*y*/) {
    ShowStripPopover(*platform::Popover::Instance<winConsoleConnect>(), ConnectionEOS());
    return false;
}

bool winMainWindow::ConnectionOBS_MouseDown(int /*x*/, int /*y*/) {
    ShowStripPopover(*platform::Popover::Instance<winOBSConnect>(), ConnectionOBS());
    return false;
}

void winMainWindow::SocketEOS_SyncProgress(double fraction) {
    platform::ProgressBar& bar = SyncProg();
    if (fraction > 0 && fraction < 1) {
        bar.SetValue(bar.MaximumValue() * fraction);
        bar.setVisible(true);
    } else {
        bar.setVisible(false);
    }
    // One read of the socket brings many reports; the cue list is laid out once for all of them,
    // before anything is painted. While a pass runs, a layout of the whole show at most every
    // 100 ms keeps the requests flowing; the pass's end lays it out at once.
    constexpr double kSyncRedrawTicks = 100 * 60.0 / 1000.0;
    const bool running = fraction > 0 && fraction < 1;
    const double now = platform::Clock::Ticks();
    int delayMs = 0;
    if (running && now - syncRedrawTicks_ < kSyncRedrawTicks)
        delayMs =
            static_cast<int>((kSyncRedrawTicks - (now - syncRedrawTicks_)) * 1000.0 / 60.0) + 1;
    if (cueListRedraw_.IsPending() && running) return;
    ScheduleCueListRedraw(delayMs);
}

// The replies that came after the last request went out are laid out too, once.
void winMainWindow::SocketEOS_SyncFinished() {
    SyncProg().setVisible(false);
    ScheduleCueListRedraw(0);
}

// A redraw already due at once stands; a later one is brought forward.
void winMainWindow::ScheduleCueListRedraw(int delayMs) {
    if (cueListRedraw_.IsPending()) {
        if (cueListRedrawDelayMs_ == 0) return;
        cueListRedraw_.Cancel();
    }
    cueListRedrawDelayMs_ = delayMs;
    cueListRedraw_ = platform::CallLater(delayMs, [window = QPointer<winMainWindow>(this)] {
        if (!window) return;
        window->syncRedrawTicks_ = platform::Clock::Ticks();
        window->CueList().Redraw(true);
    });
}

void winMainWindow::SocketEOS_StateBlind() {
    SetConsoleStripState(EOS::ConsoleState::Blind);
    CommandLn().SetState(static_cast<std::int64_t>(EOS::ConsoleState::Blind));
    SetWindowBackground(platform::Colour(0x0E1923));
}

void winMainWindow::SocketEOS_StateLive() {
    SetConsoleStripState(EOS::ConsoleState::Live);
    CommandLn().SetState(static_cast<std::int64_t>(EOS::ConsoleState::Live));
    SetWindowBackground(platform::Colour(0x131313));
}

void winMainWindow::SocketEOS_UserID(int user) {
    ConnectionEOS().SetValue("EOS User " + std::to_string(user));
    ActiveUserID = user;
    Log().ActiveUserID = user;
}

void winMainWindow::SocketEOS_Disconnected() {
    SetConsoleStripState(EOS::ConsoleState::Disconnected);
    // A given-up attempt or a silent console no longer describe the link.
    RestoreConsoleStripText();
    // A dead link shows neither a live command line nor a half-full bar.
    CommandLn().SetValue(QStringLiteral(":Not Connected!"));
    CommandLn().SetState(static_cast<std::int64_t>(EOS::ConsoleState::Disconnected));
    SyncProg().setVisible(false);
}

void winMainWindow::SetWindowBackground(platform::Colour colour) {
    for (QWidget* surface : {static_cast<QWidget*>(this), content_})
        platform::FillBackground(surface, colour);
    update();
    content_->update();
}

void winMainWindow::ShowStripPopover(platform::Popover& popover, UIConnection& strip) {
    popover.ShowAnchored(strip.leader, platform::Popover::Edge::Above);
}
