// The window's handling of the console link's events.
#include <QCoreApplication>
#include <cmath>
#include <limits>

#include "console/EOSOSC.h"
#include "controls/UICommandLine.h"
#include "controls/UIConnection.h"
#include "cues/UICueList.h"
#include "cues/UICueStatusBar.h"
#include "log/UILogList.h"
#include "obs/OBSSocket.h"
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
        EXPECT_EQ(window.Log().ActiveUserID, user);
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

namespace {

std::string CueProgressVariable() {
    const std::string* value = App().OBSLink()->TextVariables().Find("CueProgress");
    return value ? *value : "(none)";
}

}  // namespace

TEST_F(MainWindowTest, CueProgressReachesOBSAsAPercentAndTheCueListAsReceived) {
    winMainWindow& window = Open();
    int layouts = 0;
    window.CueList().GetListHeight.Set([&] {
        ++layouts;
        return 0;
    });
    struct Case {
        float progress;
        const char* text;
    };
    const Case kCases[] = {
        {0, "0%"},
        {0.5f, "50%"},
        {1, "100%"},
        {1.5f, "150%"},
        // Halves away from zero, as the console's float reads.
        {0.005f, "1%"},
        {0.015f, "2%"},
        // Digits, however many: 1e32 has 33.
        {1e30f, nullptr},
        {std::numeric_limits<float>::quiet_NaN(), "0%"},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.text);
        layouts = 0;
        window.SocketEOS().ActiveCueProgress(c.progress);
        if (c.text) {
            EXPECT_EQ(CueProgressVariable(), c.text);
        } else {
            const std::string text = CueProgressVariable();
            EXPECT_EQ(text.size(), 34u) << text;
            EXPECT_EQ(text.find_first_not_of("0123456789"), 33u) << text;
            EXPECT_EQ(text.front(), '1');
        }
        if (std::isnan(c.progress)) {
            EXPECT_TRUE(std::isnan(window.CueList().Progress));
        } else {
            EXPECT_EQ(window.CueList().Progress, c.progress);
        }
        // At once, with a new height.
        EXPECT_EQ(layouts, 1);
    }

    // Another cue list is active: OBS hears of it, the cue list does not.
    window.SocketEOS().ActiveCueProgress(0.25f);
    window.ActiveCueList = 2;
    layouts = 0;
    window.SocketEOS().ActiveCueProgress(0.75f);
    EXPECT_EQ(CueProgressVariable(), "75%");
    EXPECT_EQ(window.CueList().Progress, 0.25f);
    EXPECT_EQ(layouts, 0);
}

TEST_F(MainWindowTest, CueTextLosesOnlyTheFirstListsPrefix) {
    winMainWindow& window = Open();
    struct Case {
        const char* received;
        const char* shown;
    };
    const Case kCases[] = {
        {"1/ 12 Top \t", "12 Top"},
        {"1/", ""},
        {" 1/2", " 1/2"},
        {"2/5 x", "2/5 x"},
        {"", ""},
        {"x", "x"},
        {"1/7", "7"},
        {"1/ \n ", ""},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.received);
        window.CueStatusBar().SetCueText("before");
        window.SocketEOS().ActiveCueText(c.received);
        EXPECT_EQ(window.CueStatusBar().CueText(), c.shown);
    }
    window.CueStatusBar().SetCueText("kept");
    window.ActiveCueList = 2;
    window.SocketEOS().ActiveCueText("1/ 9 Other list");
    EXPECT_EQ(window.CueStatusBar().CueText(), "kept");
}

TEST_F(MainWindowTest, ShowNameReachesOBSWhileUnconnected) {
    winMainWindow& window = Open();
    window.SocketEOS().ShowName("Hamlet <Act 1>");
    const std::string* value = App().OBSLink()->TextVariables().Find("ShowName");
    ASSERT_NE(value, nullptr);
    EXPECT_EQ(*value, "Hamlet <Act 1>");
}
