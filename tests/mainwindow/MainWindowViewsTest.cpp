// Recalling views and laying the movie panes out.
#include <QApplication>
#include <cmath>
#include <limits>

#include "controls/UICommandLine.h"
#include "cues/UICueList.h"
#include "cues/UICueStatusBar.h"
#include "log/UILogList.h"
#include "moviepane/UIMoviePlayer.h"
#include "platform/Anchors.h"
#include "platform/Errors.h"
#include "tests/common/UserInput.h"
#include "tests/mainwindow/MainWindowFixture.h"

namespace {

// NaN compares false with every number, so a range check such as x < 0 || x > 1 lets it through,
// while the same check stops infinity. The cases below therefore use both.
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInfinity = std::numeric_limits<double>::infinity();

// The numbers depend on each other: 300 for the cue list and 1020 beside it make up the width of
// 1320, and the pane height of 302 is 0.4 of 755. The same 0.4 replaces a share that is not finite
// in a later test.
void ExpectDefaultView(winMainWindow& window) {
    EXPECT_EQ(window.Left(), 60);
    EXPECT_EQ(window.Top(), 85);
    EXPECT_EQ(window.Width(), 1320);
    EXPECT_EQ(window.Height(), 755);
    EXPECT_EQ(window.CueList().width(), 300);
    EXPECT_EQ(window.CueStatusBar().x(), 300);
    EXPECT_EQ(window.CueStatusBar().width(), 1020);
    EXPECT_EQ(window.LogList().x(), 300);
    EXPECT_EQ(window.LogList().width(), 1020);
    EXPECT_EQ(window.MPRatio, 0.5);
    EXPECT_EQ(window.MP1().height(), 302);
    EXPECT_EQ(window.MP2().height(), 302);
    EXPECT_TRUE(window.MP1().Active());
    EXPECT_FALSE(window.MP2().Active());
    // The log fills the room between the panes and the command line.
    EXPECT_EQ(window.LogList().y(), window.MP1().y() + 302);
    EXPECT_EQ(window.LogList().y() + window.LogList().height(), window.CommandLn().y());
}

// One stored view, filled by position in the brace lists below, so the field order matters. The
// split is MP1's part of the width beside the cue list, and the share is the panes' part of the
// window height: 0.25 of 700 gives 175. The whole numbers have 64 bits so that a case can store
// more than an int holds.
struct Slot {
    std::int64_t x, y, width, height, cueListWidth;
    double split, share;
    std::int64_t selected;
};

// Spreads the slot over the parallel Position arrays, where index n is the view's number. The
// index is not checked here, so callers must keep it from 0 to kViewCount - 1.
void Store(Preferences& prefs, int n, const Slot& slot) {
    prefs.PositionX[n] = slot.x;
    prefs.PositionY[n] = slot.y;
    prefs.PositionWidth[n] = slot.width;
    prefs.PositionHeight[n] = slot.height;
    prefs.PositionCueListWidth[n] = slot.cueListWidth;
    prefs.PositionMoviePlayersX[n] = slot.split;
    prefs.PositionMoviePlayersY[n] = slot.share;
    prefs.PositionSelectedMP[n] = slot.selected;
}

}  // namespace

TEST_F(MainWindowTest, ResetViewsAndNumbersOutsideTheSlotsGiveTheDefaultArrangement) {
    winMainWindow& window = Open();
    Preferences& prefs = *app->Prefs();
    // Each value differs from the default arrangement, so a slot that is read by mistake shows up.
    for (int n = 0; n < Preferences::kViewCount; ++n) {
        Store(prefs, n, {200, 200, 800, 500, 250, 0.3, 0.5, 2});
    }
    // Taken after the slots are filled, to compare the other slots with once view 0 has been
    // overwritten.
    const auto before = prefs.PositionX;
    for (std::int64_t n : {std::int64_t{-1}, std::int64_t{10}, std::int64_t{255}}) {
        SCOPED_TRACE(n);
        // View 3 moves the window away first, so each number has to bring the default back itself
        // instead of inheriting it from the previous pass.
        window.RecallViewPositions(3);
        window.RecallViewPositions(n);
        ExpectDefaultView(window);
    }
    window.RecallViewPositions(3);
    // Slot 0 still holds the view at 200, 200 here; the action with 0 must pass over it and give
    // the default.
    EXPECT_TRUE(window.RecallView_Action(0));
    ExpectDefaultView(window);
    // Reset Views stores the default as view 0, and only that slot.
    EXPECT_EQ(prefs.PositionX[0], 60);
    EXPECT_EQ(prefs.PositionCueListWidth[0], 300);
    for (int n = 1; n < Preferences::kViewCount; ++n) EXPECT_EQ(prefs.PositionX[n], before[n]);
    // The flag has to be down again after a recall, or later arrangements would not be saved.
    EXPECT_FALSE(window.DontSaveViewPositions());
}

TEST_F(MainWindowTest, OpeningRecallsViewZeroFromThePreferencesFile) {
    // Written before Open, because opening the window is what recalls view 0.
    WritePrefs(R"({"Position": [{"X": 100, "Y": 120, "Width": 900, "Height": 660,
        "MoviePlayersX": 0.25, "MoviePlayersY": 0.35, "CueListWidth": 200,
        "SelectedPlayer": 2}]})");
    winMainWindow& window = Open();
    EXPECT_EQ(window.Left(), 100);
    EXPECT_EQ(window.Top(), 120);
    EXPECT_EQ(window.Width(), 900);
    EXPECT_EQ(window.Height(), 660);
    EXPECT_EQ(window.CueList().width(), 200);
    EXPECT_EQ(window.CueStatusBar().x(), 200);
    EXPECT_EQ(window.CueStatusBar().width(), 700);
    EXPECT_EQ(window.MPRatio, 0.25);
    // 660 x 0.35 is 230.99999999999997 in doubles: truncated, not rounded.
    EXPECT_EQ(window.MP1().height(), 230);
    EXPECT_EQ(window.MP1().x(), 200);
    // The bar is 900 - 200 = 700 wide. A quarter of it, 175, goes to MP1, so MP2 starts at 200 +
    // 175 = 375 and gets the other 525.
    EXPECT_EQ(window.MP1().width(), 175);
    EXPECT_EQ(window.MP2().x(), 375);
    EXPECT_EQ(window.MP2().width(), 525);
    EXPECT_FALSE(window.MP1().Active());
    EXPECT_TRUE(window.MP2().Active());
}

TEST_F(MainWindowTest, TheViewMenuRecallsThroughItsShortcuts) {
    winMainWindow& window = Open();
    Store(*app->Prefs(), 3, {150, 160, 700, 500, 100, 0.5, 0.4, 2});
    window.activateWindow();
    // The window system grants activation with a delay, and the shortcuts work only in an active
    // window, so the keys wait for it.
    ASSERT_TRUE(testsupport::WaitFor([&] { return QApplication::activeWindow() == &window; }));
    auto recallThree = bar->FindItem("RecallView", 3);
    auto reset = bar->FindItem("RecallView", 0);
    ASSERT_TRUE(recallThree && reset);
    EXPECT_EQ(recallThree->Shortcut(), "Cmd+3");
    EXPECT_EQ(reset->Shortcut(), "Cmd+0");
    // The menu writes the shortcut with Cmd; in Qt ControlModifier means the Command key on macOS
    // and the Control key elsewhere.
    userinput::Key(&window, Qt::Key_3, Qt::ControlModifier);
    EXPECT_EQ(window.Left(), 150);
    EXPECT_EQ(window.Width(), 700);
    EXPECT_TRUE(window.MP2().Active());
    userinput::Key(&window, Qt::Key_0, Qt::ControlModifier);
    ExpectDefaultView(window);
}

TEST_F(MainWindowTest, RecallShowsOnlyWhatTheWindowCanShow) {
    winMainWindow& window = Open();
    // Hidden, so that the largest window is never painted.
    window.hide();
    Preferences& prefs = *app->Prefs();
    struct Case {
        const char* name;
        Slot slot;
        bool defaultFrame;
    };
    // An unknown active pane, or a split or share that is not finite, costs only that value and
    // the frame stays at 100. Bad sizes or a position off the screens cost the whole frame. The
    // value 1LL << 40 would become 0 if cut to 32 bits, and so would its negative, which then
    // looks like an ordinary position; the limits must therefore apply before any narrowing.
    const Case kCases[] = {
        {"active pane 0", {100, 100, 800, 500, 300, 0.5, 0.4, 0}, false},
        {"active pane 3", {100, 100, 800, 500, 300, 0.5, 0.4, 3}, false},
        {"off every screen", {50000, 40000, 800, 500, 300, 0.5, 0.4, 1}, true},
        {"negative sizes", {100, 100, -800, -5, -30, -0.5, -1, 1}, true},
        {"huge", {100, 100, 1LL << 40, 1LL << 40, 1LL << 40, 7, 9, 1}, true},
        {"far off to the left", {-(1LL << 40), 100, 800, 500, 300, 0.5, 0.4, 1}, true},
        {"not finite", {100, 100, 800, 500, 300, kNaN, kInfinity, 1}, false},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        Store(prefs, 5, c.slot);
        window.RecallViewPositions(5);
        if (c.defaultFrame) {
            EXPECT_EQ(window.Left(), 60);
            EXPECT_EQ(window.Top(), 85);
            EXPECT_EQ(window.Width(), 1320);
        } else {
            EXPECT_EQ(window.Left(), 100);
        }
        // These bounds hold for either outcome, with the stored frame or the default one.
        EXPECT_GE(window.Width(), 64);
        EXPECT_LE(window.Width(), 32000);
        EXPECT_GE(window.Height(), 64);
        EXPECT_LE(window.Height(), 32000);
        EXPECT_GE(window.CueList().width(), 0);
        EXPECT_LE(window.CueList().width(), window.Width());
        EXPECT_TRUE(std::isfinite(window.MPRatio));
        EXPECT_GE(window.MP1().width(), 0);
        EXPECT_GE(window.MP2().width(), 0);
        EXPECT_LE(window.MP1().height(), window.Height());
        // Exactly one pane is active, whatever number was stored.
        EXPECT_NE(window.MP1().Active(), window.MP2().Active());
        EXPECT_FALSE(window.DontSaveViewPositions());
    }
    // The loop asks only that one pane is active; these recalls pin down which: 0 gives MP1 and 3
    // gives MP2.
    Store(prefs, 5, {100, 100, 800, 500, 300, 0.5, 0.4, 0});
    window.RecallViewPositions(5);
    EXPECT_TRUE(window.MP1().Active());
    Store(prefs, 5, {100, 100, 800, 500, 300, 0.5, 0.4, 3});
    window.RecallViewPositions(5);
    EXPECT_TRUE(window.MP2().Active());
    Store(prefs, 5, {100, 100, 800, 500, 300, kNaN, kInfinity, 1});
    window.RecallViewPositions(5);
    EXPECT_EQ(window.MPRatio, 0.5);
    // The infinite share gives way to 0.4, truncated to whole pixels: 200 for a height of 500.
    EXPECT_EQ(window.MP1().height(), static_cast<int>(window.Height() * 0.4));
}

TEST_F(MainWindowTest, AStoredViewThatWouldBlankTheWindowGivesTheDefaultView) {
    winMainWindow& window = Open();
    window.hide();
    Preferences& prefs = *app->Prefs();
    struct Case {
        const char* name;
        Slot slot;
        bool usable;
    };
    // At 500 px high the panes begin at the window's top and the command line sits at the
    // bottom; the log gets what the panes leave.
    const Case kCases[] = {
        {"cue list as wide as the window", {100, 100, 800, 500, 800, 0.5, 0.4, 1}, false},
        {"199 px beside the cue list", {100, 100, 800, 500, 601, 0.5, 0.4, 1}, false},
        {"200 px beside the cue list", {100, 100, 800, 500, 600, 0.5, 0.4, 1}, true},
        {"panes over the log", {100, 100, 800, 500, 300, 0.5, 0.99, 1}, false},
        {"panes leave no room for the log", {100, 100, 800, 500, 300, 0.5, 1.0, 1}, false},
        {"off every screen", {-5000, 100, 800, 500, 300, 0.5, 0.4, 1}, false},
        {"an ordinary view", {100, 100, 800, 500, 300, 0.5, 0.4, 1}, true},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        Store(prefs, 6, c.slot);
        window.RecallViewPositions(6);
        if (c.usable) {
            EXPECT_EQ(window.Left(), 100);
            EXPECT_EQ(window.CueList().width(), c.slot.cueListWidth);
        } else {
            // An unusable slot is dropped as a whole and not repaired: a cue list of 601 is not
            // trimmed to 600, and the stored position goes too.
            ExpectDefaultView(window);
        }
        // The limit is exact: 800 - 600 = 200 is kept, while 800 - 601 = 199 brings the default,
        // where 1320 - 300 leaves 1020.
        EXPECT_GE(window.Width() - window.CueList().width(), 200);
        EXPECT_GE(window.LogList().height(), 20);
    }
}

TEST_F(MainWindowTest, ABlankingViewZeroStartsWithTheDefaultViewAndResetViewsReplacesIt) {
    // Cue list as wide as the window: the panes and the log would be out of sight.
    WritePrefs(R"({"Position": [{"X": 100, "Y": 120, "Width": 900, "Height": 660,
        "MoviePlayersX": 0.5, "MoviePlayersY": 0.4, "CueListWidth": 900,
        "SelectedPlayer": 1}]})");
    winMainWindow& window = Open();
    ExpectDefaultView(window);
    window.activateWindow();
    ASSERT_TRUE(testsupport::WaitFor([&] { return QApplication::activeWindow() == &window; }));
    // Goes through the real menu bar, so the reset and its save run as they do for a user.
    ASSERT_TRUE(userinput::ChooseFromMenuBar(&window, {"View", "Reset Views"}));
    ExpectDefaultView(window);
    // The next start reads the reset view from the file.
    ASSERT_TRUE(platform::FileWriter::Drain(std::chrono::seconds(60))) << "the save";
    // The drain has to come first: until the writer is done, a fresh Preferences could still read
    // the old cue list width of 900.
    const Preferences next;
    EXPECT_EQ(next.PositionCueListWidth[0], 300);
    EXPECT_EQ(next.PositionWidth[0], 1320);
}

TEST_F(MainWindowTest, AFailedRecallStillLetsViewsBeSaved) {
    // Without the application's start-up there are no preferences to recall from.
    std::unique_ptr<winMainWindow> window(&winMainWindow::Instance(kAnyPorts));
    // The exception cuts the recall short, and the flag must be down all the same; left up, it
    // would block saving from then on.
    EXPECT_THROW(window->RecallViewPositions(0), platform::NilObjectException);
    EXPECT_FALSE(window->DontSaveViewPositions());
}

TEST_F(MainWindowTest, ResizeMoviePlayersDividesTheStatusBarByTheRatio) {
    winMainWindow& window = Open();
    struct Case {
        const char* name;
        int barLeft, barWidth;
        double ratio;
        int left1, width1, left2, width2;
    };
    // Each width is truncated by itself and MP2 starts where MP1 ends, so a pixel may stay unused:
    // half of 701 is 350.5, which gives 350 twice. In doubles 29.0 / 700.0 times 700 comes out
    // just below 29, so MP1 gets 28 and MP2 starts at 328. A ratio that is not a number lays out
    // like 0.5, and 1.25 and -0.25 lay out like 1 and 0.
    const Case kCases[] = {
        {"ratio 0", 300, 700, 0, 300, 0, 300, 700},
        {"ratio 1", 300, 700, 1, 300, 700, 1000, 0},
        {"half of an even width", 299, 700, 0.5, 299, 350, 649, 350},
        {"half of an odd width", 300, 701, 0.5, 300, 350, 650, 350},
        {"29 of 700", 300, 700, 29.0 / 700.0, 300, 28, 328, 671},
        {"1 pixel wide", 300, 1, 0.5, 300, 0, 300, 0},
        {"0 pixels wide", 300, 0, 0.5, 300, 0, 300, 0},
        {"not a number", 300, 700, kNaN, 300, 350, 650, 350},
        {"above 1", 300, 700, 1.25, 300, 700, 1000, 0},
        {"below 0", 300, 700, -0.25, 300, 0, 300, 700},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        UICueStatusBar& bar = window.CueStatusBar();
        // Only the bar's left edge and width change, as the panes take their place from the bar
        // and not from the window.
        platform::Anchors::SetBounds(&bar, c.barLeft, bar.y(), c.barWidth, bar.height());
        window.MPRatio = c.ratio;
        window.ResizeMoviePlayers();
        // The second call must change nothing. If the layout built on the panes' present widths,
        // the truncated pixels would add up from call to call.
        window.ResizeMoviePlayers();
        EXPECT_EQ(window.MP1().x(), c.left1);
        EXPECT_EQ(window.MP1().width(), c.width1);
        EXPECT_EQ(window.MP2().x(), c.left2);
        EXPECT_EQ(window.MP2().width(), c.width2);
    }
}
