// What a movie file says of itself, as the movie view takes it: its length, the shape its
// pictures are drawn in, and the roads by which a movie fails, on movies ffmpeg makes and on
// ones broken by hand.
#include <gtest/gtest.h>

#include <QFileInfo>
#include <QImage>
#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "media/MovieChores.h"
#include "media/MovieEngine.h"
#include "media/MovieView.h"
#include "platform/Errors.h"
#include "platform/Guard.h"
#include "tests/common/CaseInChild.h"
#include "tests/common/MovieBytes.h"
#include "tests/common/MovieClips.h"
#include "tests/common/Movies.h"
#include "tests/common/Spawn.h"
#include "tests/common/TestSupport.h"

using platform::DecodeStep;
using testsupport::TestMovies;
using testsupport::WaitFor;

namespace {

using testsupport::BigEndian;
using testsupport::Box;
using testsupport::Full;

// Six seconds at 30 frames a second as x264 makes them by default, with frames reordered: each
// is decoded two frames before it shows.
QStringList SixSecondsReordered(QStringList options) {
    return QStringList{"-f",   "lavfi",  "-i", "testsrc=size=160x120:rate=30:duration=6",
                       "-c:v", "libx264"} +
           options;
}

QString ClipPath(testsupport::Clip clip) {
    return QString::fromStdString(testsupport::ClipFile(clip).string());
}

// A fragmented movie of ffmpeg's with its random-access index gone and its last fragment
// repeated, frames and all, 2^60 ticks on: its fragments' heads give where their data lies and
// when they begin.
std::string WithLastFragmentFarOn(std::string bytes) {
    bytes = bytes.substr(0, testsupport::TopLevelBoxes(bytes, "mfra").at(0));
    const std::size_t moof = testsupport::TopLevelBoxes(bytes, "moof").back();
    std::string fragment = bytes.substr(moof);
    const std::size_t tfhd = fragment.find("tfhd") - 4;
    const std::size_t tfdt = fragment.find("tfdt") - 4;
    // The base offset follows the head, its flags and the track; the version 1 decode time the
    // head and flags.
    fragment.replace(tfhd + 16, 8, BigEndian(bytes.size(), 8));
    fragment.replace(tfdt + 12, 8, BigEndian(1ull << 60, 8));
    return bytes + fragment;
}

// A movie made by hand from a made one: its bytes changed by `change`.
QString Changed(const QString& made, const char* name,
                const std::function<std::string(std::string)>& change) {
    static testsupport::TempFolder folder;
    const auto path = folder.Path() / name;
    testsupport::WriteFile(path, change(testsupport::FileBytes(made.toStdString())));
    return QString::fromStdString(path.string());
}

}  // namespace

// A movie's length is what the file bears out, whatever one of its fields says: the header's or
// its fragments' where the frames the file holds reach it, else where those frames end.
TEST(MovieViewLength, IsWhatTheFramesInTheFileBearOut) {
    ZEVRIN_IN_CHILD_PROCESS();
    const QString fragmented = testsupport::MadeMovie(
        "fragmented-5s.mp4",
        testsupport::FiveSecondRecipe({"-movflags", "frag_keyframe+empty_moov"}));
    const QString faststart = testsupport::MadeMovie(
        "faststart-5s.mp4", testsupport::FiveSecondRecipe({"-movflags", "+faststart"}));
    ASSERT_FALSE(fragmented.isEmpty());
    ASSERT_FALSE(faststart.isEmpty());
    const QString whole = TestMovies().mp4;
    // A fragment whose header's flags promise fields its 16 bytes do not hold.
    const std::string shortHeader =
        Box("moof", Box("traf", Box("tfhd", Full(0, 0x0B, BigEndian(1, 4)))));
    // A fragment of one sample that begins 2^60 ticks in, whose bytes run past the file's end.
    const std::string farFragment = testsupport::FarFragment(100);
    const std::string faststartBytes = testsupport::FileBytes(faststart.toStdString());
    const std::size_t halfway = faststartBytes.size() / 2;
    const QString reordered = testsupport::MadeMovie(
        "faststart-reordered-6s.mp4", SixSecondsReordered({"-movflags", "+faststart"}));
    ASSERT_FALSE(reordered.isEmpty());
    const std::size_t reorderedHalfway = testsupport::FileBytes(reordered.toStdString()).size() / 2;
    const std::size_t dashBytes =
        testsupport::FileBytes(testsupport::ClipFile(testsupport::Clip::DashSingleFileMp4)).size();
    struct Case {
        const char* name;
        QString file;
        double length;  // 0: the movie fails
        double within;
    };
    const Case cases[] = {
        {"a whole mp4", whole, 3.0, 0.05},
        {"a QuickTime movie", TestMovies().mjpeg, 3.0, 0.05},
        {"a fragmented mp4, whose movie box says nothing of its length", fragmented, 5.0, 0.05},
        {"a fragment whose header is shorter than its flags say",
         Changed(whole, "short-fragment-header.mp4",
                 [&](std::string bytes) { return bytes + shortHeader; }),
         3.0, 0.05},
        // Its open reads the first fragment's head alone.
        {"a DASH movie in one file, its fragments indexed before them",
         ClipPath(testsupport::Clip::DashSingleFileMp4), 12.0, 0.002},
        {"a DASH movie in one file cut within its second fragment",
         Changed(ClipPath(testsupport::Clip::DashSingleFileMp4), "cut-dash.mp4",
                 [&](std::string bytes) { return bytes.substr(0, dashBytes * 3 / 4); }),
         testsupport::FfprobeFramesEnd(ClipPath(testsupport::Clip::DashSingleFileMp4),
                                       dashBytes * 3 / 4),
         0.002},
        {"a fragmented mp4 with a fragment 2^60 ticks on",
         Changed(fragmented, "far-fragment.mp4",
                 [&](std::string bytes) { return bytes + farFragment; }),
         5.0, 0.05},
        {"a fragmented mp4 with a fragment 2^60 ticks on whose bytes are in the file",
         ClipPath(testsupport::Clip::FarFragmentMp4), 5.0, 0.05},
        // Played, it ends at its length: the later frames are none of the movie's.
        {"a fragmented mp4 whose last fragment is repeated 2^60 ticks on",
         Changed(fragmented, "far-frames.mp4", WithLastFragmentFarOn), 5.0, 0.05},
        {"a movie header whose length is 49 days",
         Changed(whole, "long-header.mp4",
                 [](std::string bytes) {
                     // Version 0: creation and change times, the time scale, the duration.
                     const std::size_t mvhd = bytes.find("mvhd");
                     return bytes.replace(mvhd + 20, 4, BigEndian(0xFFFFFFF0, 4));
                 }),
         3.0, 0.05},
        {"a fragmented mp4 cut after the head of its fourth fragment",
         Changed(fragmented, "cut-fragments.mp4",
                 [](std::string bytes) {
                     const auto moofs = testsupport::TopLevelBoxes(bytes, "moof");
                     const std::size_t fourth = moofs.at(3);
                     const auto size = testsupport::FromBigEndian(bytes, fourth, 4);
                     return bytes.substr(0, fourth + size);
                 }),
         3.0, 0.05},
        {"a faststart mp4 cut halfway through its frames",
         Changed(faststart, "cut-faststart.mp4",
                 [&](std::string bytes) { return bytes.substr(0, halfway); }),
         testsupport::FfprobeFramesEnd(faststart, halfway), 0.002},
        // Each frame decoded two frames before it shows: the frames end where they are shown.
        {"a faststart mp4 with frames reordered", reordered, 6.0, 0.002},
        {"a faststart mp4 with frames reordered cut halfway through its frames",
         Changed(reordered, "cut-reordered.mp4",
                 [&](std::string bytes) { return bytes.substr(0, reorderedHalfway); }),
         testsupport::FfprobeFramesEnd(reordered, reorderedHalfway), 0.002},
        {"a faststart mp4 with frames reordered cut within its first two frames, a movie of one",
         ClipPath(testsupport::Clip::OneFrameCutMp4), 1.0 / 30, 0.001},
        {"a fragment in a movie that is not fragmented, which libavformat refuses",
         Changed(whole, "stray-fragment.mp4",
                 [&](std::string bytes) { return bytes + farFragment; }),
         0, 0},
    };
    platform::MovieView view;
    view.resize(160, 120);
    view.show();
    int failures = 0, lengths = 0;
    view.Failed.Attach([&](platform::MovieView&) { ++failures; });
    view.DurationChanged.Attach([&](platform::MovieView&) { ++lengths; });
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        failures = lengths = 0;
        view.SetMovie(platform::Movie());
        view.SetMovie(platform::Movie(c.file));
        if (c.length == 0) {
            ASSERT_TRUE(WaitFor([&] { return failures == 1; }, testsupport::kSlowFactMs,
                                std::string("the failure of ") + c.name,
                                [&] { return view.Describe(); }));
            EXPECT_TRUE(view.HasFailed());
            continue;
        }
        ASSERT_TRUE(WaitFor([&] { return !view.CurrentFrame().isNull(); }, testsupport::kSlowFactMs,
                            std::string("a first frame of ") + c.name,
                            [&] { return view.Describe(); }));
        EXPECT_NEAR(view.Duration(), c.length, c.within);
        EXPECT_EQ(lengths, 1);
        EXPECT_EQ(failures, 0);
        // It goes to its end, where its last frame stands: a movie of one frame stays on it.
        const QImage first = view.CurrentFrame();
        view.SetPosition(view.Duration());
        if (c.length > 0.1) {
            EXPECT_TRUE(WaitFor(
                [&] { return view.CurrentFrame() != first; }, testsupport::kSlowFactMs,
                std::string("the last frame of ") + c.name, [&] { return view.Describe(); }));
        }
        view.Play();
        EXPECT_TRUE(WaitFor([&] { return !view.IsPlaying(); }, testsupport::kSlowFactMs,
                            std::string("the end of ") + c.name, [&] { return view.Describe(); }));
        EXPECT_EQ(view.CurrentFrame().isNull(), false);
        EXPECT_FALSE(view.HasFailed());
    }
}

// A movie that gives no picture (its first catch-up reaches the end with none) or no length
// fails: the movie before stays, drawn, with its own length, and plays; with none before, the
// view reads 0.
TEST(MovieViewFault, AMovieThatGivesNoPictureOrNoLengthFailsAndLeavesTheMovieBeforeOnShow) {
    ZEVRIN_IN_CHILD_PROCESS();
    const QString faststart = testsupport::MadeMovie(
        "faststart-5s.mp4", testsupport::FiveSecondRecipe({"-movflags", "+faststart"}));
    const QString reordered = testsupport::MadeMovie(
        "faststart-reordered-6s.mp4", SixSecondsReordered({"-movflags", "+faststart"}));
    ASSERT_FALSE(faststart.isEmpty());
    ASSERT_FALSE(reordered.isEmpty());
    const std::string bytes = testsupport::FileBytes(faststart.toStdString());
    const auto mdats = testsupport::TopLevelBoxes(bytes, "mdat");
    ASSERT_EQ(mdats.size(), 1u);
    const std::size_t media = mdats[0];
    const std::vector<testsupport::MoviePacket> packets =
        testsupport::FfprobeVideoPackets(reordered);
    ASSERT_GE(packets.size(), 2u);
    struct Case {
        const char* name;
        QString file;
    };
    const Case cases[] = {
        {"its media zeroed", Changed(faststart, "zeroed-media.mp4",
                                     [&](std::string b) {
                                         return b.replace(media + 8, b.size() - media - 8,
                                                          b.size() - media - 8, '\0');
                                     })},
        {"cut into its media", Changed(faststart, "cut-into-media.mp4",
                                       [&](std::string b) { return b.substr(0, media + 16); })},
        // Its first frame three quarters there: one decodes of it, but the file holds none.
        {"a faststart movie with frames reordered, cut within its first frame",
         Changed(
             reordered, "cut-first-frame.mp4",
             [&](std::string b) { return b.substr(0, packets[0].pos + packets[0].size * 3 / 4); })},
        // Its frames decode, but none begins within a second for each byte of the file.
        {"frames that begin past what the file can hold",
         ClipPath(testsupport::Clip::LateFramesMp4)},
        {"millions of samples, of one byte each", ClipPath(testsupport::Clip::ManySamplesMp4)},
    };
    const QString before =
        QString::fromStdString(testsupport::ClipFile(testsupport::Clip::ColourSecondsMp4).string());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString& file = c.file;
        platform::MovieView view;
        view.resize(64, 48);
        view.show();
        int failures = 0, started = 0;
        view.Failed.Attach([&](platform::MovieView&) { ++failures; });
        view.Started.Attach([&](platform::MovieView&) { ++started; });
        auto shown = [&] { return testsupport::SecondShown(view.grab().toImage()); };
        view.SetMovie(platform::Movie(before));
        view.SetPosition(3.5);
        ASSERT_TRUE(WaitFor([&] { return shown() == 3; }, testsupport::kSlowFactMs,
                            "the movie before at its fourth second",
                            [&] { return view.Describe(); }));
        view.SetMovie(platform::Movie(file));
        ASSERT_TRUE(WaitFor([&] { return failures == 1; }, testsupport::kSlowFactMs,
                            "the movie failing", [&] { return view.Describe(); }));
        EXPECT_EQ(view.CurrentMovie(), platform::Movie(before));
        EXPECT_FALSE(view.HasFailed());
        EXPECT_NEAR(view.Duration(), 10.0, 0.05);
        EXPECT_DOUBLE_EQ(view.Position(), 3.5);
        EXPECT_EQ(shown(), 3);
        view.Play();
        EXPECT_TRUE(WaitFor([&] { return started == 1 && shown() == 4; }, testsupport::kSlowFactMs,
                            "the movie before playing on", [&] { return view.Describe(); }));
        view.Stop();

        platform::MovieView fresh;
        int freshFailures = 0;
        fresh.Failed.Attach([&](platform::MovieView&) { ++freshFailures; });
        fresh.SetMovie(platform::Movie(file));
        ASSERT_TRUE(WaitFor([&] { return freshFailures == 1; }, testsupport::kSlowFactMs,
                            "the movie failing with none before",
                            [&] { return fresh.Describe(); }));
        EXPECT_TRUE(fresh.HasFailed());
        EXPECT_EQ(fresh.Duration(), 0);
        EXPECT_TRUE(fresh.CurrentFrame().isNull());
    }
}

// A movie whose pictures are larger than any level of H.264 or HEVC allows is refused as one that
// gives no picture, rather than having each of its decoder's threads hold a frame of hundreds of
// megabytes; the largest they allow plays.
TEST(MovieViewFault, AMovieLargerThanAnyLevelAllowsFails) {
    ZEVRIN_IN_CHILD_PROCESS();
    auto made = [](const char* name, const char* size) {
        return testsupport::MadeMovie(
            name, {"-f", "lavfi", "-i", QString("color=c=gray:size=%1:rate=1:duration=1").arg(size),
                   "-c:v", "libx264", "-preset", "ultrafast", "-pix_fmt", "yuv420p"});
    };
    const QString largest = made("largest-level.mp4", "8192x4352");
    const QString larger = made("beyond-levels.mp4", "8192x8192");
    ASSERT_FALSE(largest.isEmpty());
    ASSERT_FALSE(larger.isEmpty());
    platform::MovieView view;
    view.resize(64, 64);
    view.show();
    int failures = 0;
    view.Failed.Attach([&](platform::MovieView&) { ++failures; });
    view.SetMovie(platform::Movie(largest));
    // Not by CurrentFrame: on a busy machine one picture this large takes seconds to convert on
    // the window thread, which then stands still inside the media libraries.
    ASSERT_TRUE(WaitFor([&] { return view.HasFrame(); }, testsupport::kSlowFactMs,
                        "the largest picture allowed", [&] { return view.Describe(); }));
    view.SetMovie(platform::Movie());
    view.SetMovie(platform::Movie(larger));
    ASSERT_TRUE(WaitFor([&] { return failures == 1; }, testsupport::kSlowFactMs,
                        "the larger picture refused", [&] { return view.Describe(); }));
    EXPECT_TRUE(view.HasFailed());
}

namespace {

// Where a picture is drawn in a view's grab, and which corner of it holds the white box, clockwise
// from the top left (0 to 3); -1 for none.
struct Drawn {
    QRect picture;
    int whiteCorner = -1;
};

Drawn ReadDrawn(const QImage& image) {
    Drawn drawn;
    QPoint white;
    int whites = 0;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            const QColor c = image.pixelColor(x, y);
            if (std::max({c.red(), c.green(), c.blue()}) < 64) continue;
            drawn.picture |= QRect(x, y, 1, 1);
            if (std::min({c.red(), c.green(), c.blue()}) > 192) {
                white += QPoint(x, y);
                ++whites;
            }
        }
    }
    if (whites == 0 || drawn.picture.isEmpty()) return drawn;
    const QPoint centre = white / whites - drawn.picture.center();
    if (centre.y() < 0) {
        drawn.whiteCorner = centre.x() < 0 ? 0 : 1;
    } else {
        drawn.whiteCorner = centre.x() < 0 ? 3 : 2;
    }
    return drawn;
}

// ffmpeg's first frame of a movie, turned as its display matrix says.
QImage FfmpegPicture(const QString& path) {
    const testsupport::SpawnResult ffmpeg =
        testsupport::RunToEnd({"ffmpeg", "-loglevel", "error", "-i", path.toStdString(),
                               "-frames:v", "1", "-f", "image2pipe", "-c:v", "png", "-"});
    if (!ffmpeg.Ok()) return {};
    return QImage::fromData(QByteArray::fromStdString(ffmpeg.output), "PNG");
}

}  // namespace

// Pixels that are not square are drawn at their aspect, and a picture turned as its stream's
// display matrix says, as ffplay draws them: in the view the movie opened in, and in the one it
// is handed to, as full screen takes it.
TEST(MovieViewShape, PicturesAreDrawnAtTheirPixelsAspectAndTurnedAsTheStreamSays) {
    // Red with a white box at the top left, 160x120 as stored.
    const QString source =
        "color=c=red:size=160x120:rate=30:duration=1,"
        "drawbox=x=0:y=0:w=40:h=30:color=white:t=fill";
    const QString square = testsupport::MadeMovie(
        "shape-square.mp4",
        {"-f", "lavfi", "-i", source, "-c:v", "libx264", "-pix_fmt", "yuv420p"});
    const QString wide = testsupport::MadeMovie(
        "shape-wide.mp4",
        {"-f", "lavfi", "-i", source + ",setsar=4/3", "-c:v", "libx264", "-pix_fmt", "yuv420p"});
    ASSERT_FALSE(square.isEmpty());
    ASSERT_FALSE(wide.isEmpty());
    // A turn is written only on a stream copy.
    auto turned = [](const QString& from, int degrees) {
        return testsupport::MadeMovie(
            QString("shape-turned-%1-%2").arg(degrees).arg(QFileInfo(from).fileName()),
            {"-i", from, "-c", "copy", "-metadata:s:v:0", QString("rotate=%1").arg(degrees)});
    };
    struct Case {
        const char* name;
        QString file;
        QSize shown;  // the picture's own shape
    };
    const Case cases[] = {
        {"square pixels", square, {160, 120}},
        {"pixels 4:3 wide", wide, {213, 120}},
        {"turned 90", turned(square, 90), {120, 160}},
        {"turned 180", turned(square, 180), {160, 120}},
        {"turned 270", turned(square, 270), {120, 160}},
        {"pixels 4:3 wide, turned 90", turned(wide, 90), {120, 213}},
    };
    platform::MovieView view, full;
    view.resize(300, 300);
    full.resize(400, 200);
    for (platform::MovieView* v : {&view, &full}) v->show();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_FALSE(c.file.isEmpty());
        const QImage ffmpeg = FfmpegPicture(c.file);
        ASSERT_FALSE(ffmpeg.isNull());
        const int corner = ReadDrawn(ffmpeg).whiteCorner;
        ASSERT_NE(corner, -1);
        view.SetMovie(platform::Movie(c.file));
        ASSERT_TRUE(WaitFor([&] { return !view.CurrentFrame().isNull(); }, testsupport::kSlowFactMs,
                            "the first frame", [&] { return view.Describe(); }));
        EXPECT_EQ(view.CurrentFrame().size(), c.shown);
        for (platform::MovieView* v : {&view, &full}) {
            if (v == &full) full.TakeMovieFrom(view);
            const Drawn drawn = ReadDrawn(v->grab().toImage());
            const QSize want = c.shown.scaled(v->size(), Qt::KeepAspectRatio);
            EXPECT_NEAR(drawn.picture.width(), want.width(), 1) << v->width() << " wide view";
            EXPECT_NEAR(drawn.picture.height(), want.height(), 1) << v->width() << " wide view";
            EXPECT_EQ(drawn.whiteCorner, corner) << v->width() << " wide view";
        }
        view.TakeMovieFrom(full);
    }
}

// A picture two pixels wide, as a tall clip makes in a pane dragged down to a sliver: the scaler
// writes its pixels in pairs of rows' worth past the end of a picture packed that tight.
TEST(MovieViewShape, APictureOnlyTwoPixelsWideIsDrawnWithinItsOwnBytes) {
    ZEVRIN_IN_CHILD_PROCESS();
    const QString tall = testsupport::MadeMovie(
        "tall-red.mp4", {"-f", "lavfi", "-i", "color=c=red:size=16x64:rate=10:duration=1", "-c:v",
                         "libx264", "-pix_fmt", "yuv420p"});
    ASSERT_FALSE(tall.isEmpty());
    platform::MovieView view;
    view.resize(16, 64);
    view.show();
    view.SetMovie(platform::Movie(tall));
    ASSERT_TRUE(WaitFor([&] { return !view.CurrentFrame().isNull(); }, testsupport::kSlowFactMs,
                        "the first frame", [&] { return view.Describe(); }));
    for (int height = 8; height <= 64; ++height) {
        view.resize(2, height);
        const QImage drawn = view.grab().toImage();
        EXPECT_GT(drawn.pixelColor(0, height / 2).red(), 200) << "2x" << height;
    }
}

namespace {

void ThrowAtCatchUp(DecodeStep step) {
    if (step == DecodeStep::CatchUp) throw platform::RuntimeException("a fault in the decoder");
}

struct ReportSpy {
    ReportSpy() {
        platform::UnhandledExceptionHandlers.Set([this](std::exception_ptr error) {
            reports.push_back(platform::DescribeException(error));
        });
    }
    ~ReportSpy() {
        platform::ReplaceDecodeHold(nullptr);
        platform::UnhandledExceptionHandlers.Clear();
    }
    std::vector<std::string> reports;
};

}  // namespace

// A fault on a decode thread ends that movie's work alone: it is reported, its view goes the road
// of a movie that cannot be played (back to the movie before, where there is one), and another
// view plays on.
TEST(MovieViewFault, AFaultOnADecodeThreadFailsThatMovieAloneAndIsReported) {
    ZEVRIN_IN_CHILD_PROCESS();
    ReportSpy spy;
    const QString clip =
        QString::fromStdString(testsupport::ClipFile(testsupport::Clip::ColourSecondsMp4).string());
    platform::MovieView playing, faulty;
    int failures = 0;
    faulty.Failed.Attach([&](platform::MovieView&) { ++failures; });
    for (platform::MovieView* view : {&playing, &faulty}) {
        view->resize(64, 48);
        view->show();
    }
    playing.SetMovie(platform::Movie(clip));
    ASSERT_TRUE(WaitFor([&] { return testsupport::SecondShown(playing.grab().toImage()) == 0; },
                        testsupport::kSlowFactMs, "the playing movie's first frame",
                        [&] { return playing.Describe(); }));
    playing.Play();
    auto loaded = [&](const QString& path) {
        faulty.SetMovie(platform::Movie(path));
        return WaitFor([&] { return !faulty.CurrentFrame().isNull(); }, testsupport::kSlowFactMs,
                       "the first frame of " + path.toStdString(),
                       [&] { return faulty.Describe(); });
    };
    ASSERT_TRUE(loaded(TestMovies().mp4));

    // On show with nothing before it: a seek's catch-up faults, and the movie is gone.
    platform::ReplaceDecodeHold(&ThrowAtCatchUp);
    faulty.SetPosition(1.0);
    ASSERT_TRUE(WaitFor([&] { return failures == 1; }, testsupport::kSlowFactMs,
                        "the faulted movie failing", [&] { return faulty.Describe(); }));
    EXPECT_TRUE(faulty.HasFailed());
    EXPECT_EQ(faulty.Duration(), 0);
    EXPECT_TRUE(faulty.CurrentFrame().isNull());

    // Loading, with a movie on show before it: that one stays, with its own length.
    platform::ReplaceDecodeHold(nullptr);
    ASSERT_TRUE(loaded(TestMovies().mp4));
    platform::ReplaceDecodeHold(&ThrowAtCatchUp);
    faulty.SetMovie(platform::Movie(TestMovies().mjpeg));
    ASSERT_TRUE(WaitFor([&] { return failures == 2; }, testsupport::kSlowFactMs,
                        "the second faulted movie failing", [&] { return faulty.Describe(); }));
    platform::ReplaceDecodeHold(nullptr);
    EXPECT_EQ(faulty.CurrentMovie(), platform::Movie(TestMovies().mp4));
    EXPECT_FALSE(faulty.HasFailed());
    EXPECT_NEAR(faulty.Duration(), 3.0, 0.05);
    EXPECT_FALSE(faulty.CurrentFrame().isNull());

    ASSERT_TRUE(WaitFor([&] { return spy.reports.size() == 2; }, testsupport::kSlowFactMs,
                        "both faults reported",
                        [&] { return std::to_string(spy.reports.size()) + " reported"; }));
    for (const std::string& report : spy.reports) EXPECT_EQ(report, "a fault in the decoder");
    // The other movie played on meanwhile, and still does.
    const double at = playing.Position();
    EXPECT_TRUE(WaitFor([&] { return playing.Position() > at + 0.3; }, testsupport::kSlowFactMs,
                        "the other movie playing on", [&] { return playing.Describe(); }));
    EXPECT_TRUE(playing.IsPlaying());
    EXPECT_FALSE(playing.HasFailed());
    EXPECT_TRUE(platform::moviechores::WaitUntilIdle(testsupport::kSlowFactMs))
        << "a faulted movie's decode thread was not joined";
}

TEST(MovieViewFault, AFaultInTheMovieChoresEndsThatWorkAloneAndIsReported) {
    ZEVRIN_IN_CHILD_PROCESS();
    ReportSpy spy;
    platform::moviechores::Run([] { throw platform::RuntimeException("a fault in a chore"); });
    std::atomic<bool> after{false};
    platform::moviechores::Run([&] { after = true; });
    EXPECT_TRUE(platform::moviechores::WaitUntilIdle(testsupport::kSlowFactMs));
    EXPECT_TRUE(after);
    ASSERT_TRUE(WaitFor([&] { return spy.reports.size() == 1; }));
    EXPECT_EQ(spy.reports[0], "a fault in a chore");
}
