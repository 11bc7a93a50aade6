#pragma once
// Movies for the main window's pane tests, made by ffmpeg once per build folder and copied once per
// test program: two 20 s testsrc2 clips in a folder whose name needs shell quoting, and a text file
// named like a movie.
#include <filesystem>
#include <string>

class UIMoviePlayer;

namespace mainwindowtest {

struct PaneMovies {
    std::filesystem::path one;
    std::filesystem::path two;
    std::filesystem::path text;
};

constexpr double kClipSeconds = 20;
constexpr int kClipFramesPerSecond = 30;

// Made on first use; fails the calling test when ffmpeg cannot make them.
const PaneMovies& Movies();

// Opens the clip in the pane and waits until its length and first frame are known.
bool Load(UIMoviePlayer& pane, const std::filesystem::path& clip);

// The path as the preferences file stores it: blanks and brackets escaped for the shell.
std::string ShellPath(const std::filesystem::path& file);

}  // namespace mainwindowtest
