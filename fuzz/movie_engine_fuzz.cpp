// Any bytes as a movie file, opened in a movie view already showing a good movie, as a pane
// opens a file dropped on it, and then through the movie engine as a view drives it: open, the
// first frame, a seek, play, close. A finding, as a crash is:
// - a step left unanswered within its bound (the movie's news, or its failure), or a decode
//   thread left running once its engine is gone;
// - a file that fails costing the view the movie before: its picture, its place or its length;
// - a length that is not a number or is past what the file can hold (a second for each byte).
// Run with fuzz/movie.dict.
//
// The seeds are ffmpeg-made movies of a few frames, 32x24: an mp4 with sound (also the good movie
// each input replaces), a QuickTime movie, a fragmented mp4, a faststart mp4, an MJPEG QuickTime
// movie, ProRes tagged BT.709 in QuickTime, one with pixels 4:3 wide, one turned 90 degrees, one
// that starts an hour in, and the mp4 with a fragment whose header is shorter than its flags say
// and one 2^60 ticks on. Then three cut or patched by hand: a faststart mp4 with x264's frames
// reordered, cut halfway into its second frame (cut-first-frames); a fragmented mp4 with an empty
// movie box and no index of its fragments, then a fragment of two 8-byte samples 2^60 ticks on
// whose bytes are the fragment's own (far-held-fragment); and the mp4 whose video track's tables
// give 2,000,000 one-byte samples in one chunk, an index libavformat builds with no read of the
// file (many-samples). And one the fuzzer found: the far-fragment seed changed so that a frame 2^60
// ticks on decodes, which a play waited for, its lock held (far-frames). And a movie of ffmpeg's
// DASH muxer in one file, its fragments indexed (`sidx`) before them (dash-indexed-fragments).
#include <QApplication>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QImage>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include "fuzz/MemoryFile.h"
#include "media/MovieChores.h"
#include "media/MovieEngine.h"
#include "media/MovieView.h"

namespace {

// Each step's bound: a loaded machine under the sanitizers, far past any real movie's wait.
constexpr int kStepMs = 20000;
// What a length may exceed a second for each byte by: libavformat's length is believed within a
// quarter second of where the frames end, and a view rounds it to the millisecond.
constexpr double kLengthSlackSeconds = 0.251;
// Where the good movie stands when each input comes.
constexpr double kBeforeSeconds = 0.25;

struct Heard {
    bool opened = false;
    bool failed = false;
    double length = std::nan("");
    int frames = 0;
    unsigned seekAnswered = 0;
    bool moving = false;
    bool ended = false;
};

QApplication& Application() {
    static int argc = 1;
    static char name[] = "movie_engine_fuzz";
    static char* argv[] = {name, nullptr};
    static QApplication* application = [] {
        setenv("QT_QPA_PLATFORM", "offscreen", 0);
        // Where there is no sound server, JACK's client forks to start one: the child's exit
        // would take every other thread's objects for leaks.
        setenv("JACK_NO_START_SERVER", "1", 0);
        return new QApplication(argc, argv);
    }();
    return *application;
}

[[noreturn]] void Finding(const std::string& what) {
    std::fprintf(stderr, "%s\n", what.c_str());
    std::abort();
}

void Await(const char* step, const std::function<bool()>& answered) {
    QElapsedTimer waited;
    waited.start();
    while (!answered()) {
        if (waited.elapsed() > kStepMs)
            Finding(std::string("no answer to the ") + step + " within " + std::to_string(kStepMs) +
                    " ms");
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    }
}

void CheckLength(double length, std::size_t bytes, const char* whose) {
    if (!std::isfinite(length) || length <= 0 ||
        length > static_cast<double>(bytes) + kLengthSlackSeconds)
        Finding(std::string(whose) + " is " + std::to_string(length) + " s long, from " +
                std::to_string(bytes) + " bytes");
}

// The good movie every input replaces, in a file of its own.
const platform::Movie& GoodMovie() {
    static fuzzsupport::MemoryFile file("good-movie");
    static const platform::Movie movie = [] {
        std::ifstream in(ZEVRIN_FUZZ_CORPUS "/mp4", std::ios::binary);
        const std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(in)), {});
        if (bytes.empty()) Finding("no good movie in " ZEVRIN_FUZZ_CORPUS "/mp4");
        file.Write(bytes.data(), bytes.size());
        return platform::Movie(QString::fromStdString(file.Path()));
    }();
    return movie;
}

// Shows the good movie in `view`, where it stands before each input.
void ShowTheGoodMovie(platform::MovieView& view) {
    view.SetMovie(GoodMovie());
    view.SetPosition(kBeforeSeconds);
    Await("good movie's open", [&] {
        return view.CurrentMovie() == GoodMovie() && !view.CurrentFrame().isNull() &&
               std::isfinite(view.Duration()) && view.Position() == kBeforeSeconds;
    });
}

// Opens the input in the view; true when it opened there, false when it failed and the movie
// before stayed on show.
bool OpensInTheView(const platform::Movie& input, std::size_t bytes) {
    platform::MovieView view;
    view.resize(64, 48);
    view.show();
    ShowTheGoodMovie(view);
    const QImage pictureBefore = view.CurrentFrame();
    const double lengthBefore = view.Duration();
    bool failed = false;
    const int key = view.Failed.Attach([&](platform::MovieView&) { failed = true; });
    view.SetMovie(input);
    Await("open in a view", [&] {
        return failed || (view.CurrentMovie() == input && !view.CurrentFrame().isNull());
    });
    view.Failed.Detach(key);
    if (!failed) {
        CheckLength(view.Duration(), bytes, "the movie opened in the view");
        return true;
    }
    if (view.CurrentMovie() != GoodMovie() || view.HasFailed())
        Finding("a file that failed took the movie before off the view: " + view.Describe());
    if (view.CurrentFrame() != pictureBefore || view.Duration() != lengthBefore ||
        view.Position() != kBeforeSeconds)
        Finding("the movie before did not stay as it stood: " + view.Describe());
    return false;
}

// Open, the first frame, a seek and play, through the engine alone.
void DriveTheEngine(const std::string& path, std::size_t bytes) {
    Heard heard;
    platform::MovieEngine::Events events;
    events.opened = [&](const platform::MovieFacts& facts) {
        heard.opened = true;
        heard.length = facts.length;
    };
    events.frame = [&](const platform::ShownFrame& shown, unsigned seek) {
        ++heard.frames;
        if (shown.frame && shown.frame->Size().isEmpty()) Finding("a frame with no size");
        if (seek > heard.seekAnswered) heard.seekAnswered = seek;
    };
    events.clock = [&](double, bool playing, double, long long) {
        if (playing) heard.moving = true;
    };
    events.ended = [&] { heard.ended = true; };
    events.failed = [&](const std::string&) { heard.failed = true; };
    platform::MovieEngine engine(QString::fromStdString(path), events);
    engine.SetPictureBox({64, 48});
    Await("open", [&] { return heard.opened || heard.failed; });
    if (heard.opened && !std::isnan(heard.length)) CheckLength(heard.length, bytes, "the movie");
    if (!heard.failed) Await("first frame", [&] { return heard.frames > 0 || heard.failed; });
    if (!heard.failed) {
        engine.Seek(std::isfinite(heard.length) ? heard.length / 2 : 1.0, 1);
        Await("seek", [&] { return heard.seekAnswered == 1 || heard.failed; });
    }
    if (!heard.failed) {
        engine.Play();
        Await("play", [&] { return heard.moving || heard.ended || heard.failed; });
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    Application();
    static fuzzsupport::MemoryFile file("movie-engine");
    file.Write(data, size);
    const platform::Movie input(QString::fromStdString(file.Path()));
    // One that the view refuses gives the engine nothing more to answer.
    if (OpensInTheView(input, size)) DriveTheEngine(file.Path(), size);
    if (!platform::moviechores::WaitUntilIdle(kStepMs))
        Finding("a decode thread was not joined within " + std::to_string(kStepMs) +
                " ms of its close");
    // What the closed engines posted meanwhile is dropped on the way.
    QCoreApplication::processEvents();
    return 0;
}
