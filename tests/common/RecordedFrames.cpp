/*
 * Reads a recorded movie back as one time and one colour per frame, and works out from known
 * colour changes when the recording began. ReadPaintings parses the changes, each with the times
 * it was asked for and answered; FindFirstFrameMoment looks for each colour in the frames from
 * RecordedFrames and narrows the range in which the first frame's moment can lie. The OBS frame
 * counts, taken before and after, describe how many frames were skipped between.
 */
#include "tests/common/RecordedFrames.h"

#include <QProcess>
#include <QRegularExpression>
#include <QString>
#include <algorithm>
#include <cstdlib>
#include <limits>
#include <sstream>

namespace testsupport {

std::vector<RecordedFrame> RecordedFrames(const std::filesystem::path& movie) {
    // A 16-pixel square of the middle, averaged to one pixel; showinfo tells each frame's time
    // (at the info level), which a frame OBS skipped leaves a gap in.
    QProcess ffmpeg;
    // Pixels go to standard output, three bytes a frame, and showinfo's lines to standard error.
    // Passthrough neither repeats nor drops frames, so the nth pixel belongs to the nth time.
    ffmpeg.start("ffmpeg", {"-hide_banner", "-nostats", "-v", "info", "-i",
                            QString::fromStdString(movie.string()), "-vf",
                            "crop=16:16:(iw-16)/2:(ih-16)/2,scale=1:1,showinfo", "-fps_mode",
                            "passthrough", "-pix_fmt", "rgb24", "-f", "rawvideo", "-"});
    std::vector<RecordedFrame> frames;
    if (!ffmpeg.waitForFinished(120000) || ffmpeg.exitCode() != 0) return frames;
    const QByteArray pixels = ffmpeg.readAllStandardOutput();
    const QString info = QString::fromUtf8(ffmpeg.readAllStandardError());
    static const QRegularExpression kTime(R"(pts_time:\s*([0-9.eE+-]+))");
    auto times = kTime.globalMatch(info);
    // Stops at the shorter of the two lists, and an incomplete last pixel is left out.
    for (qsizetype i = 0; i + 2 < pixels.size() && times.hasNext(); i += 3) {
        const double seconds = times.next().captured(1).toDouble();
        // A plain char may be signed, so without the cast a channel of 200 would arrive as -56.
        frames.push_back({seconds, qRgb(static_cast<unsigned char>(pixels[i]),
                                        static_cast<unsigned char>(pixels[i + 1]),
                                        static_cast<unsigned char>(pixels[i + 2]))});
    }
    return frames;
}

double FramesPerSecond(const std::filesystem::path& movie) {
    QProcess probe;
    probe.start("ffprobe", {"-v", "error", "-select_streams", "v:0", "-show_entries",
                            "stream=r_frame_rate", "-of", "default=noprint_wrappers=1:nokey=1",
                            QString::fromStdString(movie.string())});
    if (!probe.waitForFinished(30000)) return 0;
    // The rate is a fraction: "30000/1001" gives about 29.97. Empty output gives 0 / 1 = 0, and
    // "0/0" is caught by the check on the denominator.
    const QStringList rate = QString::fromUtf8(probe.readAllStandardOutput()).trimmed().split('/');
    const double numerator = rate.value(0).toDouble();
    const double denominator = rate.size() > 1 ? rate.value(1).toDouble() : 1;
    return denominator > 0 ? numerator / denominator : 0;
}

bool NearColour(QRgb a, QRgb b) {
    // Encoding changes colours slightly. A channel of 255 matches 216, 39 away, but not 215. Alpha
    // is ignored, which matters because ReadPaintings leaves it 0.
    return std::abs(qRed(a) - qRed(b)) < 40 && std::abs(qGreen(a) - qGreen(b)) < 40 &&
           std::abs(qBlue(a) - qBlue(b)) < 40;
}

std::vector<Painting> ReadPaintings(const std::string& answer) {
    std::vector<Painting> paintings;
    const std::string kHead = "PAINTED ";
    if (answer.rfind(kHead, 0) != 0) return paintings;
    std::istringstream words(answer.substr(kHead.size()));
    std::string word;
    while (words >> word) {
        Painting painting;
        char colour[7] = {};
        // Each word is asked,answered,rrggbb, as in "1.5,1.6,ff0000". One malformed word discards
        // the whole answer, so no partial list is returned.
        if (std::sscanf(word.c_str(), "%lf,%lf,%6s", &painting.askedSeconds,
                        &painting.answeredSeconds, colour) != 3)
            return {};
        painting.colour = static_cast<QRgb>(std::strtoul(colour, nullptr, 16));
        paintings.push_back(painting);
    }
    return paintings;
}

std::optional<FirstFrameMoment> FindFirstFrameMoment(const std::vector<RecordedFrame>& frames,
                                                     const std::vector<Painting>& paintings) {
    FirstFrameMoment moment;
    moment.earliestSeconds = -std::numeric_limits<double>::infinity();
    moment.latestSeconds = std::numeric_limits<double>::infinity();
    // The search starts at the second frame, since the frame before a match is read below.
    std::size_t from = 1;
    for (const Painting& painting : paintings) {
        // The minimum keeps the start within an empty list. A colour that is not found is skipped
        // and leaves the start where it was for the next painting.
        const auto shown = std::find_if(
            frames.begin() + std::min(from, frames.size()), frames.end(),
            [&](const RecordedFrame& frame) { return NearColour(frame.colour, painting.colour); });
        if (shown == frames.end()) continue;
        from = static_cast<std::size_t>(shown - frames.begin()) + 1;
        ++moment.paintingsFound;
        // Drawn after the change was asked for; the frame before was drawn before it was answered.
        moment.earliestSeconds =
            std::max(moment.earliestSeconds, painting.askedSeconds - shown->seconds);
        // Each painting gives a lower and an upper bound, and the tightest are kept. Asked at 10.0
        // and answered at 10.1, first seen at 2.0 s with the frame before at 1.9 s, it puts the
        // first frame between 8.0 and 8.2.
        moment.latestSeconds =
            std::min(moment.latestSeconds, painting.answeredSeconds - (shown - 1)->seconds);
    }
    // Without a match the bounds are still infinite, so no moment is returned.
    if (moment.paintingsFound == 0) return std::nullopt;
    return moment;
}

std::optional<OBSFrameCounts> ReadOBSFrameCounts(const std::string& answer) {
    OBSFrameCounts counts;
    // "STATS 3 900 1 450" means 3 skipped with 900 rendered, then 1 skipped with 450 output.
    // Another kind of answer, such as a FAILED line, gives nothing.
    if (std::sscanf(answer.c_str(), "STATS %ld %ld %ld %ld", &counts.renderSkipped,
                    &counts.rendered, &counts.outputSkipped, &counts.output) != 4)
        return std::nullopt;
    return counts;
}

std::string DescribeOBSFrames(const std::optional<OBSFrameCounts>& before,
                              const std::optional<OBSFrameCounts>& after) {
    if (!before || !after) return "OBS did not tell its frame counts";
    char text[200];
    // The counts are running totals, so differences are shown: 3 of 900 before and 5 of 1200 after
    // read as 2 of 300.
    std::snprintf(text, sizeof text,
                  "OBS skipped %ld of %ld frames drawing and %ld of %ld encoding meanwhile (a "
                  "starved OBS skips them)",
                  after->renderSkipped - before->renderSkipped, after->rendered - before->rendered,
                  after->outputSkipped - before->outputSkipped, after->output - before->output);
    return text;
}

}  // namespace testsupport
