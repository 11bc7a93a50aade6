#pragma once
// Movie files made by ffmpeg once per test program: a 3 s 160x120 H.264 + AAC .mp4, a 3 s
// MJPEG .mov in which every frame is a key frame, and a text file named .mov.
#include <QString>
#include <QStringList>
#include <cstddef>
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

// ffmpeg's recipe for five seconds of testsrc, 160x120 at 30 frames a second, in H.264 with a
// keyframe each second and no frame reordering, so the file's samples follow its frames' order;
// `options` follow.
QStringList FiveSecondRecipe(QStringList options);

// A movie whose rate changes: 60 frames a second for 2 s, then 15, 64x16, each frame showing the
// number of its 60 fps source frame as eight stripes 8 pixels wide, white for a set bit, the
// lowest first. Made by MadeMovie.
QString VariableRateMovie();

// ffprobe's times of the movie's frames, in order; empty, with the test failed, when it fails.
std::vector<double> FfprobeFrameTimes(const QString& path);

// A video packet as ffprobe reads it: when it shows, for how long, and where its bytes lie.
struct MoviePacket {
    double pts = 0;
    double duration = 0;
    std::size_t pos = 0;
    std::size_t size = 0;
};

// The video's packets in the file's order; empty, with the test failed, when ffprobe reads none.
std::vector<MoviePacket> FfprobeVideoPackets(const QString& path);

// The end of the last frame, as ffprobe shows it, whose bytes lie within the first `bytes` of
// the file.
double FfprobeFramesEnd(const QString& path, std::size_t bytes);

}  // namespace testsupport
