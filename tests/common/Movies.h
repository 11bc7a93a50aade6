#pragma once
// Movie files made by ffmpeg once per test program: a 3 s 160x120 H.264 + AAC .mp4, a 3 s
// MJPEG .mov in which every frame is a key frame, and a text file named .mov.
#include <QString>
#include <QStringList>
#include <vector>

namespace testsupport {

struct Movies {
    QString mp4;
    QString mjpeg;
    QString text;
};

// Made on first use; fails the calling test when ffmpeg cannot make them.
const Movies& TestMovies();

// A movie that ffmpeg makes from `arguments` (its inputs and options; the output file is added),
// made once per build folder and kept there for every later run and test program: encoding is
// the slow part of the movie tests. Tests read it and never change it; one that needs to move,
// rename or write a movie copies it first. Empty, with the test failed, when ffmpeg fails.
QString MadeMovie(const QString& fileName, const QStringList& arguments);

// A copy at `path` of the movie MadeMovie makes from `arguments` under the copy's file name, for
// tests that name, move, date or write their movie. False, with the test failed, when either step
// fails.
bool CopyOfMadeMovie(const QString& path, const QStringList& arguments);

// A movie whose rate changes: 60 frames a second for 2 s, then 15, 64x16, each frame showing the
// number of its 60 fps source frame as eight stripes 8 pixels wide, white for a set bit, the
// lowest first. Made by MadeMovie.
QString VariableRateMovie();

// ffprobe's times of the movie's frames, in order; empty, with the test failed, when it fails.
std::vector<double> FfprobeFrameTimes(const QString& path);

}  // namespace testsupport
