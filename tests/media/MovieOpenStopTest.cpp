// Closing or replacing a movie while libavformat opens its file: the open ends at once where
// libavformat asks whether to go on (its reads of the file), and where it does not ask, the
// open runs on without anything waiting for it, what it gives is dropped, and the view's next
// open waits for it.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <pthread.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QCoreApplication>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>

#include "media/MovieChores.h"
#include "media/MovieSound.h"
#include "media/MovieView.h"
#include "tests/common/DecodeHolder.h"
#include "tests/common/MovieBytes.h"
#include "tests/common/MovieClips.h"
#include "tests/common/Movies.h"
#include "tests/common/TestSupport.h"

using platform::DecodeStep;
using testsupport::DecodeHolder;
using testsupport::TestMovies;
using testsupport::WaitFor;

namespace {

// A movie file that never ends: a named pipe fed a movie's head and then a box whose body goes on
// for ever, so libavformat's open reads it until it is told to stop. The reader's letting go is
// seen as the pipe breaking.
class EndlessMovie {
public:
    explicit EndlessMovie(std::filesystem::path path) : path_(std::move(path)) {
        const std::string movie = testsupport::FileBytes(TestMovies().mp4.toStdString());
        const std::size_t ftyp = testsupport::FromBigEndian(movie, 0, 4);
        // A box of 2^62 bytes, its size in 64 bits.
        head_ = movie.substr(0, ftyp) + testsupport::BigEndian(1, 4) + "zzzz" +
                testsupport::BigEndian(1ull << 62, 8);
        made_ = mkfifo(path_.c_str(), 0600) == 0;
        if (made_) feeder_ = std::thread([this] { Feed(); });
    }
    ~EndlessMovie() {
        stop_ = true;
        if (feeder_.joinable()) feeder_.join();
    }
    EndlessMovie(const EndlessMovie&) = delete;
    EndlessMovie& operator=(const EndlessMovie&) = delete;

    bool Made() const { return made_; }
    const std::filesystem::path& Path() const { return path_; }
    std::size_t Written() const { return written_; }
    bool ReaderLetGo() const { return letGo_; }
    std::string Describe() const {
        return std::to_string(written_) + " bytes written" + (letGo_ ? ", let go" : "");
    }

private:
    void Feed() {
        // A broken pipe is told by the write, not a signal.
        sigset_t pipe;
        sigemptyset(&pipe);
        sigaddset(&pipe, SIGPIPE);
        pthread_sigmask(SIG_BLOCK, &pipe, nullptr);
        int out = -1;
        // The pipe opens for writing once a reader has it open.
        while (!stop_ && out < 0) {
            out = open(path_.c_str(), O_WRONLY | O_NONBLOCK);
            if (out < 0) poll(nullptr, 0, 5);
        }
        const std::string zeros(64 * 1024, '\0');
        std::size_t headSent = 0;
        while (!stop_ && out >= 0) {
            pollfd ready{out, POLLOUT, 0};
            if (poll(&ready, 1, 50) <= 0) continue;
            const std::string& bytes = headSent < head_.size() ? head_ : zeros;
            const std::size_t from = headSent < head_.size() ? headSent : 0;
            const ssize_t wrote = write(out, bytes.data() + from, bytes.size() - from);
            if (wrote < 0 && errno == EPIPE) {
                letGo_ = true;
                break;
            }
            if (wrote <= 0) continue;
            if (headSent < head_.size()) headSent += static_cast<std::size_t>(wrote);
            written_ += static_cast<std::size_t>(wrote);
        }
        if (out >= 0) close(out);
    }

    std::filesystem::path path_;
    std::string head_;
    bool made_ = false;
    std::atomic<bool> stop_{false};
    std::atomic<bool> letGo_{false};
    std::atomic<std::size_t> written_{0};
    std::thread feeder_;
};

// Deep inside the open: a few of libavformat's reads of the box that never ends.
constexpr std::size_t kWellIntoTheOpen = 1 << 20;

QString ClipPath(testsupport::Clip clip) {
    return QString::fromStdString(testsupport::ClipFile(clip).string());
}

}  // namespace

// A movie closed or replaced while libavformat reads its file to open it lets go of the file at
// once, and its decode thread ends; while it opened, the movie before stayed drawn where it
// stood, and a movie replacing it shows.
TEST(MovieViewOpenStop, ClosingAMovieWhileItOpensEndsItsReadingOfTheFile) {
    enum class Close { Replaced, ViewDestroyed };
    for (const Close close : {Close::Replaced, Close::ViewDestroyed}) {
        SCOPED_TRACE(close == Close::Replaced ? "replaced" : "its view destroyed");
        ASSERT_TRUE(platform::moviechores::WaitUntilIdle(testsupport::kSlowFactMs));
        testsupport::TempFolder folder;
        EndlessMovie endless(folder.Path() / "endless.mp4");
        ASSERT_TRUE(endless.Made());
        DecodeHolder counted(DecodeStep::Close, 0);
        auto view = std::make_unique<platform::MovieView>();
        view->resize(64, 48);
        view->show();
        auto shown = [&] { return testsupport::SecondShown(view->grab().toImage()); };
        view->SetMovie(platform::Movie(ClipPath(testsupport::Clip::ColourSecondsMp4)));
        view->SetPosition(3.5);
        ASSERT_TRUE(WaitFor([&] { return shown() == 3; }, testsupport::kSlowFactMs,
                            "the movie before at its fourth second",
                            [&] { return view->Describe(); }));

        view->SetMovie(platform::Movie(QString::fromStdString(endless.Path().string())));
        ASSERT_TRUE(WaitFor([&] { return endless.Written() > kWellIntoTheOpen; },
                            testsupport::kSlowFactMs, "libavformat reading the endless movie",
                            [&] { return endless.Describe(); }));
        EXPECT_EQ(shown(), 3);

        if (close == Close::Replaced) {
            view->SetMovie(platform::Movie(TestMovies().mjpeg));
        } else {
            view.reset();
        }
        EXPECT_TRUE(WaitFor([&] { return endless.ReaderLetGo(); }, testsupport::kSlowFactMs,
                            "the endless movie's reading let go",
                            [&] { return endless.Describe(); }));
        if (view) {
            EXPECT_TRUE(WaitFor(
                [&] {
                    return view->CurrentMovie() == platform::Movie(TestMovies().mjpeg) &&
                           !view->CurrentFrame().isNull();
                },
                testsupport::kSlowFactMs, "the movie that replaced it",
                [&] { return view->Describe(); }));
        }
        // The endless movie's thread and the one before's.
        EXPECT_TRUE(
            WaitFor([&] { return counted.Arrived(DecodeStep::Close) == 2; },
                    testsupport::kSlowFactMs, "both decode threads ending",
                    [&] { return std::to_string(counted.Arrived(DecodeStep::Close)) + " ended"; }));
        view.reset();
        EXPECT_TRUE(platform::moviechores::WaitUntilIdle(testsupport::kSlowFactMs));
    }
}

// An open that libavformat does not ask to stop (an index of millions of samples is built with no
// read of the file, half a gigabyte for 20 M samples), stood for by a decode thread held inside
// its open: replaced, it holds neither the window nor the joins of the chores, and what it opens
// once let go is dropped. It is the view's one open left to end on its own: the movies that
// replace it, ten in a row as a row clicked again and again, wait for it without an open of their
// own, and the newest opens once it ends.
TEST(MovieViewOpenStop, AnOpenThatCannotBeStoppedIsTheOnlyOneLeftAndTheNewestOpensAfterIt) {
    ASSERT_TRUE(platform::moviechores::WaitUntilIdle(testsupport::kSlowFactMs));
    platform::MovieView view;
    view.resize(64, 48);
    view.show();
    auto shown = [&] { return testsupport::SecondShown(view.grab().toImage()); };
    int failures = 0, lengths = 0;
    view.Failed.Attach([&](platform::MovieView&) { ++failures; });
    view.DurationChanged.Attach([&](platform::MovieView&) { ++lengths; });
    const platform::Movie before(ClipPath(testsupport::Clip::ColourSecondsMp4));
    view.SetMovie(before);
    view.SetPosition(3.5);
    ASSERT_TRUE(WaitFor([&] { return shown() == 3; }, testsupport::kSlowFactMs,
                        "the movie before at its fourth second", [&] { return view.Describe(); }));

    DecodeHolder holder(DecodeStep::Open, 1);
    view.SetMovie(platform::Movie(TestMovies().mp4));
    ASSERT_TRUE(WaitFor([&] { return holder.Waiting() == 1; }, testsupport::kSlowFactMs,
                        "the second movie held in its open", [&] { return view.Describe(); }));
    const platform::Movie movies[] = {platform::Movie(TestMovies().mjpeg),
                                      platform::Movie(TestMovies().mp4)};
    constexpr int kReplaced = 10;
    for (int i = 0; i < kReplaced; ++i) {
        view.SetMovie(movies[i % 2]);
        // Each replaced while it waits is joined at once, holding no open.
        ASSERT_TRUE(platform::moviechores::WaitUntilIdle(testsupport::kSlowFactMs))
            << "the chores waited for an open";
        EXPECT_EQ(holder.Arrived(DecodeStep::Open), 1) << "a second open began beside the held";
    }
    EXPECT_TRUE(WaitFor([&] { return holder.Arrived(DecodeStep::Close) == kReplaced - 1; },
                        testsupport::kSlowFactMs, "the waiting movies' threads ending",
                        [&] { return std::to_string(holder.Arrived(DecodeStep::Close)); }));
    // The movie before stays drawn where it stood meanwhile.
    EXPECT_EQ(shown(), 3);
    EXPECT_EQ(holder.Waiting(), 1);
    const int lengthsBefore = lengths;

    holder.LetGo();
    const platform::Movie& newest = movies[(kReplaced - 1) % 2];
    ASSERT_TRUE(
        WaitFor([&] { return view.CurrentMovie() == newest && !view.CurrentFrame().isNull(); },
                testsupport::kSlowFactMs, "the newest movie's first frame",
                [&] { return view.Describe(); }));
    EXPECT_EQ(holder.Arrived(DecodeStep::Open), 2);
    // The held one, and the movie before let go with the newest one's first frame.
    EXPECT_TRUE(WaitFor([&] { return holder.Arrived(DecodeStep::Close) == kReplaced + 1; },
                        testsupport::kSlowFactMs, "the held open and the movie before ending",
                        [&] { return std::to_string(holder.Arrived(DecodeStep::Close)); }));
    // A turn of the loop for whatever the held one posted.
    bool turned = false;
    QMetaObject::invokeMethod(
        QCoreApplication::instance(), [&] { turned = true; }, Qt::QueuedConnection);
    ASSERT_TRUE(WaitFor([&] { return turned; }));
    EXPECT_EQ(view.CurrentMovie(), newest);
    EXPECT_NEAR(view.Duration(), 3.0, 0.05);
    EXPECT_EQ(lengths, lengthsBefore + 1);
    EXPECT_EQ(failures, 0);
    EXPECT_TRUE(platform::moviechores::WaitUntilIdle(testsupport::kSlowFactMs));
}

// The sound's own reading of the file, opened at the first play, ends as the picture's does when
// the movie closes: here the file has become an endless one since the picture's open.
TEST(MovieSoundDevice, ClosingAMovieWhileItsSoundOpensEndsTheSoundsReadingOfTheFile) {
    if (qEnvironmentVariableIsEmpty("ALSA_CONFIG_PATH"))
        GTEST_SKIP() << "run by its own entry, on ALSA's null device";
    {
        platform::MovieSound sound;
        ASSERT_TRUE(sound.Open()) << "PortAudio cannot open ALSA's null device";
    }
    ASSERT_TRUE(platform::moviechores::WaitUntilIdle(testsupport::kSlowFactMs));
    testsupport::TempFolder folder;
    const std::filesystem::path file = folder.Path() / "sound.mp4";
    std::filesystem::copy_file(TestMovies().mp4.toStdString(), file);
    DecodeHolder counted(DecodeStep::Close, 0);
    auto view = std::make_unique<platform::MovieView>();
    view->resize(64, 48);
    view->show();
    view->SetVolume(50);
    view->SetMovie(platform::Movie(QString::fromStdString(file.string())));
    ASSERT_TRUE(WaitFor([&] { return !view->CurrentFrame().isNull(); }, testsupport::kSlowFactMs,
                        "the movie's first frame", [&] { return view->Describe(); }));

    // The picture's reading keeps the file it opened.
    std::filesystem::remove(file);
    EndlessMovie endless(file);
    ASSERT_TRUE(endless.Made());
    view->Play();
    ASSERT_TRUE(WaitFor([&] { return endless.Written() > kWellIntoTheOpen; },
                        testsupport::kSlowFactMs, "libavformat reading the sound's endless file",
                        [&] { return endless.Describe(); }));
    view.reset();
    EXPECT_TRUE(WaitFor([&] { return endless.ReaderLetGo(); }, testsupport::kSlowFactMs,
                        "the sound's reading let go", [&] { return endless.Describe(); }));
    EXPECT_TRUE(WaitFor([&] { return counted.Arrived(DecodeStep::Close) == 1; },
                        testsupport::kSlowFactMs, "the decode thread ending",
                        [&] { return std::to_string(counted.Arrived(DecodeStep::Close)); }));
    EXPECT_TRUE(platform::moviechores::WaitUntilIdle(testsupport::kSlowFactMs));
}
