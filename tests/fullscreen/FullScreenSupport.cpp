/*
 * Makes the 60 s movie, loads it into a window, and installs the process-wide registrations the
 * full-screen tests run against. SetUp points them at the fixture's own members, so TearDown has
 * to withdraw them before the fixture is gone. The windows its factory makes are remembered in
 * guarded pointers and deleted at the end.
 */
#include "FullScreenSupport.h"

#include <QApplication>
#include <QTemporaryDir>
#include <cmath>

#include "media/MovieView.h"
#include "platform/FullScreen.h"
#include "tests/common/Movies.h"
#include "tests/common/TestSupport.h"

namespace fstest {

const QString& SixtySecondMovie() {
    static QTemporaryDir folder;
    static QString path;
    if (!path.isEmpty()) return path;
    path = folder.filePath(QStringLiteral("sixty.mp4"));
    EXPECT_TRUE(testsupport::CopyOfMadeMovie(
        path, {"-f", "lavfi", "-i", "testsrc=duration=60:size=64x48:rate=5", "-c:v", "libx264",
               "-g", "5", "-pix_fmt", "yuv420p"}));
    return path;
}

bool LoadMovie(FullScreenVideo& window, const QString& path) {
    window.Movie(platform::Movie(path));
    return testsupport::WaitFor([&] {
        // A known length is not enough: callers may look at the picture right away.
        const double d = window.Playback->Duration();
        return std::isfinite(d) && d > 4 && !window.Playback->CurrentFrame().isNull();
    });
}

void FullScreenTest::SetUp() {
    RecordingApp::Registered.Set(&app);
    RegisteredPrefs.Set(&prefs);
    FullScreenWindow::Factories.Set([this]() -> FullScreenWindow* {
        auto* window = new FullScreenVideo();
        made.emplace_back(window);
        return window;
    });
    platform::SetFullScreenRequest([this](QWidget* window) {
        ++requests;
        if (deliverReport) window->showFullScreen();
    });
}

void FullScreenTest::TearDown() {
    // A window that has already deleted itself reads as null, and deleting null does nothing.
    for (const auto& window : made) delete window.data();
    FullScreenWindow::Factories.Clear();
    platform::SetFullScreenRequest(nullptr);
    RegisteredPrefs.Clear();
    RecordingApp::Registered.Clear();
}

}  // namespace fstest
