// Resident memory of the program's OBS link against runaway peers (tests/common/fake_obs.py):
// a burst of chapter requests with 60 KB names at an OBS that reads slowly, an OBS that floods
// Pings and never reads, and twenty 15 MB events. Prints the resident size after each; the last
// line is the rise left by the large events. Run from the build folder.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QDeadlineTimer>
#include <QProcess>
#include <cstdio>
#include <fstream>
#include <functional>
#include <string>

#include "obs/OBSSocket.h"

namespace {

double ResidentMegabytes() {
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);) {
        if (line.rfind("VmRSS:", 0) == 0) return std::stod(line.substr(6)) / 1024.0;
    }
    return 0;
}

bool WaitFor(const std::function<bool()>& condition, int timeoutMs = 120000) {
    QDeadlineTimer deadline(timeoutMs);
    while (!condition()) {
        if (deadline.hasExpired()) return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    return true;
}

class FakeOBS {
public:
    FakeOBS() {
        const QString script =
            QCoreApplication::applicationDirPath() + "/../../tests/common/fake_obs.py";
        QObject::connect(&process_, &QProcess::readyReadStandardOutput,
                         [this] { output_ += process_.readAllStandardOutput().toStdString(); });
        // The Debian interpreter, which has python3-websockets.
        process_.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        // Chapters answered as a newer OBS does, so that they keep being sent.
        process_.start("/usr/bin/python3", {script, "--newer"});
        WaitFor([&] { return output_.find('\n') != std::string::npos; }, 30000);
        if (output_.rfind("PORT ", 0) == 0) port_ = std::stoi(output_.substr(5));
    }
    ~FakeOBS() {
        process_.kill();
        process_.waitForFinished(5000);
    }
    std::string Url(const std::string& path) const {
        return "ws://127.0.0.1:" + std::to_string(port_) + path;
    }
    int Port() const { return port_; }

private:
    QProcess process_;
    std::string output_;
    int port_ = 0;
};

struct Figures {
    double start = 0, afterChapters = 0, afterPings = 0, afterBigEvents = 0;
};

Figures Measure() {
    Figures figures;
    FakeOBS obs;
    if (obs.Port() == 0) {
        std::fprintf(stderr, "the fake OBS did not start\n");
        return figures;
    }
    figures.start = ResidentMegabytes();
    {
        // The burst: 10 s of chapters with 60 KB names, as fast as UDP brings them.
        OBSSocket link;
        link.Connect(obs.Url("/slowread"));
        WaitFor([&] { return link.IsIdentified(); });
        const std::string name(60000, 'n');
        for (int turn = 0; turn < 500; ++turn) {
            for (int i = 0; i < 50; ++i) link.CreateRecordChapter(name);
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        }
        figures.afterChapters = ResidentMegabytes();
    }
    {
        OBSSocket link;
        link.Connect(obs.Url("/pingflood"));
        WaitFor([&] { return link.IsIdentified(); });
        WaitFor([&] { return link.OutputActive(); });
        figures.afterPings = ResidentMegabytes();
    }
    {
        OBSSocket link;
        link.Connect(obs.Url("/bigevents"));
        WaitFor([&] { return link.IsIdentified(); });
        WaitFor([&] { return link.OutputActive(); });
        figures.afterBigEvents = ResidentMegabytes();
    }
    return figures;
}

}  // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    benchmark::Initialize(&argc, argv);
    const Figures figures = Measure();
    std::printf("RSS at start: %.0f MB\n", figures.start);
    std::printf("RSS after 25,000 chapters with 60 KB names at a slow OBS: %.0f MB\n",
                figures.afterChapters);
    std::printf("RSS after 60,000 Pings unread: %.0f MB\n", figures.afterPings);
    std::printf("RSS after twenty 15 MB events: %.0f MB\n", figures.afterBigEvents);
    std::printf("obs memory: %+.0f MB after twenty 15 MB events\n",
                figures.afterBigEvents - figures.start);
    return 0;
}
