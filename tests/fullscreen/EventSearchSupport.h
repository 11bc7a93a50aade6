#pragma once
// Shared by the cue search tests: log files written as the program writes them and read back
// through the show data, real panes and full-screen windows with a 60 s ffmpeg movie, and a
// factory that keeps every popup it makes.
#include <QPointer>
#include <memory>
#include <string>
#include <vector>

#include "FullScreenSupport.h"
#include "fullscreen/EventSearch.h"
#include "platform/DateTime.h"
#include "show/LogEventList.h"
#include "tests/common/TestSupport.h"

class UIMoviePlayer;

namespace searchtest {

struct Firing {
    std::int64_t list;
    double number;
    double seconds;  // after the recording's start
};

// 2026-06-12 19:04:15 UTC: the recording's time origin in every test.
platform::DateTime Origin();

// The rows' texts, and their tags as text ("" for none).
std::vector<std::string> Texts(const EventSearch& popup);
std::vector<std::string> Tags(const EventSearch& popup);

class EventSearchTest : public fstest::FullScreenTest {
protected:
    void SetUp() override;
    void TearDown() override;

    // Writes the firings into the hourly log files and reads the recording's span back.
    std::shared_ptr<LogEventList> Logged(const std::vector<Firing>& firings,
                                         double spanSeconds = 4000);
    // A pane as the main window holds one, at (100, 200) on the screen, with the 60 s movie
    // and the events on its timeline.
    UIMoviePlayer& MakePane(std::shared_ptr<LogEventList> events);
    // The same with another movie.
    UIMoviePlayer& MakePane(std::shared_ptr<LogEventList> events, const QString& movie);
    // The popups the factory made that are still open.
    std::vector<EventSearch*> OpenPopups() const;

    testsupport::ScopedTimeZone zone{"UTC"};
    testsupport::TempFolder preferences;
    std::vector<QPointer<EventSearch>> popups;
    std::vector<QPointer<QWidget>> panes;

private:
    std::string previousConfig_;
};

}  // namespace searchtest
