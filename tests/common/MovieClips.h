#pragma once
// Movie files made by ffmpeg at test time, once per test program, in a temporary folder that
// lives as long as the program.
#include <filesystem>

namespace testsupport {

enum class Clip {
    TenSecondMp4,  // 10 s testsrc, 160x120, libx264, a key frame every 30 frames
    MjpegMov,      // 10 s testsrc, 160x120, mjpeg in a QuickTime file
    TruncatedMp4,  // the .mp4 cut before its index, as a recording still being written
    TextNamedMp4,  // a text file named .mp4
};

const std::filesystem::path& ClipFile(Clip clip);

}  // namespace testsupport
