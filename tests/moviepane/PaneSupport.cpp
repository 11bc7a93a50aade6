/*
 * Gives the pane tests their show data and a loaded movie. One show object is registered before
 * the first test and cleared after the last, so all panes in the program share it. Loading makes
 * the movie file on first use, hands it to the pane and waits for the view and the timeline.
 */
#include "PaneSupport.h"

#include <gtest/gtest.h>

#include <QEvent>
#include <QTemporaryDir>
#include <cmath>

#include "media/MovieView.h"
#include "moviepane/UIMoviePlayer.h"
#include "playback/UITimeline.h"
#include "show/ShowData.h"
#include "tests/common/Movies.h"
#include "tests/common/TestSupport.h"

namespace panetest {

namespace {

class ShowEnvironment : public ::testing::Environment {
public:
    void SetUp() override { RegisteredShow.Set(&ProgramShow()); }
    void TearDown() override { RegisteredShow.Clear(); }
};

// Initialised before main, so the environment is in place when the tests start; Google Test owns
// and deletes it.
[[maybe_unused]] const auto* const kShowEnvironment =
    ::testing::AddGlobalTestEnvironment(new ShowEnvironment);

}  // namespace

ShowData& ProgramShow() {
    static ShowData show;
    return show;
}

const QString& FiveSecondMovie() {
    static QTemporaryDir folder;
    static QString path;
    if (!path.isEmpty()) return path;
    path = folder.filePath(QStringLiteral("testsrc.mp4"));
    EXPECT_TRUE(testsupport::CopyOfMadeMovie(
        path, {"-f", "lavfi", "-i", "testsrc=duration=5:size=160x120:rate=30", "-c:v", "libx264",
               "-g", "30", "-pix_fmt", "yuv420p"}));
    return path;
}

bool LoadMovie(UIMoviePlayer& pane) {
    pane.Movie(platform::Movie(FiveSecondMovie()));
    return testsupport::WaitFor([&] {
        const double d = pane.Playback->Duration();
        // The pane too: it hears the duration a timer tick after the view may know it.
        return std::isfinite(d) && d > 4 && !pane.Playback->CurrentFrame().isNull() &&
               pane.Timeline->Duration() > 4;
    });
}

}  // namespace panetest
