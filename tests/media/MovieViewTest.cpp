// The movie view on its own engine, with movies made by ffmpeg. One view serves the whole program:
// starting a player is slow.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QImage>
#include <QSet>
#include <QTemporaryDir>
#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <optional>
#include <random>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "media/MovieChores.h"
#include "media/MovieEngine.h"
#include "media/MovieView.h"
#include "platform/Errors.h"
#include "tests/common/CaseInChild.h"
#include "tests/common/DecodeHolder.h"
#include "tests/common/MovieClips.h"
#include "tests/common/Movies.h"
#include "tests/common/Spawn.h"
#include "tests/common/TestSupport.h"

using testsupport::TestMovies;
using testsupport::WaitFor;

namespace {

class RealMovieView : public ::testing::Test {
protected:
    static inline platform::MovieView* view = nullptr;

    static void SetUpTestSuite() {
        view = new platform::MovieView;
        view->resize(160, 120);
        view->show();
    }
    static void TearDownTestSuite() {
        delete view;
        view = nullptr;
    }

    void SetUp() override {
        ASSERT_FALSE(TestMovies().mp4.isEmpty());
        keys_ = {view->Started.Attach([this](platform::MovieView&) { ++started; }),
                 view->Stopped.Attach([this](platform::MovieView&) { ++stopped; }),
                 view->DurationChanged.Attach([this](platform::MovieView&) { ++durations; }),
                 view->Failed.Attach([this](platform::MovieView&) { ++failed; })};
    }
    void TearDown() override {
        view->Stop();
        view->Started.Detach(keys_[0]);
        view->Stopped.Detach(keys_[1]);
        view->DurationChanged.Detach(keys_[2]);
        view->Failed.Detach(keys_[3]);
    }

    void Load(const QString& path) {
        view->SetMovie(platform::Movie(path));
        WaitForDuration();
    }
    static void WaitForDuration() {
        ASSERT_TRUE(WaitFor([] { return !std::isnan(view->Duration()); }, testsupport::kSlowFactMs,
                            "the movie's length", [] { return view->Describe(); }));
    }

    int started = 0, stopped = 0, durations = 0, failed = 0;

private:
    std::array<int, 4> keys_{};
};

int DistinctColours(const QImage& image) {
    QSet<QRgb> colours;
    for (int y = 0; y < image.height(); y += 4)
        for (int x = 0; x < image.width(); x += 4) colours.insert(image.pixel(x, y));
    return colours.size();
}

}  // namespace

TEST_F(RealMovieView, KnowsTheDurationOnceLoadedAndShowsTheFirstFrameWithoutPlaying) {
    view->SetMovie(platform::Movie(TestMovies().mp4));
    EXPECT_TRUE(std::isnan(view->Duration()));
    WaitForDuration();
    EXPECT_NEAR(view->Duration(), 3.0, 0.05);
    EXPECT_GE(durations, 1);
    ASSERT_TRUE(WaitFor([] { return !view->CurrentFrame().isNull(); }));
    EXPECT_GT(DistinctColours(view->grab().toImage()), 4);
    EXPECT_EQ(started, 0);
    EXPECT_FALSE(view->IsPlaying());
}

TEST_F(RealMovieView, StopKeepsThePlaceAndASeekReadsBackAtOnce) {
    view->SetMovie(platform::Movie(TestMovies().mjpeg));
    // Made while the movie loads: Qt would drop it.
    view->SetPosition(1.0);
    EXPECT_DOUBLE_EQ(view->Position(), 1.0);
    WaitForDuration();
    EXPECT_NEAR(view->Position(), 1.0, 0.05);
    view->Play();
    ASSERT_TRUE(WaitFor([&] { return started == 1; }));
    ASSERT_TRUE(WaitFor([] { return view->Position() > 1.3; }));
    view->Stop();
    ASSERT_TRUE(WaitFor([&] { return stopped == 1; }));
    const double kept = view->Position();
    EXPECT_GT(kept, 1.3);
    EXPECT_LT(kept, 3.0);
    view->SetPosition(0.5);
    EXPECT_DOUBLE_EQ(view->Position(), 0.5);
    view->SetPosition(2.0);
    EXPECT_DOUBLE_EQ(view->Position(), 2.0);
    // The seek is made, not only remembered: playing goes on from there.
    view->Play();
    ASSERT_TRUE(WaitFor([&] { return started == 2; }));
    ASSERT_TRUE(WaitFor([] { return view->Position() > 2.1; }));
    EXPECT_EQ(stopped, 1);
    // A stop and a play in one turn, which the engine may take as one: the place read moves on
    // with the movie rather than standing at the stop. From early in the 3 s movie, so a late
    // turn on a loaded machine still leaves it room to move on.
    view->SetPosition(0.5);
    ASSERT_TRUE(WaitFor([] { return view->Position() > 0.6; }, testsupport::kSlowFactMs,
                        "the movie playing on from 0.5 s", [] { return view->Describe(); }));
    view->Stop();
    view->Play();
    const double resumed = view->Position();
    ASSERT_TRUE(WaitFor([&] { return view->Position() > resumed + 0.5; }));
}

TEST_F(RealMovieView, TheEndOfTheMovieCountsAsStopped) {
    Load(TestMovies().mp4);
    view->SetPosition(2.5);
    view->Play();
    ASSERT_TRUE(WaitFor([&] { return started == 1; }));
    ASSERT_TRUE(WaitFor([&] { return stopped == 1; }));
    EXPECT_FALSE(view->IsPlaying());
    EXPECT_NEAR(view->Position(), 3.0, 0.1);
}

TEST_F(RealMovieView, VolumeIsAWholeNumberUpTo100KeptAcrossMovies) {
    platform::MovieView fresh;
    EXPECT_EQ(fresh.Volume(), 0);
    view->SetVolume(60);
    EXPECT_EQ(view->Volume(), 60);
    EXPECT_THROW(view->SetVolume(101), platform::OutOfBoundsException);
    EXPECT_THROW(view->SetVolume(-1), platform::OutOfBoundsException);
    EXPECT_EQ(view->Volume(), 60);
    Load(TestMovies().mjpeg);
    EXPECT_EQ(view->Volume(), 60);
    view->SetVolume(0);
}

TEST_F(RealMovieView, AFileThatIsNoMovieIsReportedAndLeavesTheMovieBeforeItOnShow) {
    ZEVRIN_IN_CHILD_PROCESS();
    Load(TestMovies().mp4);
    view->SetPosition(1.0);
    ASSERT_TRUE(WaitFor([] { return !view->CurrentFrame().isNull(); }));
    const QImage before = view->CurrentFrame();
    view->SetMovie(platform::Movie(TestMovies().text));
    ASSERT_TRUE(WaitFor([&] { return failed == 1; }));
    // Still the movie before, with its own length and place, and it plays.
    EXPECT_EQ(view->CurrentMovie(), platform::Movie(TestMovies().mp4));
    EXPECT_NEAR(view->Duration(), 3.0, 0.05);
    EXPECT_DOUBLE_EQ(view->Position(), 1.0);
    EXPECT_FALSE(view->HasFailed());
    EXPECT_EQ(view->CurrentFrame(), before);
    view->Play();
    ASSERT_TRUE(WaitFor([&] { return started == 1 && view->Position() > 1.2; }));
    view->Stop();

    // With no movie before it, it reads 0 and plays nothing.
    platform::MovieView fresh;
    int freshFailed = 0, freshStarted = 0;
    fresh.Failed.Attach([&](platform::MovieView&) { ++freshFailed; });
    fresh.Started.Attach([&](platform::MovieView&) { ++freshStarted; });
    fresh.SetMovie(platform::Movie(TestMovies().text));
    ASSERT_TRUE(WaitFor([&] { return freshFailed == 1; }));
    EXPECT_EQ(fresh.Duration(), 0);
    EXPECT_TRUE(fresh.HasFailed());
    fresh.Play();
    EXPECT_EQ(freshStarted, 0);
    // The next movie loads as usual.
    fresh.SetMovie(platform::Movie(TestMovies().mp4));
    ASSERT_TRUE(WaitFor([&] { return !std::isnan(fresh.Duration()); }, testsupport::kSlowFactMs,
                        "the movie's length", [&] { return fresh.Describe(); }));
    EXPECT_NEAR(fresh.Duration(), 3.0, 0.05);
    EXPECT_FALSE(fresh.HasFailed());
}

namespace {

// Bars of pure colours, 40 pixels wide, over a 160x120 frame.
constexpr std::array<const char*, 4> kBarColours = {"red", "cyan", "0x8080ff", "0xc86432"};

struct ColourCase {
    const char* name;
    const char* matrix;  // as ffmpeg's scaler names it
    const char* tag;     // as the encoder tags it
    const char* range;   // "tv": video range
    bool prores = false;
};

constexpr ColourCase kColourCases[] = {
    {"BT.709, video range", "bt709", "bt709", "tv"},
    {"BT.601, video range", "bt601", "smpte170m", "tv"},
    {"BT.709, full range", "bt709", "bt709", "pc"},
    {"BT.601, full range", "bt601", "smpte170m", "pc"},
    // Its decoder reads the frames' own unspecified colours over the movie's colour box, which
    // the view reads itself: ffmpeg draws it as BT.601.
    {"ProRes in QuickTime, BT.709", "bt709", "bt709", "tv", true},
};

QString MakeColourBars(const ColourCase& c) {
    QString inputs, pads;
    QStringList arguments;
    for (std::size_t i = 0; i < kBarColours.size(); ++i) {
        arguments << "-f"
                  << "lavfi"
                  << "-i"
                  << QString("color=c=%1:size=40x120:rate=30:duration=1").arg(kBarColours[i]);
        pads += QString("[%1:v]").arg(i);
    }
    arguments << "-filter_complex"
              << pads + QString(
                            "hstack=inputs=%1,scale=out_color_matrix=%2:out_range=%3,"
                            "format=%4")
                            .arg(kBarColours.size())
                            .arg(c.matrix, c.range, c.prores ? "yuv422p10le" : "yuv420p")
              << "-c:v" << (c.prores ? "prores_ks" : "libx264") << "-colorspace" << c.tag
              << "-color_primaries" << c.tag << "-color_trc" << c.tag << "-color_range" << c.range;
    return testsupport::MadeMovie(
        QString("%1-%2.%3").arg(c.matrix, c.range, c.prores ? "mov" : "mp4"), arguments);
}

// ffmpeg's own decode of the first frame, with the colour matrix its decoder says or `matrix`.
QImage DecodeWithFfmpeg(const QString& path, const char* matrix = nullptr) {
    std::vector<std::string> words = {"ffmpeg",           "-loglevel", "error", "-i",
                                      path.toStdString(), "-frames:v", "1"};
    if (matrix) words.insert(words.end(), {"-vf", std::string("scale=in_color_matrix=") + matrix});
    words.insert(words.end(), {"-f", "rawvideo", "-pix_fmt", "rgb24", "-"});
    const testsupport::SpawnResult ffmpeg = testsupport::RunToEnd(words);
    if (!ffmpeg.Ok()) return {};
    const QByteArray bytes = QByteArray::fromStdString(ffmpeg.output);
    if (bytes.size() != 160 * 120 * 3) return {};
    return QImage(reinterpret_cast<const uchar*>(bytes.constData()), 160, 120, 160 * 3,
                  QImage::Format_RGB888)
        .copy();
}

}  // namespace

TEST_F(RealMovieView, ShowsTheRecordingsOwnColoursAsFfmpegDecodesThem) {
    for (const auto& c : kColourCases) {
        SCOPED_TRACE(c.name);
        const QString path = MakeColourBars(c);
        ASSERT_FALSE(path.isEmpty());
        const QImage expected = DecodeWithFfmpeg(path, c.prores ? c.matrix : nullptr);
        ASSERT_FALSE(expected.isNull());
        Load(path);
        ASSERT_TRUE(WaitFor([] { return !view->CurrentFrame().isNull(); }));
        // The view is the movie's size: no scaling blurs the bars.
        const QImage shown = view->grab().toImage();
        for (std::size_t bar = 0; bar < kBarColours.size(); ++bar) {
            SCOPED_TRACE(kBarColours[bar]);
            const QPoint centre(static_cast<int>(bar) * 40 + 20, 60);
            const QColor want = expected.pixelColor(centre);
            const QColor got = shown.pixelColor(centre);
            EXPECT_NEAR(got.red(), want.red(), 3);
            EXPECT_NEAR(got.green(), want.green(), 3);
            EXPECT_NEAR(got.blue(), want.blue(), 3);
        }
    }
}

TEST_F(RealMovieView, KeepsPlayingAfterTheEventLoopStalls) {
    // A busy console keeps the event loop from turning for a while, again and again.
    const QString path = testsupport::MadeMovie(
        "long.mp4", {"-f", "lavfi", "-i", "testsrc2=size=1280x720:rate=30:duration=25", "-c:v",
                     "libx264", "-preset", "ultrafast", "-g", "250", "-pix_fmt", "yuv420p"});
    ASSERT_FALSE(path.isEmpty());
    Load(path);
    view->Play();
    ASSERT_TRUE(WaitFor([&] { return started == 1 && view->Position() > 0.5; }));

    // Qt's GStreamer sink waits 300 ms for the loop to take a frame; stalls just short of that
    // end while the hand-over is due, which is when a slow hand-over breaks the stream.
    std::mt19937 random(50);
    std::uniform_int_distribution<int> stallMs(265, 300);
    QElapsedTimer stalling;
    stalling.start();
    while (stalling.elapsed() < 10000) {
        std::this_thread::sleep_for(std::chrono::milliseconds(stallMs(random)));
        const double stalledAt = view->Position();
        if (!WaitFor([&] { return view->Position() != stalledAt; }, 5000)) break;
    }

    EXPECT_TRUE(view->IsPlaying());
    const double before = view->Position();
    EXPECT_TRUE(WaitFor([&] { return view->Position() > before + 1.0; }, 20000))
        << "stood at " << before << " s";
    EXPECT_TRUE(view->IsPlaying());
}

TEST_F(RealMovieView, AViewOffScreenPlaysOnAndDrawsNothingUntilShown) {
    Load(TestMovies().mjpeg);
    view->Play();
    ASSERT_TRUE(WaitFor([&] { return started == 1 && view->Position() > 0.3; }));
    view->hide();
    const double hiddenAt = view->Position();
    testsupport::PaintCounter counter(view);

    // Time goes on as if shown: the movie plays, and stays playing.
    ASSERT_TRUE(WaitFor([&] { return view->Position() > hiddenAt + 1.0; }))
        << "stood at " << view->Position() << " s";
    EXPECT_TRUE(view->IsPlaying());
    EXPECT_EQ(stopped, 0);
    EXPECT_EQ(counter.paints, 0);

    // Shown again, it draws where the movie stands now.
    view->show();
    ASSERT_TRUE(WaitFor([&] { return counter.paints > 0; }));
    EXPECT_TRUE(view->IsPlaying());
    EXPECT_GT(view->Position(), hiddenAt + 1.0);
    EXPECT_EQ(started, 1);
    EXPECT_EQ(stopped, 0);
}

// Two views seeking in the same turn, as linked panes do under a drag: each shows the frame of
// its own newest position, also the view whose one seek was followed by the other's several.
TEST(MovieViewsTogether, EachShowsItsNewestSeekWhenTheySeekInTheSameTurn) {
    const QString clip =
        QString::fromStdString(testsupport::ClipFile(testsupport::Clip::ColourSecondsMp4).string());
    platform::MovieView leader, partner;
    for (platform::MovieView* view : {&leader, &partner}) {
        view->resize(64, 48);
        view->show();
        view->SetMovie(platform::Movie(clip));
    }
    auto shown = [](platform::MovieView& view) {
        return testsupport::SecondShown(view.grab().toImage());
    };
    ASSERT_TRUE(WaitFor([&] { return shown(leader) == 0 && shown(partner) == 0; }));
    leader.SetPosition(3.5);
    partner.SetPosition(8.5);
    ASSERT_TRUE(WaitFor([&] { return shown(leader) == 3 && shown(partner) == 8; }));

    partner.SetPosition(9.5);
    for (double seconds : {4.5, 5.5, 6.5}) leader.SetPosition(seconds);
    EXPECT_DOUBLE_EQ(leader.Position(), 6.5);
    EXPECT_TRUE(WaitFor([&] { return shown(partner) == 9; }))
        << "the partner shows second " << shown(partner);
    EXPECT_TRUE(WaitFor([&] { return shown(leader) == 6; }))
        << "the leader shows second " << shown(leader);
}

namespace {

void JumpsShowTheirFrames(const QString& clip) {
    platform::MovieView view;
    view.resize(64, 48);
    view.show();
    view.SetMovie(platform::Movie(clip));
    auto shown = [&] { return testsupport::SecondShown(view.grab().toImage()); };
    const struct {
        double place;
        int second;
    } jumps[] = {{2.95, 2}, {3.0, 3},  {9.95, 9}, {3.04, 3}, {5.99, 5},
                 {6.0, 6},  {0.05, 0}, {7.9, 7},  {4.0, 4},  {3.96, 3}};
    for (const auto& [place, second] : jumps) {
        SCOPED_TRACE(place);
        view.SetPosition(place);
        EXPECT_TRUE(WaitFor(
            [&] { return shown() == second; }, 30000,
            "second " + std::to_string(second) + "'s colour",
            [&] { return "second " + std::to_string(shown()) + " on show; " + view.Describe(); }));
    }
}

}  // namespace

// A paused jump shows its frame without decoding the frames behind it; playing on from there
// must pick up every frame that follows, in order, never a picture decoded from missing ones.
TEST(MovieViewSeek, PlayingOnFromAPausedJumpShowsTheSecondsThatFollowInOrder) {
    const QString clip =
        QString::fromStdString(testsupport::ClipFile(testsupport::Clip::ColourSecondsMp4).string());
    platform::MovieView view;
    view.resize(64, 48);
    view.show();
    view.SetMovie(platform::Movie(clip));
    auto shown = [&] { return testsupport::SecondShown(view.grab().toImage()); };
    for (const double from : {3.5, 6.2}) {
        SCOPED_TRACE(from);
        view.Stop();
        view.SetPosition(from);
        ASSERT_TRUE(WaitFor([&] { return shown() == static_cast<int>(from); }))
            << "shows second " << shown();
        view.Play();
        std::vector<int> seen;
        const int until = static_cast<int>(from) + 2;
        ASSERT_TRUE(WaitFor([&] {
            const int second = shown();
            if (seen.empty() || seen.back() != second) seen.push_back(second);
            return second >= until;
        })) << "shows second "
            << shown();
        for (std::size_t i = 0; i < seen.size(); ++i) {
            EXPECT_GE(seen[i], static_cast<int>(from)) << "picture " << i;
            if (i > 0) {
                EXPECT_GT(seen[i], seen[i - 1]) << "picture " << i;
            }
        }
    }
}

// A paused jump shows the frame whose time holds the place, whatever kind of frame it is and
// whichever way the jump goes. Each second of the clips is one colour, so a frame either side of a
// second's start shows the wrong one; in the second clip most seconds begin between keyframes.
TEST(MovieViewSeek, APausedJumpShowsTheFrameWhoseTimeHoldsThePlace) {
    for (const auto kind :
         {testsupport::Clip::ColourSecondsMp4, testsupport::Clip::ColourSecondsFewKeysMp4}) {
        const QString clip = QString::fromStdString(testsupport::ClipFile(kind).string());
        SCOPED_TRACE(clip.toStdString());
        JumpsShowTheirFrames(clip);
    }
}

namespace {

// The number of the 60 fps source frame a picture of the variable-rate clip shows: eight
// stripes, 8 pixels wide, each white for a set bit, the lowest first; -1 for none.
int SourceFrameShown(const QImage& picture) {
    if (picture.width() < 64 || picture.height() < 16) return -1;
    int number = 0;
    for (int bit = 0; bit < 8; ++bit) {
        const int level = qGray(picture.pixel(bit * 8 + 4, 8));
        if (level > 96 && level < 160) return -1;
        if (level >= 160) number |= 1 << bit;
    }
    return number;
}

}  // namespace

// On a movie whose rate changes (60 frames a second for 2 s, then 15), a paused jump shows the
// frame ffmpeg has at that time: the last to begin at or before it, by ffprobe's frame times. A
// frame holds until the next one begins, whatever the average rate.
TEST(MovieViewSeek, OnAVariableRateMovieAJumpShowsFfmpegsFrameAtThatTime) {
    const QString clip = testsupport::VariableRateMovie();
    ASSERT_FALSE(clip.isEmpty());
    const std::vector<double> times = testsupport::FfprobeFrameTimes(clip);
    ASSERT_GT(times.size(), 100u);
    platform::MovieView view;
    view.resize(64, 16);
    view.show();
    view.SetMovie(platform::Movie(clip));
    auto shown = [&] { return SourceFrameShown(view.grab().toImage()); };
    ASSERT_TRUE(WaitFor([&] { return shown() == 0; }, testsupport::kSlowFactMs, "the first frame",
                        [&] { return view.Describe(); }));
    int right = 0;
    const double places[] = {0.1, 2.05, 1.99, 2.1, 0.0, 2.5, 3.1, 2.0, 0.6, 3.95, 2.07, 1.0};
    for (const double place : places) {
        SCOPED_TRACE(place);
        const double expected =
            *std::prev(std::upper_bound(times.begin(), times.end(), place + 1e-6));
        const int want = static_cast<int>(std::lround(expected * 60));
        view.SetPosition(place);
        const bool landed = WaitFor(
            [&] { return shown() == want; }, 10000,
            "frame " + std::to_string(want) + " (" + std::to_string(expected) + " s)",
            [&] { return "frame " + std::to_string(shown()) + " on show; " + view.Describe(); });
        EXPECT_TRUE(landed);
        if (landed) ++right;
    }
    EXPECT_EQ(right, 12);
}

namespace {

using platform::DecodeStep;
using testsupport::DecodeHolder;

const char* StepName(DecodeStep step) {
    switch (step) {
        case DecodeStep::Open:
            return "open";
        case DecodeStep::CatchUp:
            return "a seek's catch-up";
        case DecodeStep::Close:
            return "close";
    }
    return "?";
}

}  // namespace

// Whatever a decode thread is held in, the window goes on: every step a user takes returns while
// the thread is still held (were one to wait on it, the test would never let it go), and once let
// go every thread ends and is joined, with its view long gone.
TEST(MovieViewHeldDecode, ReplacingClosingSeekingAndDestroyingNeverWaitOnADecodeThread) {
    const QString clip =
        QString::fromStdString(testsupport::ClipFile(testsupport::Clip::ColourSecondsMp4).string());
    const QString other = TestMovies().mp4;
    ASSERT_FALSE(other.isEmpty());
    for (const DecodeStep step : {DecodeStep::Open, DecodeStep::CatchUp, DecodeStep::Close}) {
        SCOPED_TRACE(StepName(step));
        // The threads of movies closed before have ended: only this case's are counted.
        ASSERT_TRUE(platform::moviechores::WaitUntilIdle(testsupport::kSlowFactMs))
            << "the chores thread did not join the decode threads of earlier movies";
        auto view = std::make_unique<platform::MovieView>();
        view->resize(64, 48);
        view->show();
        auto shown = [&] { return testsupport::SecondShown(view->grab().toImage()); };
        std::optional<DecodeHolder> holder;
        if (step == DecodeStep::Close) {
            // A movie on show first, whose thread is then held closing as another replaces it.
            view->SetMovie(platform::Movie(clip));
            ASSERT_TRUE(WaitFor([&] { return shown() == 0; }, testsupport::kSlowFactMs,
                                "the first movie's first frame", [&] { return view->Describe(); }));
            holder.emplace(step);
            view->SetMovie(platform::Movie(other));
            ASSERT_TRUE(WaitFor([&] { return !std::isnan(view->Duration()); },
                                testsupport::kSlowFactMs, "the second movie's length",
                                [&] { return view->Describe(); }));
        } else {
            holder.emplace(step);
            view->SetMovie(platform::Movie(clip));
        }
        ASSERT_TRUE(WaitFor([&] { return holder->Waiting() >= 1; }, testsupport::kSlowFactMs,
                            std::string("a decode thread held in its ") + StepName(step),
                            [&] { return view->Describe(); }));

        view->SetPosition(4.5);
        view->SetPosition(6.5);
        view->Play();
        view->Stop();
        view->SetMovie(platform::Movie(other));
        view->SetPosition(1.0);
        view->SetMovie(platform::Movie());
        view->SetMovie(platform::Movie(clip));
        view.reset();
        // The loop turns on while they are held: queued calls come round.
        int turns = 0;
        for (int i = 0; i < 5; ++i)
            QMetaObject::invokeMethod(
                QCoreApplication::instance(), [&] { ++turns; }, Qt::QueuedConnection);
        EXPECT_TRUE(WaitFor([&] { return turns == 5; }, testsupport::kSlowFactMs,
                            "the window's loop turning while a decode thread is held",
                            [] { return std::string(); }));
        EXPECT_GE(holder->Waiting(), 1) << "the held threads were let go before the test did";

        holder->LetGo();
        // Every engine closes: one for each movie set since the hold (none for no movie), and
        // the one on show before it.
        const int engines = step == DecodeStep::Close ? 4 : 3;
        EXPECT_TRUE(WaitFor([&] { return holder->Arrived(DecodeStep::Close) == engines; },
                            testsupport::kSlowFactMs, "every decode thread closing",
                            [&] {
                                return std::to_string(holder->Arrived(DecodeStep::Close)) + " of " +
                                       std::to_string(engines) + " closed";
                            }));
        EXPECT_TRUE(platform::moviechores::WaitUntilIdle(testsupport::kSlowFactMs))
            << "the chores thread did not join every decode thread";
        // A movie closed before its thread came to its open never opens; behind one held in its
        // open, the view's later movies wait for it, and are closed before they open.
        if (step == DecodeStep::Open) {
            EXPECT_EQ(holder->Arrived(DecodeStep::Open), 1);
        } else {
            EXPECT_LE(holder->Arrived(DecodeStep::Open), 3);
        }
        // What the threads sent their destroyed view meanwhile is dropped on the way.
        turns = 0;
        QMetaObject::invokeMethod(
            QCoreApplication::instance(), [&] { ++turns; }, Qt::QueuedConnection);
        EXPECT_TRUE(WaitFor([&] { return turns == 1; }, testsupport::kSlowFactMs,
                            "the loop after the threads ended", [] { return std::string(); }));
    }
}

TEST(MovieViewHeldDecode, ANewerSeekReplacesOneWaitingBehindAHeldCatchUp) {
    const QString clip =
        QString::fromStdString(testsupport::ClipFile(testsupport::Clip::ColourSecondsMp4).string());
    platform::MovieView view;
    view.resize(64, 48);
    view.show();
    auto shown = [&] { return testsupport::SecondShown(view.grab().toImage()); };
    view.SetMovie(platform::Movie(clip));
    ASSERT_TRUE(WaitFor([&] { return shown() == 0; }, testsupport::kSlowFactMs,
                        "the movie's first frame", [&] { return view.Describe(); }));
    DecodeHolder holder(DecodeStep::CatchUp);
    view.SetPosition(2.5);
    ASSERT_TRUE(WaitFor([&] { return holder.Waiting() == 1; }, testsupport::kSlowFactMs,
                        "the jump to 2.5 s held in its catch-up", [&] { return view.Describe(); }));
    for (const double seconds : {4.5, 6.5, 8.5}) view.SetPosition(seconds);
    EXPECT_DOUBLE_EQ(view.Position(), 8.5);
    holder.LetGo();
    std::vector<int> seen;
    EXPECT_TRUE(WaitFor(
        [&] {
            const int second = shown();
            if (seen.empty() || seen.back() != second) seen.push_back(second);
            return second == 8;
        },
        testsupport::kSlowFactMs, "the newest jump's frame", [&] { return view.Describe(); }));
    // The held jump gave way, and the two behind it were never begun.
    EXPECT_EQ(holder.Arrived(DecodeStep::CatchUp), 2);
    for (const int second : seen) EXPECT_TRUE(second == 0 || second == 8) << "showed " << second;
}
