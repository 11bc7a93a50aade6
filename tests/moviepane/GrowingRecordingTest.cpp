// A recording still being written, clicked in its row as it grows in chunks and once it is
// finished: refused while it grows whenever the growth check last ran, opened once it is done,
// and, when it was opened too early, opened again by one click on its own row.
#include <QImage>
#include <QTimer>
#include <cmath>
#include <fstream>
#include <sstream>

#include "RecordingsSupport.h"
#include "platform/Clock.h"
#include "platform/MovieView.h"

namespace fs = std::filesystem;

namespace {

std::string Bytes(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    std::stringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

class GrowingRecording : public RecordingsFolder {
protected:
    void SetUp() override {
        RecordingsFolder::SetUp();
        whole = Bytes(testsupport::ClipFile(testsupport::Clip::TenSecondMp4));
        ListFolder();
        pane.OpenMovieFile(open);
        pane.RefreshList();
        ShowPane();
    }
    // Runs the event loop for a while, as the time between a user's steps.
    static void Pause(int ms) {
        QEventLoop loop;
        QTimer::singleShot(ms, &loop, &QEventLoop::quit);
        loop.exec();
    }
    int RowOf(const fs::path& file) const {
        const auto tags = Tags();
        return static_cast<int>(std::find(tags.begin(), tags.end(), file.string()) - tags.begin());
    }
    // True when the row's text is drawn red.
    bool DrawnRed(const fs::path& file) {
        const QRect cell = pane.MovieList->visualItemRect(pane.MovieList->item(RowOf(file)));
        const QImage image = pane.MovieList->viewport()->grab(cell).toImage();
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x) {
                const QRgb pixel = image.pixel(x, y);
                if (qRed(pixel) > 200 && qGreen(pixel) < 60 && qBlue(pixel) < 60) return true;
            }
        return false;
    }
    void TearDown() override {
        platform::Clock::SetTicksSource({});
        RecordingsFolder::TearDown();
    }
    bool ShowsMovie(const fs::path& file) const {
        return pane.Playback->CurrentMovie().Path().toStdString() == file.string();
    }

    fs::path open = Movie("open.mov", t0);
    std::string whole;
};

}  // namespace

TEST_F(GrowingRecording, AClickWhileItGrowsIsRefusedAndOneAfterOpensIt) {
    const fs::path growing = Write("growing.mp4", whole.substr(0, 2000));
    created[growing] = t0.AddSeconds(60);
    Tick();
    ASSERT_LT(RowOf(growing), pane.MovieList->RowCount());
    loaded.clear();

    // Chunks at uneven moments, a click after each: between the watch's checks, right after a
    // chunk, and in a pause longer than the watch's period. The time the growth is judged by
    // moves as the pauses say, whatever the machine's load does to the real ones.
    double ticks = platform::Clock::Ticks();
    platform::Clock::SetTicksSource([&] { return ticks; });
    std::size_t written = 2000;
    const std::size_t chunk = (whole.size() - written) / 6;
    int clicks = 0;
    for (const int pause : {0, 40, 200, 400, 90, 300}) {
        SCOPED_TRACE(pause);
        Append(growing, whole.substr(written, chunk));
        written += chunk;
        Pause(pause);
        ticks += pause * 60.0 / 1000;
        PressRow(RowOf(growing));
        ++clicks;
        EXPECT_EQ(beeps, clicks);
        EXPECT_TRUE(loaded.empty());
        EXPECT_EQ(pane.Recordings->SelectedFile, open.string());
        EXPECT_TRUE(ShowsMovie(open));
        EXPECT_EQ(pane.MovieList->SelectedRowIndex(), RowOf(open));
        // What the click met is what the row shows once it has drawn.
        Pause(30);
        EXPECT_TRUE(DrawnRed(growing));
    }

    // Finished: once a quiet second has passed the row turns white by itself, and then a click
    // opens it.
    Append(growing, whole.substr(written));
    ASSERT_TRUE(testsupport::WaitFor(
        [&] {
            ticks += 1;  // the quiet second passes while the watch looks
            return !DrawnRed(growing);
        },
        10000))
        << "the finished recording's row turning white";
    PressRow(RowOf(growing));
    EXPECT_EQ(beeps, clicks);
    EXPECT_EQ(loaded, std::vector<fs::path>{growing});
    EXPECT_EQ(pane.Recordings->SelectedFile, growing.string());
    EXPECT_TRUE(testsupport::WaitFor([&] {
        const double d = pane.Playback->Duration();
        return std::isfinite(d) && d > 9 && !pane.Playback->CurrentFrame().isNull();
    })) << "the finished recording's length";
}

TEST_F(GrowingRecording, ARecordingOpenedTooEarlyOpensAgainWithOneClickOnceFinished) {
    // Opened while only its start was written, as the reopen of the newest does when the open
    // movie goes.
    const fs::path early = Write("early.mp4", whole.substr(0, whole.size() / 3));
    created[early] = t0.AddSeconds(60);
    Tick();
    pane.OpenMovieFile(early);
    ASSERT_EQ(pane.Recordings->SelectedFile, early.string());
    Pause(50);
    PressRow(RowOf(early));
    EXPECT_EQ(loaded.back(), early);
    const std::size_t loads = loaded.size();

    // An unchanged open movie is not opened again by a click on its row.
    PressRow(RowOf(early));
    EXPECT_EQ(loaded.size(), loads);

    Append(early, whole.substr(whole.size() / 3));
    ASSERT_TRUE(testsupport::WaitFor([&] { return DrawnRed(early); }, 10000))
        << "the rescan finding the growth";
    ASSERT_TRUE(testsupport::WaitFor([&] { return !DrawnRed(early); }, 10000))
        << "the finished recording's row turning white";
    beeps = 0;
    PressRow(RowOf(early));
    EXPECT_EQ(beeps, 0);
    EXPECT_EQ(loaded.size(), loads + 1);
    EXPECT_EQ(loaded.back(), early);
    EXPECT_TRUE(testsupport::WaitFor([&] {
        const double d = pane.Playback->Duration();
        return std::isfinite(d) && d > 9 && !pane.Playback->CurrentFrame().isNull();
    })) << "the finished recording's length";

    // Changed again (rewritten in place) while open at 4 s: opened again there.
    pane.Playback->SetPosition(4.0);
    ASSERT_TRUE(testsupport::WaitFor([&] {
        return std::abs(pane.Playback->Position() - 4) < 0.05;
    })) << "the seek to 4 s";
    fs::last_write_time(early, fs::last_write_time(early) + std::chrono::seconds(5));
    PressRow(RowOf(early));
    EXPECT_EQ(loaded.size(), loads + 2);
    EXPECT_TRUE(testsupport::WaitFor([&] {
        return std::isfinite(pane.Playback->Duration()) &&
               !pane.Playback->CurrentFrame().isNull() &&
               std::abs(pane.Playback->Position() - 4) < 0.05;
    })) << "the reopened movie at 4 s";
}
