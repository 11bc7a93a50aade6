// The window's handling of the console link's events.
#include <QCoreApplication>

#include "console/EOSOSC.h"
#include "cues/UICueList.h"
#include "platform/ProgressBar.h"
#include "tests/mainwindow/MainWindowFixture.h"

TEST_F(MainWindowTest, SyncProgressShowsTheBarOnlyBetweenNoneAndAll) {
    winMainWindow& window = Open();
    int layouts = 0;
    window.CueList().GetListHeight.Set([&] {
        ++layouts;
        return 0;
    });
    struct Case {
        double fraction;
        bool shown;
        double value;
    };
    const Case kCases[] = {{0.25, true, 250}, {0.0005, true, 0.5}, {0, false, 0.5},
                           {0.5, true, 500},  {1, false, 500},     {1.5, false, 500}};
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.fraction);
        layouts = 0;
        window.SocketEOS().SyncProgress(c.fraction);
        EXPECT_EQ(!window.SyncProg().isHidden(), c.shown);
        EXPECT_EQ(window.SyncProg().Value(), c.value);
        // The cue list is laid out anew at the next turn of the loop, not at once.
        EXPECT_EQ(layouts, 0);
        ASSERT_TRUE(testsupport::WaitFor([&] { return layouts > 0; }));
        EXPECT_EQ(layouts, 1);
    }
    // Three reports in one turn cost one layout.
    layouts = 0;
    for (double fraction : {0.1, 0.2, 0.3}) window.SocketEOS().SyncProgress(fraction);
    ASSERT_TRUE(testsupport::WaitFor([&] { return layouts > 0; }));
    QCoreApplication::processEvents();
    EXPECT_EQ(layouts, 1);
    EXPECT_EQ(window.SyncProg().Value(), 300);
}
