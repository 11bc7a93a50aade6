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
    // A faststart .mp4 of x264's frames as it reorders them (each decoded two frames before it
    // shows), 160x120 at 30 frames a second, cut halfway into its second frame: a movie of one
    OneFrameCutMp4,
    // A fragmented .mp4 of 5 s, 160x120, then a fragment whose one sample's bytes are in the file
    // but which begins 2^60 ticks on: the frames the file can hold end at 5 s
    FarFragmentMp4,
    // TenSecondMp4 with its video's sample tables giving 2,000,000 one-byte samples in one chunk:
    // libavformat builds their index without a read of the file, and not one decodes
    ManySamplesMp4,
    // 5 s, 160x120, whose frames all begin 11.6 days in, in 30 KB: past a second for each byte
    LateFramesMp4,
    // 12 s, 160x120 at 30 frames a second with a keyframe every 2 s, made by ffmpeg's DASH muxer
    // as one file: an index of its fragments (`sidx`) before two fragments of 6 s each
    DashSingleFileMp4,
};

const std::filesystem::path& ClipFile(Clip clip);

// The second of ColourSecondsMp4 whose colour a picture of it shows at its centre, or -1 when
// the colour is none of them (black, nothing drawn yet).
int SecondShown(const QImage& picture);

}  // namespace testsupport
