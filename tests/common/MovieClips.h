#pragma once
// Movie files made by ffmpeg once per build folder, copied once per test program into a
// temporary folder that lives as long as the program.
#include <QImage>
#include <filesystem>

namespace testsupport {

enum class Clip {
    TenSecondMp4,  // 10 s testsrc, 160x120, libx264, a key frame every 30 frames
    MjpegMov,      // 10 s testsrc, 160x120, mjpeg in a QuickTime file
    TruncatedMp4,  // the .mp4 cut before its index, as a recording still being written
    // the .mp4 with its media data zeroed: it has a length, but not one frame can be decoded
    ZeroedMediaMp4,
    TextNamedMp4,  // a text file named .mp4
    // 10 s, 64x48 at 10 frames a second with a tone, every second one flat colour of its own
    // (see SecondShown)
    ColourSecondsMp4,
    // The same with a keyframe every 25 frames, so most seconds begin inside a run of frames
    // decoded from an earlier keyframe
    ColourSecondsFewKeysMp4,
};

const std::filesystem::path& ClipFile(Clip clip);

// The second of ColourSecondsMp4 whose colour a picture of it shows at its centre, or -1 when
// the colour is none of them (black, nothing drawn yet).
int SecondShown(const QImage& picture);

}  // namespace testsupport
