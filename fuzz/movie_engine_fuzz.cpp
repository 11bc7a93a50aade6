// Any bytes as a movie file, through the movie engine as a view drives it: open, the first frame,
// a seek, play, close. Each step must be answered within its bound (the movie's news, or its
// failure) and every decode thread joined once its engine is gone; a step unanswered or a thread
// left running is a finding, as is a crash. Run with fuzz/movie.dict.
//
// The seeds are ffmpeg-made movies of a few frames, 32x24: an mp4 with sound, a QuickTime movie,
// a fragmented mp4, a faststart mp4, an MJPEG QuickTime movie, ProRes tagged BT.709 in QuickTime,
// one with pixels 4:3 wide, one turned 90 degrees, one that starts an hour in, and the mp4 with a
// fragment whose header is shorter than its flags say and one 2^60 ticks on.
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <functional>

#include "fuzz/MemoryFile.h"
#include "media/MovieChores.h"
#include "media/MovieEngine.h"

namespace {

// Each step's bound: a loaded machine under the sanitizers, far past any real movie's wait.
constexpr int kStepMs = 20000;

struct Heard {
    bool opened = false;
    bool failed = false;
    double length = std::nan("");
    int frames = 0;
    unsigned seekAnswered = 0;
    bool moving = false;
    bool ended = false;
};

QGuiApplication& Application() {
    static int argc = 1;
    static char name[] = "movie_engine_fuzz";
    static char* argv[] = {name, nullptr};
    static QGuiApplication* application = [] {
        setenv("QT_QPA_PLATFORM", "offscreen", 0);
        return new QGuiApplication(argc, argv);
    }();
    return *application;
}

void Await(const char* step, const std::function<bool()>& answered) {
    QElapsedTimer waited;
    waited.start();
    while (!answered()) {
        if (waited.elapsed() > kStepMs) {
            std::fprintf(stderr, "no answer to the %s within %d ms\n", step, kStepMs);
            std::abort();
        }
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    Application();
    static fuzzsupport::MemoryFile file("movie-engine");
    file.Write(data, size);

    Heard heard;
    platform::MovieEngine::Events events;
    events.opened = [&](const platform::MovieFacts& facts) {
        heard.opened = true;
        heard.length = facts.length;
    };
    events.frame = [&](const platform::ShownFrame& shown, unsigned seek) {
        ++heard.frames;
        if (shown.frame && shown.frame->Size().isEmpty()) std::abort();
        if (seek > heard.seekAnswered) heard.seekAnswered = seek;
    };
    events.clock = [&](double, bool playing, double, long long) {
        if (playing) heard.moving = true;
    };
    events.ended = [&] { heard.ended = true; };
    events.failed = [&](const std::string&) { heard.failed = true; };
    {
        platform::MovieEngine engine(QString::fromStdString(file.Path()), events);
        engine.SetPictureBox({64, 48});
        Await("open", [&] { return heard.opened || heard.failed; });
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
    if (!platform::moviechores::WaitUntilIdle(kStepMs)) {
        std::fprintf(stderr, "a decode thread was not joined within %d ms of its close\n", kStepMs);
        std::abort();
    }
    // What the closed engine posted meanwhile is dropped on the way.
    QCoreApplication::processEvents();
    return 0;
}
