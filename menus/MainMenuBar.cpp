/*
 * Builds the application's menu bar and offers its items to other code by name. Shared makes the
 * bar once through Create, which registers the quit handler and runs the builders; each builder
 * passes its items to AddItem, which finds the parent by its path of names and appends there. A
 * menu must therefore be added before its items, and the order of the calls is the order in the
 * menu. The functions at the end look items up by the same names, so the strings there and in the
 * builders have to agree.
 */
#include "menus/MainMenuBar.h"

#include <QApplication>
#include <QCoreApplication>

#include "platform/Errors.h"

namespace {

constexpr bool kOn = true;
constexpr bool kOff = false;
// Not the same as 0, which is a real index: Reset Views uses it.
const std::optional<int> kNoIndex;
// Leaves the shortcut property untouched, unlike kNone below, which sets it to an empty text.
const std::optional<std::string> kNotSet;
// The empty text: set, but no key.
const std::string kNone;

// Returns a reference, so that Shared can fill the pointer and the exit routine can empty the same
// one.
std::shared_ptr<MainMenuBar>& SharedInstance() {
    static std::shared_ptr<MainMenuBar> instance;
    return instance;
}

}  // namespace

// The exit routine is registered only after a build has succeeded. It drops this one reference; a
// caller that still holds the bar keeps it alive beyond that.
std::shared_ptr<MainMenuBar> MainMenuBar::Shared() {
    auto& instance = SharedInstance();
    if (!instance) {
        instance = Create();
        // Its actions must go while the application still exists.
        qAddPostRoutine([] { SharedInstance().reset(); });
    }
    return instance;
}

// If a builder throws, the half-built bar goes with the local pointer and the caller gets none.
std::shared_ptr<MainMenuBar> MainMenuBar::Create() {
    auto bar = std::make_shared<MainMenuBar>();
    bar->DefaultHandlers().Add("FileQuit", QuitApplication);
    bar->Constructor();
    return bar;
}

void MainMenuBar::Constructor() {
    FileMenu();
    EditMenu();
    ViewMenu();
    CameraMenu();
    TimeCodeMenu();
    HelpMenu();
}

// The item gets its properties before it joins a menu, so a failed path lookup leaves the bar as
// it was. An empty path makes a top-level menu.
void MainMenuBar::AddItem(std::initializer_list<std::string_view> parentPath,
                          const std::string& name, bool autoEnabled, std::optional<int> index,
                          const std::string& text, std::optional<std::string> shortcut) {
    auto item = std::make_shared<platform::MenuItem>();
    item->SetName(name);
    item->SetAutoEnabled(autoEnabled);
    if (index) item->SetIndex(*index);
    item->SetText(text);
    item->SetVisible(true);
    if (shortcut) item->SetShortcut(std::move(*shortcut));

    platform::MenuItem* parent = this;
    // Keeps the menu that parent points to alive while the next name is looked up.
    std::shared_ptr<platform::MenuItem> found;
    // Each name is sought from the menu found before it: for a recall item ViewMenu is taken from
    // the bar, then RecallViewMenu from ViewMenu.
    for (std::string_view menuName : parentPath) {
        found = parent->Child(menuName);
        if (!found) throw platform::NilObjectException("no menu named " + std::string(menuName));
        parent = found.get();
    }
    parent->AddMenu(std::move(item));
}

// The numbers in the separators' names tell nothing of their order: 7 stands above 6.
void MainMenuBar::FileMenu() {
    AddItem({}, "FileMenu", kOn, kNoIndex, "&File", kNone);
    AddItem({"FileMenu"}, "FileNewWindow", kOn, kNoIndex, "New Window", "Cmd+N");
    AddItem({"FileMenu"}, "FileManageConnections", kOn, kNoIndex, "Manage Connections", "Cmd+K");
    AddItem({"FileMenu"}, "UntitledSeparator0", kOn, kNoIndex, "-", kNotSet);
    AddItem({"FileMenu"}, "MenuBuildNumber", kOff, kNoIndex, "Build Number Unknown", kNone);
    AddItem({"FileMenu"}, "UntitledSeparator7", kOn, kNoIndex, "-", kNotSet);
    AddItem({"FileMenu"}, "MenuCheckForUpdates", kOn, kNoIndex, "Check For Updates...", kNone);
    AddItem({"FileMenu"}, "UntitledSeparator6", kOn, kNoIndex, "-", kNotSet);
    AddItem({"FileMenu"}, "FileQuit", kOn, kNoIndex, "&Quit", "Cmd+Q");
    // A popover, the cue search or full screen in front must not keep the user from quitting.
    FindItem("FileQuit")->SetShortcutInEveryWindow(true);
}

// No handler for these commands is registered here; Create adds one for FileQuit alone.
void MainMenuBar::EditMenu() {
    AddItem({}, "EditMenu", kOn, kNoIndex, "&Edit", kNone);
    AddItem({"EditMenu"}, "EditUndo", kOn, kNoIndex, "&Undo", "Cmd+Z");
    AddItem({"EditMenu"}, "EditSeparator1", kOn, kNoIndex, "-", kNotSet);
    AddItem({"EditMenu"}, "EditCut", kOn, kNoIndex, "Cu&t", "Cmd+X");
    AddItem({"EditMenu"}, "EditCopy", kOn, kNoIndex, "&Copy", "Cmd+C");
    AddItem({"EditMenu"}, "EditPaste", kOn, kNoIndex, "&Paste", "Cmd+V");
    AddItem({"EditMenu"}, "EditClear", kOn, kNoIndex, "&Delete", "del");
    AddItem({"EditMenu"}, "EditSeparator2", kOn, kNoIndex, "-", kNotSet);
    AddItem({"EditMenu"}, "EditSelectAll", kOn, kNoIndex, "Select &All", "Cmd+A");
}

void MainMenuBar::ViewMenu() {
    AddItem({}, "ViewMenu", kOn, kNoIndex, "View", kNone);
    AddItem({"ViewMenu"}, "ViewNext", kOn, kNoIndex, "Next Movie Player", "Tab");
    AddItem({"ViewMenu"}, "ViewFullScreen", kOn, kNoIndex, "Enter Full Screen", "Cmd+F");
    AddItem({"ViewMenu"}, "UntitledSeparator4", kOn, kNoIndex, "-", kNotSet);
    AddItem({"ViewMenu"}, "RecallViewMenu", kOn, kNoIndex, "Recall View", kNotSet);
    // The nine items share one name and differ by index, so a single indexed handler can serve
    // them. For n = 3 the item reads "Recall View 3", has index 3 and answers to Cmd+3.
    for (int n = 1; n <= 9; ++n) {
        const std::string digit = std::to_string(n);
        AddItem({"ViewMenu", "RecallViewMenu"}, "RecallView", kOn, n, "Recall View " + digit,
                "Cmd+" + digit);
    }
    AddItem({"ViewMenu"}, "ViewSaveView", kOn, kNoIndex, "Save View", kNotSet);
    // The same scheme under another name: n = 3 gives "Save View 3" on Cmd+Option+3.
    for (int n = 1; n <= 9; ++n) {
        const std::string digit = std::to_string(n);
        AddItem({"ViewMenu", "ViewSaveView"}, "SaveView", kOn, n, "Save View " + digit,
                "Cmd+Option+" + digit);
    }
    // Bears the name of the recall items with index 0, so a handler for RecallView has to expect 0
    // to 9. It sits in the View menu itself, not in the submenu.
    AddItem({"ViewMenu"}, "RecallView", kOn, 0, "Reset Views", "Cmd+0");
    AddItem({"ViewMenu"}, "UntitledSeparator5", kOn, kNoIndex, "-", kNotSet);
    AddItem({"ViewMenu"}, "ViewRefreshCueList", kOn, kNoIndex, "Refresh Cue List", "Cmd+Shift+R");
    AddItem({"ViewMenu"}, "ViewResetCueTimers", kOn, kNoIndex, "Reset Cue Timers", kNone);
}

// Name and caption differ: code looks for CameraMenu, the user reads Video.
void MainMenuBar::CameraMenu() {
    AddItem({}, "CameraMenu", kOn, kNoIndex, "&Video", kNone);
    // The four recording commands have auto-enabling off, while the settings item below them has
    // it on.
    AddItem({"CameraMenu"}, "CameraOBSRecord", kOff, kNoIndex, "OBS &Record", "Cmd+R");
    AddItem({"CameraMenu"}, "CameraOBSPause", kOff, kNoIndex, "OBS &Pause Recording", kNone);
    AddItem({"CameraMenu"}, "CameraOBSResume", kOff, kNoIndex, "OBS R&esume Recording", kNone);
    AddItem({"CameraMenu"}, "CameraOBSStop", kOff, kNoIndex, "OBS &Stop", "Cmd+.");
    AddItem({"CameraMenu"}, "CameraOBSSettings", kOn, kNoIndex, "&OBS Disconnected...", kNone);
    AddItem({"CameraMenu"}, "UntitledSeparator9", kOn, kNoIndex, "-", kNotSet);
    AddItem({"CameraMenu"}, "VideoInvertScrollWheel", kOn, kNoIndex, "Invert Scroll Wheel", kNone);
    AddItem({"CameraMenu"}, "UntitledSeparator", kOn, kNoIndex, "-", kNotSet);
    AddItem({"CameraMenu"}, "VideoCreateChapterForScenes", kOn, kNoIndex,
            "Create Chapters For S&cenes", kNone);
    AddItem({"CameraMenu"}, "VideoCreateChaptersForCueTriggers", kOn, kNoIndex,
            "Create Chapters For Cue &Triggers", kNone);
    AddItem({"CameraMenu"}, "UntitledSeparator3", kOn, kNoIndex, "-", kNotSet);
    // This submenu and the next show the same three captions, so the names of their items carry
    // the submenu's subject; a lookup by name could not tell them apart otherwise.
    AddItem({"CameraMenu"}, "VideoStopRecordingOnBack", kOn, kNoIndex, "Stop Recording On Back",
            kNotSet);
    AddItem({"CameraMenu", "VideoStopRecordingOnBack"}, "StopRecordingOnBackNever", kOn, kNoIndex,
            "Never Stop", kNone);
    AddItem({"CameraMenu", "VideoStopRecordingOnBack"}, "StopRecordingOnBackAlways", kOn, kNoIndex,
            "Always Stop", kNone);
    AddItem({"CameraMenu", "VideoStopRecordingOnBack"}, "StopRecordingOnBackAsk", kOn, kNoIndex,
            "Ask Each Time", kNone);
    AddItem({"CameraMenu"}, "VideoStopRecordingOnGoToCue", kOn, kNoIndex,
            "Stop Recording On GoToCue", kNotSet);
    AddItem({"CameraMenu", "VideoStopRecordingOnGoToCue"}, "StopRecordingOnGoToCueNever", kOn,
            kNoIndex, "Never Stop", kNone);
    AddItem({"CameraMenu", "VideoStopRecordingOnGoToCue"}, "StopRecordingOnGoToCueAlways", kOn,
            kNoIndex, "Always Stop", kNone);
    AddItem({"CameraMenu", "VideoStopRecordingOnGoToCue"}, "StopRecordingOnGoToCueAsk", kOn,
            kNoIndex, "Ask Each Time", kNone);
    AddItem({"CameraMenu"}, "UntitledSeparator2", kOn, kNoIndex, "-", kNotSet);
    AddItem({"CameraMenu"}, "CameraMatrixSettings", kOn, kNoIndex, "&Matrix Settings...", kNone);
    AddItem({"CameraMenu"}, "UntitledSeparator1", kOn, kNoIndex, "-", kNotSet);
    AddItem({"CameraMenu"}, "CameraCameraDisabled", kOn, kNoIndex, "Camera &Disabled", kNone);
}

// The closing separator sets any item appended later apart from the UDP entry.
void MainMenuBar::TimeCodeMenu() {
    AddItem({}, "TimeCodeMenu", kOn, kNoIndex, "TimeCode", kNone);
    AddItem({"TimeCodeMenu"}, "TimeCodeUDP", kOn, kNoIndex, "Response Gateway UDP (Port 5004)",
            kNone);
    AddItem({"TimeCodeMenu"}, "UntitledSeparator8", kOn, kNoIndex, "-", kNotSet);
}

// Only the heading: no item is put under it here.
void MainMenuBar::HelpMenu() { AddItem({}, "HelpMenu", kOn, kNoIndex, "&Help", kNone); }

// Create registers this for FileQuit. The windows are closed before the request to quit, so their
// close handling runs while the event loop is still up.
bool QuitApplication() {
    QApplication::closeAllWindows();
    QApplication::quit();
    return true;
}

// Looks the item up at each call and keeps nothing. Inside MainMenuBar the plain name TimeCodeMenu
// means the builder, not this function; the same holds for CameraMenu.
std::shared_ptr<platform::MenuItem> TimeCodeMenu() {
    return platform::ApplicationMenuItem("TimeCodeMenu");
}
std::shared_ptr<platform::MenuItem> TimeCodeUDP() {
    return platform::ApplicationMenuItem("TimeCodeUDP");
}
std::shared_ptr<platform::MenuItem> CameraMenu() {
    return platform::ApplicationMenuItem("CameraMenu");
}
std::shared_ptr<platform::MenuItem> CameraOBSRecord() {
    return platform::ApplicationMenuItem("CameraOBSRecord");
}
std::shared_ptr<platform::MenuItem> CameraOBSPause() {
    return platform::ApplicationMenuItem("CameraOBSPause");
}
std::shared_ptr<platform::MenuItem> CameraOBSResume() {
    return platform::ApplicationMenuItem("CameraOBSResume");
}
std::shared_ptr<platform::MenuItem> CameraOBSStop() {
    return platform::ApplicationMenuItem("CameraOBSStop");
}
std::shared_ptr<platform::MenuItem> CameraOBSSettings() {
    return platform::ApplicationMenuItem("CameraOBSSettings");
}
std::shared_ptr<platform::MenuItem> VideoInvertScrollWheel() {
    return platform::ApplicationMenuItem("VideoInvertScrollWheel");
}
// Spelled with "Chapter" where the next name has "Chapters"; the string has to keep the builder's
// spelling, or the lookup finds nothing.
std::shared_ptr<platform::MenuItem> VideoCreateChapterForScenes() {
    return platform::ApplicationMenuItem("VideoCreateChapterForScenes");
}
std::shared_ptr<platform::MenuItem> VideoCreateChaptersForCueTriggers() {
    return platform::ApplicationMenuItem("VideoCreateChaptersForCueTriggers");
}
// Never, Always and Ask are three separate items, here and for GoToCue below; nothing in this code
// ties them together as one choice.
std::shared_ptr<platform::MenuItem> StopRecordingOnBackNever() {
    return platform::ApplicationMenuItem("StopRecordingOnBackNever");
}
std::shared_ptr<platform::MenuItem> StopRecordingOnBackAlways() {
    return platform::ApplicationMenuItem("StopRecordingOnBackAlways");
}
std::shared_ptr<platform::MenuItem> StopRecordingOnBackAsk() {
    return platform::ApplicationMenuItem("StopRecordingOnBackAsk");
}
std::shared_ptr<platform::MenuItem> StopRecordingOnGoToCueNever() {
    return platform::ApplicationMenuItem("StopRecordingOnGoToCueNever");
}
std::shared_ptr<platform::MenuItem> StopRecordingOnGoToCueAlways() {
    return platform::ApplicationMenuItem("StopRecordingOnGoToCueAlways");
}
std::shared_ptr<platform::MenuItem> StopRecordingOnGoToCueAsk() {
    return platform::ApplicationMenuItem("StopRecordingOnGoToCueAsk");
}
// "Disabled" belongs to the caption and is not the item's state: it is built with auto-enabling on
// like its neighbours.
std::shared_ptr<platform::MenuItem> CameraCameraDisabled() {
    return platform::ApplicationMenuItem("CameraCameraDisabled");
}
std::shared_ptr<platform::MenuItem> MenuCheckForUpdates() {
    return platform::ApplicationMenuItem("MenuCheckForUpdates");
}
// The item reads "Build Number Unknown" until some code sets another text on it.
std::shared_ptr<platform::MenuItem> MenuBuildNumber() {
    return platform::ApplicationMenuItem("MenuBuildNumber");
}
