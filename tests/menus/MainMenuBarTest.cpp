// The built tree of the application's menu bar, item by item, and reaching items by name.
#include <gtest/gtest.h>

#include <QApplication>
#include <QMainWindow>
#include <QTest>
#include <QTimer>
#include <QWidget>
#include <string>
#include <vector>

#include "menus/MainMenuBar.h"
#include "platform/Errors.h"
#include "tests/common/UserInput.h"

namespace {

// A shortcut column: the text, or kNotSet when the builder never set it.
constexpr const char* kNotSet = nullptr;
// Stands for an item without an index. It cannot be 0, because 0 is a real index: "Reset Views" is
// the RecallView with index 0.
constexpr int kNoIndex = -1;

// What one item of the built bar must look like. Names are not unique: ten rows are called
// RecallView, and only the index tells them apart.
struct Row {
    const char* parent;  // "" for the bar
    const char* name;
    const char* caption;
    // Null and "" differ here: null means the shortcut was never set, as for separators and
    // submenus such as RecallViewMenu, while "" means it was set to an empty text.
    const char* shortcut;
    bool autoEnabled;
    int index;
};

// Depth first, in display order.
const Row kTree[] = {
    {"", "FileMenu", "&File", "", true, kNoIndex},
    {"FileMenu", "FileNewWindow", "New Window", "Cmd+N", true, kNoIndex},
    {"FileMenu", "FileManageConnections", "Manage Connections", "Cmd+K", true, kNoIndex},
    {"FileMenu", "UntitledSeparator0", "-", kNotSet, true, kNoIndex},
    {"FileMenu", "MenuBuildNumber", "Build Number Unknown", "", false, kNoIndex},
    {"FileMenu", "UntitledSeparator7", "-", kNotSet, true, kNoIndex},
    {"FileMenu", "MenuCheckForUpdates", "Check For Updates...", "", true, kNoIndex},
    {"FileMenu", "UntitledSeparator6", "-", kNotSet, true, kNoIndex},
    {"FileMenu", "FileQuit", "&Quit", "Cmd+Q", true, kNoIndex},

    {"", "EditMenu", "&Edit", "", true, kNoIndex},
    {"EditMenu", "EditUndo", "&Undo", "Cmd+Z", true, kNoIndex},
    {"EditMenu", "EditSeparator1", "-", kNotSet, true, kNoIndex},
    {"EditMenu", "EditCut", "Cu&t", "Cmd+X", true, kNoIndex},
    {"EditMenu", "EditCopy", "&Copy", "Cmd+C", true, kNoIndex},
    {"EditMenu", "EditPaste", "&Paste", "Cmd+V", true, kNoIndex},
    {"EditMenu", "EditClear", "&Delete", "del", true, kNoIndex},
    {"EditMenu", "EditSeparator2", "-", kNotSet, true, kNoIndex},
    {"EditMenu", "EditSelectAll", "Select &All", "Cmd+A", true, kNoIndex},

    {"", "ViewMenu", "View", "", true, kNoIndex},
    {"ViewMenu", "ViewNext", "Next Movie Player", "Tab", true, kNoIndex},
    {"ViewMenu", "ViewFullScreen", "Enter Full Screen", "Cmd+F", true, kNoIndex},
    {"ViewMenu", "UntitledSeparator4", "-", kNotSet, true, kNoIndex},
    {"ViewMenu", "RecallViewMenu", "Recall View", kNotSet, true, kNoIndex},
    {"RecallViewMenu", "RecallView", "Recall View 1", "Cmd+1", true, 1},
    {"RecallViewMenu", "RecallView", "Recall View 2", "Cmd+2", true, 2},
    {"RecallViewMenu", "RecallView", "Recall View 3", "Cmd+3", true, 3},
    {"RecallViewMenu", "RecallView", "Recall View 4", "Cmd+4", true, 4},
    {"RecallViewMenu", "RecallView", "Recall View 5", "Cmd+5", true, 5},
    {"RecallViewMenu", "RecallView", "Recall View 6", "Cmd+6", true, 6},
    {"RecallViewMenu", "RecallView", "Recall View 7", "Cmd+7", true, 7},
    {"RecallViewMenu", "RecallView", "Recall View 8", "Cmd+8", true, 8},
    {"RecallViewMenu", "RecallView", "Recall View 9", "Cmd+9", true, 9},
    {"ViewMenu", "ViewSaveView", "Save View", kNotSet, true, kNoIndex},
    {"ViewSaveView", "SaveView", "Save View 1", "Cmd+Option+1", true, 1},
    {"ViewSaveView", "SaveView", "Save View 2", "Cmd+Option+2", true, 2},
    {"ViewSaveView", "SaveView", "Save View 3", "Cmd+Option+3", true, 3},
    {"ViewSaveView", "SaveView", "Save View 4", "Cmd+Option+4", true, 4},
    {"ViewSaveView", "SaveView", "Save View 5", "Cmd+Option+5", true, 5},
    {"ViewSaveView", "SaveView", "Save View 6", "Cmd+Option+6", true, 6},
    {"ViewSaveView", "SaveView", "Save View 7", "Cmd+Option+7", true, 7},
    {"ViewSaveView", "SaveView", "Save View 8", "Cmd+Option+8", true, 8},
    {"ViewSaveView", "SaveView", "Save View 9", "Cmd+Option+9", true, 9},
    {"ViewMenu", "RecallView", "Reset Views", "Cmd+0", true, 0},
    {"ViewMenu", "UntitledSeparator5", "-", kNotSet, true, kNoIndex},
    {"ViewMenu", "ViewRefreshCueList", "Refresh Cue List", "Cmd+Shift+R", true, kNoIndex},
    {"ViewMenu", "ViewResetCueTimers", "Reset Cue Timers", "", true, kNoIndex},

    {"", "CameraMenu", "&Video", "", true, kNoIndex},
    {"CameraMenu", "CameraOBSRecord", "OBS &Record", "Cmd+R", false, kNoIndex},
    {"CameraMenu", "CameraOBSPause", "OBS &Pause Recording", "", false, kNoIndex},
    {"CameraMenu", "CameraOBSResume", "OBS R&esume Recording", "", false, kNoIndex},
    {"CameraMenu", "CameraOBSStop", "OBS &Stop", "Cmd+.", false, kNoIndex},
    {"CameraMenu", "CameraOBSSettings", "&OBS Disconnected...", "", true, kNoIndex},
    {"CameraMenu", "UntitledSeparator9", "-", kNotSet, true, kNoIndex},
    {"CameraMenu", "VideoInvertScrollWheel", "Invert Scroll Wheel", "", true, kNoIndex},
    {"CameraMenu", "UntitledSeparator", "-", kNotSet, true, kNoIndex},
    {"CameraMenu", "VideoCreateChapterForScenes", "Create Chapters For S&cenes", "", true,
     kNoIndex},
    {"CameraMenu", "VideoCreateChaptersForCueTriggers", "Create Chapters For Cue &Triggers", "",
     true, kNoIndex},
    {"CameraMenu", "UntitledSeparator3", "-", kNotSet, true, kNoIndex},
    {"CameraMenu", "VideoStopRecordingOnBack", "Stop Recording On Back", kNotSet, true, kNoIndex},
    {"VideoStopRecordingOnBack", "StopRecordingOnBackNever", "Never Stop", "", true, kNoIndex},
    {"VideoStopRecordingOnBack", "StopRecordingOnBackAlways", "Always Stop", "", true, kNoIndex},
    {"VideoStopRecordingOnBack", "StopRecordingOnBackAsk", "Ask Each Time", "", true, kNoIndex},
    {"CameraMenu", "VideoStopRecordingOnGoToCue", "Stop Recording On GoToCue", kNotSet, true,
     kNoIndex},
    {"VideoStopRecordingOnGoToCue", "StopRecordingOnGoToCueNever", "Never Stop", "", true,
     kNoIndex},
    {"VideoStopRecordingOnGoToCue", "StopRecordingOnGoToCueAlways", "Always Stop", "", true,
     kNoIndex},
    {"VideoStopRecordingOnGoToCue", "StopRecordingOnGoToCueAsk", "Ask Each Time", "", true,
     kNoIndex},
    {"CameraMenu", "UntitledSeparator2", "-", kNotSet, true, kNoIndex},
    {"CameraMenu", "CameraMatrixSettings", "&Matrix Settings...", "", true, kNoIndex},
    {"CameraMenu", "UntitledSeparator1", "-", kNotSet, true, kNoIndex},
    {"CameraMenu", "CameraCameraDisabled", "Camera &Disabled", "", true, kNoIndex},

    {"", "TimeCodeMenu", "TimeCode", "", true, kNoIndex},
    {"TimeCodeMenu", "TimeCodeUDP", "Response Gateway UDP (Port 5004)", "", true, kNoIndex},
    {"TimeCodeMenu", "UntitledSeparator8", "-", kNotSet, true, kNoIndex},

    {"", "HelpMenu", "&Help", "", true, kNoIndex},
};

// Appends each child and then everything below it before going on to the next child, which is the
// order of kTree: FileMenu at 0, its eight children at 1 to 8, EditMenu at 9. The parent passed in
// is not added itself. The pointers are borrowed, so the tree must outlive the list.
void Flatten(const platform::MenuItem& parent, std::vector<const platform::MenuItem*>& out) {
    for (const auto& child : parent.Children()) {
        out.push_back(child.get());
        Flatten(*child, out);
    }
}

}  // namespace

TEST(MainMenuBar, BuildsEveryItemInBarOrder) {
    auto bar = MainMenuBar::Create();
    std::vector<const platform::MenuItem*> items;
    Flatten(*bar, items);
    // Asserted because the loop uses the item's position to index kTree; with more items than rows
    // it would read past the table's end.
    ASSERT_EQ(items.size(), std::size(kTree));
    for (std::size_t i = 0; i < items.size(); ++i) {
        const Row& row = kTree[i];
        const platform::MenuItem& item = *items[i];
        // The position and caption are part of the trace because the name alone does not identify
        // a row.
        SCOPED_TRACE(std::to_string(i) + " " + row.name + " " + row.caption);
        const auto parent = item.Parent();
        ASSERT_TRUE(parent);
        // The parent of a top-level menu is the bar itself, whose name is empty, which is why
        // those rows have "" as parent.
        EXPECT_EQ(parent->Name(), row.parent);
        EXPECT_EQ(item.Name(), row.name);
        EXPECT_EQ(item.Text(), row.caption);
        EXPECT_EQ(item.IsSeparator(), std::string(row.caption) == "-");
        // Compares pointers, not text: a row with "" is not null and so expects a shortcut that is
        // set.
        EXPECT_EQ(item.IsShortcutSet(), row.shortcut != kNotSet);
        // A null pointer is no text to compare with, so rows without a shortcut skip this check.
        if (row.shortcut != kNotSet) {
            EXPECT_EQ(item.Shortcut(), row.shortcut);
        }
        EXPECT_EQ(item.AutoEnabled(), row.autoEnabled);
        EXPECT_EQ(item.HasIndex(), row.index != kNoIndex);
        // Also holds for items without an index, whose Index() must be -1, the value of kNoIndex.
        EXPECT_EQ(item.Index(), row.index);
        EXPECT_TRUE(item.Visible());
        EXPECT_FALSE(item.HasCheckMark());
    }
    // The builders leave every item that is not auto-enabled disabled until code enables it.
    for (const char* name : {"MenuBuildNumber", "CameraOBSRecord", "CameraOBSStop"}) {
        // Three of the five rows with autoEnabled false; looking them up by name also reaches them
        // inside their menus.
        EXPECT_FALSE(bar->FindItem(name)->Enabled()) << name;
    }
}

TEST(MainMenuBar, BuilderOnAnEmptyBarMakesItsMenuTheFirst) {
    // Constructed directly rather than through Create, so the bar has no menus until the builders
    // below are called.
    auto bar = std::make_shared<MainMenuBar>();
    bar->EditMenu();
    bar->HelpMenu();
    ASSERT_EQ(bar->Count(), 2);
    // Menus stand in the order of the builder calls. In the full bar EditMenu comes second, here
    // it is at 0 because nothing was built before it.
    EXPECT_EQ(bar->MenuAt(0)->Name(), "EditMenu");
    // Separators count too: six commands and two separators.
    EXPECT_EQ(bar->MenuAt(0)->Count(), 8);
    EXPECT_EQ(bar->MenuAt(1)->Name(), "HelpMenu");
    EXPECT_EQ(bar->MenuAt(1)->Count(), 0);
}

TEST(MainMenuBar, SharedInstanceIsBuiltOnce) {
    auto first = MainMenuBar::Shared();
    auto second = MainMenuBar::Shared();
    // Compares the pointers, so two equal but separate bars would fail.
    EXPECT_EQ(first, second);
    // File, Edit, View, Video, TimeCode and Help.
    EXPECT_EQ(first->Count(), 6);
}

TEST(MainMenuBar, AccessorsFindItemsOfTheApplicationsBarAtAnyDepth) {
    // Starts from no bar at all, whatever an earlier test in the same program may have set.
    platform::SetApplicationMenuBar(nullptr);
    // Without an application bar the accessor throws rather than returning null.
    EXPECT_THROW(TimeCodeUDP(), platform::NilObjectException);

    auto bar = MainMenuBar::Create();
    // The accessors take no bar as argument; they search the one set here, so it has to be set
    // before they are called.
    platform::SetApplicationMenuBar(bar);
    ASSERT_TRUE(StopRecordingOnBackNever());
    // The item lies two levels down, in a submenu of CameraMenu, so the search must go deeper than
    // the menus' direct children.
    EXPECT_EQ(StopRecordingOnBackNever()->Parent()->Name(), "VideoStopRecordingOnBack");
    EXPECT_EQ(StopRecordingOnGoToCueAsk()->Parent()->Name(), "VideoStopRecordingOnGoToCue");
    EXPECT_EQ(MenuBuildNumber()->Text(), "Build Number Unknown");
    EXPECT_EQ(TimeCodeMenu()->Count(), 2);
    // With a bar in place, a name that is not found gives null and no exception.
    EXPECT_EQ(platform::ApplicationMenuItem("NoSuchItem"), nullptr);
    // Nine other items share this name in the Recall View submenu, which comes earlier in the
    // tree, so the index has to decide and not the first match.
    EXPECT_EQ(bar->FindItem("RecallView", 0)->Text(), "Reset Views");
    EXPECT_EQ(bar->FindItem("SaveView", 9)->Text(), "Save View 9");
    // SaveView runs from 1 to 9 only. The name matches but the index does not, and the search must
    // not fall back to another SaveView.
    EXPECT_EQ(bar->FindItem("SaveView", 0), nullptr);
    // Takes the bar off again so that later tests do not find it.
    platform::SetApplicationMenuBar(nullptr);
}

// Quit runs the normal quit path: the windows are closed, then the event loop ends.
TEST(MainMenuBar, QuitClosesTheWindowsAndEndsTheEventLoop) {
    // Declared before the window, so it is destroyed after the window it is attached to.
    auto bar = MainMenuBar::Create();
    QMainWindow window;
    window.resize(400, 300);
    bar->AttachWindow(&window);
    window.show();
    window.activateWindow();
    // Activation comes through the window system's events and not at once, so the test waits for
    // it before going on.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    bar->Refresh();
    // Checked first, so that a disabled Quit fails here and not only when the safety timer runs
    // out.
    ASSERT_TRUE(bar->FindItem("FileQuit")->Enabled());

    // Chosen from the window's menu bar once the loop runs.
    bool chosen = false;
    // A zero timer fires only when events are processed, so the choice is made inside exec() below
    // and Quit has a running loop to end. The locals captured by reference outlive that call.
    QTimer::singleShot(0, [&] {
        // The path is given without the mnemonic mark: "File" and "Quit" for the captions "&File"
        // and "&Quit".
        chosen = userinput::ChooseFromMenuBar(&window, {"File", "Quit"});
    });
    // Ends the loop with another code should Quit not work.
    QTimer safety;
    // Fires once, ten seconds after the start, and ends the loop with 7, so a Quit that does
    // nothing fails the test instead of hanging it.
    safety.setSingleShot(true);
    QObject::connect(&safety, &QTimer::timeout, [] { QCoreApplication::exit(7); });
    safety.start(10000);
    // Blocks until the loop ends: 0 comes from a normal quit, 7 from the safety timer.
    EXPECT_EQ(QApplication::exec(), 0);
    EXPECT_TRUE(chosen);
    // The exit code alone does not show that the window was closed, as a loop can end with its
    // windows still open.
    EXPECT_FALSE(window.isVisible());
}
