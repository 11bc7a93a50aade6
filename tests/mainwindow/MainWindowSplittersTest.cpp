// The splitters: the panes' common edge and the log list's edges, pressed, dragged and released
// with the mouse on the real panes and the real log list.
#include <QApplication>
#include <QMouseEvent>
#include <QPointer>
#include <QTest>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <memory>

#include "cues/UICueList.h"
#include "cues/UICueStatusBar.h"
#include "log/UILogList.h"
#include "media/MovieView.h"
#include "moviepane/UIMoviePlayer.h"
#include "platform/Anchors.h"
#include "platform/Json.h"
#include "show/MacroEvent.h"
#include "tests/common/UserInput.h"
#include "tests/mainwindow/MainWindowFixture.h"

using platform::Anchors;

namespace {

struct Frame {
    int left, top, width, height;
    bool operator==(const Frame&) const = default;
};

std::ostream& operator<<(std::ostream& out, const Frame& f) {
    return out << f.left << "," << f.top << " " << f.width << "x" << f.height;
}

Frame FrameOf(const QWidget& w) { return {w.x(), w.y(), w.width(), w.height()}; }

// The pointer through the window: a press goes to the deepest widget under it and climbs to
// the parents that do not take it, and the drags and the release of that press go to the same
// widget. Positions are given in the coordinates of `surface` where it stands at that moment;
// the button comes up where the pointer last went, whatever moved under it since.
QPoint pointerInWindow;

void Press(QWidget& surface, QPoint at) {
    pointerInWindow = userinput::InWindow(&surface, at);
    userinput::Press(&surface, at);
}
void Drag(QWidget& surface, QPoint at) {
    pointerInWindow = userinput::InWindow(&surface, at);
    userinput::MoveTo(&surface, at);
}
void Release(QWidget& surface) { userinput::Release(surface.window(), pointerInWindow); }

}  // namespace

class Splitters : public MainWindowTest {
protected:
    winMainWindow& Shown() {
        winMainWindow& window = Open();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&window));
        return window;
    }

    // The arrangement of the examples: a 1000 x 600 window, the cue list 300 wide, the status
    // bar and the log list from 300 to 1000, the panes 272 high and split half and half.
    static void Arrange(winMainWindow& window) {
        window.SetFrame(window.Left(), window.Top(), 1000, 600);
        Anchors::SetWidth(&window.CueList(), 300);
        UICueStatusBar& bar = window.CueStatusBar();
        Anchors::SetBounds(&bar, 300, 0, 700, 60);
        Anchors::SetBounds(&window.LogList(), 300, 332, 700, 229);
        for (UIMoviePlayer* pane : {&window.MP1(), &window.MP2()}) {
            Anchors::SetBounds(pane, pane->x(), 60, pane->width(), 272);
        }
        window.MPRatio = 0.5;
        window.ResizeMoviePlayers();
        ASSERT_EQ(FrameOf(window.MP1()), (Frame{300, 60, 350, 272}));
        ASSERT_EQ(FrameOf(window.MP2()), (Frame{650, 60, 350, 272}));
        // The resize above is the test's, not the user's: no view 0 from it.
        window.ResizedTimer().SetRunMode(platform::Timer::Mode::Off);
    }

    static std::filesystem::path File() { return Folder0() / Preferences::kFileName; }
    // Removes the file once the writer is done with the saves handed over, so the next shows.
    static void Forget() {
        EXPECT_TRUE(platform::FileWriter::Drain(std::chrono::seconds(60))) << "the saves";
        std::filesystem::remove(File());
    }
    // Whether the file is there once the writer is done with the saves handed over.
    static bool Saved() {
        EXPECT_TRUE(platform::FileWriter::Drain(std::chrono::seconds(60))) << "the saves";
        return std::filesystem::exists(File());
    }
    static std::filesystem::path Folder0() { return std::getenv("XDG_CONFIG_HOME"); }
};

TEST_F(Splitters, TheCommonEdgeOfThePanesFollowsThePointer) {
    winMainWindow& window = Shown();
    Arrange(window);
    UIMoviePlayer& mp1 = window.MP1();
    UIMoviePlayer& mp2 = window.MP2();
    // On MP1 the strip lies over its movie view.
    ASSERT_EQ(mp1.childAt(340, 100), mp1.Playback);

    Press(mp1, {340, 100});
    EXPECT_EQ(window.mdX, 340);
    Drag(mp1, {360, 100});
    EXPECT_EQ(mp1.width(), 370);
    EXPECT_EQ(FrameOf(mp2), (Frame{670, 60, 330, 272}));
    EXPECT_EQ(window.MPRatio, 370.0 / 700.0);
    EXPECT_EQ(window.mdX, 360);
    Drag(mp1, {350, 100});
    EXPECT_EQ(mp1.width(), 360);
    EXPECT_EQ(FrameOf(mp2), (Frame{660, 60, 340, 272}));
    EXPECT_EQ(window.MPRatio, 360.0 / 700.0);
    EXPECT_EQ(window.mdX, 350);
    Drag(mp1, {340, 100});
    EXPECT_EQ(FrameOf(mp1), (Frame{300, 60, 350, 272}));
    EXPECT_EQ(FrameOf(mp2), (Frame{650, 60, 350, 272}));
    Release(mp1);

    // From MP2 the pointer is measured from the moving edge, so mdX stays. The recordings list
    // takes its own presses, so the press comes on the pane's top margin.
    Press(mp2, {10, 1});
    EXPECT_EQ(window.mdX, 10);
    Drag(mp2, {30, 1});
    EXPECT_EQ(mp1.width(), 370);
    EXPECT_EQ(FrameOf(mp2), (Frame{670, 60, 330, 272}));
    EXPECT_EQ(window.MPRatio, 370.0 / 700.0);
    Drag(mp2, {20, 1});
    EXPECT_EQ(mp1.width(), 380);
    EXPECT_EQ(FrameOf(mp2), (Frame{680, 60, 320, 272}));
    EXPECT_EQ(window.mdX, 10);
    Drag(mp2, {-20, 1});
    EXPECT_EQ(FrameOf(mp1), (Frame{300, 60, 350, 272}));
    EXPECT_EQ(FrameOf(mp2), (Frame{650, 60, 350, 272}));
    Release(mp2);
    EXPECT_EQ(window.MPRatio, 0.5);
}

TEST_F(Splitters, PaneStripsGrabOnlyWithinTheirWidthAndShowTheResizeArrow) {
    winMainWindow& window = Shown();
    Arrange(window);
    UIMoviePlayer& mp1 = window.MP1();
    UIMoviePlayer& mp2 = window.MP2();
    struct Case {
        const char* name;
        UIMoviePlayer* pane;
        QPoint at;
        bool grabs;
    };
    const Case kCases[] = {
        {"MP1 at Width - 20", &mp1, {330, 100}, false},
        {"MP1 at Width - 19", &mp1, {331, 100}, true},
        {"MP1 at its last column", &mp1, {349, 5}, true},
        {"MP2 at 19", &mp2, {19, 1}, true},
        {"MP2 at 20", &mp2, {20, 1}, false},
        {"MP2 at 0, low down", &mp2, {0, 200}, true},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        UIMoviePlayer* other = c.pane == &mp1 ? &mp2 : &mp1;
        other->SetActive(true);
        c.pane->SetActive(false);
        window.mdX = 1234;
        Forget();
        c.pane->setCursor(Qt::WaitCursor);
        userinput::MoveTo(c.pane, c.at);
        ASSERT_TRUE(testsupport::WaitFor([&] {
            return c.pane->cursor().shape() == (c.grabs ? Qt::SizeHorCursor : Qt::ArrowCursor);
        }));
        Press(*c.pane, c.at);
        EXPECT_TRUE(c.pane->Active());
        EXPECT_FALSE(other->Active());
        EXPECT_EQ(window.mdX, c.grabs ? c.at.x() : -1);
        const int step = c.pane == &mp1 ? -5 : 5;
        Drag(*c.pane, c.at + QPoint(step, 0));
        Release(*c.pane);
        // Only a grab drags, and only its release saves view 0.
        EXPECT_EQ(mp1.width(), c.grabs ? 350 + step : 350);
        EXPECT_EQ(Saved(), c.grabs);
        Arrange(window);
    }

    // A grab released where it was pressed still saves view 0.
    Forget();
    Press(mp1, {345, 100});
    Release(mp1);
    EXPECT_TRUE(Saved());
    EXPECT_EQ(FrameOf(mp1), (Frame{300, 60, 350, 272}));
}

TEST_F(Splitters, TheLogListsEdgesMoveTheCueListAndThePanes) {
    winMainWindow& window = Shown();
    Arrange(window);
    UILogList& log = window.LogList();

    // Left edge, 50 px right: the press at X 5 stays 5 px from the moved edge.
    Press(log, {5, 100});
    Drag(log, {55, 100});
    EXPECT_EQ(FrameOf(log), (Frame{350, 332, 650, 229}));
    EXPECT_EQ(window.CueList().width(), 350);
    EXPECT_EQ(FrameOf(window.CueStatusBar()), (Frame{350, 0, 650, 60}));
    EXPECT_EQ(FrameOf(window.MP1()), (Frame{350, 60, 325, 272}));
    EXPECT_EQ(FrameOf(window.MP2()), (Frame{675, 60, 325, 272}));
    Drag(log, {5, 100});
    EXPECT_EQ(FrameOf(log), (Frame{350, 332, 650, 229}));
    Drag(log, {-45, 100});
    Release(log);
    EXPECT_EQ(FrameOf(log), (Frame{300, 332, 700, 229}));
    EXPECT_EQ(window.CueList().width(), 300);

    // Top edge, 32 px up.
    Press(log, {100, 5});
    Drag(log, {100, -27});
    EXPECT_EQ(FrameOf(log), (Frame{300, 300, 700, 261}));
    EXPECT_EQ(FrameOf(window.MP1()), (Frame{300, 60, 350, 240}));
    EXPECT_EQ(FrameOf(window.MP2()), (Frame{650, 60, 350, 240}));
    Drag(log, {100, 37});
    Release(log);
    EXPECT_EQ(FrameOf(log), (Frame{300, 332, 700, 229}));
    EXPECT_EQ(window.MP1().height(), 272);

    // The corner: the sideways step and its layout, then the vertical one and its layout.
    std::vector<Frame> seen;
    class Spy : public QObject {
    public:
        explicit Spy(std::vector<Frame>& seen) : seen_(seen) {}
        bool eventFilter(QObject* watched, QEvent* event) override {
            if (event->type() == QEvent::Resize)
                seen_.push_back(FrameOf(*static_cast<QWidget*>(watched)));
            return false;
        }
        std::vector<Frame>& seen_;
    } spy(seen);
    window.MP1().installEventFilter(&spy);
    Press(log, {10, 10});
    Drag(log, {20, 20});
    window.MP1().removeEventFilter(&spy);
    EXPECT_EQ(seen, (std::vector<Frame>{{310, 60, 345, 272}, {310, 60, 345, 282}}));
    EXPECT_EQ(FrameOf(log), (Frame{310, 342, 690, 219}));
    EXPECT_EQ(FrameOf(window.MP2()), (Frame{655, 60, 345, 282}));
    // Back to the press position, which is now the moved corner itself.
    Drag(log, {0, 0});
    Release(log);
    EXPECT_EQ(FrameOf(log), (Frame{300, 332, 700, 229}));
    EXPECT_EQ(window.CueList().width(), 300);
    EXPECT_EQ(FrameOf(window.MP1()), (Frame{300, 60, 350, 272}));
    EXPECT_EQ(FrameOf(window.MP2()), (Frame{650, 60, 350, 272}));
}

TEST_F(Splitters, LogListZonesOverItsRowsAndScrollBar) {
    winMainWindow& window = Shown();
    Arrange(window);
    UILogList& log = window.LogList();
    for (int i = 0; i < 40; ++i) log.Log().AddMacroEvent(std::make_shared<MacroEvent>(i, "m"));
    QCoreApplication::sendPostedEvents(&log, 0);  // the turn ends: the list redraws
    UISneakyScroller* scrollBar = log.yScroll();
    log.Wheel(0, 0, 0, -3);
    for (int step = 0; step < 20; ++step) scrollBar->Animator().RunAction();
    ASSERT_EQ(scrollBar->Left(), 700 - 15);
    const int scrolled = scrollBar->Value();

    struct Case {
        QPoint at;
        bool grabs;
        std::int64_t mdX, mdY;
        Qt::CursorShape cursor;
    };
    const Case kCases[] = {
        {{19, 19}, true, 19, 19, Qt::SizeAllCursor},
        {{19, 20}, true, 19, -1, Qt::SizeHorCursor},
        {{20, 19}, true, -1, 19, Qt::SizeVerCursor},
        {{20, 20}, false, 7, 8, Qt::ArrowCursor},
        {{0, 150}, true, 0, -1, Qt::SizeHorCursor},
        {{693, 3}, true, -1, 3, Qt::SizeVerCursor},  // on the scroll bar
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.at.x() * 1000 + c.at.y());
        // Every zone here lies under a row or the scroll bar.
        QWidget* child = log.childAt(c.at);
        ASSERT_NE(child, nullptr);
        log.setCursor(Qt::WaitCursor);
        userinput::MoveTo(&log, c.at);
        ASSERT_TRUE(testsupport::WaitFor([&] { return log.cursor().shape() == c.cursor; }, 5000));
        window.mdX = 7;
        window.mdY = 8;
        Forget();
        Press(log, c.at);
        EXPECT_EQ(window.mdX, c.mdX);
        EXPECT_EQ(window.mdY, c.mdY);
        EXPECT_EQ(log.cursor().shape(), c.cursor);
        Release(log);
        // A grab released without a move changes no frame and still saves view 0.
        EXPECT_EQ(Saved(), c.grabs);
        EXPECT_EQ(FrameOf(log), (Frame{300, 332, 700, 229}));
        EXPECT_EQ(scrollBar->Value(), scrolled);
    }

    // A press on a row in the corner drags the corner; the rest of its gesture goes to that
    // row, as the window sends it.
    Press(log, {10, 10});
    Drag(log, {30, 20});
    EXPECT_EQ(FrameOf(log), (Frame{320, 342, 680, 219}));
    Release(log);
    EXPECT_EQ(app->Prefs()->PositionCueListWidth[0], 320);

    // Below the zone the scroll bar keeps its presses.
    window.mdX = 7;
    window.mdY = 8;
    Press(log, scrollBar->mapTo(&log, QPoint(7, 150)));
    Release(log);
    EXPECT_EQ(window.mdY, 8);
    EXPECT_NE(scrollBar->Value(), scrolled);

    // The pressed row goes before the release reaches it: the next move with no button held
    // ends the grab and saves view 0, and moves after it drag nothing.
    Forget();
    QWidget* row = userinput::UnderPointer(&log, QPoint(5, 100));
    ASSERT_NE(row, &log);
    Press(log, {5, 100});
    delete row;
    const Frame before = FrameOf(log);
    // The release went with the row; what comes next is a move with no button held, which the
    // window's pointer cannot send while its own press is down: straight to the list.
    const auto moveWithNoButton = [&](QPoint at) {
        QMouseEvent move(QEvent::MouseMove, QPointF(at), QPointF(log.mapToGlobal(at)), Qt::NoButton,
                         Qt::NoButton, Qt::NoModifier);
        QApplication::sendEvent(&log, &move);
    };
    moveWithNoButton({60, 100});
    EXPECT_TRUE(Saved());
    moveWithNoButton({80, 100});
    EXPECT_EQ(FrameOf(log), before);
    Release(log);  // the pointer's own button comes up
}

TEST_F(Splitters, ExtremeDragsKeepEverySizeAndTheSplitWithinBounds) {
    winMainWindow& window = Shown();
    Arrange(window);
    UIMoviePlayer& mp1 = window.MP1();
    UIMoviePlayer& mp2 = window.MP2();
    UILogList& log = window.LogList();
    const auto expectSane = [&] {
        for (const QWidget* w :
             {static_cast<const QWidget*>(&mp1), static_cast<const QWidget*>(&mp2),
              static_cast<const QWidget*>(&window.CueList()),
              static_cast<const QWidget*>(&window.CueStatusBar())}) {
            EXPECT_GE(w->width(), 0);
            EXPECT_GE(w->height(), 0);
        }
        EXPECT_GE(log.width(), 20);
        EXPECT_GE(log.height(), 20);
        EXPECT_TRUE(std::isfinite(window.MPRatio));
        EXPECT_GE(window.MPRatio, 0);
        EXPECT_LE(window.MPRatio, 1);
    };

    // MP1's edge past MP2's right edge and back: the edge stops there and keeps its distance
    // to the pointer.
    Press(mp1, {345, 100});
    Drag(mp1, {2000, 100});
    EXPECT_EQ(mp1.width(), 700);
    EXPECT_EQ(FrameOf(mp2), (Frame{1000, 60, 0, 272}));
    EXPECT_EQ(window.MPRatio, 1.0);
    EXPECT_EQ(window.mdX, 695);
    expectSane();
    Drag(mp1, {-3000, 100});
    EXPECT_EQ(mp1.width(), 0);
    EXPECT_EQ(FrameOf(mp2), (Frame{300, 60, 700, 272}));
    EXPECT_EQ(window.MPRatio, 0.0);
    Drag(mp1, {-5, 100});
    EXPECT_EQ(mp1.width(), 0);
    Drag(mp1, {345, 100});
    EXPECT_EQ(mp1.width(), 350);
    Release(mp1);
    expectSane();

    // A status bar of no width leaves the split as it was.
    Anchors::SetBounds(&window.CueStatusBar(), 300, 0, 0, 60);
    window.MPRatio = 0.25;
    Press(mp2, {5, 1});
    Drag(mp2, {15, 1});
    EXPECT_EQ(window.MPRatio, 0.25);
    Release(mp2);
    expectSane();

    Arrange(window);
    // The log list's edges past the far edges.
    Press(log, {5, 5});
    Drag(log, {5000, 4000});
    EXPECT_EQ(FrameOf(log), (Frame{980, 541, 20, 20}));
    EXPECT_EQ(window.CueList().width(), 980);
    expectSane();
    Drag(log, {-5000, -4000});
    EXPECT_EQ(FrameOf(log), (Frame{0, 60, 1000, 501}));
    EXPECT_EQ(window.CueList().width(), 0);
    EXPECT_EQ(mp1.height(), 0);
    expectSane();
    Release(log);

    // The file holds only numbers, and the window opens usable from it.
    ASSERT_TRUE(Saved());
    const platform::Json root = platform::Json::parse(std::ifstream(File()));
    for (const auto& slot : root.at("Position")) {
        for (const auto& [key, value] : slot.items()) {
            SCOPED_TRACE(key);
            EXPECT_TRUE(value.is_number());
        }
    }
    Restart();
    winMainWindow& reopened = Open();
    EXPECT_EQ(reopened.Width(), 1000);
    EXPECT_EQ(reopened.CueList().width(), 0);
    EXPECT_EQ(reopened.MPRatio, 0.5);
    EXPECT_EQ(reopened.MP1().height(), 0);
    EXPECT_EQ(FrameOf(reopened.LogList()), (Frame{0, 60, 1000, 501}));
}

TEST_F(MainWindowTest, BothPanesStartWithTheirDesignSettings) {
    std::unique_ptr<winMainWindow> window(&winMainWindow::Instance(kAnyPorts));
    for (UIMoviePlayer* pane : {&window->MP1(), &window->MP2()}) {
        SCOPED_TRACE(pane->objectName().toStdString());
        EXPECT_TRUE(pane->Recordings->SelectedFile.empty());
        EXPECT_FALSE(pane->AllowSelectionChange);
        EXPECT_FALSE(pane->Active());
        EXPECT_EQ(pane->ActiveCue(), 0);
        EXPECT_FALSE(pane->ShowFolderList);
    }
}
