// Event-loop time to hand one 1920x1080 camera frame to three previews: the fan-out must share
// the frame, never copy its pixels.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QVideoFrameFormat>
#include <QVideoSink>
#include <chrono>
#include <cstdio>
#include <vector>

#include "RecordingReporter.h"
#include "media/CaptureSession.h"

namespace {

// A backend that offers no camera: it lists no devices, opens no input and never writes to the
// sink passed to Attach. The only frames in a run are therefore the ones DeliverOne puts into the
// session itself.
class NoCameras : public platform::CaptureBackend {
public:
    std::optional<std::vector<std::shared_ptr<platform::CaptureDevice>>> Devices(
        platform::CaptureMediaType) override {
        return std::vector<std::shared_ptr<platform::CaptureDevice>>{};
    }
    std::shared_ptr<platform::CaptureInput> OpenInput(
        const std::shared_ptr<platform::CaptureDevice>&) override {
        return nullptr;
    }
    void Attach(platform::CaptureInput*, QVideoSink*, const std::string&) override {}
    void SetRunning(bool) override {}
};

// Builds the frames before timing starts, each filled with one byte value: 0, 40, 80 and 120.
// Copying a QVideoFrame shares its buffer, so neither push_back nor the return duplicates pixels.
std::vector<QVideoFrame> Frames() {
    std::vector<QVideoFrame> frames;
    for (int i = 0; i < 4; ++i) {
        QVideoFrame frame(QVideoFrameFormat(QSize(1920, 1080), QVideoFrameFormat::Format_BGRX8888));
        frame.map(QVideoFrame::WriteOnly);
        std::fill(frame.bits(0), frame.bits(0) + frame.mappedBytes(0), static_cast<uchar>(i * 40));
        frame.unmap();
        frames.push_back(frame);
    }
    return frames;
}

// One frame from the camera side, then the loop's hand-over to three previews.
double DeliverOne(platform::CaptureSession& session, const QVideoFrame& frame) {
    // Left outside the timed span. Only work that the session has posted to this thread is
    // measured, when sendPostedEvents runs it; anything done inside setVideoFrame itself does not
    // count.
    session.InternalSink()->setVideoFrame(frame);
    auto start = std::chrono::steady_clock::now();
    QCoreApplication::sendPostedEvents();
    return std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start)
        .count();
}

struct Previews {
    platform::CaptureSession session{std::make_shared<NoCameras>()};
    QVideoSink sinks[3];
    Previews() {
        for (auto& sink : sinks) session.AddPreview(&sink);
    }
};

void BM_CaptureFanout(benchmark::State& state) {
    Previews previews;
    auto frames = Frames();
    std::size_t i = 0;
    for (auto _ : state) {
        double us = DeliverOne(previews.session, frames[i++ % frames.size()]);
        // Manual time is given in seconds, so 250 us is passed as 0.00025.
        state.SetIterationTime(us / 1e6);
    }
}
BENCHMARK(BM_CaptureFanout)->UseManualTime()->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
    // Has to precede QApplication, which picks its platform plugin while it is constructed.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    RecordingReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    // The key is the full benchmark name, including the suffix that UseManualTime adds, so
    // renaming the benchmark or changing its timing mode means changing this too.
    const double seconds = reporter.seconds["BM_CaptureFanout/manual_time"];
    benchmark::Shutdown();
    std::printf("capture fan-out: %.2f us per frame\n", seconds * 1e6);
}
