// The window's handling of the console link's events.
#include <cmath>
#include <limits>

#include "console/EOSOSC.h"
#include "cues/UICueList.h"
#include "cues/UICueStatusBar.h"
#include "obs/OBSSocket.h"
#include "tests/common/Scoped.h"
#include "tests/mainwindow/MainWindowFixture.h"

namespace {

// Reads the text straight from the OBS link's variable table. A variable that was never set gives
// "(none)", so a comparison fails with readable text instead of dereferencing null.
std::string CueProgressVariable() {
    const std::string* value = App().OBSLink()->TextVariables().Find("CueProgress");
    return value ? *value : "(none)";
}

}  // namespace

TEST_F(MainWindowTest, CueProgressReachesOBSAsAPercentAndTheCueListAsReceived) {
    winMainWindow& window = Open();
    int layouts = 0;
    // Takes the place of the list's height callback, so each call counts as one layout; the list
    // is told its height is 0.
    const testsupport::ScopedHook onGetListHeight(window.CueList().GetListHeight, [&] {
        ++layouts;
        return 0;
    });
    struct Case {
        float progress;
        const char* text;
    };
    // The percentage is not clamped at 100: 1.5 gives 150%.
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
            // 1e30 times 100 is 33 digits plus the percent sign, 34 characters, with the sign at
            // index 33. A float holds 1e30 only approximately, so just the leading digit is
            // compared.
            const std::string text = CueProgressVariable();
            EXPECT_EQ(text.size(), 34u) << text;
            EXPECT_EQ(text.find_first_not_of("0123456789"), 33u) << text;
            EXPECT_EQ(text.front(), '1');
        }
        // NaN never equals itself, so it needs its own check. OBS gets 0% while the cue list keeps
        // the NaN.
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
    // The 0.25 just sent is the value the cue list must still hold after 0.75 arrives.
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
    // The prefix counts only at the very start, and trimming happens only once it is removed: "
    // 1/2" keeps even its leading space.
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
        // A known text beforehand shows that an empty result was really written.
        window.CueStatusBar().SetCueText("before");
        window.SocketEOS().ActiveCueText(c.received);
        EXPECT_EQ(window.CueStatusBar().CueText(), c.shown);
    }
    window.CueStatusBar().SetCueText("kept");
    window.ActiveCueList = 2;
    // Dropped despite its "1/" prefix, because the active list number decides first.
    window.SocketEOS().ActiveCueText("1/ 9 Other list");
    EXPECT_EQ(window.CueStatusBar().CueText(), "kept");
}

TEST_F(MainWindowTest, ShowNameReachesOBSWhileUnconnected) {
    winMainWindow& window = Open();
    window.SocketEOS().ShowName("Hamlet <Act 1>");
    const std::string* value = App().OBSLink()->TextVariables().Find("ShowName");
    // Stops here when the variable is missing, before the dereference below.
    ASSERT_NE(value, nullptr);
    EXPECT_EQ(*value, "Hamlet <Act 1>");
}
