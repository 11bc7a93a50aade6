// The window's handling of the console link's events.
#include <QCoreApplication>

#include "console/EOSOSC.h"
#include "controls/UICommandLine.h"
#include "controls/UIConnection.h"
#include "cues/UICueList.h"
#include "log/UILogList.h"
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

TEST_F(MainWindowTest, UserAndDisplayStateShowOnTheStripsAndTheWindow) {
    winMainWindow& window = Open();
    for (int user : {0, 7, -3}) {
        SCOPED_TRACE(user);
        window.SocketEOS().UserID(user);
        EXPECT_EQ(window.ConnectionEOS().leader->Text(),
                  QString::fromStdString("EOS User " + std::to_string(user)));
        EXPECT_EQ(window.ActiveUserID, user);
        EXPECT_EQ(window.LogList().ActiveUserID, user);
    }
    window.SocketEOS().StateBlind();
    EXPECT_EQ(window.ConnectionEOS().leader->TextColour(), platform::Colour(0x0082F2));
    EXPECT_EQ(window.CommandLn().rr->BorderColour(), platform::Colour(0x668EC9));
    EXPECT_EQ(Pixel(window.Content().grab().toImage(), window.Width() - 1, 30), 0x0E1923u);
    window.SocketEOS().StateLive();
    EXPECT_EQ(window.ConnectionEOS().leader->TextColour(), platform::Colour(0xD09811));
    EXPECT_EQ(window.CommandLn().rr->BorderColour(), platform::Colour(0x986C0A));
    EXPECT_EQ(Pixel(window.Content().grab().toImage(), window.Width() - 1, 30), 0x131313u);

    window.SocketEOS().SyncProgress(0.5);
    window.CommandLn().SetValue(QStringLiteral("LIVE: Cue 5"));
    window.SocketEOS().Disconnected();
    EXPECT_EQ(window.ConnectionEOS().leader->Text(), "EOS User -3");
    EXPECT_EQ(window.ConnectionEOS().leader->TextColour(), platform::Colour(0xFF0000));
    EXPECT_EQ(window.CommandLn().command->Text(), "Not Connected!");
    EXPECT_EQ(window.CommandLn().rr->BorderColour(), platform::Colour(0xFF0000));
    EXPECT_TRUE(window.SyncProg().isHidden());
}
