// The window's frame and its fourteen members, each made, named, given its design and placed
// in creation order. Handlers of later features are wired at their member's step.
#include <QCoreApplication>
#include <QFontMetrics>
#include <QPalette>
#include <QResizeEvent>
#include <functional>
#include <string>

#include "console/EOSOSC.h"
#include "controls/RecordingIndicator.h"
#include "controls/UICommandLine.h"
#include "controls/UIConnection.h"
#include "cues/UICueList.h"
#include "cues/UICueStatusBar.h"
#include "devices/TimeCodeSocket.h"
#include "log/UILogList.h"
#include "mainwindow/winMainWindow.h"
#include "menus/MainMenuBar.h"
#include "moviepane/UIMoviePlayer.h"
#include "osc/OSCReceiveQueue.h"
#include "osc/OSCUDPSocket.h"
#include "platform/Anchors.h"
#include "platform/Application.h"
#include "platform/Dialogs.h"
#include "platform/Drawing.h"
#include "platform/Errors.h"
#include "platform/Guard.h"
#include "platform/Label.h"
#include "platform/ProgressBar.h"
#include "popovers/ConsoleConnectHost.h"

using platform::Anchors;

namespace {

constexpr platform::Colour kWindowBackground{0x131313};
constexpr unsigned kL = Anchors::LockLeft;
constexpr unsigned kT = Anchors::LockTop;
constexpr unsigned kR = Anchors::LockRight;
constexpr unsigned kB = Anchors::LockBottom;
// A user's resize is taken as ended once no step of it has come for this long.
constexpr int kResizedDelayMs = 250;
// The shortest of the console's packets that makes a line: a command line's address, its type
// tag and a word, framed.
constexpr std::size_t kShortestConsoleLineBytes = 32;
// OBS's and the program's own events that may come while the console is held: hours of them.
constexpr std::size_t kRoomForOtherEvents = 20000;

// Names the member, puts it on the content area at its design frame and keeps the keyboard
// focus away from it: nothing in the window takes the focus.
void Place(QWidget& member, const char* name, int left, int top, int width, int height,
           unsigned locks) {
    member.setObjectName(QString::fromLatin1(name));
    member.setFocusPolicy(Qt::NoFocus);
    Anchors::Place(&member, left, top, width, height, locks);
}

// The d3 and own-command inputs read the same way: any sender, no reply address, bundles
// handed on as they come.
std::unique_ptr<ObrelOSC::OSCUDPSocket> MakeUdpInput() {
    auto socket = std::make_unique<ObrelOSC::OSCUDPSocket>();
    socket->AcceptMissingTypeTag = true;
    socket->ProcessNonstandardTypes = false;
    socket->DestinationIP.clear();
    socket->DestinationPort = 0;
    socket->DiscardLateBundles = false;
    socket->LateBundleTolerance = 0;
    socket->EnforceBundleTimeTagOrder = false;
    return socket;
}

// The sign over the log's foot: one line, or two for a text that needs them, the second cut
// short when even two do not hold it. It tells its owner when its width changes, which may change
// the lines its text needs.
class LogWriteSignLabel : public platform::Label {
public:
    LogWriteSignLabel(QWidget* parent, std::function<void()> widthChanged)
        : platform::Label(parent), widthChanged_(std::move(widthChanged)) {
        SetMultiline(true);
        SetMostLines(winMainWindow::kLogWriteSignMostLines);
        setContentsMargins(4, 2, 4, 2);
    }

protected:
    void resizeEvent(QResizeEvent* event) override {
        platform::Label::resizeEvent(event);
        if (event->oldSize().width() != event->size().width())
            platform::Guard([this] { widthChanged_(); });
    }

private:
    std::function<void()> widthChanged_;
};

}  // namespace

// The content area tells the window of its resizes after its anchored members have followed.
class winMainWindow::ContentArea : public QWidget {
public:
    explicit ContentArea(winMainWindow* window) : QWidget(window), window_(window) {}

protected:
    void resizeEvent(QResizeEvent* event) override {
        QWidget::resizeEvent(event);
        platform::Guard([this] { window_->Event_Resizing(); });
    }

private:
    winMainWindow* window_;
};

winMainWindow::winMainWindow(MainWindowPorts ports) : ports_(ports) {
    // The window begins a run: no quit has begun in it.
    platform::Application::ForgetQuitBound();
    // Notices and boxes stay above the main window.
    platform::Dialogs::SetOwnerWindow(this);
    Layout();
    CreateControls();
    WatchTabKey();
    // The window keeps the keyboard focus until the user gives it to a control. Left without
    // one, Qt hands it on activation to the first control that takes it (the log list's scroll
    // bar, out of sight), and that bar swallows the arrow keys meant for the panes.
    setFocus(Qt::OtherFocusReason);
}

winMainWindow::~winMainWindow() = default;

void winMainWindow::Layout() {
    platform::FillBackground(this, kWindowBackground, true);
    auto bar = MainMenuBar::Shared();
    bar->AttachWindow(this);
    bar->WindowHandlers(this).AddIndexed("RecallView",
                                         [this](int index) { return RecallView_Action(index); });
    bar->WindowHandlers(this).AddIndexed("SaveView",
                                         [this](int index) { return SaveView_Action(index); });
    bar->WindowHandlers(this).Add("TimeCodeUDP", [this] { return TimeCodeUDP_Action(); });
    bar->WindowHandlers(this).Add("ViewFullScreen", [this] { return ViewFullScreen_Action(); });
    bar->WindowHandlers(this).Add("ViewNext", [this] { return ViewNext_Action(); });
    bar->WindowHandlers(this).Add("FileQuit", [this] { return FileQuit_Action(); });
    // A signal quits without closing the window first, and its kept log lines need their last
    // attempt too.
    connect(qApp, &QCoreApplication::aboutToQuit, this,
            [this] { platform::Guard([this] { WriteKeptLogLinesAtQuit(false); }); });
    commandViewSave_.SetPeriod(kCommandViewSavePeriodMs);
    commandViewSave_.Action.Set([this] { CommandViewSave_Action(); });
    resized_.SetPeriod(kResizedDelayMs);
    resized_.Action.Set([this] { Event_Resized(); });

    content_ = new ContentArea(this);
    content_->setObjectName(QStringLiteral("Content"));
    platform::FillBackground(content_, kWindowBackground, true);
    content_->setMinimumSize(kMinimumSize, kMinimumSize);
    content_->setMaximumSize(kMaximumSize, kMaximumSize);
    setCentralWidget(content_);
    setWindowTitle(QStringLiteral("Zevrin"));
    setWindowFlags(Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                   Qt::WindowMinMaxButtonsHint | Qt::WindowCloseButtonHint |
                   Qt::WindowFullscreenButtonHint);
    SetFrame(x(), y(), kDesignWidth, kDesignHeight);
}

void winMainWindow::CreateControls() { CreateControls0(); }

void winMainWindow::CreateControls0() {
    auto* commandLn = new UICommandLine(content_);
    commandLn_ = commandLn;
    Place(*commandLn, "CommandLn", 0, 561, 731, 30, kL | kR | kB);
    platform::FillBackground(commandLn, platform::Colour(0xFFFFFF), false);
    commandLn->SetState(0);
    commandLn->SetValue(QString());

    auto* connectionEOS = new UIConnection(content_);
    connectionEOS_ = connectionEOS;
    Place(*connectionEOS, "ConnectionEOS", 730, 561, 135, 30, kR | kB);
    platform::FillBackground(connectionEOS, platform::Colour(0x08131B), false);
    connectionEOS->SetState(0);
    connectionEOS->SetValue(QString());
    connectionEOS->MouseDown.Set([this](int x, int y) { return ConnectionEOS_MouseDown(x, y); });

    log_ = std::make_shared<ShowLog>();
    log_->ActiveUserID = 6;
    log_->suppressContextChangeOnly = true;
    auto* logList = new UILogList(content_, log_);
    logList_ = logList;
    log_->ShownEntryAdded.Set([list = QPointer<UILogList>(logList)] {
        if (list) list->RefreshViewSoon();
    });
    Place(*logList, "LogList", 300, 332, 700, 229, kL | kT | kR | kB);
    logList->BackgroundColor = platform::Colour(0x0F1921);
    logList->HasBackgroundColor = false;
    platform::FillBackground(logList, logList->BackgroundColor, false);
    logList->BufferHeight = 100;
    logList->SetShowTimeStamps(false);
    logList->MouseDown.Set([this](int x, int y) { return LogList_MouseDown(x, y); });
    logList->MouseDrag.Set([this](int x, int y) { LogList_MouseDrag(x, y); });
    logList->MouseMove.Set([this](int x, int y) { LogList_MouseMove(x, y); });
    logList->MouseUp.Set([this](int x, int y) { LogList_MouseUp(x, y); });
    WatchLogListChildren(*logList);
    // While the log is not on the disk a row over the log's foot says so and how many events
    // wait, until it is; the list's rows end above it.
    auto* logWriteSign = new LogWriteSignLabel(logList, [this] { ShowLogWriteSign(); });
    logWriteSign_ = logWriteSign;
    // Not one of the window's designed members: it has no name among theirs.
    Anchors::Place(logWriteSign, 0, logList->height() - kLogWriteSignHeight, logList->width(),
                   kLogWriteSignHeight, kL | kR | kB);
    platform::FillBackground(logWriteSign, platform::Colour(0x7A1616), true);
    logWriteSign->SetTextColour(platform::Colour(0xFFFFFF));
    logWriteSign->setVisible(false);
    log_->DiskStateChanged.Set([this] { ShowLogWriteSign(); });
    log_->Writes().FailingChanged.Set([this](bool) { ShowLogWriteSign(); });

    socketEOS_ = std::make_unique<EOSOSC>();
    socketEOS_->Address.clear();
    socketEOS_->Port = 0;
    socketEOS_->AcceptMissingTypeTag = true;
    socketEOS_->DiscardLateBundles = false;
    socketEOS_->EnforceBundleTimeTagOrder = false;
    socketEOS_->LateBundleTolerance = 0;
    socketEOS_->ProcessNonstandardTypes = true;
    socketEOS_->UseSLIP = false;
    socketEOS_->SyncSize = 0;
    socketEOS_->StateBlind.Set([this] { SocketEOS_StateBlind(); });
    socketEOS_->StateLive.Set([this] { SocketEOS_StateLive(); });
    socketEOS_->UserID.Set([this](int user) { SocketEOS_UserID(user); });
    socketEOS_->SyncProgress.Set([this](double fraction) { SocketEOS_SyncProgress(fraction); });
    socketEOS_->SyncFinished.Set([this] { SocketEOS_SyncFinished(); });
    socketEOS_->Disconnected.Set([this] { SocketEOS_Disconnected(); });
    socketEOS_->Connected.Set([this] { return SocketEOS_Connected(); });
    socketEOS_->Error.Set([this](int code) { SocketEOS_Error(code); });
    socketEOS_->ShowName.Set([this](const std::string& name) { SocketEOS_ShowName(name); });
    socketEOS_->ActiveCueProgress.Set(
        [this](float progress) { SocketEOS_ActiveCueProgress(progress); });
    socketEOS_->ActiveCueText.Set(
        [this](const std::string& text) { SocketEOS_ActiveCueText(text); });
    socketEOS_->CueDeleted.Set([this](double cue) { SocketEOS_CueDeleted(cue); });
    socketEOS_->Connecting.Set([this] { SocketEOS_Connecting(); });
    socketEOS_->NoReply.Set([this] { SocketEOS_NoReply(); });
    socketEOS_->FirstReply.Set([this] { SocketEOS_FirstReply(); });
    socketEOS_->ShowChanged.Set([this] { SocketEOS_ShowChanged(); });
    // A console faster than the disk waits in its own buffers, not in our memory, and the
    // sign says so: the rows are not live meanwhile. A full disk's kept lines count too, and what
    // the link has queued and one more read still come once it is held: the writer keeps them.
    static_assert(LogWriteRecovery::kMaxKept >=
                  ShowLog::kMostLinesWithWriter + ObrelOSC::OSCReceiveQueue::kMaxPackets +
                      ObrelOSC::OSCReceiveQueue::kReadBytes / kShortestConsoleLineBytes +
                      kRoomForOtherEvents);
    log_->WriterBehindChanged.Set([this](bool behind) {
        if (socketEOS_) socketEOS_->HoldReading(behind);
        ShowLogWriteSign();
    });
    socketEOS_->CommandLine.Set(
        [this](int user, const std::string& text) { SocketEOS_CommandLine(user, text); });
    socketEOS_->ActiveCueChanged.Set([this](double cue) { SocketEOS_ActiveCueChanged(cue); });
    socketEOS_->ActiveCueNumber.Set([this](int cueList, double cue, float progress) {
        SocketEOS_ActiveCueNumber(cueList, cue, progress);
    });
    socketEOS_->Macro.Set([this](int macro) { SocketEOS_Macro(macro); });
    socketEOS_->Cue.Set([this](int cueList, double cue) { SocketEOS_Cue(cueList, cue); });
    socketEOS_->ZevrinCommand.Set(
        [this](const std::string& address, const std::vector<ObrelOSC::OSCParameter>& parameters) {
            return SocketEOS_ZevrinCommand(address, parameters);
        });

    auto* cueList = new UICueList(content_);
    cueList_ = cueList;
    Place(*cueList, "CueList", 0, 0, 300, 561, kL | kT | kB);
    platform::FillBackground(cueList, platform::Colour(0x0F1924), false);
    cueList->SetScrollValue(0);
    // Lays the rows out once, over the band the list shows now.
    cueList->SetScrollMax(0);
    cueList->ActiveCue = 0;
    cueList->Progress = 0;
    cueList->ActiveCueHeadroom = 30;

    timeCode_ = std::make_unique<TimeCodeSocket>();
    timeCode_->TimeOutFrames = 4;
    timeCode_->Hours = 0;
    timeCode_->Minutes = 0;
    timeCode_->Seconds = 0;
    timeCode_->Frames = 0;
    timeCode_->FramesPerSecond = 0;
    timeCode_->TImeCode.Set([this](int hours, int minutes, int seconds, int frames,
                                   int framesPerSecond, TimeCodeSocket::FrameRates frameRate) {
        TimeCode_TImeCode(hours, minutes, seconds, frames, framesPerSecond, frameRate);
    });
    timeCode_->TimedOut.Set([this] { TimeCode_TimedOut(); });

    auto* cueStatusBar = new UICueStatusBar(content_);
    cueStatusBar_ = cueStatusBar;
    Place(*cueStatusBar, "CueStatusBar", 299, 0, 700, 60, kL | kT | kR);
    platform::FillBackground(cueStatusBar, platform::Colour(0x0F1924), false);
    cueStatusBar->SetCueText(std::string());
    cueStatusBar->SetCueNote(std::string());
    cueStatusBar->SetActiveCue(0);
    cueStatusBar->Elapsed = 0;

    const auto makePane = [this](const char* name, int left, int width, unsigned locks) {
        auto* pane = new UIMoviePlayer(content_);
        Place(*pane, name, left, 60, width, 272, locks);
        platform::FillBackground(pane, platform::Colour(0x0F1924), true);
        pane->Recordings->SelectedFile.clear();
        pane->AllowSelectionChange = false;
        pane->SetActive(false);
        pane->SetActiveCue(0);
        pane->ShowFolderList = false;
        return pane;
    };
    // Each pane's events reach one handler that takes the pane.
    auto wirePane = [this](UIMoviePlayer* pane) {
        pane->MouseDown.Set([this, pane](int x, int y) { return Pane_MouseDown(*pane, x, y); });
        pane->MouseDrag.Set([this, pane](int x, int y) { Pane_MouseDrag(*pane, x, y); });
        pane->MouseMove.Set([this, pane](int x, int y) { Pane_MouseMove(*pane, x, y); });
        pane->MouseUp.Set([this, pane](int x, int y) { Pane_MouseUp(*pane, x, y); });
        pane->LinkOffset.Set([this, pane](double offset) { Pane_LinkOffset(*pane, offset); });
        pane->LinkEnable.Set([this, pane] { Pane_LinkEnable(*pane); });
        pane->LinkDisable.Set([this, pane] { Pane_LinkDisable(*pane); });
        pane->MovieStarted.Set([this, pane] { Pane_MovieStarted(*pane); });
        pane->MovieStopped.Set([this, pane] { Pane_MovieStopped(*pane); });
        pane->MovieLoaded.Set(
            [this, pane](const std::filesystem::path& file) { Pane_MovieLoaded(*pane, file); });
        pane->RecordingRenamed.Set(
            [this, pane](const std::filesystem::path& old, const std::filesystem::path& renamed) {
                Pane_RecordingRenamed(*pane, old, renamed);
            });
    };
    auto* mp1 = makePane("MP1", 300, 400, kL | kT | kR);
    mp1_ = mp1;
    wirePane(mp1);
    auto* mp2 = makePane("MP2", 700, 300, kT | kR);
    mp2_ = mp2;
    wirePane(mp2);

    d3_ = MakeUdpInput();
    d3_->MethodInvoked.Set(
        [this](const std::string& address, const std::vector<ObrelOSC::OSCParameter>& parameters,
               const std::string& remoteAddress,
               std::int64_t port) { D3_MethodInvoked(address, parameters, remoteAddress, port); });

    auto* connectionOBS = new UIConnection(content_);
    connectionOBS_ = connectionOBS;
    Place(*connectionOBS, "ConnectionOBS", 864, 561, 135, 30, kR | kB);
    platform::FillBackground(connectionOBS, platform::Colour(0x08131B), false);
    connectionOBS->SetState(0);
    connectionOBS->SetValue(QString());
    connectionOBS->MouseDown.Set([this](int x, int y) { return ConnectionOBS_MouseDown(x, y); });

    // Enters the application's list of recording indicators itself, and leaves it when it goes.
    auto* recBottom = new RecordingIndicator(content_);
    recBottom_ = recBottom;
    Place(*recBottom, "RecBottom", 0, 592, 1000, 6, kL | kR | kB);

    // Made after the strips so that it lies over them; empty, it paints nothing.
    auto* syncProg = new platform::ProgressBar(content_);
    syncProg_ = syncProg;
    Place(*syncProg, "SyncProg", 7, 584, 986, 20, kL | kR | kB);
    syncProg->SetIndeterminate(false);
    syncProg->SetValue(0.0);
    syncProg->SetMaximumValue(1000);

    genericOSC_ = MakeUdpInput();
    genericOSC_->MethodInvoked.Set([this](const std::string& address,
                                          const std::vector<ObrelOSC::OSCParameter>& parameters,
                                          const std::string& remoteAddress, std::int64_t port) {
        GenericOSC_MethodInvoked(address, parameters, remoteAddress, port);
    });

    QWidget* const tabOrder[] = {commandLn,    connectionEOS, logList, syncProg,      cueList,
                                 cueStatusBar, mp1,           mp2,     connectionOBS, recBottom};
    // Qt orders the chain only among widgets that take the focus, so they do while it is set.
    for (QWidget* member : tabOrder) member->setFocusPolicy(Qt::TabFocus);
    for (std::size_t i = 1; i < std::size(tabOrder); ++i) setTabOrder(tabOrder[i - 1], tabOrder[i]);
    for (QWidget* member : tabOrder) member->setFocusPolicy(Qt::NoFocus);
}

namespace {

template <typename T>
T& Socket(const std::unique_ptr<T>& socket, const char* name) {
    if (!socket) throw platform::NilObjectException(std::string("no member ") + name);
    return *socket;
}

template <typename T>
T& Present(const QPointer<T>& member, const char* name) {
    if (!member) throw platform::NilObjectException(std::string("no member ") + name);
    return *member;
}

}  // namespace

UICommandLine& winMainWindow::CommandLn() const { return Present(commandLn_, "CommandLn"); }
void winMainWindow::ShowLogWriteSign() {
    if (!logWriteSign_ || !logList_ || !log_) return;
    platform::Label& sign = *logWriteSign_;
    const ShowLog::NotOnDisk state = log_->DiskState();
    const bool shown = state.Shown();
    if (!shown) {
        if (sign.isHidden()) return;
        logList_->SetFootHeight(0);
        sign.setVisible(false);
        return;
    }
    // While the sign stands for the same reason its count is told a few times a second, not at
    // every report of the writer: each new text is laid out and drawn again.
    const std::string reason = std::to_string(state.failing) + std::to_string(state.behind) +
                               std::to_string(state.dropped > 0) + state.failure;
    const bool countOnly = !sign.isHidden() && reason == signReason_;
    if (!countOnly || !signUpdated_.isValid() || signUpdated_.elapsed() >= ShowLog::kLookMs / 2) {
        sign.SetText(LogWriteSignText(state));
        signReason_ = reason;
        signUpdated_.start();
    }
    const int height =
        kLogWriteSignHeight + (sign.ShownLineCount() - 1) * QFontMetrics(sign.font()).lineSpacing();
    if (sign.height() != height)
        Anchors::SetBounds(&sign, 0, logList_->height() - height, logList_->width(), height);
    logList_->SetFootHeight(height);
    if (sign.isHidden()) {
        sign.setVisible(true);
        sign.raise();
    }
}

platform::Label& winMainWindow::LogWriteSign() const {
    return Present(logWriteSign_, "LogWriteSign");
}

UIConnection& winMainWindow::ConnectionEOS() const {
    return Present(connectionEOS_, "ConnectionEOS");
}
UILogList& winMainWindow::LogList() const { return Present(logList_, "LogList"); }
ShowLog& winMainWindow::Log() const {
    if (!log_) throw platform::NilObjectException("no member Log");
    return *log_;
}
EOSOSC& winMainWindow::SocketEOS() const { return Socket(socketEOS_, "SocketEOS"); }
UICueList& winMainWindow::CueList() const { return Present(cueList_, "CueList"); }
TimeCodeSocket& winMainWindow::TimeCode() const { return Socket(timeCode_, "TimeCode"); }
UICueStatusBar& winMainWindow::CueStatusBar() const {
    return Present(cueStatusBar_, "CueStatusBar");
}
UIMoviePlayer& winMainWindow::MP1() const { return Present(mp1_, "MP1"); }
UIMoviePlayer& winMainWindow::MP2() const { return Present(mp2_, "MP2"); }
ObrelOSC::OSCUDPSocket& winMainWindow::D3() const { return Socket(d3_, "D3"); }
UIConnection& winMainWindow::ConnectionOBS() const {
    return Present(connectionOBS_, "ConnectionOBS");
}
RecordingIndicator& winMainWindow::RecBottom() const { return Present(recBottom_, "RecBottom"); }
platform::ProgressBar& winMainWindow::SyncProg() const { return Present(syncProg_, "SyncProg"); }
ObrelOSC::OSCUDPSocket& winMainWindow::GenericOSC() const {
    return Socket(genericOSC_, "GenericOSC");
}
