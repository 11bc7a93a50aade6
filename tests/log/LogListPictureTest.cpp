// What the log list shows through its window, read from the window's pixels: after resizes,
// scrolls and jumps the rows on screen are the rows at their places, and rows that cannot be
// read back from their hour file are blank space.
#include <QGuiApplication>
#include <QPainter>
#include <QScreen>
#include <QScrollBar>
#include <QStyle>
#include <QStyleOptionSlider>
#include <QThread>
#include <QWindow>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>

#include "log/RegisterLogRowViews.h"
#include "log/uiLogItemConsole.h"
#include "platform/Anchors.h"
#include "show/CommandLineEvent.h"
#include "show/LogFiles.h"
#include "tests/common/UserInput.h"
#include "tests/controls/Render.h"
#include "tests/log/LogListFixtures.h"

using namespace logtest;
using controlstest::Rgb;

namespace {

constexpr std::uint32_t kBackground = 0x0F1921;

class LogListPicture : public LogListTest {
protected:
    LogListPicture() { LogRowViewFactory::Registered.Set(MakeLogRowViews("eee M/d HH:mm:ss.S")); }

    // A window the list fills, as the main window holds it.
    void MakeWindow(int width, int height) {
        window_ = std::make_unique<QWidget>();
        window_->resize(width, height);
        window_->show();
        PlaceList();
    }

    void PlaceList() {
        list_ = std::make_unique<UILogList>(window_.get(), log_);
        log_->ShownEntryAdded.Set([shown = QPointer<UILogList>(list_.get())] {
            if (shown) shown->RefreshViewSoon();
        });
        platform::Anchors::Place(list_.get(), 0, 0, window_->width(), window_->height(),
                                 platform::Anchors::LockAll);
        // The bar hides soon after a scroll: its going widens the rows' area.
        list_->yScroll()->TimeOut = 150;
        list_->show();
        Settle(*list_);
    }

    void AddLines(int count, int perTurn) {
        for (int i = 0; i < count; ++i, ++added_) {
            auto line = std::make_shared<CommandLineEvent>(
                (added_ % 3 ? "LIVE: Chan " : "BLIND: Chan ") + std::to_string(added_) + " #",
                added_ % 4 ? 6 : 2);
            line->EventTime = now_.AddSeconds(added_ / 100.0);
            log_->AddCommandLineEvent(line);
            if (i % perTurn == perTurn - 1) Settle(*list_);
        }
        Settle(*list_);
    }

    // One line of a user in its own turn of the loop, as a console's lines come.
    void AddLine(const std::string& line, int user) {
        auto event = std::make_shared<CommandLineEvent>(line, user);
        event->EventTime = now_.AddSeconds(added_++ / 100.0);
        log_->AddCommandLineEvent(event);
        QCoreApplication::sendPostedEvents();
    }

    // The command the newest row shows, when it stands at the foot of the list.
    std::string NewestAtTheFoot() const {
        const auto& rows = list_->VisibleItems();
        const auto* row =
            rows.empty() ? nullptr : dynamic_cast<uiLogItemConsole*>(rows.back().data());
        if (!row || row->y() + row->height() != list_->height()) return "(none at the foot)";
        return row->CommandLabel()->Text().toStdString();
    }

    // Waits for the bar to have stopped sliding, in or out, and the list to have drawn.
    void SettleBar() {
        ASSERT_TRUE(testsupport::WaitFor([&] { return !list_->yScroll()->Animator().IsRunning(); },
                                         testsupport::kPromptFactMs))
            << "the scroll bar sliding";
        Settle(*list_);
        ASSERT_TRUE(testsupport::RunQueuedWork(testsupport::kPromptFactMs))
            << "the list's queued redraws";
    }

    // Settles the bar and keeps it there for a picture Fresh draws again: the hide timer of the
    // last move would otherwise start a slide out after the settle, and a bar caught partly in
    // is one no fresh list shows.
    void HoldBar() {
        list_->yScroll()->TimeoutTimer().SetRunMode(platform::Timer::Mode::Off);
        SettleBar();
    }

    // The list's part of the window as the window shows it, with where its scroll bar stood
    // then: the bar hides on a timer of its own, so what Fresh draws is read with the picture.
    QImage Shown() {
        QCoreApplication::processEvents();  // the window paints what was asked
        const UISneakyScroller* bar = list_->yScroll();
        shownBar_ = {bar->Value(), bar->isVisible() && bar->x() < list_->width()};
        const QImage window =
            window_->windowHandle()->screen()->grabWindow(window_->winId()).toImage();
        return window.copy(list_->geometry());
    }

    // The same rows drawn by a list made now at the size, scroll position and bar of the last
    // picture Shown took.
    QImage Fresh() {
        const ShownBar shown = shownBar_;
        list_.reset();
        PlaceList();
        // The bar shows with the first move and hides a while after a later one; one that was in
        // the picture stays in until the fresh one is taken.
        UISneakyScroller* bar = list_->yScroll();
        if (!shown.in) bar->SetValue(shown.value > 0 ? shown.value - 1 : shown.value + 1);
        bar->SetValue(shown.value);
        if (shown.in) bar->TimeoutTimer().SetRunMode(platform::Timer::Mode::Off);
        Settle(*list_);
        if (!shown.in) {
            EXPECT_TRUE(
                testsupport::WaitFor([&] { return !bar->Show(); }, testsupport::kPromptFactMs))
                << "the fresh list's bar hiding";
        }
        SettleBar();
        if (shown.in) bar->TimeoutTimer().SetRunMode(platform::Timer::Mode::Off);
        return Shown();
    }

    // Where the scroll bar stood in the last picture Shown took.
    struct ShownBar {
        int value = 0;
        bool in = false;
    } shownBar_;

    // The rows the list holds in its band, each drawn on its own at its place over the list's
    // background: what the area must show, and nothing else.
    QImage Composed() const {
        QImage image(list_->size(), QImage::Format_RGB32);
        image.fill(QColor(QRgb(kBackground)));
        QPainter g(&image);
        for (const auto& row : list_->VisibleItems())
            if (row) g.drawPixmap(row->pos(), row->grab());
        return image;
    }
    // Compares the rows' area left of the bar, which draws itself over it.
    testing::AssertionResult SameRows(const QImage& shown, const QImage& composed) const {
        const int width = std::min(shown.width(), list_->yScroll()->x());
        for (int y = 0; y < shown.height(); ++y)
            for (int x = 0; x < width; ++x)
                if (Rgb(shown, x, y) != Rgb(composed, x, y))
                    return testing::AssertionFailure()
                           << "pixel " << x << "," << y << " is " << std::hex << Rgb(shown, x, y)
                           << ", its row alone draws " << Rgb(composed, x, y);
        return testing::AssertionSuccess();
    }

    // True when every pixel of the rows of the list whose Top lies below `top` in the content
    // is the background.
    testing::AssertionResult BlankAbove(const QImage& image, int fromY) const {
        // The bar draws itself over the rows' area.
        const int width = std::min(image.width(), list_->yScroll()->x());
        for (int y = 0; y < std::min(fromY, image.height()); ++y)
            for (int x = 0; x < width; ++x)
                if (!controlstest::Near(Rgb(image, x, y), kBackground))
                    return testing::AssertionFailure()
                           << "pixel " << x << "," << y << " is " << std::hex << Rgb(image, x, y);
        return testing::AssertionSuccess();
    }

    std::shared_ptr<ShowLog> log_ = std::make_shared<ShowLog>();
    std::unique_ptr<QWidget> window_;
    std::unique_ptr<UILogList> list_;
    int added_ = 0;
};

// Where the bar draws its thumb.
QRect Thumb(const QScrollBar& bar) {
    QStyleOptionSlider option;
    option.initFrom(&bar);
    option.subControls = QStyle::SC_All;
    option.orientation = bar.orientation();
    option.minimum = bar.minimum();
    option.maximum = bar.maximum();
    option.sliderPosition = bar.sliderPosition();
    option.sliderValue = bar.value();
    option.singleStep = bar.singleStep();
    option.pageStep = bar.pageStep();
    option.upsideDown = bar.invertedAppearance();
    return bar.style()->subControlRect(QStyle::CC_ScrollBar, &option, QStyle::SC_ScrollBarSlider,
                                       &bar);
}

testing::AssertionResult SamePicture(const QImage& shown, const QImage& fresh) {
    if (shown.size() != fresh.size()) return testing::AssertionFailure() << "sizes differ";
    for (int y = 0; y < shown.height(); ++y)
        for (int x = 0; x < shown.width(); ++x)
            if (Rgb(shown, x, y) != Rgb(fresh, x, y))
                return testing::AssertionFailure()
                       << "pixel " << x << "," << y << " is " << std::hex << Rgb(shown, x, y)
                       << ", drawn afresh " << Rgb(fresh, x, y);
    return testing::AssertionSuccess();
}

}  // namespace

TEST_F(LogListPicture, RowsStandAtTheirPlacesAfterTheWindowShrinksGrowsAndShrinks) {
    // At the end, following it; scrolled back a little; and at the start, where the band needs
    // fewer rows than it had at the end, so rows wait out of sight.
    for (const int back : {0, 12, 100000}) {
        SCOPED_TRACE(back);
        log_ = std::make_shared<ShowLog>();
        MakeWindow(520, 600);
        AddLines(70, 7);
        if (back) {
            userinput::Wheel(list_.get(), 120 * back / 2);
            userinput::Wheel(list_.get(), 120 * back / 2);
            Settle(*list_);
        }
        for (const int height : {180, 600, 140, 600}) {
            SCOPED_TRACE(height);
            window_->resize(520, height);
            Settle(*list_);
            HoldBar();
            EXPECT_EQ(list_->height(), height);
            EXPECT_TRUE(SameRows(Shown(), Composed()));
        }
        // The bar going widens the rows' area once more.
        if (back) {
            list_->yScroll()->TimeoutTimer().SetRunMode(platform::Timer::Mode::Single);
            ASSERT_TRUE(testsupport::WaitFor([&] { return !list_->yScroll()->Show(); },
                                             testsupport::kPromptFactMs))
                << "the bar hiding";
        }
        SettleBar();
        const QImage shown = Shown();
        EXPECT_TRUE(SamePicture(shown, Fresh()));
        list_.reset();
        window_.reset();
    }
}

// The hour file of the oldest rows removed, truncated, or rewritten less one line while the
// program runs: whichever road leads to those rows, they are blank space.
TEST_F(LogListPicture, RowsThatCannotBeReadBackAreBlankOnEveryRoad) {
    struct Damage {
        const char* name;
        void (*apply)(const std::filesystem::path&);
    };
    const Damage damages[] = {
        {"removed", [](const std::filesystem::path& file) { std::filesystem::remove(file); }},
        {"truncated",
         [](const std::filesystem::path& file) {
             // Inside the first line after FileCreated.
             std::ifstream in(file, std::ios::binary);
             std::string created;
             std::getline(in, created);
             in.close();
             std::filesystem::resize_file(file, created.size() + 1 + 20);
         }},
        {"rewritten less one line",
         [](const std::filesystem::path& file) {
             std::ifstream in(file, std::ios::binary);
             std::stringstream text;
             text << in.rdbuf();
             in.close();
             std::string all = text.str();
             // The second line (the first after FileCreated) goes: every later line moves up.
             const std::size_t first = all.find('\n') + 1;
             all.erase(first, all.find('\n', first) + 1 - first);
             std::ofstream(file, std::ios::binary | std::ios::trunc) << all;
         }},
    };
    for (const Damage& damage : damages) {
        SCOPED_TRACE(damage.name);
        log_ = std::make_shared<ShowLog>();
        added_ = 0;
        MakeWindow(520, 300);
        // Every line in one hour file; the oldest leave memory.
        AddLines(static_cast<int>(ShowLog::kKeptEvents) + 400, 200);
        ASSERT_GT(log_->ShownCount(), ShowLog::kKeptEvents);
        const std::size_t firstKept = log_->ShownCount() - ShowLog::kKeptEvents;
        const std::int64_t keptTop = log_->TopOf(firstKept);

        // Drawn from the file once: these are the rows a wrong road would leave behind.
        userinput::Wheel(list_.get(), 120 * 100000);
        Settle(*list_);
        ASSERT_EQ(list_->yScroll()->Value(), 0);
        ASSERT_FALSE(BlankAbove(Shown(), list_->height()));
        damage.apply(LogFilePath(now_));

        UISneakyScroller* bar = list_->yScroll();
        const auto expectBlank = [&](const char* road) {
            SCOPED_TRACE(road);
            Settle(*list_);
            SettleBar();
            const std::int64_t value = bar->Value();
            ASSERT_LT(value, keptTop) << "the road did not reach the old rows";
            EXPECT_TRUE(BlankAbove(Shown(), static_cast<int>(keptTop - value)));
        };
        const auto toEnd = [&] {
            userinput::Wheel(list_.get(), -120 * 100000);
            Settle(*list_);
            HoldBar();
            // Read before the fresh list replaces it.
            const QImage shown = Shown();
            EXPECT_TRUE(SamePicture(shown, Fresh()));
            bar = list_->yScroll();  // of the fresh list
        };

        // The wheel: away to the end and back to the start.
        toEnd();
        userinput::Wheel(list_.get(), 120 * 100000);
        expectBlank("wheel");

        // A drag of the bar's thumb to the top.
        toEnd();
        userinput::Wheel(list_.get(), 120);
        ASSERT_TRUE(testsupport::WaitFor([&] { return bar->x() + bar->width() == list_->width(); },
                                         testsupport::kPromptFactMs))
            << "the scroll bar sliding in";
        bar->TimeOut = 60000;  // shown through the drag
        const QPoint thumb = Thumb(*bar).center();
        userinput::Drag(bar, thumb, QPoint(thumb.x(), -400), 12);
        expectBlank("drag");
        // The bar going widens the rows' area: still blank.
        bar->TimeOut = 150;
        userinput::Key(bar, Qt::Key_Down);
        ASSERT_TRUE(testsupport::WaitFor([&] { return !bar->Show(); }, testsupport::kPromptFactMs))
            << "the bar hiding";
        expectBlank("drag, the bar gone");

        // Page keys on the bar, which the drag gave the keyboard focus: from the newest rows
        // that are kept, PageUp until the old rows are in sight.
        ASSERT_TRUE(bar->hasFocus());
        bar->SetValue(static_cast<int>(keptTop) + 10);
        Settle(*list_);
        SettleBar();
        for (int i = 0; i < 100 && bar->Value() > keptTop - list_->height(); ++i) {
            userinput::Key(bar, Qt::Key_PageUp);
            Settle(*list_);
        }
        expectBlank("page keys");

        // Home jumps to the start, End back to the live end.
        userinput::Key(bar, Qt::Key_Home);
        expectBlank("home key");
        userinput::Key(bar, Qt::Key_End);
        Settle(*list_);
        EXPECT_EQ(bar->Value(), bar->MaximumValue());
        HoldBar();
        const QImage atTheEnd = Shown();
        EXPECT_TRUE(SamePicture(atTheEnd, Fresh()));

        list_.reset();
        window_.reset();
        std::filesystem::remove(LogFilePath(now_));
    }
}

namespace {

// Counts the paints of the widgets it watches.
class Paints : public QObject {
public:
    std::map<const QObject*, int> count;
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Paint) ++count[watched];
        return false;
    }
};

}  // namespace

// A busy console's lines come faster than the window paints: the list redraws for each line, in
// a turn of its own, before the window paints. The rows drawn before are moved, not painted again,
// and the picture is the rows' own.
TEST_F(LogListPicture, LinesRedrawnTwiceBeforeAPaintPaintOnlyTheNewRows) {
    MakeWindow(520, 300);
    // The bar stays in once it came: sliding, it would narrow every row and paint it again.
    list_->yScroll()->TimeOut = 600000;
    // Enough for rows that leave the band to show the new lines.
    AddLines(40, 1);
    SettleBar();
    Paints paints;
    for (const int perTurn : {1, 1}) {
        std::vector<QPointer<uiLogItem>> drawn;
        for (const auto& row : list_->VisibleItems()) {
            if (!row) continue;
            row->installEventFilter(&paints);
            drawn.push_back(row);
        }
        paints.count.clear();
        const int lines = 2 * perTurn;
        AddLines(lines, perTurn);
        uiLogItem* newest = list_->VisibleItems().back();
        ASSERT_NE(newest, nullptr);
        newest->installEventFilter(&paints);
        ASSERT_TRUE(testsupport::WaitFor([&] { return paints.count[newest] > 0; }))
            << "the newest row painting";
        // Above the new lines stand the rows drawn before, moved up; a row that left the band
        // may show one of the new lines.
        const int newLinesTop = list_->height() - 22 * lines;
        for (const auto& row : drawn) {
            if (!row || row->x() != 0 || row->y() + row->height() > newLinesTop) continue;
            EXPECT_EQ(paints.count[row], 0) << "the row at " << row->y();
        }
        EXPECT_TRUE(SameRows(Shown(), Composed()));
    }
}

// The rows' texts are laid out once per text and font and kept by the list: a recycled row that
// shows a text laid out before, upright for the active user or slanted for another, and rows
// that a narrower or wider window lays out again, draw as a list made afresh draws them. A text
// comes back in the other user's look only after its first look has left the screen, so that
// the fresh list lays out each text in the look it is shown in.
TEST_F(LogListPicture, RecycledRowsAndANewWidthDrawAsAFreshListDraws) {
    MakeWindow(520, 300);
    const auto addRound = [&](int activeFirst) {
        for (int i = 0; i < 40; ++i) {
            AddLine("LIVE: Chan " + std::to_string(i % 17) + " @ 50 #",
                    (i < 20) == (activeFirst != 0) ? 6 : 2);
            Settle(*list_);
            // The window paints each line as it comes.
            QCoreApplication::processEvents();
        }
    };
    for (const int activeFirst : {1, 0}) {
        addRound(activeFirst);
        HoldBar();
        const QImage shown = Shown();
        EXPECT_TRUE(SamePicture(shown, Fresh())) << "after the texts came back in another look";
    }
    for (const int width : {330, 700, 520}) {
        SCOPED_TRACE(width);
        window_->resize(width, 300);
        Settle(*list_);
        HoldBar();
        EXPECT_EQ(list_->width(), width);
        const QImage resized = Shown();
        EXPECT_TRUE(SamePicture(resized, Fresh()));
        addRound(width != 700);
        HoldBar();
        const QImage more = Shown();
        EXPECT_TRUE(SamePicture(more, Fresh())) << "after more lines at that width";
    }
}

// Lines that come sooner after the last redraw for lines than the list redraws for them wait for
// its next redraw, and show then: the first line's once that time is up, or the timer's after the
// last of a burst; a line after a quiet spell shows at the end of its own turn.
TEST_F(LogListPicture, ALineSoonAfterTheLastOneShowsWithTheListsNextRedraw) {
    MakeWindow(520, 300);
    AddLines(30, 1);
    SettleBar();
    for (int round = 0; round < 3; ++round) {
        SCOPED_TRACE(round);
        QThread::msleep(2 * UILogList::kAddedRedrawMs);
        AddLine("LIVE: Chan 100" + std::to_string(round) + " #", 6);
        EXPECT_FALSE(list_->RefreshPending()) << "a line after a quiet spell waited for a timer";
        EXPECT_EQ(NewestAtTheFoot(), "Chan 100" + std::to_string(round) + " #");
        EXPECT_TRUE(SameRows(Shown(), Composed()));
        // Right after it, a few more in turns of their own.
        for (int i = 0; i < 3; ++i) AddLine("LIVE: Chan 200" + std::to_string(i) + " #", 6);
        ASSERT_TRUE(testsupport::WaitFor([&] { return !list_->RefreshPending(); },
                                         testsupport::kPromptFactMs))
            << "the redraw for the lines that came soon after";
        EXPECT_EQ(NewestAtTheFoot(), "Chan 2002 #");
        EXPECT_TRUE(SameRows(Shown(), Composed()));

        // A console that goes on sending: its first line once that time is up draws the ones
        // that waited with it, in its own turn, with no timer.
        AddLine("LIVE: Chan 300" + std::to_string(round) + " #", 6);
        AddLine("LIVE: Chan 400" + std::to_string(round) + " #", 6);
        QThread::msleep(2 * UILogList::kAddedRedrawMs);
        AddLine("LIVE: Chan 500" + std::to_string(round) + " #", 6);
        EXPECT_FALSE(list_->RefreshPending()) << "a line after the time waited for the timer";
        EXPECT_EQ(NewestAtTheFoot(), "Chan 500" + std::to_string(round) + " #");
        EXPECT_TRUE(SameRows(Shown(), Composed()));
    }
}
