/*
 * Runs the program's life from start-up to quit. The constructor saves the icon, takes the menu
 * bar and fills the hooks through which lower layers reach the application. Once the event loop
 * runs, Event_Opening makes the shared objects in a fixed order, because the LTC reader,
 * preferences, OBS link and capture session must exist before the main window reads them. Menu
 * commands then arrive through one table of handlers, change the preferences and save them.
 * Event_Closing stops the camera and saves the settings within a time bound, and the destructor
 * deletes the window before it clears the hooks.
 */
#include "app/App.h"

#include <QApplication>
#include <QGuiApplication>
#include <QLocale>
#include <QTimer>
#include <QWidget>
#include <cmath>
#include <iostream>

#include "app/CrashReporter.h"
#include "app/OBSLinkViews.h"
#include "console/ZevrinCommands.h"
#include "controls/UIContainerList.h"
#include "cues/UICueList.h"
#include "cues/UICueListCue.h"
#include "devices/AudioInput.h"
#include "devices/LibLTC.h"
#include "fullscreen/EventSearch.h"
#include "fullscreen/FullScreenVideo.h"
#include "log/RegisterLogRowViews.h"
#include "log/TimeStampFormat.h"
#include "media/CaptureSession.h"
#include "menus/MainMenuBar.h"
#include "moviepane/EventSearchWindow.h"
#include "moviepane/FullScreenWindow.h"
#include "obs/AppOBS.h"
#include "platform/Appearance.h"
#include "platform/Application.h"
#include "platform/Dialogs.h"
#include "platform/Errors.h"
#include "platform/FileWriter.h"
#include "platform/Guard.h"
#include "prefs/Preferences.h"
#include "prefs/PreferencesFormat.h"
#include "show/CueListRow.h"
#include "show/LogRowViews.h"

namespace {

// The newest application object: the constructor sets it unconditionally, and a destructor resets
// it only when it still names the object being destroyed.
class App* current = nullptr;

}  // namespace

// The default MakeMainWindow yields a null window, which RunOpeningSteps accepts: it finishes its
// other steps and shows nothing.
AppFactories::AppFactories()
    : MakeAudioSystem(MakePortAudioSystem),
      MakeCaptureBackend(platform::MakeQtCaptureBackend),
      MakeOBSLink([] { return std::make_shared<OBSSocket>(); }),
      MakeMainWindow([]() -> QWidget* { return nullptr; }),
      Quit([] { QuitApplication(); }) {}

// Matches the registered player against the windows this object made. A player that is not one of
// them gives null, and since the player is compared but never dereferenced, a foreign pointer does
// no harm here.
FullScreenVideo* App::FullScreenVideoWindow() const {
    if (!fullScreenMediaPlayer_) return nullptr;
    for (const QPointer<FullScreenVideo>& window : fullScreenWindows_) {
        // The cast turns the window into the base type before comparing, so both sides are the
        // same kind of pointer even if that base does not sit at the start of the object. A
        // destroyed window's QPointer is null and is skipped.
        if (window && static_cast<FullScreenRecording*>(window.data()) == fullScreenMediaPlayer_)
            return window.data();
    }
    return nullptr;
}

class App& App() {
    if (!current) throw platform::NilObjectException("no application object");
    return *current;
}

class App* ExistingApp() {
    return current;
}

App::App(AppFactories factories)
    : factories_(std::move(factories)), timeStampFormat_(kDefaultTimeStampFormat) {
    // Kept so that the destructor can put it back if the program ends while the recording picture
    // is shown.
    applicationIcon_ = QGuiApplication::windowIcon();
    menuBar_ = MainMenuBar::Shared();
    platform::SetApplicationMenuBar(menuBar_);
    // From here on App() and ExistingApp() return this object, although its shared objects stay
    // null until Event_Opening has run.
    current = this;
    // The application object begins a run: no quit has begun in it.
    platform::Application::ForgetQuitBound();

    // Every hook the lower layers leave for the application; the destructor clears each.
    RegisteredShow.Set(&show_);
    platform::UnhandledExceptionHandlers.Set(
        [this](std::exception_ptr error) { Event_UnhandledException(error); });
    RecordingApp::Registered.Set(this);
    FullScreenWindow::Factories.Set([this]() -> FullScreenWindow* {
        // Entries of destroyed windows are dropped whenever a new window is made, so the list does
        // not grow with each opening. It holds QPointers and owns none of the windows.
        std::erase_if(fullScreenWindows_,
                      [](const QPointer<FullScreenVideo>& window) { return window.isNull(); });
        auto* window = new FullScreenVideo();
        fullScreenWindows_.emplace_back(window);
        return window;
    });
    EventSearchWindow::Factories.Set(&EventSearch::Create);
    CueViewsApp::Registered.Set(this);
    UIContainerList::RowFactory.Set(MakeCueRowFactory());
    CueListRow::Factories.Set(&UICueListCue::MakeStandalone);
    CameraApp::Registered.Set(this);
    LogRowViewFactory::Registered.Set(MakeLogRowViews(timeStampFormat_));
    Preferences::SetMenuItemChecked.Set([](const std::string& itemName, bool checked) {
        // The item is looked up by name on each call, and a name without an item is passed over.
        if (auto item = platform::ApplicationMenuItem(itemName)) item->SetHasCheckMark(checked);
    });
    for (const MenuHandler& handler : MenuHandlers()) {
        // The member pointer is copied into the lambda, and its result tells the menu whether the
        // command was handled.
        menuBar_->ApplicationHandlers().Add(
            handler.itemName, [this, action = handler.action] { return (this->*action)(); });
    }
    menuBar_->MenuBarSelected.Set([this] { Event_MenuBarSelected(); });
    ZevrinCommandHandlers.Set(
        [this](const std::string& address, const std::vector<ObrelOSC::OSCParameter>& arguments) {
            HandleZevrinCommand(address, arguments);
        });
}

App::~App() {
    // The window goes first: what it holds may still reach the application as it closes.
    delete mainWindow_;
    // The device items answer to this object: none may stay in the shared menu bar.
    for (const auto& item : captureDeviceMenuItems_) {
        if (item) item->Close();
    }
    if (recordingPrivate_) QGuiApplication::setWindowIcon(applicationIcon_);
    // A newer application object has taken the hooks over; they are its to clear.
    if (current != this) return;

    ZevrinCommandHandlers.Clear();
    menuBar_->MenuBarSelected.Clear();
    for (const MenuHandler& handler : MenuHandlers()) {
        menuBar_->ApplicationHandlers().Remove(handler.itemName);
    }
    Preferences::SetMenuItemChecked.Clear();
    // Members are destroyed after this body ends, so the preferences, the OBS link and the dark
    // look are still alive while their registrations are withdrawn.
    RegisteredPrefs.ClearIf(prefs_.get());
    RegisteredOBS.ClearIf(OBSLink());
    platform::RegisteredDarkMode.ClearIf(darkMode_.get());
    CueViewsApp::Registered.Clear();
    UIContainerList::RowFactory.Clear();
    CueListRow::Factories.Clear();
    CameraApp::Registered.Clear();
    LogRowViewFactory::Registered.Clear();
    EventSearchWindow::Factories.Clear();
    FullScreenWindow::Factories.Clear();
    RecordingApp::Registered.Clear();
    RegisteredShow.Clear();
    platform::UnhandledExceptionHandlers.Clear();
    current = nullptr;
}

// The constructor and the destructor walk this same table, so each handler that is added is also
// removed. A new menu command needs its entry here to be reachable.
const std::vector<App::MenuHandler>& App::MenuHandlers() {
    static const std::vector<MenuHandler> handlers = {
        {"CameraCameraDisabled", &App::CameraCameraDisabled_Action},
        {"CameraMatrixSettings", &App::CameraMatrixSettings_Action},
        {"CameraOBSPause", &App::CameraOBSPause_Action},
        {"CameraOBSRecord", &App::CameraOBSRecord_Action},
        {"CameraOBSResume", &App::CameraOBSResume_Action},
        {"CameraOBSSettings", &App::CameraOBSSettings_Action},
        {"CameraOBSStop", &App::CameraOBSStop_Action},
        {"MenuCheckForUpdates", &App::MenuCheckForUpdates_Action},
        {"StopRecordingOnBackAlways", &App::StopRecordingOnBackAlways_Action},
        {"StopRecordingOnBackAsk", &App::StopRecordingOnBackAsk_Action},
        {"StopRecordingOnBackNever", &App::StopRecordingOnBackNever_Action},
        {"StopRecordingOnGoToCueAlways", &App::StopRecordingOnGoToCueAlways_Action},
        {"StopRecordingOnGoToCueAsk", &App::StopRecordingOnGoToCueAsk_Action},
        {"StopRecordingOnGoToCueNever", &App::StopRecordingOnGoToCueNever_Action},
        {"VideoCreateChapterForScenes", &App::VideoCreateChapterForScenes_Action},
        {"VideoCreateChaptersForCueTriggers", &App::VideoCreateChaptersForCueTriggers_Action},
        {"VideoInvertScrollWheel", &App::VideoInvertScrollWheel_Action},
    };
    return handlers;
}

void App::ScheduleEvents() {
    // A zero timer fires once the event loop runs. Passing this as the context cancels the call if
    // the object is destroyed first, and Guard stands between the handler and Qt, whose event loop
    // is not made to carry exceptions.
    QTimer::singleShot(0, this, [this] { platform::Guard([this] { Event_Opening(); }); });
    connect(qApp, &QCoreApplication::aboutToQuit, this,
            [this] { platform::Guard([this] { Event_Closing(); }); });
}

void App::Event_Opening() {
    // Nothing is rolled back on a throw: objects made by earlier steps stay, later ones stay null.
    // That is why the other methods test their pointers before use.
    try {
        RunOpeningSteps();
    } catch (...) {
        OpeningFailed(std::current_exception());
    }
}

void App::RunOpeningSteps() {
    // Runs before the other steps, so whatever reporter it makes is there when a later step throws
    // into OpeningFailed.
    InitializeSentry();

    // There is no update framework on this platform: Sparkle stays null.

    // libltc is linked, so the reader is always made; without inputs its menu offers UDP only.
    ltc_ = LibLTC::Create(factories_.MakeAudioSystem(), TimeCodeMenu());

    // Time code over UDP starts switched on, with the item's mark set to agree.
    if (auto udp = TimeCodeUDP()) {
        udp->SetEnabled(true);
        udp->SetHasCheckMark(true);
    }

    darkMode_ = platform::Appearance::Dark();
    platform::RegisteredDarkMode.Set(darkMode_.get());

    prefs_ = std::make_shared<Preferences>();
    RegisteredPrefs.Set(prefs_.get());

    if (sentry_) sentry_->SetUser({"En", QLocale::system().name().toStdString()});

    obs_ = factories_.MakeOBSLink();
    // OBSLink() is null when the factory supplied some other recording control, so in that case
    // null is registered.
    RegisteredOBS.Set(OBSLink());
    // A stand-in recording control raises nothing.
    if (OBSSocket* link = OBSLink()) ShowOBSLinkInApplication(*link);

    captureSession_ = std::make_unique<platform::CaptureSession>(factories_.MakeCaptureBackend());
    platform::CaptureSession::Shared.Set(captureSession_.get());
    captureSession_->InputFailed.Set([this](std::shared_ptr<platform::CaptureDevice> device) {
        // A failure can arrive after the user has moved to another camera. Ignoring devices other
        // than the current one keeps a late report from switching off the new camera.
        if (device != captureDevice_) return;
        captureDeviceInput_.reset();
        captureDevice_.reset();
        // The name is still readable after captureDevice_ was reset, because the device parameter
        // holds its own reference.
        CameraFailed(device->Name);
    });
    // No camera is chosen yet, so this first listing puts the check mark on the disabled item.
    RefreshCaptureDeviceList(nullptr);
    captureSession_->StartRunning();

    if (auto buildNumber = MenuBuildNumber()) {
        buildNumber->SetText("Build Number " + std::to_string(kBuildNumber));
    }

    // The window's own opening reads everything made above.
    const AppMainWindow made = factories_.MakeMainWindow();
    mainWindow_ = made.Window;
    mainWindowPanes_ = made.Panes;
    if (mainWindow_) {
        mainWindow_->show();
        mainWindow_->raise();
        mainWindow_->activateWindow();
    }
}

// Reports the error before deciding whether to tell the user, so it is reported in both outcomes.
// If MakeMainWindow throws before any window with the menu bar is visible, the user gets the
// message box and the program quits.
void App::OpeningFailed(std::exception_ptr error) {
    const std::string reason = platform::DescribeException(error);
    platform::ReportUnhandledException(error);
    // The menu bar lives in a window: without one the user could neither see nor quit us.
    if (IsMenuBarWindowOpen()) return;
    platform::Dialogs::MessageBox("Zevrin could not start: " + reason);
    factories_.Quit();
}

bool App::IsMenuBarWindowOpen() const {
    for (QWidget* window : QApplication::topLevelWidgets()) {
        // Both conditions matter: a hidden window that carries the menu bar gives the user nothing
        // to work with.
        if (window->isVisible() && menuBar_->IsAttached(window)) return true;
    }
    return false;
}

void App::Event_Closing() {
    // The bound starts before the camera is stopped, so the time StopRunning takes counts against
    // it and leaves less for the settings.
    platform::Application::StartQuitBound();
    if (captureSession_) captureSession_->StopRunning();
    if (!prefs_) return;
    SaveSettingsAtQuit();
    // The writer tells how the save went, within what is left of the quit's one bound.
    platform::FileWriter::Drain(platform::Application::QuitTimeLeft());
    // The program ends: the box a running program would keep quiet about cannot wait.
    if (const std::string text = TellSettingsAtQuit(); !text.empty()) std::cerr << text << '\n';
}

// The first call saves even when no time is left, because the empty optional equals no text. A
// later call with the same settings returns at once; one with changed settings saves again while
// time remains, and otherwise only sets settingsTooLateAtQuit_.
void App::SaveSettingsAtQuit() {
    platform::Application::StartQuitBound();
    if (!prefs_) return;
    // The formatted text serves as the snapshot, so a change counts only if it shows in what the
    // formatter writes.
    std::string settings = prefs::FormatPreferences(*prefs_);
    if (settings == settingsSavedAtQuit_) return;
    if (settingsSavedAtQuit_ && platform::Application::QuitTimeLeft().count() == 0) {
        settingsTooLateAtQuit_ = true;
        return;
    }
    settingsSavedAtQuit_ = std::move(settings);
    prefs_->Save();
}

std::string App::TellSettingsAtQuit() {
    if (!prefs_ || settingsToldAtQuit_) return {};
    std::string text;
    // A save still running is tested first, since it may not have recorded its outcome yet. A
    // change that came too late gets the same text, as it too is missing from the file.
    if (prefs_->Saving() || settingsTooLateAtQuit_)
        text =
            "The settings were not saved: the disk had not finished writing them when Zevrin "
            "quit, and the settings file keeps what it held before.";
    else if (!prefs_->SaveFailure().empty())
        text = "The settings could not be saved: " + prefs_->SaveFailure();
    // An empty answer leaves the flag down, so a later call can still tell of a failure that shows
    // up after this one.
    settingsToldAtQuit_ = !text.empty();
    return text;
}

void App::Event_MenuBarSelected() {
    if (prefs_) {
        // Exactly one of the three items ends up marked. Flag true with prompt false marks always,
        // both false marks never, and prompt true marks ask whatever the flag is.
        const auto markPair = [](const std::shared_ptr<platform::MenuItem>& always,
                                 const std::shared_ptr<platform::MenuItem>& never,
                                 const std::shared_ptr<platform::MenuItem>& ask, bool flag,
                                 bool prompt) {
            // A true prompt wins over the flag, as the main window decides.
            if (always) always->SetHasCheckMark(flag && !prompt);
            if (never) never->SetHasCheckMark(!flag && !prompt);
            if (ask) ask->SetHasCheckMark(prompt);
        };
        markPair(StopRecordingOnBackAlways(), StopRecordingOnBackNever(), StopRecordingOnBackAsk(),
                 prefs_->StopRecordingOnBack, prefs_->StopRecordingOnBackPrompt);
        markPair(StopRecordingOnGoToCueAlways(), StopRecordingOnGoToCueNever(),
                 StopRecordingOnGoToCueAsk(), prefs_->StopRecordingOnGoToCue,
                 prefs_->StopRecordingOnGoToCuePrompt);
        if (auto invert = VideoInvertScrollWheel()) {
            invert->SetHasCheckMark(prefs_->InvertScrollDirection);
        }
    }
    if (auto updates = MenuCheckForUpdates()) updates->SetEnabled(sparkle_ != nullptr);
    if (ltc_) ltc_->PopulateMenu();
}

void App::SetTextVariable(const std::string& name, const std::string& value) {
    if (auto* link = OBSLink()) link->TextVariable(name, value);
}

bool App::MenuCheckForUpdates_Action() {
    if (!sparkle_) return false;
    sparkle_->CheckForUpdates();
    return true;
}

// Sets both fields before the single save, so a half-changed pair is never handed to it. The check
// marks are not touched here; Event_MenuBarSelected derives them from the two fields.
bool App::WriteStopRecordingPair(bool Preferences::*flag, bool Preferences::*prompt, bool flagValue,
                                 bool promptValue) {
    if (!prefs_) return false;
    (*prefs_).*flag = flagValue;
    (*prefs_).*prompt = promptValue;
    prefs_->Save();
    return true;
}

bool App::StopRecordingOnBackAlways_Action() {
    return WriteStopRecordingPair(&Preferences::StopRecordingOnBack,
                                  &Preferences::StopRecordingOnBackPrompt, true, false);
}
// Ask is stored as flag false and prompt true. The flag has no effect while the prompt is on, so
// Always and Never are the two states with the prompt off.
bool App::StopRecordingOnBackAsk_Action() {
    return WriteStopRecordingPair(&Preferences::StopRecordingOnBack,
                                  &Preferences::StopRecordingOnBackPrompt, false, true);
}
bool App::StopRecordingOnBackNever_Action() {
    return WriteStopRecordingPair(&Preferences::StopRecordingOnBack,
                                  &Preferences::StopRecordingOnBackPrompt, false, false);
}
bool App::StopRecordingOnGoToCueAlways_Action() {
    return WriteStopRecordingPair(&Preferences::StopRecordingOnGoToCue,
                                  &Preferences::StopRecordingOnGoToCuePrompt, true, false);
}
bool App::StopRecordingOnGoToCueAsk_Action() {
    return WriteStopRecordingPair(&Preferences::StopRecordingOnGoToCue,
                                  &Preferences::StopRecordingOnGoToCuePrompt, false, true);
}
bool App::StopRecordingOnGoToCueNever_Action() {
    return WriteStopRecordingPair(&Preferences::StopRecordingOnGoToCue,
                                  &Preferences::StopRecordingOnGoToCuePrompt, false, false);
}

bool App::ToggleChapterSetting(const std::shared_ptr<platform::MenuItem>& item,
                               bool Preferences::*setting) {
    // The item is required as well as the preferences, because the new value is read back from its
    // mark. Event_MenuBarSelected does not refresh the chapter items, so the mark must already
    // agree with the setting when this runs.
    if (!prefs_ || !item) return false;
    // The check mark holds the state; the setting follows it.
    item->SetHasCheckMark(!item->HasCheckMark());
    (*prefs_).*setting = item->HasCheckMark();
    prefs_->Save();
    return true;
}

bool App::VideoCreateChapterForScenes_Action() {
    return ToggleChapterSetting(VideoCreateChapterForScenes(),
                                &Preferences::CreateChaptersForScenes);
}

bool App::VideoCreateChaptersForCueTriggers_Action() {
    return ToggleChapterSetting(VideoCreateChaptersForCueTriggers(),
                                &Preferences::CreateChaptersForCues);
}

bool App::VideoInvertScrollWheel_Action() {
    if (!prefs_) return false;
    prefs_->InvertScrollDirection = !prefs_->InvertScrollDirection;
    prefs_->Save();
    // Only the sign changes, and it always ends in step with the setting.
    const double speed = std::abs(prefs_->ScrubSpeed);
    // Taking the absolute value first makes this independent of the old sign. A speed of 2 becomes
    // -2 when inversion goes on and 2 when it goes off; a speed already at -2 stays -2 when
    // inversion goes on.
    prefs_->ScrubSpeed = prefs_->InvertScrollDirection ? -speed : speed;
    return true;
}
