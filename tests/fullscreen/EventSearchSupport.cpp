/*
 * Gives the cue search tests real log files, a pane with a loaded movie and a record of the popups
 * it opens. A test first logs its firings, which are written to disk and read back as an event
 * list, then hands that list to a new pane. Pressing the pane's search button reaches the factory
 * installed in SetUp, which notes each popup so that the test can find it and TearDown can delete
 * it.
 */
#include "EventSearchSupport.h"

#include <QWidget>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>

#include "media/MovieView.h"
#include "moviepane/UIMoviePlayer.h"
#include "platform/Anchors.h"
#include "platform/ListBox.h"
#include "playback/UITimeline.h"
#include "show/HourFileReader.h"
#include "show/LogFiles.h"
#include "show/ShowData.h"

namespace searchtest {

namespace {

// Without decimals this is the shortest text that reads back as the same double, so 12.5 gives
// "12.5" and 1 gives "1". to_chars ignores the locale.
std::string Text(double value, int decimals = -1) {
    char buffer[64];
    const auto result = decimals < 0 ? std::to_chars(buffer, buffer + sizeof buffer, value)
                                     : std::to_chars(buffer, buffer + sizeof buffer, value,
                                                     std::chars_format::fixed, decimals);
    // to_chars writes no terminator, so the end has to come from result.ptr.
    return std::string(buffer, result.ptr);
}

}  // namespace

// A fixed moment keeps the expected clock texts constant. At 15 s past the minute, an offset of 45
// s already shows the next minute.
platform::DateTime Origin() {
    return platform::DateTime::FromSecondsSince1970(1781291055.0);  // 2026-06-12 19:04:15 UTC
}

std::vector<std::string> Texts(const EventSearch& popup) {
    std::vector<std::string> texts;
    for (int row = 0; row < popup.SearchResults->RowCount(); ++row)
        texts.push_back(popup.SearchResults->CellTextAt(row).toStdString());
    return texts;
}

// A null tag becomes an empty string, which keeps it apart from a tag of 0, printed as "0".
std::vector<std::string> Tags(const EventSearch& popup) {
    std::vector<std::string> tags;
    for (int row = 0; row < popup.SearchResults->RowCount(); ++row) {
        const platform::Variant tag = popup.SearchResults->RowTagAt(row);
        if (tag.IsNull()) {
            tags.emplace_back();
        } else {
            char text[64];
            std::snprintf(text, sizeof text, "%.6g", tag.ToDouble());
            tags.emplace_back(text);
        }
    }
    return tags;
}

void EventSearchTest::SetUp() {
    FullScreenTest::SetUp();
    deliverReport = false;
    if (const char* old = std::getenv("XDG_CONFIG_HOME")) previousConfig_ = old;
    setenv("XDG_CONFIG_HOME", preferences.Path().c_str(), 1);
    // The factory captures this fixture, so it must be cleared before the fixture goes.
    EventSearchWindow::Factories.Set([this](QWidget* parent) -> EventSearchWindow* {
        auto* popup = new EventSearch(parent);
        popups.emplace_back(popup);
        return popup;
    });
}

void EventSearchTest::TearDown() {
    // Popups go before the panes that opened them. Entries whose object is already gone hold null,
    // and deleting null does nothing.
    for (const auto& popup : popups) delete popup.data();
    for (const auto& pane : panes) delete pane.data();
    EventSearchWindow::Factories.Clear();
    setenv("XDG_CONFIG_HOME", previousConfig_.c_str(), 1);
    FullScreenTest::TearDown();
}

// Appends, so firings add to whatever the test has already logged.
std::shared_ptr<LogEventList> EventSearchTest::Logged(const std::vector<Firing>& firings,
                                                      double spanSeconds) {
    for (const Firing& f : firings) {
        const double stamp = Origin().SecondsFrom1970() + f.seconds;
        const auto at = platform::DateTime::FromSecondsSince1970(stamp);
        // The path is asked for per firing, as 3725 s after Origin() lies in the next hour. The
        // stream closes at the end of each pass, so everything is on disk before the read below.
        std::ofstream out(LogFilePath(at), std::ios::binary | std::ios::app);
        // Written with a period whatever the locale, as the program writes them.
        out << Text(stamp, 4) << ": {\"EventType\":\"Cue\",\"List\":" << f.list
            << ",\"Number\":" << Text(f.number) << ",\"Progress\":1.0,\"TimeStamp\":" << Text(stamp)
            << "}\n";
    }
    return GetLogEvents(Show(), Origin(), spanSeconds);
}

UIMoviePlayer& EventSearchTest::MakePane(std::shared_ptr<LogEventList> events) {
    return MakePane(std::move(events), fstest::SixtySecondMovie());
}

UIMoviePlayer& EventSearchTest::MakePane(std::shared_ptr<LogEventList> events,
                                         const QString& movie) {
    auto* pane = new UIMoviePlayer();
    // Noted at once, so that TearDown deletes the pane whatever happens next.
    panes.emplace_back(pane);
    pane->Movie(platform::Movie(movie));
    // Until the bar has told the pane the duration, which reads the movie's events afresh.
    EXPECT_TRUE(testsupport::WaitFor(
        [&] {
            const double d = pane->Timeline->Duration();
            return std::isfinite(d) && d > 0;
        },
        testsupport::kSlowFactMs, "the movie's length",
        [&] { return pane->Playback->Describe(); }));
    // The movie's arrival gave the timeline an empty list; the recording's comes now.
    pane->Timeline->SetEventList(std::move(events));
    // Tests work out the popup's screen position from these numbers.
    platform::Anchors::SetBounds(pane, 100, 200, 638, 250);
    pane->show();
    return *pane;
}

// In order of creation, so the newest popup is last. The pointers stay owned elsewhere.
std::vector<EventSearch*> EventSearchTest::OpenPopups() const {
    std::vector<EventSearch*> open;
    for (const auto& popup : popups)
        if (popup && !popup->IsClosed()) open.push_back(popup.data());
    return open;
}

}  // namespace searchtest
