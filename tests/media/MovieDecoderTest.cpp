// The movie's decoder driven on ffmpeg-made clips with no thread: where a seek lands, how
// decoding goes on from there, a file that gives no picture, and the pictures made of its frames.
#include <gtest/gtest.h>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
}

#include <QString>
#include <algorithm>
#include <cmath>
#include <functional>
#include <iterator>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "media/FrameScaler.h"
#include "media/MovieDecoder.h"
#include "tests/common/CaseInChild.h"
#include "tests/common/MovieClips.h"
#include "tests/common/Movies.h"

namespace {

using platform::MovieDecoder;

const MovieDecoder::Interrupt kNever = [] { return false; };

QString ClipPath(testsupport::Clip clip) {
    return QString::fromStdString(testsupport::ClipFile(clip).string());
}

// ffmpeg's frame at `place`: the last to begin at or before it (the first before the first).
double FrameAt(const std::vector<double>& times, double place) {
    const auto after = std::upper_bound(times.begin(), times.end(), place + 1e-6);
    return after == times.begin() ? times.front() : *std::prev(after);
}

// Runs `work` on a thread of the test's and waits for it: the window thread waits in the C
// library, not inside libav, where the tests' watchdog would take a long decode for a hold.
void OffTheWindowThread(const std::function<void()>& work) { std::thread(work).join(); }

struct Clip {
    const char* name;
    QString path;
};

std::vector<Clip> SeekClips() {
    return {
        {"keyframe every 30 frames", ClipPath(testsupport::Clip::TenSecondMp4)},
        {"keyframe every 25 frames, 10 fps", ClipPath(testsupport::Clip::ColourSecondsFewKeysMp4)},
        {"60 then 15 frames a second", testsupport::VariableRateMovie()},
        {"DASH fragments indexed before them", ClipPath(testsupport::Clip::DashSingleFileMp4)}};
}

}  // namespace

// Paused or playing, forwards or back, a seek lands on the frame ffprobe times at the place, the
// last to begin at or before it; past the end, on the last.
TEST(MovieDecoder, ASeekLandsOnFfmpegsFrameAtThePlace) {
    for (const Clip& clip : SeekClips()) {
        OffTheWindowThread([&] {
            SCOPED_TRACE(clip.name);
            ASSERT_FALSE(clip.path.isEmpty());
            const std::vector<double> times = testsupport::FfprobeFrameTimes(clip.path);
            ASSERT_GT(times.size(), 30u);
            MovieDecoder decoder(clip.path);
            std::string why;
            ASSERT_TRUE(decoder.Open(why)) << why;
            const double end = times.back();
            const double places[] = {0.0,         2.05,    1.99,      end * 0.5,  0.1,
                                     end - 0.001, end + 5, 2.0,       end * 0.25, 3.1,
                                     1.0,         2.07,    end * 0.9, 0.6,        3.95};
            for (const bool paused : {true, false}) {
                for (const double place : places) {
                    SCOPED_TRACE((paused ? "paused at " : "playing at ") + std::to_string(place));
                    const MovieDecoder::Landing landing = decoder.SeekTo(place, paused, kNever);
                    ASSERT_FALSE(landing.overtaken);
                    ASSERT_TRUE(landing.frame);
                    EXPECT_NEAR(landing.frame->Start(), FrameAt(times, place), 1e-4);
                    EXPECT_EQ(decoder.Standing(), landing.frame);
                }
            }
        });
    }
}

// From where a seek landed, paused (the decoder drained and begins again from the keyframe) or
// playing, decoding on gives every frame that follows, in order, none twice and none left out.
TEST(MovieDecoder, DecodingOnAfterASeekGivesEveryFrameThatFollows) {
    for (const Clip& clip : SeekClips()) {
        OffTheWindowThread([&] {
            SCOPED_TRACE(clip.name);
            const std::vector<double> times = testsupport::FfprobeFrameTimes(clip.path);
            ASSERT_GT(times.size(), 30u);
            MovieDecoder decoder(clip.path);
            std::string why;
            ASSERT_TRUE(decoder.Open(why)) << why;
            for (const bool paused : {true, false}) {
                for (const double place : {1.55, 2.02, 0.3}) {
                    SCOPED_TRACE((paused ? "paused at " : "playing at ") + std::to_string(place));
                    const MovieDecoder::Landing landing = decoder.SeekTo(place, paused, kNever);
                    ASSERT_TRUE(landing.frame);
                    auto next =
                        std::upper_bound(times.begin(), times.end(), landing.frame->Start() + 1e-6);
                    std::vector<double> want(next, std::min(next + 20, times.end()));
                    std::vector<double> got;
                    // As a play takes them: a few frames read ahead, a resume gone back the whole
                    // way, then the next frame taken.
                    bool more = true;
                    while (got.size() < want.size()) {
                        while (more && (decoder.Ahead().size() < 3 || decoder.Resuming()))
                            more = decoder.ReadOne(kNever);
                        if (decoder.Ahead().empty()) break;
                        got.push_back(decoder.TakeDue(decoder.Ahead().front()->Start())->Start());
                    }
                    ASSERT_EQ(got.size(), want.size());
                    for (std::size_t i = 0; i < want.size(); ++i) {
                        EXPECT_NEAR(got[i], want[i], 1e-4) << "frame " << i << " after the landing";
                    }
                }
            }
        });
    }
}

// A seek that something newer overtakes gives no frame and says so.
TEST(MovieDecoder, AnOvertakenSeekLandsNowhere) {
    MovieDecoder decoder(ClipPath(testsupport::Clip::TenSecondMp4));
    std::string why;
    ASSERT_TRUE(decoder.Open(why)) << why;
    const MovieDecoder::Landing landing = decoder.SeekTo(5, true, [] { return true; });
    EXPECT_TRUE(landing.overtaken);
    EXPECT_FALSE(landing.frame);
}

// A file that is no movie does not open, with the reason; one with a length but not one
// decodable frame opens, and its seek lands on no picture.
TEST(MovieDecoder, AClipWithNoDecodableFrameGivesNoPicture) {
    ZEVRIN_IN_CHILD_PROCESS();
    {
        MovieDecoder decoder(ClipPath(testsupport::Clip::TextNamedMp4));
        std::string why;
        EXPECT_FALSE(decoder.Open(why));
        EXPECT_FALSE(why.empty());
    }
    MovieDecoder decoder(ClipPath(testsupport::Clip::ZeroedMediaMp4));
    std::string why;
    ASSERT_TRUE(decoder.Open(why)) << why;
    for (const double place : {0.0, 4.0}) {
        SCOPED_TRACE(place);
        const MovieDecoder::Landing landing = decoder.SeekTo(place, true, kNever);
        EXPECT_FALSE(landing.overtaken);
        EXPECT_FALSE(landing.frame);
    }
}

// Every frame thread holds a picture in flight, so a picture above 4K UHD is decoded on the
// fewest threads, and a 1080p one on the threads a jump wants.
TEST(MovieDecoder, APictureAbove4KIsDecodedOnTheFewestFrameThreads) {
    const struct {
        const char* size;
        int threads;
    } cases[] = {{"1920x1080", platform::DecodeFrameThreads()}, {"8192x4352", 6}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.size);
        const QString movie = testsupport::MadeMovie(
            QStringLiteral("frame-threads-%1.mp4").arg(c.size),
            {"-f", "lavfi", "-i", QStringLiteral("color=c=gray:s=%1:r=1:d=1").arg(c.size), "-c:v",
             "libx264", "-preset", "ultrafast", "-pix_fmt", "yuv444p"});
        ASSERT_FALSE(movie.isEmpty());
        AVFormatContext* format = nullptr;
        ASSERT_EQ(avformat_open_input(&format, movie.toUtf8().constData(), nullptr, nullptr), 0);
        ASSERT_GE(avformat_find_stream_info(format, nullptr), 0);
        AVCodecContext* decoder = platform::OpenStreamDecoder(*format->streams[0], true);
        ASSERT_NE(decoder, nullptr);
        EXPECT_EQ(decoder->thread_count, c.threads);
        avcodec_free_context(&decoder);
        avformat_close_input(&format);
    }
}

// A scaler makes its pictures in buffers it takes back once their images go: a picture kept stays
// as made while the scaler makes others, at its size and another, and after the scaler is gone.
TEST(FrameScaler, APictureKeptStaysAsMadeWhileOthersAreMadeAndAfterItsScalerHasGone) {
    OffTheWindowThread([] {
        MovieDecoder decoder(ClipPath(testsupport::Clip::ColourSecondsFewKeysMp4));
        std::string why;
        ASSERT_TRUE(decoder.Open(why)) << why;
        std::vector<platform::FramePointer> frames;
        for (const double place : {0.5, 2.5, 4.5, 6.5}) {
            const MovieDecoder::Landing landing = decoder.SeekTo(place, true, kNever);
            ASSERT_TRUE(landing.frame);
            frames.push_back(landing.frame);
        }
        const QSize sizes[] = {{64, 48}, {64, 48}, {64, 48}, {40, 30}};
        auto scaler = std::make_unique<platform::FrameScaler>(1);
        // The first is let go at once: the next takes its buffer.
        ASSERT_FALSE(scaler->Picture(*frames[0], sizes[0]).isNull());
        std::vector<QImage> kept;
        for (std::size_t i = 1; i < frames.size(); ++i)
            kept.push_back(scaler->Picture(*frames[i], sizes[i]));
        scaler.reset();
        for (std::size_t i = 1; i < frames.size(); ++i) {
            SCOPED_TRACE(i);
            // Each made afresh by a scaler of its own.
            const QImage alone = frames[i]->Picture(sizes[i]);
            ASSERT_EQ(kept[i - 1].size(), sizes[i]);
            EXPECT_EQ(kept[i - 1], alone);
            EXPECT_NE(alone, frames[i - 1]->Picture(sizes[i])) << "the clip's seconds differ";
        }
    });
}
