#pragma once
// A scripted capture backend and a frame source for tests: devices are whatever the test lists,
// opening fails for the ids it names, and frames are pushed as a camera thread would.
#include <QVideoFrame>
#include <atomic>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "media/CaptureSession.h"

class FakeCaptureBackend : public platform::CaptureBackend {
public:
    std::vector<std::shared_ptr<platform::CaptureDevice>> Video;
    std::vector<std::shared_ptr<platform::CaptureDevice>> Muxed;
    bool VideoGivesNoList = false;
    std::set<std::string> FailingIds;
    // What the session asked of the backend, in order: "Attach <id or none> <preset>", "Run",
    // "Stop".
    std::vector<std::string> Log;
    platform::CaptureInput* Attached = nullptr;
    QVideoSink* Sink = nullptr;

    static std::shared_ptr<platform::CaptureDevice> Device(
        std::string id, std::string name,
        std::vector<platform::CaptureFormat> formats = {{1280, 720}});

    std::optional<std::vector<std::shared_ptr<platform::CaptureDevice>>> Devices(
        platform::CaptureMediaType type) override;
    std::shared_ptr<platform::CaptureInput> OpenInput(
        const std::shared_ptr<platform::CaptureDevice>& device) override;
    void Attach(platform::CaptureInput* input, QVideoSink* sink,
                const std::string& preset) override;
    void SetRunning(bool running) override;
};

// A solid-colour frame of the given size.
QVideoFrame SolidFrame(int width, int height, QColor colour);

// Pushes frames into a sink from a thread of its own, as Qt's capture thread does.
class FakeFrameSource {
public:
    explicit FakeFrameSource(QVideoSink* sink) : sink_(sink) {}
    ~FakeFrameSource() { Join(); }
    // Pushes `count` frames, frame i being `frames[i % frames.size()]`, and returns at once.
    void PushFrom(std::vector<QVideoFrame> frames, int count);
    void Join();

private:
    QVideoSink* sink_;
    std::thread thread_;
};
