// Saving views: the slots stored, the preferences file written, the menu's Save View items, and
// the window's Resized that stores view 0 once per user resize.
#include <QApplication>
#include <QTest>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "cues/UICueList.h"
#include "log/UILogList.h"
#include "moviepane/UIMoviePlayer.h"
#include "platform/Anchors.h"
#include "platform/Errors.h"
#include "platform/Json.h"
#include "tests/common/HeldSync.h"
#include "tests/common/TestSupport.h"
#include "tests/common/UserInput.h"
#include "tests/mainwindow/MainWindowFixture.h"

namespace fs = std::filesystem;

namespace {

struct SlotValues {
    std::int64_t x, y, width, height, cueListWidth;
    double split, share;
    std::int64_t selected;
    bool operator==(const SlotValues&) const = default;
};

SlotValues SlotOf(const Preferences& prefs, int n) {
    return {prefs.PositionX[n],
            prefs.PositionY[n],
            prefs.PositionWidth[n],
            prefs.PositionHeight[n],
            prefs.PositionCueListWidth[n],
            prefs.PositionMoviePlayersX[n],
            prefs.PositionMoviePlayersY[n],
            prefs.PositionSelectedMP[n]};
}

std::ostream& operator<<(std::ostream& out, const SlotValues& s) {
    return out << s.x << "," << s.y << " " << s.width << "x" << s.height << " cues "
               << s.cueListWidth << " split " << s.split << " share " << s.share << " pane "
               << s.selected;
}

std::string ReadText(const fs::path& path) {
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

}  // namespace

class SaveViews : public MainWindowTest {
protected:
    // The preferences file in the Preferences folder in use.
    static fs::path File() {
        return fs::path(std::getenv("XDG_CONFIG_HOME")) / Preferences::kFileName;
    }
    // Once the writer is done with the saves handed over.
    static bool Written() {
        EXPECT_TRUE(platform::FileWriter::Drain(std::chrono::seconds(60))) << "the saves";
        return fs::exists(File());
    }
    // Removes the file, so that the next write shows.
    static void Forget() {
        EXPECT_TRUE(platform::FileWriter::Drain(std::chrono::seconds(60))) << "the saves";
        fs::remove(File());
    }

    // The slots as the file holds them, read back by the preferences' own reader.
    static std::unique_ptr<Preferences> ReadBack() {
        EXPECT_TRUE(Written());
        auto prefs = std::make_unique<Preferences>();
        EXPECT_TRUE(prefs->IsLoaded);
        return prefs;
    }

    // A user's resize of the window to a content size of width x height.
    static void ResizeByUser(winMainWindow& window, int width, int height) {
        window.resize(width, height + (window.height() - window.Content().height()));
        ASSERT_TRUE(testsupport::WaitFor(
            [&] { return window.Width() == width && window.Height() == height; }));
    }
};

TEST_F(SaveViews, StoresTheArrangementAndWritesAllTenSlots) {
    winMainWindow& window = Open();
    window.SetFrame(110, 120, 900, 700);
    platform::Anchors::SetWidth(&window.CueList(), 250);
    platform::Anchors::SetBounds(&window.MP1(), window.MP1().x(), window.MP1().y(),
                                 window.MP1().width(), 175);
    window.MPRatio = 0.3;
    window.MP1().SetActive(true);
    window.MP2().SetActive(false);
    Forget();
    window.SaveViewPositions(4);

    const SlotValues expected{110, 120, 900, 700, 250, 0.3, 0.25, 1};
    EXPECT_EQ(SlotOf(*app->Prefs(), 4), expected);
    auto file = ReadBack();
    EXPECT_EQ(SlotOf(*file, 4), expected);
    // The other slots reach the file as they are held.
    for (int n : {0, 1, 9}) EXPECT_EQ(SlotOf(*file, n), SlotOf(*app->Prefs(), n));
    const platform::Json root = platform::Json::parse(ReadText(File()));
    ASSERT_EQ(root.at("Position").size(), 10u);

    // The selected player is 1 only while MP1 is active.
    struct Case {
        bool mp1, mp2;
        std::int64_t stored;
    };
    for (const Case& c :
         {Case{true, false, 1}, Case{false, false, 2}, Case{false, true, 2}, Case{true, true, 1}}) {
        SCOPED_TRACE(c.stored);
        window.MP1().SetActive(c.mp1);
        window.MP2().SetActive(c.mp2);
        window.SaveViewPositions(5);
        EXPECT_EQ(app->Prefs()->PositionSelectedMP[5], c.stored);
        EXPECT_EQ(ReadBack()->PositionSelectedMP[5], c.stored);
    }
}

TEST_F(SaveViews, NumbersOutsideTheSlotsAndMenuIndexZeroDoNothing) {
    winMainWindow& window = Open();
    window.SetFrame(100, 100, 800, 600);
    const Preferences before = *app->Prefs();
    Forget();
    window.SaveViewPositions(-1);
    window.SaveViewPositions(10);
    EXPECT_TRUE(window.SaveView_Action(0));
    EXPECT_TRUE(window.SaveView_Action(10));
    EXPECT_FALSE(Written());
    for (int n = 0; n < Preferences::kViewCount; ++n) {
        EXPECT_EQ(SlotOf(*app->Prefs(), n), SlotOf(before, n));
    }
    EXPECT_TRUE(window.SaveView_Action(9));
    EXPECT_EQ(ReadBack()->PositionWidth[9], 800);
}

TEST_F(SaveViews, SaveViewThreeThenRecallViewThreeThroughTheShortcuts) {
    winMainWindow& window = Open();
    window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    auto saveThree = bar->FindItem("SaveView", 3);
    ASSERT_TRUE(saveThree);
    EXPECT_EQ(saveThree->Shortcut(), "Cmd+Option+3");

    window.SetFrame(140, 150, 960, 640);
    platform::Anchors::SetWidth(&window.CueList(), 260);
    window.MPRatio = 0.375;
    window.MP2().SetActive(true);
    window.MP1().SetActive(false);
    const SlotValues saved{
        140, 150, 960, 640, 260, 0.375, static_cast<double>(window.MP1().height()) / 640, 2};
    const SlotValues viewZero = SlotOf(*app->Prefs(), 0);
    userinput::Key(&window, Qt::Key_3, Qt::ControlModifier | Qt::AltModifier);
    EXPECT_EQ(SlotOf(*app->Prefs(), 3), saved);
    EXPECT_EQ(SlotOf(*ReadBack(), 3), saved);
    EXPECT_EQ(SlotOf(*app->Prefs(), 0), viewZero);

    window.RecallView_Action(0);
    ASSERT_NE(window.Width(), 960);
    userinput::Key(&window, Qt::Key_3, Qt::ControlModifier);
    EXPECT_EQ(window.Left(), 140);
    EXPECT_EQ(window.Top(), 150);
    EXPECT_EQ(window.Width(), 960);
    EXPECT_EQ(window.Height(), 640);
    EXPECT_EQ(window.CueList().width(), 260);
    EXPECT_EQ(window.MPRatio, 0.375);
    EXPECT_TRUE(window.MP2().Active());
    EXPECT_FALSE(window.MP1().Active());
    // The recall stored nothing: saving again stores the same.
    window.SaveViewPositions(3);
    EXPECT_EQ(SlotOf(*app->Prefs(), 3), saved);
}

TEST_F(SaveViews, NothingIsStoredWhileARecallRunsAndSavesStoreAgainAfterOneThrew) {
    winMainWindow& window = Open();
    const Preferences before = *app->Prefs();
    // The recall asks the screen for its default arrangement: saves from in there find it
    // running.
    int asked = 0;
    platform::SetMainScreenSource([&] {
        ++asked;
        window.SaveViewPositions(0);
        window.SaveViewPositions(3);
        window.Event_Resized();
        window.LogList_MouseUp(0, 0);
        return platform::ScreenArea{0, 25, 1440, 875};
    });
    window.SetFrame(100, 100, 700, 500);
    Forget();
    window.RecallViewPositions(-1);
    ASSERT_GT(asked, 0);
    EXPECT_FALSE(Written());
    EXPECT_EQ(SlotOf(*app->Prefs(), 0), SlotOf(before, 0));
    EXPECT_EQ(SlotOf(*app->Prefs(), 3), SlotOf(before, 3));

    platform::SetMainScreenSource(
        []() -> platform::ScreenArea { throw platform::RuntimeException("no screen"); });
    EXPECT_THROW(window.RecallViewPositions(-1), platform::RuntimeException);
    EXPECT_FALSE(window.DontSaveViewPositions());
    platform::SetMainScreenSource([] { return platform::ScreenArea{0, 25, 1440, 875}; });
    window.SetFrame(90, 95, 820, 610);
    window.SaveViewPositions(3);
    EXPECT_EQ(ReadBack()->PositionWidth[3], 820);
}

TEST_F(SaveViews, AResizeStoresViewZeroOnceWhenTheTimerFires) {
    winMainWindow& window = Open();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    platform::Timer& resized = window.ResizedTimer();
    EXPECT_EQ(resized.Period(), 250);
    Forget();
    for (int i = 0; i < 30; ++i) ResizeByUser(window, 800 + i, 600 + i);
    ASSERT_EQ(window.Width(), 829);
    ASSERT_EQ(window.Height(), 629);
    EXPECT_TRUE(resized.IsRunning());
    EXPECT_FALSE(Written());
    resized.RunAction();
    EXPECT_FALSE(resized.IsRunning());
    auto file = ReadBack();
    EXPECT_EQ(file->PositionWidth[0], 829);
    EXPECT_EQ(file->PositionHeight[0], 629);
    const double share = static_cast<double>(window.MP1().height()) / window.Height();
    EXPECT_EQ(app->Prefs()->PositionMoviePlayersY[0], share);
    EXPECT_DOUBLE_EQ(file->PositionMoviePlayersY[0], share);

    // A Resized that finds the size where the store left it stores nothing.
    Forget();
    resized.RunAction();
    EXPECT_FALSE(Written());
}

TEST_F(SaveViews, AResizeMadeByARecallStoresNothing) {
    winMainWindow& window = Open();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    Preferences& prefs = *app->Prefs();
    // 113 of 800 recalls as 112: every store of a recalled size would cost the panes a pixel.
    prefs.PositionHeight[2] = 800;
    prefs.PositionWidth[2] = 1000;
    prefs.PositionMoviePlayersY[2] = 113.0 / 800.0;
    window.RecallViewPositions(2);
    ASSERT_EQ(window.MP1().height(), 112);
    const SlotValues viewZero = SlotOf(prefs, 0);
    Forget();
    // The window system confirms the recalled size later; the timer then fires.
    ResizeByUser(window, 1000, 800);
    window.ResizedTimer().RunAction();
    EXPECT_FALSE(Written());
    EXPECT_EQ(SlotOf(prefs, 0), viewZero);

    // A size the user then gives it is stored.
    ResizeByUser(window, 1001, 800);
    window.ResizedTimer().RunAction();
    EXPECT_EQ(ReadBack()->PositionWidth[0], 1001);
}

TEST_F(SaveViews, ViewZeroWaitsInMemoryUntilThePreferencesCanBeWritten) {
    // A file where the Preferences folder should be: nothing loads, nothing can be written.
    const fs::path folder = Folder() / "Preferences";
    std::ofstream(folder) << "not a folder";
    setenv("XDG_CONFIG_HOME", folder.c_str(), 1);
    winMainWindow& window = Open();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    Preferences& prefs = *app->Prefs();
    ASSERT_FALSE(prefs.IsLoaded);

    ResizeByUser(window, 900, 650);
    window.ResizedTimer().RunAction();
    EXPECT_EQ(prefs.PositionWidth[0], 900);
    EXPECT_EQ(prefs.PositionHeight[0], 650);
    // A grab released on the log list's corner stores view 0 again, in memory only.
    window.MP2().SetActive(true);
    window.MP1().SetActive(false);
    userinput::Click(&window.LogList(), QPoint(5, 5));
    EXPECT_EQ(prefs.PositionSelectedMP[0], 2);
    EXPECT_TRUE(fs::is_regular_file(folder));
    EXPECT_FALSE(prefs.IsLoaded);

    // The folder becomes usable: view 0 alone still does not write, the next save does.
    fs::remove(folder);
    fs::create_directory(folder);
    userinput::Click(&window.LogList(), QPoint(5, 5));
    EXPECT_FALSE(Written());
    userinput::Key(&window, Qt::Key_6, Qt::ControlModifier | Qt::AltModifier);
    ASSERT_TRUE(Written());
    ASSERT_TRUE(prefs.IsLoaded);
    auto file = ReadBack();
    EXPECT_EQ(file->PositionWidth[0], 900);
    EXPECT_EQ(file->PositionHeight[0], 650);
    EXPECT_EQ(file->PositionSelectedMP[0], 2);
    EXPECT_EQ(file->PositionWidth[6], 900);
}

TEST_F(SaveViews, AViewChangedWhileTheFirstWriteIsOnItsWayIsSavedOnceItHasLanded) {
    // No file yet: the first start writes one, and on a slow disk that write is still on its way
    // when the user changes the layout.
    Forget();
    testsupport::HeldSync sync(testsupport::HeldSync::Mode::Held);
    winMainWindow& window = Open();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    ASSERT_TRUE(sync.WaitUntilASyncIsHeld(std::chrono::milliseconds(testsupport::kSlowFactMs)));
    Preferences& prefs = *app->Prefs();
    ASSERT_FALSE(prefs.IsLoaded);
    window.MP2().SetActive(true);
    window.MP1().SetActive(false);
    userinput::Click(&window.LogList(), QPoint(5, 5));
    ASSERT_EQ(prefs.PositionSelectedMP[0], 2);

    sync.LetGo();
    std::int64_t saved = 0;
    EXPECT_TRUE(testsupport::WaitFor(
        [&] {
            if (!Written()) return false;
            saved = ReadBack()->PositionSelectedMP[0];
            return saved == 2;
        },
        testsupport::kSlowFactMs, "view 0 in the file after the first write landed",
        [&] { return "the file's view 0 has pane " + std::to_string(saved); }));
}
