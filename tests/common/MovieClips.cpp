/*
 * Makes the movie files that tests open, some sound and some damaged on purpose, and tells from a
 * picture which second of a colour clip it shows. ClipFile makes a clip when it is first asked
 * for, by encoding it or by altering the bytes of an encoded movie, and remembers its path until
 * the program ends. The colour clips and SecondShown share one code: the filter writes the second
 * plus one in base 3 into the channels and SecondShown reads it back, so the two must change
 * together.
 */
#include "tests/common/MovieClips.h"

#include <gtest/gtest.h>

#include <QStringList>
#include <algorithm>
#include <cmath>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "tests/common/MovieBytes.h"
#include "tests/common/Movies.h"
#include "tests/common/Spawn.h"
#include "tests/common/TestSupport.h"

namespace testsupport {
namespace {

// A copy of the made clip: tests may move or trash it.
void Ffmpeg(const QStringList& options, const std::filesystem::path& path) {
    const QString made = MadeMovie(
        QString::fromStdString(path.filename().string()),
        QStringList{"-f", "lavfi", "-i", "testsrc=duration=10:size=160x120:rate=30"} + options);
    // A failed assertion leaves this function alone: nothing is copied from an empty path, and
    // ClipFile carries on with the test marked as failed.
    ASSERT_FALSE(made.isEmpty());
    std::filesystem::copy_file(made.toStdString(), path,
                               std::filesystem::copy_options::overwrite_existing);
}

// Each channel 0, 127.5 or 255: the second in base 3, red the lowest digit. Black is second 0,
// so the seconds start at 1 in the file's colours.
constexpr double kLevel = 127.5;

QString Q(const std::filesystem::path& path) { return QString::fromStdString(path.string()); }

}  // namespace

const std::filesystem::path& ClipFile(Clip clip) {
    static TempFolder folder;
    // A map's elements stay where they are when others are added, so the references handed out,
    // and those held while ClipFile calls itself, remain valid.
    static std::map<Clip, std::filesystem::path> made;
    // The path is remembered, not the file: a clip that a test has moved or trashed is not made
    // again in this program.
    if (auto found = made.find(clip); found != made.end()) return found->second;
    std::filesystem::path path;
    switch (clip) {
        case Clip::TenSecondMp4:
            path = folder.Path() / "testsrc.mp4";
            Ffmpeg({"-c:v", "libx264", "-g", "30", "-pix_fmt", "yuv420p"}, path);
            break;
        case Clip::MjpegMov:
            path = folder.Path() / "testsrc.mov";
            Ffmpeg({"-c:v", "mjpeg", "-q:v", "5", "-pix_fmt", "yuvj420p"}, path);
            break;
        case Clip::TruncatedMp4: {
            // ffmpeg writes the index at the end: keep the head and half the media data.
            const auto& whole = ClipFile(Clip::TenSecondMp4);
            path = folder.Path() / "recording.mp4";
            std::ifstream in(whole, std::ios::binary);
            std::string bytes((std::istreambuf_iterator<char>(in)), {});
            // The stream is a temporary, closed at the end of the statement, so the bytes are
            // written out before the path is returned.
            std::ofstream(path, std::ios::binary).write(bytes.data(), bytes.size() / 2);
            break;
        }
        case Clip::ZeroedMediaMp4: {
            path = folder.Path() / "zeroed.mp4";
            std::string bytes = FileBytes(ClipFile(Clip::TenSecondMp4));
            for (const std::size_t media : TopLevelBoxes(bytes, "mdat")) {
                // A box begins with its size in four bytes, header included, then four bytes of
                // type. A box at 48 of size 1000 ends at 1048, and bytes 56 to 1047 are zeroed;
                // the header stays, so the file's structure can still be walked. The minimum keeps
                // the fill inside the file.
                const std::size_t end =
                    std::min<std::size_t>(bytes.size(), media + FromBigEndian(bytes, media, 4));
                std::fill(bytes.begin() + media + 8, bytes.begin() + end, '\0');
            }
            WriteFile(path, bytes);
            break;
        }
        case Clip::ColourSecondsMp4:
        case Clip::ColourSecondsFewKeysMp4: {
            const bool fewKeys = clip == Clip::ColourSecondsFewKeysMp4;
            path = folder.Path() / (fewKeys ? "seconds-few-keys.mp4" : "seconds.mp4");
            // Second 4 is written as 5, which is 12 in base 3: red 2 * 127.5 = 255, green 127.5
            // and blue 0.
            const QString colours =
                "color=c=black:size=64x48:rate=10:duration=10,format=rgb24,"
                "geq=r='127.5*mod(floor(T)+1,3)':g='127.5*mod(floor((floor(T)+1)/3),3)':"
                "b='127.5*mod(floor((floor(T)+1)/9),3)'";
            // At 10 frames a second, 10 frames between keyframes put one at the start of each
            // second. With 25 they fall at 0, 2.5, 5 and 7.5 s, so only seconds 0 and 5 begin on
            // one.
            QStringList options = {"-f",       "lavfi",   "-i",   colours,
                                   "-f",       "lavfi",   "-i",   "sine=frequency=440:duration=10",
                                   "-c:v",     "libx264", "-g",   fewKeys ? "25" : "10",
                                   "-pix_fmt", "yuv420p", "-c:a", "aac"};
            // No keyframe of its own where the colour changes.
            if (fewKeys)
                options << "-sc_threshold"
                        << "0";
            EXPECT_TRUE(CopyOfMadeMovie(Q(path), options));
            break;
        }
        case Clip::OneFrameCutMp4: {
            path = folder.Path() / "one-frame.mp4";
            const QString made =
                MadeMovie("faststart-reordered-6s.mp4",
                          {"-f", "lavfi", "-i", "testsrc=size=160x120:rate=30:duration=6", "-c:v",
                           "libx264", "-movflags", "+faststart"});
            const std::vector<MoviePacket> packets = FfprobeVideoPackets(made);
            EXPECT_GE(packets.size(), 2u);
            // EXPECT_GE does not stop the function, and the cut below needs a second packet to
            // measure from.
            if (packets.size() < 2) break;
            // With the index moved to the front, a cut in the media data leaves it whole. If the
            // second packet starts at 5000 and has 400 bytes, the first 5200 bytes are kept: all
            // of the first packet and half of the second.
            WriteFile(
                path,
                FileBytes(made.toStdString()).substr(0, packets[1].pos + packets[1].size / 2));
            break;
        }
        case Clip::FarFragmentMp4: {
            path = folder.Path() / "far-fragment.mp4";
            const QString made = MadeMovie(
                "fragmented-5s.mp4", FiveSecondRecipe({"-movflags", "frag_keyframe+empty_moov"}));
            // A fragment carries its own sample tables, so one can be appended without rewriting
            // what comes before it.
            WriteFile(path, FileBytes(made.toStdString()) + FarFragment(16));
            break;
        }
        case Clip::ManySamplesMp4:
            path = folder.Path() / "many-samples.mp4";
            WriteFile(path, WithOneByteSamples(FileBytes(ClipFile(Clip::TenSecondMp4)), 2000000));
            break;
        case Clip::LateFramesMp4:
            path = folder.Path() / "late.mp4";
            // The offset is in seconds: the frames run from 1,000,000 s to 1,000,005 s.
            EXPECT_TRUE(CopyOfMadeMovie(Q(path), FiveSecondRecipe({"-output_ts_offset", "1000000",
                                                                   "-movflags", "+faststart"})));
            break;
        case Clip::DashSingleFileMp4: {
            // The muxer writes its manifest beside the movie; the movie is named relative to it.
            path = folder.Path() / "dash-12s.mp4";
            // Run directly and not through MadeMovie, because the muxer writes two files whose
            // names must agree. This clip is therefore encoded afresh by each test program that
            // asks for it.
            const SpawnResult made = RunToEnd({"ffmpeg",
                                               "-y",
                                               "-loglevel",
                                               "error",
                                               "-f",
                                               "lavfi",
                                               "-i",
                                               "testsrc=size=160x120:rate=30:duration=12",
                                               "-c:v",
                                               "libx264",
                                               "-g",
                                               "60",
                                               "-pix_fmt",
                                               "yuv420p",
                                               "-f",
                                               "dash",
                                               "-single_file",
                                               "1",
                                               "-single_file_name",
                                               path.filename().string(),
                                               (folder.Path() / "dash-12s.mpd").string()});
            EXPECT_TRUE(made.Ok()) << made.why << ": " << made.errors;
            break;
        }
        case Clip::TextNamedMp4:
            path = folder.Path() / "notes.mp4";
            std::ofstream(path) << "not a movie\n";
            break;
    }
    // The assignment yields the map's own element, so the reference returned outlives the local
    // path.
    return made[clip] = path;
}

// The reverse of the colour filter in ClipFile. Only the centre pixel is read, so the picture may
// have been scaled.
int SecondShown(const QImage& picture) {
    if (picture.isNull()) return -1;
    const QColor colour = picture.pixelColor(picture.width() / 2, picture.height() / 2);
    int digits[3] = {};
    const int channels[3] = {colour.red(), colour.green(), colour.blue()};
    for (int i = 0; i < 3; ++i) {
        // Encoding shifts colours a little, so a channel may lie up to 0.2 of a level, about 25,
        // from its digit. Red 140 gives 1.10 and is taken as 1; red 90 gives 0.71, which is 0.29
        // from 1, and is refused.
        const double level = channels[i] / kLevel;
        digits[i] = static_cast<int>(std::lround(level));
        // A colour far from every level is not one of the clip's.
        if (std::abs(level - digits[i]) > 0.2) return -1;
    }
    const int second = digits[0] + 3 * digits[1] + 9 * digits[2] - 1;
    // Black gives 0 - 1 = -1, and three digits can reach 26 - 1 = 25, past the clip's ten seconds.
    return second >= 0 && second < 10 ? second : -1;
}

}  // namespace testsupport
