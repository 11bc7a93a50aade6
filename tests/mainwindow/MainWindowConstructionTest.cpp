// The window as construction leaves it, before its Opening: frame, members, anchors and looks,
// and a construction that fails part-way.
#include <QApplication>
#include <QImage>

#include "console/EOSOSC.h"
#include "controls/RecordingIndicator.h"
#include "controls/UICommandLine.h"
#include "controls/UIConnection.h"
#include "cues/UICueList.h"
#include "cues/UICueListCue.h"
#include "cues/UICueStatusBar.h"
#include "devices/TimeCodeSocket.h"
#include "log/UILogList.h"
#include "moviepane/UIMoviePlayer.h"
#include "osc/OSCUDPSocket.h"
#include "platform/Anchors.h"
#include "platform/Errors.h"
#include "platform/ProgressBar.h"
#include "show/EOSTargetCue.h"
#include "tests/mainwindow/MainWindowFixture.h"

namespace {

struct Frame {
    const char* name;
    int left, top, width, height;
};

// The visible members in creation order, at their design frames.
constexpr Frame kDesignFrames[] = {
    {"CommandLn", 0, 561, 731, 30},    {"ConnectionEOS", 730, 561, 135, 30},
    {"LogList", 300, 332, 700, 229},   {"CueList", 0, 0, 300, 561},
    {"CueStatusBar", 299, 0, 700, 60}, {"MP1", 300, 60, 400, 272},
    {"MP2", 700, 60, 300, 272},        {"ConnectionOBS", 864, 561, 135, 30},
    {"RecBottom", 0, 592, 1000, 6},    {"SyncProg", 7, 584, 986, 20},
};

QWidget* Child(winMainWindow& window, const char* name) {
    return window.Content().findChild<QWidget*>(QString::fromLatin1(name),
                                                Qt::FindDirectChildrenOnly);
}

void ExpectFrames(winMainWindow& window, const std::vector<Frame>& frames) {
    for (const Frame& frame : frames) {
        SCOPED_TRACE(frame.name);
        QWidget* member = Child(window, frame.name);
        ASSERT_NE(member, nullptr);
        EXPECT_EQ(member->geometry(), QRect(frame.left, frame.top, frame.width, frame.height));
    }
}

// Content-area sizes as the user gives them, by the anchors alone.
void ResizeContent(winMainWindow& window, int width, int height) {
    window.Content().resize(width, height);
    platform::Anchors::Apply(&window.Content());
}

// Throws while the cue list lays out the rows of its design settings.
class ThrowingRows : public UIContainerListRowFactory {
public:
    std::unique_ptr<UIContainerListRow> CreateRow(const ListObject&, UIContainerList*) override {
        throw platform::RuntimeException("row factory failed");
    }
    std::optional<int> EstimateHeight(const ListObject&) override { return 20; }
};

}  // namespace

TEST_F(MainWindowTest, ConstructionMakesTheFrameAndFourteenMembersInOrder) {
    std::unique_ptr<winMainWindow> window(&winMainWindow::Instance(kAnyPorts));
    EXPECT_EQ(window->windowTitle(), "Zevrin");
    EXPECT_EQ(window->Width(), 1000);
    EXPECT_EQ(window->Height(), 600);
    EXPECT_EQ(window->Content().minimumSize(), QSize(64, 64));
    EXPECT_EQ(window->Content().maximumSize(), QSize(32000, 32000));
    EXPECT_FALSE(window->isFullScreen());
    EXPECT_FALSE(window->Opened());
    EXPECT_TRUE(bar->IsAttached(window.get()));

    // Every accessor finds its member with its class; the visible ones stand in creation order.
    window->CommandLn(), window->ConnectionEOS(), window->LogList(), window->SocketEOS();
    window->CueList(), window->TimeCode(), window->CueStatusBar(), window->MP1(), window->MP2();
    window->D3(), window->ConnectionOBS(), window->RecBottom(), window->SyncProg();
    window->GenericOSC();
    std::vector<std::string> order;
    for (QObject* child : window->Content().children()) {
        if (child->isWidgetType() && !child->objectName().isEmpty()) {
            order.push_back(child->objectName().toStdString());
        }
    }
    std::vector<std::string> expected;
    for (const Frame& frame : kDesignFrames) expected.push_back(frame.name);
    EXPECT_EQ(order, expected);
    ExpectFrames(*window, {std::begin(kDesignFrames), std::end(kDesignFrames)});

    // Nothing takes the focus; the tab chain follows the design.
    const char* tabChain[] = {"CommandLn",     "ConnectionEOS", "LogList", "SyncProg",
                              "CueList",       "CueStatusBar",  "MP1",     "MP2",
                              "ConnectionOBS", "RecBottom"};
    std::vector<std::string> chain;
    QWidget* step = Child(*window, tabChain[0]);
    for (int i = 0; i < 1000 && chain.size() < std::size(tabChain); ++i) {
        if (step->parentWidget() == &window->Content()) {
            chain.push_back(step->objectName().toStdString());
            EXPECT_EQ(step->focusPolicy(), Qt::NoFocus);
        }
        step = step->nextInFocusChain();
    }
    EXPECT_EQ(chain, std::vector<std::string>(std::begin(tabChain), std::end(tabChain)));

    // The design settings of the members that carry some.
    EXPECT_EQ(window->LogList().BufferHeight, 100);
    EXPECT_FALSE(window->LogList().ShowTimeStamps());
    EXPECT_EQ(window->Log().ActiveUserID, 6);
    EXPECT_TRUE(window->Log().suppressContextChangeOnly);
    EXPECT_EQ(&window->LogList().Log(), &window->Log());
    EXPECT_EQ(window->CueList().ScrollValue(), 0);
    EXPECT_EQ(window->CueList().ScrollMax(), 0);
    EXPECT_EQ(window->CueList().ActiveCueHeadroom, 30);
    EXPECT_EQ(window->CueStatusBar().ActiveCue(), 0);
    EXPECT_FALSE(window->SyncProg().isHidden());
    EXPECT_EQ(window->SyncProg().Value(), 0.0);
    EXPECT_EQ(window->SyncProg().MaximumValue(), 1000.0);
    EXPECT_FALSE(window->MP1().Active());
    EXPECT_FALSE(window->MP2().Active());
    EXPECT_TRUE(window->MP1().Recordings->SelectedFile.empty());

    // The sockets are made but nothing is bound or connected.
    EXPECT_TRUE(window->SocketEOS().Address.empty());
    EXPECT_EQ(window->SocketEOS().Port, 0);
    EXPECT_FALSE(window->SocketEOS().UseSLIP);
    EXPECT_FALSE(window->SocketEOS().IsConnected());
    EXPECT_EQ(window->SocketEOS().SyncSize, 0);
    EXPECT_EQ(window->TimeCode().TimeOutFrames, 4);
    EXPECT_FALSE(window->TimeCode().IsBound());
    EXPECT_FALSE(window->D3().IsBound());
    EXPECT_FALSE(window->D3().ProcessNonstandardTypes);
    EXPECT_FALSE(window->GenericOSC().IsBound());
    EXPECT_FALSE(window->GenericOSC().ProcessNonstandardTypes);

    // The recording strip entered the application's list itself, once.
    const auto& indicators = app->RecordingIndicators();
    EXPECT_EQ(std::count(indicators.begin(), indicators.end(), &window->RecBottom()), 1);
}

TEST_F(MainWindowTest, AnchorsFollowTheContentArea) {
    std::unique_ptr<winMainWindow> window(&winMainWindow::Instance(kAnyPorts));
    ResizeContent(*window, 1100, 600);
    ExpectFrames(*window, {{"CommandLn", 0, 561, 831, 30},
                           {"ConnectionEOS", 830, 561, 135, 30},
                           {"LogList", 300, 332, 800, 229},
                           {"CueList", 0, 0, 300, 561},
                           {"CueStatusBar", 299, 0, 800, 60},
                           {"MP1", 300, 60, 500, 272},
                           {"MP2", 800, 60, 300, 272},
                           {"ConnectionOBS", 964, 561, 135, 30},
                           {"RecBottom", 0, 592, 1100, 6},
                           {"SyncProg", 7, 584, 1086, 20}});

    ResizeContent(*window, 1000, 700);
    ExpectFrames(*window, {{"CommandLn", 0, 661, 731, 30},
                           {"ConnectionEOS", 730, 661, 135, 30},
                           {"LogList", 300, 332, 700, 329},
                           {"CueList", 0, 0, 300, 661},
                           {"CueStatusBar", 299, 0, 700, 60},
                           {"MP1", 300, 60, 400, 272},
                           {"ConnectionOBS", 864, 661, 135, 30},
                           {"RecBottom", 0, 692, 1000, 6},
                           {"SyncProg", 7, 684, 986, 20}});

    // At the smallest size nothing gets a negative size, and the design comes back after it.
    ResizeContent(*window, 64, 64);
    for (const Frame& frame : kDesignFrames) {
        SCOPED_TRACE(frame.name);
        EXPECT_GE(Child(*window, frame.name)->width(), 0);
        EXPECT_GE(Child(*window, frame.name)->height(), 0);
    }
}

TEST_F(MainWindowTest, BeforeOpeningTheStripsAreEmptyFrames) {
    std::unique_ptr<winMainWindow> window(&winMainWindow::Instance(kAnyPorts));
    const QImage image = window->Content().grab().toImage();
    ASSERT_EQ(image.size(), QSize(1000, 600));

    // The command line: a red frame with nothing in it.
    EXPECT_EQ(Pixel(image, 2, 561 + 15), 0xFF0000u);
    EXPECT_TRUE(window->CommandLn().command->Text().isEmpty());
    EXPECT_FALSE(window->CommandLn().leader->isVisibleTo(&window->CommandLn()));
    // The connection strips: grey frames, no text.
    for (UIConnection* strip : {&window->ConnectionEOS(), &window->ConnectionOBS()}) {
        const QImage look = strip->grab().toImage();
        EXPECT_EQ(Pixel(look, 2, 15), 0x999999u);
        EXPECT_TRUE(strip->leader->Text().isEmpty());
    }
    // The recording strip is black where the empty progress bar does not cover it.
    EXPECT_EQ(Pixel(image, 3, 594), 0x000000u);
    EXPECT_EQ(window->RecBottom().Red(), 0);
    // Column 999 beside the status bar shows the window's background.
    EXPECT_EQ(Pixel(image, 999, 30), 0x131313u);
}

TEST_F(MainWindowTest, ConstructionThatThrowsLeavesNoWindowAndTheNextOneSucceeds) {
    app->Cues().push_back(std::make_shared<EOSTargetCue>());
    app->Cues().back()->ID = 1;
    UIContainerList::RowFactory.Set(std::make_shared<ThrowingRows>());
    EXPECT_THROW(winMainWindow::Instance(kAnyPorts), platform::RuntimeException);
    EXPECT_EQ(winMainWindow::Existing(), nullptr);
    for (QWidget* window : QApplication::topLevelWidgets()) {
        EXPECT_EQ(dynamic_cast<winMainWindow*>(window), nullptr);
    }
    // Nothing of the failed window stays in the application's list of indicators.
    EXPECT_TRUE(app->RecordingIndicators().empty());

    UIContainerList::RowFactory.Set(MakeCueRowFactory());

    CueListRow::Factories.Set(&UICueListCue::MakeStandalone);
    winMainWindow& window = winMainWindow::Instance(kAnyPorts);
    EXPECT_EQ(winMainWindow::Existing(), &window);
    EXPECT_NO_THROW(window.CueList());
    delete &window;
}

TEST_F(MainWindowTest, AMissingMemberIsANilObject) {
    std::unique_ptr<winMainWindow> window(&winMainWindow::Instance(kAnyPorts));
    delete &window->MP2();
    EXPECT_THROW(window->MP2(), platform::NilObjectException);
    // A stray child bearing a member's name is not that member.
    auto* stray = new QWidget(&window->Content());
    stray->setObjectName("MP2");
    EXPECT_THROW(window->MP2(), platform::NilObjectException);
}
