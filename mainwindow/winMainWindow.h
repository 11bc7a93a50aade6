#pragma once
// The program's one main window: the cue list down the left, the cue status bar over two movie
// panes, the event log beneath them, the status strips and the recording strip along the bottom,
// and the four sockets that feed them (the console link, time code, d3 hints and the program's
// own OSC commands). Its content area is laid out by anchors at a 1000 x 600 design size; the
// saved views then give it the user's arrangement.
//
// Instance() makes the window on first use. A construction that throws leaves nothing behind:
// the error reaches the caller and the next call tries again. The Opening runs once, just before
// the window first appears; closing the window quits the program.
#include <QElapsedTimer>
#include <QMainWindow>
#include <QPointer>
#include <array>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/AppMainWindow.h"
#include "devices/TimeCodeSocket.h"
#include "log/ShowLog.h"
#include "osc/OSCParameter.h"
#include "platform/Colour.h"
#include "platform/Timer.h"
#include "show/EOS.h"

class ConsoleConnectHost;
struct RecordMark;
class EOSOSC;
class QKeyEvent;
class RecordingIndicator;
class TimeCodeSocket;
class UICommandLine;
class UIConnection;
class UICueList;
class UICueStatusBar;
class ShowLog;
class UILogList;
class UIMoviePlayer;
namespace ObrelOSC {
class OSCMethodDelegate;
class OSCSocket;
class OSCUDPSocket;
}  // namespace ObrelOSC
namespace platform {
class Label;
class Popover;
class ProgressBar;
}  // namespace platform

// The UDP ports the window listens on. Tests pass 0 for each and read the bound port back.
struct MainWindowPorts {
    int GenericOSC = 8889;
    int D3 = 7600;
    int TimeCode = 5004;
};

class winMainWindow : public QMainWindow, public MoviePanesOwner {
public:
    static constexpr int kDesignWidth = 1000;
    static constexpr int kDesignHeight = 600;
    static constexpr int kMinimumSize = 64;
    static constexpr int kMaximumSize = 32000;
    // A console resends a user's current line as it connects, or answers /eos/user, right after
    // naming that user; a line that comes so this long after the connection is an execution.
    // Long enough for a console answering a busy network.
    static constexpr int kResentLineWindowMs = 3000;
    // Shown over the log's foot, which the list leaves to it, while the log is not on the disk
    // (LogWriteSign()): writing fails, the disk is late, or the console is held back for it.
    static std::string LogWriteSignText(const ShowLog::NotOnDisk& state);
    // A failure's reason with each path in it cut to the name of its file.
    static std::string WithFileNames(const std::string& reason);
    // The sign's height on one line; a text that needs two takes a line more.
    static constexpr int kLogWriteSignHeight = 20;
    static constexpr int kLogWriteSignMostLines = 2;

    // The one window, made on first use with the given ports (later calls ignore them).
    static winMainWindow& Instance(MainWindowPorts ports = {});
    // The window while one exists, else null.
    static winMainWindow* Existing();

    ~winMainWindow() override;
    winMainWindow(const winMainWindow&) = delete;
    winMainWindow& operator=(const winMainWindow&) = delete;

    // The members; each throws platform::NilObjectException once it is gone.
    UICommandLine& CommandLn() const;
    UIConnection& ConnectionEOS() const;
    UILogList& LogList() const;
    // The show's log, which the log list shows: every log line goes through it.
    ShowLog& Log() const;
    EOSOSC& SocketEOS() const;
    UICueList& CueList() const;
    TimeCodeSocket& TimeCode() const;
    UICueStatusBar& CueStatusBar() const;
    UIMoviePlayer& MP1() const;
    UIMoviePlayer& MP2() const;
    // The other movie pane.
    UIMoviePlayer& PartnerOf(const UIMoviePlayer& pane) const;
    ObrelOSC::OSCUDPSocket& D3() const;
    UIConnection& ConnectionOBS() const;
    RecordingIndicator& RecBottom() const;
    platform::ProgressBar& SyncProg() const;
    // The row that says the event log cannot be written.
    platform::Label& LogWriteSign() const;
    ObrelOSC::OSCUDPSocket& GenericOSC() const;

    // The content area (everything below the menu bar); the window's Width and Height are its.
    QWidget& Content() const { return *content_; }
    const MainWindowPorts& Ports() const { return ports_; }

    // Handlers of the window's own events.
    void Event_Opening();
    void Event_Closing();
    void Event_Resizing();

    // Applies saved view n (0 to 9), or the default arrangement for any other n. What cannot be
    // shown is brought within reach: sizes within the window's limits, shares within 0 to 1, a
    // frame off every screen onto the main one.
    void RecallViewPositions(std::int64_t n);
    // Divides the status bar's width between the two panes by MPRatio (held within 0 to 1).
    void ResizeMoviePlayers();
    // Both panes lay their control bars out again.
    void RefreshMovieControls() override;
    // The "RecallView" menu items: index 0 is "Reset Views", the default arrangement.
    bool RecallView_Action(int index);
    // Stores the arrangement as view n (0 to 9) and writes the preferences file. View 0 waits
    // in memory while the preferences are not loaded, so no write replaces a file never read.
    void SaveViewPositions(std::int64_t n);
    // Stores the arrangement as view n (0 to 9) in memory only; false when nothing was stored.
    bool StoreViewPositions(std::int64_t n);
    // A view saved by a datagram: stored at once, the file written at most once a second, as
    // datagrams may come in a flood. Each write carries every slot, and quitting writes the
    // preferences anyway, so nothing stored is lost.
    void SaveViewPositionsFromCommand(std::int64_t n);
    void CommandViewSave_Action();
    // Runs out a second after a file write for a datagram; writes what came in the meantime.
    platform::Timer& CommandViewSaveTimer() { return commandViewSave_; }
    static constexpr int kCommandViewSavePeriodMs = 1000;
    // Once per user resize, from ResizedTimer: stores view 0 unless the size is still where the
    // last recall or store left it.
    void Event_Resized();
    // The "SaveView" menu items 1 to 9; every index answers true.
    bool SaveView_Action(int index);
    // Restarted by every resize; Qt has no end-of-resize event.
    platform::Timer& ResizedTimer() { return resized_; }
    // A press on a pane makes it the active one; its strip at the common edge drags the split.
    bool Pane_MouseDown(UIMoviePlayer& pane, int x, int y);
    void Pane_MouseDrag(UIMoviePlayer& pane, int x, int y);
    void Pane_MouseMove(UIMoviePlayer& pane, int x, int y);
    void Pane_MouseUp(UIMoviePlayer& pane, int x, int y);
    // The log list's left edge, top edge and their corner move the cue list and the panes.
    bool LogList_MouseDown(int x, int y);
    void LogList_MouseDrag(int x, int y);
    void LogList_MouseMove(int x, int y);
    void LogList_MouseUp(int x, int y);
    // The console link's synchronisation: the bar shows a share strictly between 0 and 1.
    void SocketEOS_SyncProgress(double fraction);
    void SocketEOS_SyncFinished();
    void ScheduleCueListRedraw(int delayMs);
    void SocketEOS_StateBlind();
    void SocketEOS_StateLive();
    void SocketEOS_UserID(int user);
    // The strips show the link down and the bar goes; the console strip keeps its text.
    void SocketEOS_Disconnected();
    // Marks the strip, tells the console which user this desk follows, logs the connection and
    // opens the time-code and d3 inputs. False: the link then synchronises once.
    bool SocketEOS_Connected();
    void SocketEOS_Error(int code);
    void SocketEOS_ShowName(const std::string& name);
    void SocketEOS_ActiveCueProgress(float progress);
    void SocketEOS_ActiveCueText(const std::string& text);
    void SocketEOS_CueDeleted(double cue);
    // The console strip says that a connection is being made, and that the console does not
    // answer (with a log row) until its first reply.
    void SocketEOS_Connecting();
    void SocketEOS_NoReply();
    void SocketEOS_FirstReply();
    // A show loaded or cleared on the console: nothing of the old one is active.
    void SocketEOS_ShowChanged();
    // Each opens its connection's popover above the strip; the press is not consumed.
    bool ConnectionEOS_MouseDown(int x, int y);
    bool ConnectionOBS_MouseDown(int x, int y);
    // Shows a popover of a status strip above the strip's label: the strips sit at the window's
    // bottom, and the popover flips below when there is no room above.
    void ShowStripPopover(platform::Popover& popover, UIConnection& strip);
    // Time code: the status bar follows every frame; a run logs one start and, once the frames
    // stop, one stop dated back to about the last frame.
    void TimeCode_TImeCode(int hours, int minutes, int seconds, int frames, int framesPerSecond,
                           TimeCodeSocket::FrameRates frameRate);
    void TimeCode_TimedOut();
    // d3's section hint on the cue status bar.
    void D3_MethodInvoked(const std::string& address,
                          const std::vector<ObrelOSC::OSCParameter>& parameters,
                          const std::string& remoteAddress, std::int64_t port);
    // The program's own commands over UDP: views here, the rest to the application's set.
    void GenericOSC_MethodInvoked(const std::string& address,
                                  const std::vector<ObrelOSC::OSCParameter>& parameters,
                                  const std::string& remoteAddress, std::int64_t port);
    // The program's own commands from the console. True: a view was recalled or saved.
    bool SocketEOS_ZevrinCommand(const std::string& address,
                                 const std::vector<ObrelOSC::OSCParameter>& parameters);
    // The "/zevrin/playback" commands from either OSC link.
    void PlaybackMethodInvoked(ObrelOSC::OSCMethodDelegate& delegate, const std::string& address,
                               const std::vector<ObrelOSC::OSCParameter>& parameters,
                               const std::string& remoteAddress, std::int64_t port,
                               ObrelOSC::OSCSocket* socket);
    // Command lines, active and fired cues and macros from the console link.
    void SocketEOS_CommandLine(int user, const std::string& text);
    void SocketEOS_ActiveCueNumber(int cueList, double cue, float progress);
    void SocketEOS_Macro(int macro);
    void SocketEOS_Cue(int cueList, double cue);
    void SocketEOS_ActiveCueChanged(double cue);
    // Asks, above the OBS strip, whether to stop the recording; an open prompt is reused.
    void ShowStopRecordingPrompt(const std::string& message);
    // The panes' link, playback and loading events: the partner links, follows and stops with
    // the pane, and each pane's last movie is remembered.
    void Pane_LinkOffset(UIMoviePlayer& pane, double offset);
    void Pane_LinkEnable(UIMoviePlayer& pane);
    void Pane_LinkDisable(UIMoviePlayer& pane);
    void Pane_MovieStarted(UIMoviePlayer& pane);
    void Pane_MovieStopped(UIMoviePlayer& pane);
    void Pane_MovieLoaded(UIMoviePlayer& pane, const std::filesystem::path& file);
    // The other pane, and through the sessions it shares the full-screen window, follows a file
    // renamed from a pane's list, and so do the remembered last movies.
    void Pane_RecordingRenamed(UIMoviePlayer& pane, const std::filesystem::path& old,
                               const std::filesystem::path& renamed);
    // The window's own menu commands; each answers true once it has run.
    bool TimeCodeUDP_Action();
    bool ViewFullScreen_Action();
    bool ViewNext_Action();
    // Quit from the menu: as quitting always does, with the unwritten log lines also told in a
    // message box.
    bool FileQuit_Action();
    // As the program quits: the console's received lines logged and its link closed, the
    // settings saved (App::SaveSettingsAtQuit), one last attempt at the log lines kept for a
    // failing disk, and a wait for the log and the settings to be on the disk within what is
    // left of the quit's bound. When tellUser is set and the disk takes longer than a moment, a
    // box counts down what waits (QuittingText), with a button to quit at once; it goes by itself
    // when nothing waits or the bound has passed. Then no more lines are written, and the lines
    // the hour files lack (kept, dropped past the keep limit, never written; those whose loss was
    // told as it happened, as lost earlier) and settings not saved are told on standard error.
    // The link to OBS closes too; when tellUser is set, every window of the program is hidden
    // and what is told shows in a box of its own that closes by itself after kEndBoxReadMs.
    void WriteKeptLogLinesAtQuit(bool tellUser);
    // What the quit's box says while the log or the settings wait for the disk; none when
    // nothing waits.
    static std::optional<std::string> QuittingText(const ShowLog& log, bool settingsSaving);
    // The box shows only for a disk slower than this.
    static constexpr std::chrono::milliseconds kQuitWithoutBoxMs{100};
    // How long the count waits for a write already under way as no more are to be made; the
    // quit's wait for the disk ends this long before its bound.
    static constexpr std::chrono::milliseconds kLastRoundMs{200};
    // How long the box that tells what the quit could not finish stands for nobody to answer: a
    // quit left alone ends within the quit's bound and this.
    static constexpr std::chrono::milliseconds kEndBoxReadMs{10000};
    // Keys typed in the window that no control took, as platform::Keyboard gives them; true
    // when the key is one of the window's commands, whether or not a pane acted on it.
    bool Event_KeyDown(const QString& key);

    // The window's frame as the views store it: position of the window, size of the content.
    int Left() const;
    int Top() const;
    int Width() const;
    int Height() const;
    // Moves the window and gives the content area the size at once; the window system may
    // grant another size later, which then takes the normal resize path.
    void SetFrame(int left, int top, int width, int height);

    bool Opened() const { return opened_; }
    bool DontSaveViewPositions() const { return dontSaveViewPositions_; }

    std::int64_t ActiveUserID = -1;
    std::int64_t mdX = -1;
    std::int64_t mdY = -1;
    double MPRatio = 0.5;
    double PreviousActiveCue = 0;
    // The cue list of the last active-cue report; only list 1 drives the cue views.
    std::int64_t ActiveCueList = 1;
    // Users with a slot in the window's per-user tables.
    static constexpr int kTableUsers = 100;
    std::array<std::string, kTableUsers> PreviousCommandLines;
    std::array<std::string, kTableUsers> PreviousContexts;
    bool TimeCodeRunning = false;

    void setVisible(bool visible) override;

protected:
    void closeEvent(QCloseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    // Every window of the program, popovers and full screen included, goes off the screen.
    static void HideEveryWindowAtQuit();
    // Whether x (in the pane) lies in the pane's strip at the common edge of the two panes.
    bool InPaneSplitStrip(const UIMoviePlayer& pane, int x) const;
    class ContentArea;

    explicit winMainWindow(MainWindowPorts ports);

    void Layout();
    void CreateControls();
    void CreateControls0();
    void SetWindowBackground(platform::Colour colour);
    // The cue list and the status bar show no active cue until the console names one.
    void ClearActiveCueViews();
    // What was active belongs to a show that is gone: neither the views nor the backwards test
    // keep it.
    void ForgetActiveCue();
    // The console strip shows the link's word over its own text, and its own text again.
    void ShowLinkWord(const QString& word, EOS::ConsoleState look);
    void RestoreConsoleStripText();
    // The console strip's state, drawn once no link word is shown over it.
    void SetConsoleStripState(EOS::ConsoleState state);
    void WatchLogListChildren(UILogList& logList);
    // The sign over the log's foot, as the log's disk state stands now.
    void ShowLogWriteSign();
    void WatchTabKey();
    // Logs what the OBS link saw of the record state, for dating the recordings' movies.
    void OBSLink_RecordStateChanged(const RecordMark& change);
    // Both panes' lists show the file OBS records to as one being written.
    void OBSLink_RecordingFileChanged(const std::string& file);
    // Runs the key handler through Guard: a key whose command failed is not consumed.
    bool DeliverKey(const QKeyEvent& event);

    MainWindowPorts ports_;
    QWidget* content_ = nullptr;
    QPointer<UICommandLine> commandLn_;
    QPointer<UIConnection> connectionEOS_;
    std::shared_ptr<ShowLog> log_;
    QPointer<UILogList> logList_;
    QPointer<platform::Label> logWriteSign_;
    // What the sign says the log is not on the disk for, and when its text was last set.
    std::string signReason_;
    QElapsedTimer signUpdated_;
    QPointer<UICueList> cueList_;
    QPointer<UICueStatusBar> cueStatusBar_;
    QPointer<UIMoviePlayer> mp1_;
    QPointer<UIMoviePlayer> mp2_;
    QPointer<UIConnection> connectionOBS_;
    QPointer<RecordingIndicator> recBottom_;
    QPointer<platform::ProgressBar> syncProg_;
    std::unique_ptr<EOSOSC> socketEOS_;
    std::unique_ptr<TimeCodeSocket> timeCode_;
    std::unique_ptr<ObrelOSC::OSCUDPSocket> d3_;
    std::unique_ptr<ObrelOSC::OSCUDPSocket> genericOSC_;
    platform::CallLaterHandle cueListRedraw_;
    // Ticks of the last cue-list redraw for a running synchronisation.
    double syncRedrawTicks_ = -1e9;
    int cueListRedrawDelayMs_ = 0;
    double linkConnectedTicks_ = 0;
    // The console strip shows the link's own word ("EOS Connecting…", "EOS No Reply").
    bool linkWordShown_ = false;
    EOS::ConsoleState consoleStripState_ = EOS::ConsoleState::Disconnected;
    QString textBeforeLinkWord_;
    std::unique_ptr<ConsoleConnectHost> consoleHost_;
    bool opened_ = false;
    bool dontSaveViewPositions_ = false;
    platform::Timer resized_;
    // A press on a pane's strip holds the common edge until its release.
    bool paneSplitHeld_ = false;
    std::unique_ptr<QObject> tabKeys_;
    // The window's size as the last recall or store left it; none before the first.
    QSize viewSize_;
    // The lines the hour files lack were told as the program quits: the later steps of quitting
    // do not wait or tell again.
    bool logToldAtQuit_ = false;
    // Quitting has begun: the console's link is closed and takes no more events.
    bool quitting_ = false;
    platform::Timer commandViewSave_;
    bool commandViewSaveWaiting_ = false;
};
