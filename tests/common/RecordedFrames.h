#pragma once
// What a recording OBS made shows, read back from its file with ffmpeg, beside the moments OBS
// was asked to change it (real_obs.py's "paints"): where the recording's first frame lies on our
// clock, to compare the program's stamps with the recording itself.
#include <QRgb>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "obs/OBSRecordReading.h"

namespace testsupport {

// How closely the program's reading of OBS's counts places OBS's ticks on our clock. The reading
// takes a tick's phase only where its answers leave it at most kMostPhaseSpreadFrames wide, and
// places the tick in its middle: within half that, 4.2 ms at the 30 frames a second the tests'
// OBS runs at. Answers that come back within 5 ms measured 1.6 ms, and a quarter of them late
// 3.7 ms; a machine busier still takes the rest. The one tolerance for every case that compares a
// reading's grid with OBS's own.
inline constexpr double kGridPrecisionSeconds = OBSRecordReading::kMostPhaseSpreadFrames / 2 / 30;

// One frame: its time in the movie and the colour of its middle.
struct RecordedFrame {
    double seconds = 0;
    QRgb colour = 0;
};

// Every frame of the movie, in order; empty when ffmpeg fails.
std::vector<RecordedFrame> RecordedFrames(const std::filesystem::path& movie);
// The movie's frame rate, as its video stream gives it; 0 when ffprobe cannot tell.
double FramesPerSecond(const std::filesystem::path& movie);
// Near enough: the encoder shifts a flat colour by a few steps.
bool NearColour(QRgb a, QRgb b);

// A change of the colour source: asked for and answered, seconds since 1970 on our clock.
struct Painting {
    double askedSeconds = 0;
    double answeredSeconds = 0;
    QRgb colour = 0;
};
// The paintings of a "PAINTED ..." answer; empty for any other answer.
std::vector<Painting> ReadPaintings(const std::string& answer);

// Where the first frame of the recording lies on our clock. Each painting shows first on the
// first frame OBS drew after it took the change, somewhere between asked and answered; the frame
// before did not show it. Together the paintings leave this span.
struct FirstFrameMoment {
    double earliestSeconds = 0;
    double latestSeconds = 0;
    // Paintings found in the recording, in order; each is sought after the last one found.
    int paintingsFound = 0;
};
// Nothing when no painting shows in the recording.
std::optional<FirstFrameMoment> FindFirstFrameMoment(const std::vector<RecordedFrame>& frames,
                                                     const std::vector<Painting>& paintings);

// OBS's own counts of its frames since it started (real_obs.py's "stats").
struct OBSFrameCounts {
    long renderSkipped = 0;
    long rendered = 0;
    long outputSkipped = 0;
    long output = 0;
};
// Nothing for any answer but "STATS ...".
std::optional<OBSFrameCounts> ReadOBSFrameCounts(const std::string& answer);
// What OBS did between the two counts, for a failure message: how many frames it skipped drawing
// and encoding, which it does when the machine starves it.
std::string DescribeOBSFrames(const std::optional<OBSFrameCounts>& before,
                              const std::optional<OBSFrameCounts>& after);

}  // namespace testsupport
