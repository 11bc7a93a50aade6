// The cue search's rows: the field's number, the hits read back from log files, their texts and
// tags, the selection, and the popup's height growing upward.
#include <QLineEdit>
#include <QLocale>
#include <QTest>
#include <clocale>
#include <cstdlib>
#include <string>
#include <vector>

#include "EventSearchSupport.h"
#include "fullscreen/EventSearchText.h"
#include "platform/Anchors.h"
#include "platform/ListBox.h"
#include "tests/common/UserInput.h"

using searchtest::EventSearchTest;
using searchtest::Firing;
using searchtest::Tags;
using searchtest::Texts;

namespace {

// Cue 12 three times, decimals, list 2, the minute boundary, eight and twenty firings.
std::vector<Firing> Recording() {
    // Times are seconds after Origin(). The list 2 firing of cue 12 at 50 s must stay out of the
    // hits for "12", 1.005 and 1.01 must not match each other, and 60.0 beside 60.5 straddles the
    // change from "60s" to "1m 0s".
    std::vector<Firing> firings = {
        {1, 12, 45.9},  {1, 12, 125.3}, {1, 12, 3725}, {2, 12, 50},  {1, 12.5, 10},   {1, 0.5, 20},
        {1, 1.005, 30}, {1, 1.01, 31},  {1, 3, 60.0},  {1, 4, 60.5}, {1, 7.25, 1800},
    };
    // Eight hits plus the follow and cancel rows make exactly ten rows, the most the popup grows
    // for.
    for (int i = 0; i < 8; ++i) firings.push_back({1, 8, 100.0 + i});
    // 22 rows with the two fixed ones, well past that limit.
    for (int i = 0; i < 20; ++i) firings.push_back({1, 20, 200.0 + i});
    return firings;
}

// What typing one text must give. An empty tag stands for a null one, "-1" marks the cancel row,
// and the height is 30 px plus 20 for each row, so five rows give 130.
struct ResultCase {
    const char* typed;
    std::vector<std::string> texts;
    std::vector<std::string> tags;
    int height;
};

const std::vector<ResultCase>& ResultCases() {
    // Offsets are cut to whole seconds, not rounded, and minutes are not carried into hours: 125.3
    // reads "2m 5s" and 3725 reads "62m 5s". The clock is the moment of the firing: 19:04:15 plus
    // 45.9 s is 19:05:00.9, hence 7:05pm. A cue below 1 is shown without its leading zero.
    static const std::vector<ResultCase> cases = {
        {"12",
         {"Follow Console", "Q12  7:05pm  (45s)", "Q12  7:06pm  (2m 5s)", "Q12  8:06pm  (62m 5s)",
          "Cancel... (Esc)"},
         {"", "45.9", "125.3", "3725", "-1"},
         130},
        {"12a",
         {"Follow Console", "Q12  7:05pm  (45s)", "Q12  7:06pm  (2m 5s)", "Q12  8:06pm  (62m 5s)",
          "Cancel... (Esc)"},
         {"", "45.9", "125.3", "3725", "-1"},
         130},
        {"12.5",
         {"Follow Console", "Q12.5  7:04pm  (10s)", "Cancel... (Esc)"},
         {"", "10", "-1"},
         90},
        {".5", {"Follow Console", "Q.5  7:04pm  (20s)", "Cancel... (Esc)"}, {"", "20", "-1"}, 90},
        {"1.005",
         {"Follow Console", "Q1.005  7:04pm  (30s)", "Cancel... (Esc)"},
         {"", "30", "-1"},
         90},
        {"1.01",
         {"Follow Console", "Q1.01  7:04pm  (31s)", "Cancel... (Esc)"},
         {"", "31", "-1"},
         90},
        {"7.25",
         {"Follow Console", "Q7.25  7:34pm  (30m 0s)", "Cancel... (Esc)"},
         {"", "1800", "-1"},
         90},
        {"3", {"Follow Console", "Q3  7:05pm  (60s)", "Cancel... (Esc)"}, {"", "60", "-1"}, 90},
        {"4", {"Follow Console", "Q4  7:05pm  (1m 0s)", "Cancel... (Esc)"}, {"", "60.5", "-1"}, 90},
        {"", {"Follow Console", "Cancel... no cues found."}, {"", "-1"}, 70},
        {"99", {"Follow Console", "Cancel... no cues found."}, {"", "-1"}, 70},
    };
    return cases;
}

// Types over the cue field the way a user does, the popup shown as it is when open.
void TypeCue(EventSearch& popup, const QString& text) {
    // The popup stays open between calls. A failed ASSERT in here ends only this helper; the
    // calling test goes on.
    if (!popup.isVisible()) {
        popup.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&popup));
    }
    ASSERT_TRUE(userinput::TypeInto(popup.CueSearch, text));
}

}  // namespace

TEST(EventSearchNumber, ReadsTheLeadingDigitsWithOnePeriod) {
    struct Case {
        std::string text;
        double number;
    };
    // A sign, blank or letter in front gives 0, while text after the digits is cut off: "1,5"
    // reads 1. Exponents are the exception: "1e5" gives 0, yet "12e", with no digits after the e,
    // still gives 12. The 400 nines exceed the range of a double and give 0 as well.
    const Case cases[] = {
        {"12", 12},     {"12a", 12},
        {"12.", 12},    {".5", 0.5},
        {"12.5", 12.5}, {"1.2.3", 1.2},
        {"", 0},        {"abc", 0},
        {".", 0},       {"-3", 0},
        {"+3", 0},      {" 3", 0},
        {"1e5", 0},     {"2E-3", 0},
        {"12e", 12},    {"e5", 0},
        {"nan", 0},     {"inf", 0},
        {"0x10", 0},    {"007", 7},
        {"1,5", 1},     {std::string(400, '9'), 0},
    };
    for (const Case& c : cases) {
        // Keeps the 400-digit case from flooding the trace.
        SCOPED_TRACE(c.text.substr(0, 20));
        EXPECT_EQ(ReadCueNumber(c.text), c.number);
    }
}

TEST_F(EventSearchTest, RowsTagsAndHeightFollowTheTypedCue) {
    auto events = Logged(Recording());
    EventSearch popup;
    popup.SetEvents(events);
    for (const ResultCase& c : ResultCases()) {
        SCOPED_TRACE(c.typed);
        // A different text first, so that every case is a change.
        TypeCue(popup, QStringLiteral("x"));
        TypeCue(popup, QString::fromLatin1(c.typed));
        EXPECT_EQ(Texts(popup), c.texts);
        EXPECT_EQ(Tags(popup), c.tags);
        // No opener counts as not following: the first hit, or the cancel row, is selected.
        EXPECT_EQ(popup.SearchResults->SelectedRowIndex(), 1);
        EXPECT_EQ(popup.height(), c.height);
    }
}

TEST_F(EventSearchTest, TheHeightStopsAtTenRowsAndKeepsTheBottomEdge) {
    auto events = Logged(Recording());
    EventSearch popup;
    popup.SetEvents(events);
    // Puts the bottom edge at 500 + 70 = 570, which each height below has to keep: at 230 the top
    // moves up to 340.
    platform::Anchors::SetBounds(&popup, 300, 500, 200, 70);
    struct Case {
        const char* typed;
        int height;
    };
    // Growing and shrinking alternate, so a bottom edge that drifts in either direction shows up.
    // Ten rows and 22 rows both come to 230.
    const Case cases[] = {{"12.5", 90}, {"", 70}, {"8", 230}, {"20", 230}, {"12", 130}, {"", 70}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        TypeCue(popup, QString::fromLatin1(c.typed));
        EXPECT_EQ(popup.geometry(), QRect(300, 570 - c.height, 200, c.height));
        // The field and the label stay at the bottom, the list takes the rest.
        EXPECT_EQ(popup.CueSearch->geometry(), QRect(34, c.height - 24, 164, 22));
        EXPECT_EQ(popup.Label1->geometry(), QRect(6, c.height - 26, 38, 20));
        // The list ends at c.height - 26, just where the label's box begins.
        EXPECT_EQ(popup.SearchResults->geometry(), QRect(1, 1, 198, c.height - 27));
    }
    TypeCue(popup, QStringLiteral("20"));
    // The limit holds for the height alone: all twenty hits are still in the list.
    EXPECT_EQ(popup.SearchResults->RowCount(), 22);
}

TEST_F(EventSearchTest, WithoutAnEventListTypingChangesNothing) {
    EventSearch popup;
    platform::Anchors::SetBounds(&popup, 300, 500, 200, 70);
    TypeCue(popup, QStringLiteral("12"));
    EXPECT_EQ(Texts(popup), (std::vector<std::string>{"Follow Console", "Cancel..."}));
    // No row is selected; with an event list set, typing would have selected row 1.
    EXPECT_EQ(popup.SearchResults->SelectedRowIndex(), -1);
    EXPECT_EQ(popup.geometry(), QRect(300, 500, 200, 70));
}

TEST_F(EventSearchTest, ClockTextIsEnglishAndCueNumbersUseAPeriodInAGermanLocale) {
    testsupport::ScopedTimeZone berlin("Europe/Berlin");
    // Copied into a string, since the setenv below may invalidate the pointer getenv returned.
    const std::string previousLang = std::getenv("LANG") ? std::getenv("LANG") : "";
    setenv("LANG", "de_DE.UTF-8", 1);
    std::setlocale(LC_ALL, "");
    // Qt formats by its own default locale, apart from the C library's, so both are switched.
    QLocale::setDefault(QLocale(QStringLiteral("de_DE")));

    // Logged after the switch, so that writing and reading the log also run under the German
    // settings.
    auto events = Logged({{1, 12.5, 10}, {1, 12.5, 45.9}, {1, 12.5, 3725}});
    EventSearch popup;
    popup.SetEvents(events);
    TypeCue(popup, QStringLiteral("12.5"));
    // Berlin is two hours ahead of UTC in June: 19:04:15 becomes 9:04pm, and 3725 s later it is
    // 10:06pm.
    EXPECT_EQ(Texts(popup), (std::vector<std::string>{
                                "Follow Console", "Q12.5  9:04pm  (10s)", "Q12.5  9:05pm  (45s)",
                                "Q12.5  10:06pm  (62m 5s)", "Cancel... (Esc)"}));

    // These settings belong to the whole process and would reach later tests. No check above
    // returns from the test body, so the reset runs even after a failure.
    QLocale::setDefault(QLocale::c());
    setenv("LANG", previousLang.c_str(), 1);
    std::setlocale(LC_ALL, "C");
}
