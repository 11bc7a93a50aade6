// The pane as its table builds it: children, frames, locks and design values, and how a resize
// by the holder moves them.
#include <gtest/gtest.h>

#include <QTest>

#include "PaneSupport.h"
#include "controls/UIIconButton.h"
#include "controls/UIToolbar.h"
#include "media/MovieView.h"
#include "moviepane/CaptureOverlay.h"
#include "moviepane/UIMoviePlayer.h"
#include "platform/Anchors.h"
#include "platform/ListBox.h"
#include "playback/UIMediaPlayerController.h"
#include "playback/UITimeline.h"
#include "tests/common/TestSupport.h"
#include "tests/common/UserInput.h"

namespace {

// Both rectangles are in pane coordinates, so a child nested in another child compares like a
// direct one. The resize adds 200 to the width and 50 to the height. A child held at the bottom
// moves down by 50, as the toolbar does from y 224 to 274, and one that spans the pane also widens
// by 200, as the Controller does from 634 to 834.
struct Frame {
    const char* name;
    QRect design;   // pane coordinates at 638 x 250
    QRect resized;  // at 838 x 300
};

// The opening lays the pane out for single-file mode: the movie view and the bar span the pane.
const Frame kFrames[] = {
    {"FolderToolbar", {2, 224, 168, 24}, {2, 274, 168, 24}},
    {"FolderButton", {5, 224, 22, 24}, {5, 274, 22, 24}},
    {"GoToFileButton", {28, 224, 22, 24}, {28, 274, 22, 24}},
    {"ListDragger", {154, 224, 16, 24}, {154, 274, 16, 24}},
    {"Playback", {2, 2, 634, 222}, {2, 2, 834, 272}},
    {"CaptureOverlay", {2, 2, 634, 222}, {2, 2, 834, 272}},
    {"MovieList", {2, 2, 168, 222}, {2, 2, 168, 272}},
    {"Controller", {2, 224, 634, 24}, {2, 274, 834, 24}},
    {"Timeline", {2, 253, 634, 55}, {2, 303, 834, 55}},
};

// Maps the child's origin through all its parents. The overlay is a child of Playback, so its own
// geometry would be relative to the movie view and not to the pane.
QRect InPane(const UIMoviePlayer& pane, const QWidget* child) {
    return QRect(child->mapTo(&pane, QPoint(0, 0)), child->size());
}

}  // namespace

TEST(PaneTable, ChildrenStandAtTheirDesignFramesAndFollowTheirLocks) {
    UIMoviePlayer pane;
    ASSERT_EQ(pane.size(), QSize(638, 250));
    for (bool resized : {false, true}) {
        // The second pass resizes the same pane, so these frames come from moving the children
        // that the first pass checked.
        if (resized) platform::Anchors::SetSize(&pane, 838, 300);
        for (const auto& f : kFrames) {
            SCOPED_TRACE(std::string(f.name) + (resized ? " resized" : ""));
            // findChild searches the whole tree by object name, which is how the overlay inside
            // Playback is found as well.
            auto* child = pane.findChild<QWidget*>(QString::fromLatin1(f.name));
            ASSERT_NE(child, nullptr);
            EXPECT_EQ(InPane(pane, child), resized ? f.resized : f.design);
        }
        // The strip lies below the visible area until the timeline button shows it.
        EXPECT_GE(pane.Timeline->y(), pane.height());
        // The strip is out of sight by its position alone: y 253 in a pane 250 high, and 303 in
        // one 300 high.
        EXPECT_FALSE(pane.Timeline->isHidden());
    }
    // The overlay lies on the movie view and is drawn over it; the bar over the toolbar.
    EXPECT_EQ(pane.CaptureOverlay->parentWidget(), pane.Playback);
    // Qt paints sibling widgets in the order of the child list, so a lower index lies underneath.
    const auto order = pane.children();
    EXPECT_LT(order.indexOf(pane.FolderToolbar), order.indexOf(pane.Playback));
    EXPECT_LT(order.indexOf(pane.FolderToolbar), order.indexOf(pane.Controller));
    EXPECT_LT(order.indexOf(pane.Controller), order.indexOf(pane.Timeline));
}

TEST(PaneTable, CreationStateIsTheDesignState) {
    UIMoviePlayer pane;
    // The rescan has its period from the start but stands still until something starts it.
    EXPECT_FALSE(pane.Recordings->FolderRefresh.IsRunning());
    EXPECT_EQ(pane.Recordings->FolderRefresh.Period(), 1000);
    EXPECT_EQ(pane.MovieList->RowCount(), 0);
    EXPECT_TRUE(pane.MovieList->RequiresSelection);
    EXPECT_EQ(pane.MovieList->DefaultRowHeight, 24);
    EXPECT_EQ(pane.Playback->Volume(), 0);
    EXPECT_EQ(pane.Playback->Rate(), 1);
    EXPECT_FALSE(pane.Playback->IsPlaying());
    // The movie view has no controls of its own: the pane's bar is its only one.
    EXPECT_TRUE(pane.Playback->findChildren<QWidget*>(Qt::FindDirectChildrenOnly).size() == 1);
    EXPECT_EQ(pane.CaptureOverlay->Layer().Opacity(), 0);
    for (const UIIconButton* button : {pane.FolderButton, pane.GoToFileButton}) {
        EXPECT_FALSE(button->Icon.isNull());
        EXPECT_EQ(button->ActiveColor, platform::Colour(0xD09811));
    }

    const auto* bar = pane.Controller;
    EXPECT_TRUE(bar->HasFolderButton && bar->HasTimelineButton && bar->HasVolumeControl &&
                bar->HasSearchButton && bar->HasLinkButton && bar->HasLiveCameraButton &&
                bar->HasFullScreenButton);
    EXPECT_FALSE(bar->HasStepControls);
    // isHidden reports the widget's own state, so it can be tested although the pane is not shown
    // here; isVisible would be false for both kinds of button.
    EXPECT_TRUE(bar->SkipBackButton->isHidden());
    EXPECT_TRUE(bar->SkipForwardButton->isHidden());
    EXPECT_FALSE(bar->TimelineButton->isHidden());
    EXPECT_FALSE(bar->LiveCameraButton->isHidden());

    EXPECT_EQ(pane.Timeline->SecondsInView, 30);
    EXPECT_EQ(pane.Timeline->Duration(), 0);
    EXPECT_EQ(pane.Active(), false);
    EXPECT_EQ(pane.ActiveCue(), 0);
    EXPECT_TRUE(pane.Recordings->SelectedFile.empty());
    EXPECT_FALSE(pane.ShowFolderList);
    EXPECT_FALSE(pane.AllowSelectionChange);
    EXPECT_FALSE(pane.FollowActiveCue());
}

TEST(PaneTable, NeitherFolderButtonStaysOnAfterAPress) {
    UIMoviePlayer pane;
    // The folder buttons stand only beside a listed folder.
    testsupport::TempFolder folder;
    // The folder and the list flag must be set before RefreshFiles, which reads them to choose the
    // layout. Without them the two buttons would stay hidden and could take no click.
    pane.Recordings->Folder = folder.Path();
    pane.ShowFolderList = true;
    pane.RefreshFiles();
    pane.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&pane));
    for (UIIconButton* button : {pane.FolderButton, pane.GoToFileButton}) {
        SCOPED_TRACE(button->objectName().toStdString());
        int presses = 0;
        button->Pressed.Set([&] { ++presses; });
        // The point lies well inside the button, which is 22 wide and 24 high.
        userinput::Click(button, QPoint(10, 12));
        EXPECT_EQ(presses, 1);
        // A toggle would keep its value after one press; these buttons must report the press and
        // fall back to off.
        EXPECT_FALSE(button->Value());
        EXPECT_FALSE(button->Active());
    }
}

TEST(PaneFrame, IsAmberWhileActiveFromOneOneAndRepaintsOnlyOnAChange) {
    UIMoviePlayer pane;
    platform::Anchors::SetSize(&pane, 300, 120);
    // grab renders the pane and its children even before it is shown. The mask drops the alpha
    // byte, so the result compares with a plain RGB value.
    auto pixel = [&](int x, int y) { return pane.grab().toImage().pixel(x, y) & 0xFFFFFFu; };
    EXPECT_EQ(pixel(1, 1), 0x555555u);
    EXPECT_EQ(pixel(0, 0), 0x0F1924u);
    pane.SetActive(true);
    EXPECT_EQ(pixel(1, 1), 0xD09811u);
    EXPECT_EQ(pixel(1, 60), 0xD09811u);
    // This is the last pixel of a pane of 300 by 120: the frame begins one pixel in at the left
    // and top but reaches the right and bottom edges. Column 0 and row 0 keep the background
    // colour in both states.
    EXPECT_EQ(pixel(299, 119), 0xD09811u);
    EXPECT_EQ(pixel(0, 60), 0x0F1924u);

    // As in list mode, where the list shows.
    pane.MovieList->show();
    pane.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&pane));
    // Handles the paints that showing the window left pending, so that the counters installed next
    // start from a quiet pane.
    QCoreApplication::processEvents();
    panetest::PaintCounter panePaints, listPaints;
    pane.installEventFilter(&panePaints);
    // Qt sends the paint events of a scrolling list to its viewport, so the filter has to sit
    // there and not on the list.
    pane.MovieList->viewport()->installEventFilter(&listPaints);
    // The pane has been active since the first SetActive call above, so this repeats the value and
    // must cause no paint in the pane or the list.
    pane.SetActive(true);
    QCoreApplication::processEvents();
    EXPECT_EQ(panePaints.paints + listPaints.paints, 0);
    pane.SetActive(false);
    QCoreApplication::processEvents();
    EXPECT_GT(panePaints.paints, 0);
    EXPECT_GT(listPaints.paints, 0);
}
