// What the main window relies on of a movie pane: its frame and its presses.
#include <gtest/gtest.h>

#include <QImage>
#include <QTest>

#include "PaneSupport.h"
#include "moviepane/UIMoviePlayer.h"
#include "tests/common/TestSupport.h"
#include "tests/common/UserInput.h"

TEST(UIMoviePlayer, FrameIsAmberWhileActiveAndRepaintsOnlyOnAChange) {
    UIMoviePlayer pane;
    pane.resize(200, 100);
    // The mask drops the alpha byte, so only red, green and blue are compared, one pixel in from
    // the left edge and halfway down the 200 by 100 pane.
    EXPECT_EQ(pane.grab().toImage().pixel(1, 50) & 0xFFFFFFu, 0x555555u);
    pane.SetActive(true);
    EXPECT_EQ(pane.grab().toImage().pixel(1, 50) & 0xFFFFFFu, 0xD09811u);
    // The last pixel of the grabbed image, so the amber has to reach the bottom right corner too.
    EXPECT_EQ(pane.grab().toImage().pixel(199, 99) & 0xFFFFFFu, 0xD09811u);

    pane.show();
    panetest::PaintCounter counter;
    pane.installEventFilter(&counter);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&pane));
    QCoreApplication::processEvents();
    // Showing the pane paints it, so those events are run first and the count starts again from
    // zero; otherwise the exposure's own paints would fail the check below.
    counter.paints = 0;
    // The pane is active already. The events are run before the count is read, since a repaint
    // asked for here would wait in the queue and go unseen.
    pane.SetActive(true);
    QCoreApplication::processEvents();
    EXPECT_EQ(counter.paints, 0);
    pane.SetActive(false);
    ASSERT_TRUE(testsupport::WaitFor([&] { return counter.paints > 0; }));
    EXPECT_FALSE(pane.Active());
}

// The handler's return value is the claim. The press reaches it either way, but when it returns
// false the drag and the release that follow must stay silent.
TEST(UIMoviePlayer, OnlyAClaimedPressIsFollowedByItsDragAndRelease) {
    for (bool claim : {true, false}) {
        SCOPED_TRACE(claim);
        UIMoviePlayer pane;
        pane.resize(200, 100);
        pane.show();
        std::vector<std::string> seen;
        pane.MouseDown.Set([&](int x, int y) {
            seen.push_back("down " + std::to_string(x) + "," + std::to_string(y));
            return claim;
        });
        pane.MouseDrag.Set([&](int, int) { seen.push_back("drag"); });
        pane.MouseUp.Set([&](int, int) { seen.push_back("up"); });
        userinput::Press(&pane, QPoint(190, 40));
        userinput::MoveTo(&pane, QPoint(150, 40));
        userinput::Release(&pane, QPoint(150, 40));
        const std::vector<std::string> expected =
            claim ? std::vector<std::string>{"down 190,40", "drag", "up"}
                  : std::vector<std::string>{"down 190,40"};
        EXPECT_EQ(seen, expected);
    }
}
