#pragma once
// The application object: the one object that holds what the whole program shares (the show
// data, the preferences, the LTC reader, the OBS link, the dark look, the recording state) and
// brings the program up and down. It is made after the menu bar and before the event loop runs;
// Event_Opening then makes the shared objects one after the other and shows the main window.
// Lower layers reach it through the small interfaces it registers in its constructor (and
// clears in its destructor, so nothing points at a dead one); the layers above reach it
// through App().
//
// The accessor App() hides the class name: write `class App` where the type is meant.
#include <QIcon>
#include <QObject>
#include <QPointer>
#include <QWidget>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/AppMainWindow.h"
#include "app/UnhandledExceptionReport.h"
#include "controls/RecordingApp.h"
#include "cues/CueViewsApp.h"
#include "obs/OBSSocket.h"
#include "osc/OSCParameter.h"
#include "platform/DateTime.h"
#include "playback/CameraApp.h"
#include "show/HourFileReader.h"
#include "show/ShowData.h"

class AudioSystem;
class CrashReporter;
class FullScreenVideo;
class LibLTC;
class LogEventList;
class MainMenuBar;
class Preferences;
namespace platform {
class Appearance;
class CaptureBackend;
class CaptureInput;
class CaptureSession;
class MenuItem;
struct CaptureDevice;
}  // namespace platform

// An update framework. This platform has none, so App.Sparkle stays null and its users skip it.
class UpdateChecker {
public:
    virtual ~UpdateChecker() = default;
    virtual void CheckForUpdates() = 0;
    virtual void CheckForUpdatesInBackground() = 0;
};

// What the application object makes or calls at start-up; tests pass fakes.
struct AppFactories {
    AppFactories();  // PortAudio, an unconnected OBS link, no main window, QuitApplication

    std::function<std::unique_ptr<AudioSystem>()> MakeAudioSystem;
    std::function<std::shared_ptr<platform::CaptureBackend>()> MakeCaptureBackend;
    std::function<std::shared_ptr<OBSRecordControl>()> MakeOBSLink;
    // The application object takes ownership of the window and shows it.
    std::function<AppMainWindow()> MakeMainWindow;
    std::function<void()> Quit;
};

class App : public QObject, public RecordingApp, public CueViewsApp, public CameraApp {
public:
    static constexpr int kBuildNumber = 139;

    // Builds the menu bar when it does not exist yet, makes it the application's, and registers
    // the application with the lower layers. Makes no shared object: Event_Opening does.
    explicit App(AppFactories factories = AppFactories());
    ~App() override;
    App(const App&) = delete;
    App& operator=(const App&) = delete;

    // Raises Event_Opening as the event loop's first call and Event_Closing when the
    // application quits, as the program needs them.
    void ScheduleEvents();

    // Makes the shared objects in order and shows the main window. A failing step ends it
    // there: the error goes to the unhandled-exception handler and, when no window with the
    // menu bar is open, the user is told and the program quits.
    void Event_Opening();
    // Every exception that nothing caught ends here: one crash report, nothing shown, and the
    // program goes on. Always true.
    bool Event_UnhandledException(std::exception_ptr error);
    // Stops the camera and has the settings saved (SaveSettingsAtQuit) within what is left of the
    // quit's bound, and says on standard error when they were not, unless the quit told it
    // already; skips what start-up never made.
    void Event_Closing();
    // As a quit begins: saves the settings, so that the save shares the quit's bound with the
    // log's last lines and is told with them. Later calls save again only settings that changed
    // since, and none once the bound has passed: a sync begun then would hold up the program's
    // end, whatever waits for it.
    void SaveSettingsAtQuit();
    // What to tell of that save as the quit ends: empty when the settings were saved; else the
    // text, once, so that only one step of the quit tells it.
    std::string TellSettingsAtQuit();
    // Brings the menus' check marks and enabling in step with the settings.
    void Event_MenuBarSelected();

    // Shared state. Object properties are null until their start-up step has run.
    std::vector<std::shared_ptr<EOSTargetCue>>& Cues() { return show_.Cues; }
    std::vector<std::shared_ptr<EOSTarget>>& Palettes() { return show_.Palettes; }
    const platform::Appearance* DarkMode() const { return darkMode_.get(); }
    LibLTC* LTC() override { return ltc_.get(); }
    OBSRecordControl* OBS() override { return obs_.get(); }
    // The OBS link itself, for what only it offers (text variables, the strip, the password);
    // null before start-up made it, and when tests put a fake in its place.
    OBSSocket* OBSLink() const { return dynamic_cast<OBSSocket*>(obs_.get()); }
    Preferences* Prefs() const { return prefs_.get(); }
    bool Recording() const override { return recordingPrivate_; }
    // Passes the state to every indicator, then the full-screen window, then the window icon
    // (the recording picture while true), and stores it last: a step that throws leaves the old
    // value.
    void SetRecording(bool value) override;
    FullScreenRecording* FullScreenMediaPlayer() override { return fullScreenMediaPlayer_; }
    void SetFullScreenMediaPlayer(FullScreenRecording* player) override {
        fullScreenMediaPlayer_ = player;
    }
    // The open full-screen window, for the main window to tell it the active cue; null when
    // none is open.
    FullScreenVideo* FullScreenVideoWindow() const;
    std::vector<RecordingIndicator*>& RecordingIndicators() override {
        return recordingIndicators_;
    }
    CrashReporter* Sentry() const { return sentry_.get(); }
    UpdateChecker* Sparkle() const { return sparkle_.get(); }
    winStopRecordingPopover* StopRecordingPopover() override { return stopRecordingPopover_; }
    void SetStopRecordingPopover(winStopRecordingPopover* popover) override {
        stopRecordingPopover_ = popover;
    }
    const std::string& TimeStampFormat() const { return timeStampFormat_; }
    // The main window once start-up has made it.
    QWidget* MainWindow() const { return mainWindow_; }

    // The show data's tables and the log-file reader.
    bool DeleteCueByNumber(double number) { return show_.DeleteCueByNumber(number); }
    std::shared_ptr<EOSTargetCue> GetCueByNumber(double number, std::int64_t part) const {
        return show_.GetCueByNumber(number, part);
    }
    std::shared_ptr<EOSTargetCue> GetCueByUUID(const std::string& uuid) {
        return show_.GetCueByUUID(uuid);
    }
    std::shared_ptr<LogEventList> GetLogEvents(const platform::DateTime& start,
                                               double seconds) const {
        return ::GetLogEvents(show_, start, seconds);
    }
    std::shared_ptr<EOSTarget> GetTargetByTypeAndNumber(EOS::ConsoleTarget type,
                                                        double number) const {
        return show_.GetTargetByTypeAndNumber(type, number);
    }
    std::shared_ptr<EOSTarget> GetTargetByUUID(const std::string& uuid) {
        return show_.GetTargetByUUID(uuid);
    }

    // The camera: the device chosen from the Video menu or a live-camera button, the devices
    // of the latest refresh and their items, and the one capture session.
    platform::CaptureDevice* CaptureDevice() override { return captureDevice_.get(); }
    const std::shared_ptr<platform::CaptureInput>& CaptureDeviceInput() const {
        return captureDeviceInput_;
    }
    const std::vector<std::shared_ptr<platform::CaptureDevice>>& CaptureDeviceList() const {
        return captureDeviceList_;
    }
    const std::vector<std::shared_ptr<platform::MenuItem>>& CaptureDeviceMenuItems() const {
        return captureDeviceMenuItems_;
    }
    platform::CaptureSession* CaptureSession() const { return captureSession_.get(); }
    // Lists the devices in the Video menu, and in `menu` too when one is given.
    void RefreshCaptureDeviceList(std::shared_ptr<platform::MenuItem> menu) override;
    // Switches capture to the item's device (or off); true when the session was reconfigured.
    bool ChooseCameraInputByMenu(std::shared_ptr<platform::MenuItem> item) override;
    bool CameraCameraDisabled_Action();
    // Every movie pane's control bar shows again whether a camera is in use.
    void RefreshMovieControls();

    // Forwarded to the OBS link's text variables; dropped before the link exists.
    void SetTextVariable(const std::string& name, const std::string& value) override;

    // Menu handlers, each serving the item of the name in the middle of its own. True: handled.
    // Without preferences the settings commands change nothing and answer false.
    bool CameraMatrixSettings_Action();
    // Shows the OBS connection popover centred on the main window; the open one when there is one.
    bool CameraOBSSettings_Action();
    bool MenuCheckForUpdates_Action();
    bool StopRecordingOnBackAlways_Action();
    bool StopRecordingOnBackAsk_Action();
    bool StopRecordingOnBackNever_Action();
    bool StopRecordingOnGoToCueAlways_Action();
    bool StopRecordingOnGoToCueAsk_Action();
    bool StopRecordingOnGoToCueNever_Action();
    bool VideoCreateChapterForScenes_Action();
    bool VideoCreateChaptersForCueTriggers_Action();
    bool VideoInvertScrollWheel_Action();
    // Each sends its request while the OBS link is connected, and answers true either way.
    bool CameraOBSPause_Action();
    bool CameraOBSRecord_Action();
    bool CameraOBSResume_Action();
    bool CameraOBSStop_Action();

    // The program's own OSC commands ("/zevrin/<command>[/<name>]"), from the console link and
    // from the UDP port: recording, chapters and bringing a program to the front. Anything
    // else is dropped without a word.
    void HandleZevrinCommand(const std::string& address,
                             const std::vector<ObrelOSC::OSCParameter>& arguments);

private:
    struct MenuHandler {
        const char* itemName;
        bool (App::*action)();
    };
    static const std::vector<MenuHandler>& MenuHandlers();

    void RunOpeningSteps();
    // Capture goes off after the chosen camera could not be opened or failed later.
    void CameraFailed(const std::string& name);
    // Start-up's first step: the crash reporter for the DSN setting, the reports earlier runs
    // left, then its options.
    void InitializeSentry();
    void OpeningFailed(std::exception_ptr error);
    bool IsMenuBarWindowOpen() const;
    bool WriteStopRecordingPair(bool Preferences::*flag, bool Preferences::*prompt, bool flagValue,
                                bool promptValue);
    bool ToggleChapterSetting(const std::shared_ptr<platform::MenuItem>& item,
                              bool Preferences::*setting);
    bool SendToConnectedOBS(void (OBSRecordControl::*request)());
    void ShowApp(const std::string& name);
    const QIcon& RecordingIcon();

    AppFactories factories_;
    std::shared_ptr<MainMenuBar> menuBar_;
    ShowData show_;

    std::shared_ptr<CrashReporter> sentry_;
    UnhandledExceptionReport unhandledReport_;
    std::shared_ptr<UpdateChecker> sparkle_;
    std::shared_ptr<LibLTC> ltc_;
    std::shared_ptr<platform::Appearance> darkMode_;
    std::shared_ptr<Preferences> prefs_;
    std::shared_ptr<OBSRecordControl> obs_;
    QPointer<QWidget> mainWindow_;
    // The settings as the quit saved them, whether a change came too late for a save of its own,
    // and whether the quit's save was told.
    std::optional<std::string> settingsSavedAtQuit_;
    bool settingsTooLateAtQuit_ = false;
    bool settingsToldAtQuit_ = false;
    // The window's movie panes; asked only while the window lives.
    MoviePanesOwner* mainWindowPanes_ = nullptr;
    // The full-screen windows made for the panes, to find the open one among them.
    std::vector<QPointer<FullScreenVideo>> fullScreenWindows_;

    std::shared_ptr<platform::CaptureDevice> captureDevice_;
    std::shared_ptr<platform::CaptureInput> captureDeviceInput_;
    std::vector<std::shared_ptr<platform::CaptureDevice>> captureDeviceList_;
    std::vector<std::shared_ptr<platform::MenuItem>> captureDeviceMenuItems_;
    std::unique_ptr<platform::CaptureSession> captureSession_;

    std::vector<RecordingIndicator*> recordingIndicators_;
    winStopRecordingPopover* stopRecordingPopover_ = nullptr;
    bool recordingPrivate_ = false;
    FullScreenRecording* fullScreenMediaPlayer_ = nullptr;
    QIcon applicationIcon_;
    std::optional<QIcon> recordingIcon_;
    std::string timeStampFormat_;
};

// The application object; throws platform::NilObjectException while none exists.
class App& App();
// The same, or null while none exists.
class App* ExistingApp();
