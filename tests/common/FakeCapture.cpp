/*
 * Answers a capture session from lists and flags that the test sets beforehand, and logs each
 * attach and run call as text for the test to compare. Frames come separately, from a worker
 * thread that writes straight into a sink, which must outlive that thread.
 */
#include "tests/common/FakeCapture.h"

#include <QVideoFrameFormat>

std::shared_ptr<platform::CaptureDevice> FakeCaptureBackend::Device(
    std::string id, std::string name, std::vector<platform::CaptureFormat> formats) {
    auto device = std::make_shared<platform::CaptureDevice>();
    device->Id = std::move(id);
    device->Name = std::move(name);
    device->Formats = std::move(formats);
    return device;
}

std::optional<std::vector<std::shared_ptr<platform::CaptureDevice>>> FakeCaptureBackend::Devices(
    platform::CaptureMediaType type) {
    // Only a video query can give no list; any other type gets Muxed, even with VideoGivesNoList
    // set.
    if (type == platform::CaptureMediaType::Video) {
        if (VideoGivesNoList) return std::nullopt;
        return Video;
    }
    return Muxed;
}

std::shared_ptr<platform::CaptureInput> FakeCaptureBackend::OpenInput(
    const std::shared_ptr<platform::CaptureDevice>& device) {
    if (!device || FailingIds.count(device->Id)) return nullptr;
    return std::make_shared<platform::CaptureInput>(device);
}

void FakeCaptureBackend::Attach(platform::CaptureInput* input, QVideoSink* sink,
                                const std::string& preset) {
    Attached = input;
    Sink = sink;
    Log.push_back("Attach " + (input ? input->Device()->Id : std::string("none")) + " " + preset);
}

void FakeCaptureBackend::SetRunning(bool running) { Log.push_back(running ? "Run" : "Stop"); }

QVideoFrame SolidFrame(int width, int height, QColor colour) {
    QVideoFrame frame(QVideoFrameFormat(QSize(width, height), QVideoFrameFormat::Format_BGRX8888));
    frame.map(QVideoFrame::WriteOnly);
    for (int y = 0; y < height; ++y) {
        // Rows are found through bytesPerLine because a mapped row may be wider than width * 4
        // bytes.
        auto* row = reinterpret_cast<quint32*>(frame.bits(0) + y * frame.bytesPerLine(0));
        for (int x = 0; x < width; ++x) row[x] = colour.rgb();
    }
    frame.unmap();
    return frame;
}

void FakeFrameSource::PushFrom(std::vector<QVideoFrame> frames, int count) {
    // Assigning to a thread that is still joinable ends the program, so the earlier run is waited
    // for first.
    Join();
    thread_ = std::thread([this, frames = std::move(frames), count] {
        // With 3 frames and a count of 5 the sink gets frames 0, 1, 2, 0, 1; `frames` may be empty
        // only when count is 0.
        for (int i = 0; i < count; ++i) sink_->setVideoFrame(frames[i % frames.size()]);
    });
}

void FakeFrameSource::Join() {
    if (thread_.joinable()) thread_.join();
}
