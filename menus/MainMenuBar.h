#pragma once
// The application's one menu bar: File, Edit, View, Video, TimeCode and Help, built in code item
// by item. The bar defines names, captions and shortcuts only; what a command does is the
// handler that the application object or the main window registers under the item's name:
//
//   bar->ApplicationHandlers().Add("CameraOBSRecord", [this] { ...; return true; });
//   bar->AttachWindow(mainWindow);
//   bar->WindowHandlers(mainWindow).AddIndexed("RecallView", [this](int index) { ... });
//
// Other code reaches an item by its name, through the accessors below.
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "platform/Menu.h"

class MainMenuBar : public platform::MenuBar {
public:
    // The one shared bar, built on the first request. A build that fails keeps no instance and
    // passes its exception on; the next request builds anew.
    static std::shared_ptr<MainMenuBar> Shared();
    // A new bar with its six menus; Quit already answers by quitting the application.
    static std::shared_ptr<MainMenuBar> Create();

    // Runs the six builders in bar order. At the first exception it builds nothing more and
    // passes the exception on; what was added stays on the bar.
    void Constructor();

    // Each appends one top-level menu with its items to this bar.
    void FileMenu();
    void EditMenu();
    void ViewMenu();
    void CameraMenu();
    void TimeCodeMenu();
    void HelpMenu();

private:
    // Makes one item, setting its properties in the fixed order, and appends it to the menu
    // reached from the bar through `parentPath`, looked up afresh. A missing menu throws
    // NilObjectException. No shortcut leaves the property unset (separators, submenu headers).
    void AddItem(std::initializer_list<std::string_view> parentPath, const std::string& name,
                 bool autoEnabled, std::optional<int> index, const std::string& text,
                 std::optional<std::string> shortcut);
};

// Quits through the normal path: every window is closed, then the event loop ends, so the
// application's closing code runs. Answers true.
bool QuitApplication();

// The items of the application's menu bar by name. Each throws NilObjectException when the
// application has no menu bar and answers null when no item bears the name.
std::shared_ptr<platform::MenuItem> TimeCodeMenu();
std::shared_ptr<platform::MenuItem> TimeCodeUDP();
std::shared_ptr<platform::MenuItem> CameraMenu();
std::shared_ptr<platform::MenuItem> CameraOBSRecord();
std::shared_ptr<platform::MenuItem> CameraOBSPause();
std::shared_ptr<platform::MenuItem> CameraOBSResume();
std::shared_ptr<platform::MenuItem> CameraOBSStop();
std::shared_ptr<platform::MenuItem> CameraOBSSettings();
std::shared_ptr<platform::MenuItem> VideoInvertScrollWheel();
std::shared_ptr<platform::MenuItem> VideoCreateChapterForScenes();
std::shared_ptr<platform::MenuItem> VideoCreateChaptersForCueTriggers();
std::shared_ptr<platform::MenuItem> StopRecordingOnBackNever();
std::shared_ptr<platform::MenuItem> StopRecordingOnBackAlways();
std::shared_ptr<platform::MenuItem> StopRecordingOnBackAsk();
std::shared_ptr<platform::MenuItem> StopRecordingOnGoToCueNever();
std::shared_ptr<platform::MenuItem> StopRecordingOnGoToCueAlways();
std::shared_ptr<platform::MenuItem> StopRecordingOnGoToCueAsk();
std::shared_ptr<platform::MenuItem> CameraCameraDisabled();
std::shared_ptr<platform::MenuItem> MenuCheckForUpdates();
std::shared_ptr<platform::MenuItem> MenuBuildNumber();
