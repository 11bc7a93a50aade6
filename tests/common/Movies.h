#pragma once
// Movie files made by ffmpeg once per test program: a 3 s 160x120 H.264 + AAC .mp4, a 3 s
// MJPEG .mov in which every frame is a key frame, and a text file named .mov.
#include <QString>
#include <QStringList>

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

}  // namespace testsupport
