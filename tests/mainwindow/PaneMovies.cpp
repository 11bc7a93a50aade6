/*
 * Makes the movie files the pane tests open and gets a pane ready with one of them. The first call
 * to Movies writes two clips and a text file; later calls return the same paths. A test hands a
 * clip to Load, which opens it and polls until the pane can use it. ShellPath only rewrites a path
 * as text.
 */
#include "tests/mainwindow/PaneMovies.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>
#include <cmath>
#include <fstream>

#include "media/MovieView.h"
#include "moviepane/UIMoviePlayer.h"
#include "playback/UIMediaPlayerController.h"
#include "tests/common/Movies.h"
#include "tests/common/TestSupport.h"

namespace mainwindowtest {
namespace {

bool MakeClip(const std::filesystem::path& file) {
    // A key frame every second keeps seeks quick.
    return testsupport::CopyOfMadeMovie(
        QString::fromStdString(file.string()),
        {"-f", "lavfi", "-i",
         QString("testsrc2=duration=%1:size=160x120:rate=%2")
             .arg(kClipSeconds)
             .arg(kClipFramesPerSecond),
         "-c:v", "libx264", "-g", QString::number(kClipFramesPerSecond), "-pix_fmt", "yuv420p"});
}

}  // namespace

const PaneMovies& Movies() {
    // Static, so the files outlive this call: QTemporaryDir deletes its folder when it is
    // destroyed.
    static QTemporaryDir temporary;
    static PaneMovies movies;
    if (!movies.one.empty()) return movies;
    const std::filesystem::path folder =
        std::filesystem::path(temporary.path().toStdString()) / "Show (night 2)";
    std::filesystem::create_directories(folder);
    movies.one = folder / "clip one.mp4";
    movies.two = folder / "clip two.mp4";
    movies.text = folder / "notes.mp4";
    EXPECT_TRUE(MakeClip(movies.one));
    EXPECT_TRUE(MakeClip(movies.two));
    std::ofstream(movies.text) << "Not a movie.\n";
    return movies;
}

bool Load(UIMoviePlayer& pane, const std::filesystem::path& clip) {
    pane.OpenMovieFile(clip);
    return testsupport::WaitFor([&] {
        // A length of 19.6 s passes, 19.5 s does not. The scrubber must reach the same length too,
        // so the controls have caught up with the player.
        const double duration = pane.Playback->Duration();
        return std::isfinite(duration) && std::abs(duration - kClipSeconds) < 0.5 &&
               !pane.Playback->CurrentFrame().isNull() &&
               pane.Controller->Scrubber->MaximumValue() == duration;
    });
}

std::string ShellPath(const std::filesystem::path& file) {
    std::string out;
    for (char c : file.string()) {
        if (c == ' ' || c == '(' || c == ')') out += '\\';
        out += c;
    }
    return out;
}

}  // namespace mainwindowtest
