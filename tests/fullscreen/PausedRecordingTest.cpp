// A recording that was paused, played back in a pane: the hour file holds OBS's record states
// and the cues, the movie is made by ffmpeg with one flat colour per cue, so the picture tells
// whether a cue chosen in the cue search lands on its own frames once the pause is skipped.
#include <QTemporaryDir>
#include <QTest>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "EventSearchSupport.h"
#include "controls/UIIconButton.h"
#include "media/MovieView.h"
#include "moviepane/UIMoviePlayer.h"
#include "platform/Anchors.h"
#include "platform/FileTimes.h"
#include "platform/ListBox.h"
#include "playback/UIMediaPlayerController.h"
#include "playback/UITimeline.h"
#include "show/LogFiles.h"
#include "tests/common/Movies.h"
#include "tests/common/UserInput.h"

using searchtest::Origin;

namespace {

// The movie's colours, each from the movie second it starts at: grey before cue 1, then one
// colour per cue from a frame before its firing, so that a seek to the cue's moment is well
// inside its colour. The recording paused for 4 s between cue 1 and cue 2.
struct Span {
    double movieFrom;
    double seconds;
    QRgb colour;
};
const Span kSpans[] = {
    {0, 0.9, 0x404040},
    {0.9, 2.5, 0xE02020},  // cue 1, fired 1 s after the start
    {3.4, 2, 0x20C020},    // cue 2, fired 7.5 s after the start, 1 s after the resume
    {5.4, 1.6, 0x2040E0},
};

// Moments on our clock, seconds after the recording's start.
constexpr double kPausedAt = 2.5;
constexpr double kResumedAt = 6.5;
constexpr double kStoppedAt = 11;
struct Fired {
    double number;
    double wallSeconds;
    double movieSeconds;
    QRgb colour;
};
const Fired kCues[] = {
    {1, 1, 1, 0xE02020},
    {2, 7.5, 3.5, 0x20C020},
    {3, 9.5, 5.5, 0x2040E0},
};

// The 7 s MJPEG movie of the spans, every frame a key frame so that seeks land exactly; made
// once per build folder, copied once per program.
const QString& PausedMovie() {
    static QTemporaryDir folder;
    static QString path;
    if (!path.isEmpty()) return path;
    path = folder.filePath(QStringLiteral("paused recording.mov"));
    QStringList arguments;
    QString graph;
    int n = 0;
    for (const Span& span : kSpans) {
        char colour[16];
        std::snprintf(colour, sizeof colour, "0x%06X", span.colour & 0xFFFFFFu);
        arguments << "-f"
                  << "lavfi"
                  << "-i"
                  << QStringLiteral("color=c=%1:s=160x120:r=30:d=%2")
                         .arg(QLatin1String(colour))
                         .arg(span.seconds);
        graph += QStringLiteral("[%1:v]").arg(n++);
    }
    graph += QStringLiteral("concat=n=%1:v=1:a=0[out]").arg(n);
    arguments << "-filter_complex" << graph << "-map"
              << "[out]"
              << "-c:v"
              << "mjpeg"
              << "-q:v"
              << "3"
              << "-pix_fmt"
              << "yuvj420p";
    EXPECT_TRUE(testsupport::CopyOfMadeMovie(path, arguments));
    return path;
}

std::string Hex(QRgb colour) {
    char text[8];
    std::snprintf(text, sizeof text, "%06X", colour & 0xFFFFFFu);
    return text;
}

// Near enough: the encoder shifts a flat colour by a few steps.
bool Near(QRgb a, QRgb b) {
    return std::abs(qRed(a) - qRed(b)) <= 24 && std::abs(qGreen(a) - qGreen(b)) <= 24 &&
           std::abs(qBlue(a) - qBlue(b)) <= 24;
}

class PausedRecording : public searchtest::EventSearchTest {
protected:
    void SetUp() override {
        EventSearchTest::SetUp();
        const std::string movie = PausedMovie().toStdString();
        ASSERT_FALSE(movie.empty());
        // OBS opens the file a moment after it reports the start.
        platform::SetFileCreationTimeSource(
            [](const std::filesystem::path&) { return std::optional(Origin().AddSeconds(0.3)); });
        const auto record = [&](const char* state, double at, bool named) {
            Write(at, std::string("{\"EventType\":\"RecordState\",\"State\":\"") + state +
                          "\",\"Link\":1" + (named ? ",\"Path\":\"" + movie + "\"" : "") +
                          ",\"TimeStamp\":" + Stamp(at) + "}");
        };
        record("Started", 0, true);
        record("Paused", kPausedAt, false);
        record("Resumed", kResumedAt, false);
        record("Stopped", kStoppedAt, true);
        for (const Fired& cue : kCues) {
            Write(cue.wallSeconds, "{\"EventType\":\"Cue\",\"List\":1,\"Number\":" +
                                       std::to_string(static_cast<int>(cue.number)) +
                                       ",\"Progress\":1.0,\"TimeStamp\":" + Stamp(cue.wallSeconds) +
                                       "}");
        }

        pane = new UIMoviePlayer();
        panes.emplace_back(pane);
        platform::Anchors::SetBounds(pane, 100, 200, 638, 400);
        pane->Controller->TimelineButton->SetValue(true);
        pane->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(pane));
        pane->OpenMovieFile(movie);
        // Read to its end: while the list is still being read, the search offers "Reading…"
        // and Return takes no cue.
        ASSERT_TRUE(testsupport::WaitFor([&] {
            const auto& list = pane->Timeline->EventList();
            return pane->Playback->Duration() > 6 && list && !list->Reading &&
                   list->LogEvents.size() == 3;
        }));
    }
    void TearDown() override {
        platform::SetFileCreationTimeSource({});
        EventSearchTest::TearDown();
    }

    static std::string Stamp(double afterStart) {
        char text[32];
        std::snprintf(text, sizeof text, "%.4f", Origin().SecondsFrom1970() + afterStart);
        return text;
    }
    // One line in the hour file of its moment, as the program writes it.
    static void Write(double afterStart, const std::string& record) {
        const auto at = Origin().AddSeconds(afterStart);
        std::ofstream(LogFilePath(at), std::ios::binary | std::ios::app)
            << Stamp(afterStart) << ": " << record << "\n";
    }

    // Waits for the pane's picture to show the colour.
    ::testing::AssertionResult Shows(QRgb colour) {
        const QPoint centre = pane->Playback->geometry().center();
        QRgb last = 0;
        if (testsupport::WaitFor([&] {
                last = pane->grab().toImage().pixel(centre);
                return Near(last, colour);
            }))
            return ::testing::AssertionSuccess();
        return ::testing::AssertionFailure() << "shows " << Hex(last) << ", not " << Hex(colour)
                                             << " at " << pane->Playback->Position() << " s";
    }

    UIMoviePlayer* pane = nullptr;
};

}  // namespace

TEST_F(PausedRecording, ACueChosenInTheSearchShowsItsOwnFrames) {
    for (const Fired& cue : kCues) {
        SCOPED_TRACE("cue " + std::to_string(static_cast<int>(cue.number)));
        userinput::Click(pane->Controller->SearchButton);
        ASSERT_EQ(OpenPopups().size(), 1u);
        EventSearch& popup = *OpenPopups().front();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&popup));
        userinput::Type(&popup, QString::number(cue.number));
        // The one firing is the row chosen; Return takes it.
        userinput::Key(&popup, Qt::Key_Return);
        ASSERT_TRUE(OpenPopups().empty());
        EXPECT_NEAR(pane->Playback->Position(), cue.movieSeconds, 0.05);
        EXPECT_NEAR(pane->Timeline->Position(), cue.movieSeconds, 0.05);
        EXPECT_TRUE(Shows(cue.colour));
    }
}
