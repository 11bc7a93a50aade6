#pragma once
// Movie files made by ffmpeg once per test program: a 3 s 160x120 H.264 + AAC .mp4, a 3 s
// MJPEG .mov in which every frame is a key frame, and a text file named .mov.
#include <QString>

namespace testsupport {

struct Movies {
    QString mp4;
    QString mjpeg;
    QString text;
};

// Made on first use; fails the calling test when ffmpeg cannot make them.
const Movies& TestMovies();

}  // namespace testsupport
