// The window's handlers of the console link's events.
#include <QPalette>
#include <QPointer>
#include <string>

#include "console/EOSOSC.h"
#include "controls/UICommandLine.h"
#include "controls/UIConnection.h"
#include "cues/UICueList.h"
#include "log/UILogList.h"
#include "mainwindow/winMainWindow.h"
#include "platform/Drawing.h"
#include "platform/Popover.h"
#include "platform/ProgressBar.h"
#include "platform/Timer.h"
#include "show/EOS.h"

void winMainWindow::SocketEOS_SyncProgress(double fraction) {
    platform::ProgressBar& bar = SyncProg();
    if (fraction > 0 && fraction < 1) {
        bar.SetValue(bar.MaximumValue() * fraction);
        bar.setVisible(true);
    } else {
        bar.setVisible(false);
    }
    // One read of the socket brings many reports; the cue list is laid out once for all of them,
    // before anything is painted.
    if (cueListRedraw_.IsPending()) return;
    cueListRedraw_ = platform::CallLater(0, [window = QPointer<winMainWindow>(this)] {
        if (window) window->CueList().Redraw(true);
    });
}

void winMainWindow::SocketEOS_StateBlind() {
    ConnectionEOS().SetState(static_cast<std::int64_t>(EOS::ConsoleState::Blind));
    CommandLn().SetState(static_cast<std::int64_t>(EOS::ConsoleState::Blind));
    SetWindowBackground(platform::Colour(0x0E1923));
}

void winMainWindow::SocketEOS_StateLive() {
    ConnectionEOS().SetState(static_cast<std::int64_t>(EOS::ConsoleState::Live));
    CommandLn().SetState(static_cast<std::int64_t>(EOS::ConsoleState::Live));
    SetWindowBackground(platform::Colour(0x131313));
}

void winMainWindow::SocketEOS_UserID(int user) {
    ConnectionEOS().SetValue("EOS User " + std::to_string(user));
    ActiveUserID = user;
    LogList().ActiveUserID = user;
}

void winMainWindow::SocketEOS_Disconnected() {
    ConnectionEOS().SetState(static_cast<std::int64_t>(EOS::ConsoleState::Disconnected));
    // A dead link shows neither a live command line nor a half-full bar.
    CommandLn().SetValue(QStringLiteral(":Not Connected!"));
    CommandLn().SetState(static_cast<std::int64_t>(EOS::ConsoleState::Disconnected));
    SyncProg().setVisible(false);
}

void winMainWindow::SetWindowBackground(platform::Colour colour) {
    for (QWidget* surface : {static_cast<QWidget*>(this), content_}) {
        QPalette palette = surface->palette();
        palette.setColor(QPalette::Window, platform::ToQColor(colour));
        surface->setPalette(palette);
    }
    update();
    content_->update();
}

void winMainWindow::ShowStripPopover(platform::Popover& popover, UIConnection& strip) {
    popover.ShowAnchored(strip.leader, platform::Popover::Edge::Above);
}
