#pragma once
// The one camera capture session that feeds every live preview. Devices come through a backend
// (Qt Multimedia here, a scripted fake in tests); the session attaches at most one input and
// fans its frames out to every registered preview sink. Changes made between
// BeginConfiguration and CommitConfiguration take effect together at the commit.
#include <QObject>
#include <QPointer>
#include <QVideoFrame>
#include <QVideoSink>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "platform/Event.h"
#include "platform/LoopPost.h"
#include "platform/Registration.h"

namespace platform {

struct CaptureFormat {
    int Width = 0;
    int Height = 0;
};

// One capture device as a refresh lists it; a later refresh gives the same record for the
// same device, so devices compare by identity.
struct CaptureDevice {
    std::string Id;
    std::string Name;
    std::vector<CaptureFormat> Formats;
};

// An opened device, ready to be attached to the session.
class CaptureInput {
public:
    explicit CaptureInput(std::shared_ptr<CaptureDevice> device) : device_(std::move(device)) {}
    virtual ~CaptureInput() = default;
    const std::shared_ptr<CaptureDevice>& Device() const { return device_; }

private:
    std::shared_ptr<CaptureDevice> device_;
};

enum class CaptureMediaType { Video, Muxed };

class CaptureBackend {
public:
    virtual ~CaptureBackend() = default;
    // The devices of one group in a stable order, or nothing when the group gives no list.
    virtual std::optional<std::vector<std::shared_ptr<CaptureDevice>>> Devices(
        CaptureMediaType type) = 0;
    // An input for the device, or null when it cannot be opened.
    virtual std::shared_ptr<CaptureInput> OpenInput(
        const std::shared_ptr<CaptureDevice>& device) = 0;
    // Makes `input` (null: none) the picture source, delivering frames to `sink` in the format
    // the preset names. Frames may arrive on another thread.
    virtual void Attach(CaptureInput* input, QVideoSink* sink, const std::string& preset) = 0;
    virtual void SetRunning(bool running) = 0;

    // The attached input failed after it was opened (a camera that never starts or is lost).
    platform::Event<void(CaptureInput* input)> InputFailed;
};

// The backend on Qt Multimedia.
std::shared_ptr<CaptureBackend> MakeQtCaptureBackend();

// Hands the newest frame to every preview on the event loop (through platform::PostToLoop).
// Frames may come from any thread; only the newest is kept and at most one hand-over is pending,
// so a busy loop never queues up frames.
class CaptureFanout : public QObject {
public:
    CaptureFanout();
    void Push(const QVideoFrame& frame);
    void AddPreview(QVideoSink* sink);
    void RemovePreview(QVideoSink* sink);
    // Every preview shows no picture.
    void Clear();

private:
    void Deliver();

    std::mutex mutex_;
    QVideoFrame newest_;
    bool pending_ = false;
    std::vector<QPointer<QVideoSink>> previews_;
    platform::LoopPostToken token_;
};

class CaptureSession {
public:
    static constexpr const char* kPresetHigh = "High";

    explicit CaptureSession(std::shared_ptr<CaptureBackend> backend = MakeQtCaptureBackend());
    ~CaptureSession();
    CaptureSession(const CaptureSession&) = delete;
    CaptureSession& operator=(const CaptureSession&) = delete;

    CaptureBackend& Backend() { return *backend_; }

    void BeginConfiguration();
    void CommitConfiguration();
    // Begins a configuration and commits it when the scope ends, also when it ends by an
    // exception, so the session is never left half configured.
    class Configuration {
    public:
        explicit Configuration(CaptureSession& session) : session_(session) {
            session_.BeginConfiguration();
        }
        ~Configuration() { session_.CommitConfiguration(); }
        Configuration(const Configuration&) = delete;
        Configuration& operator=(const Configuration&) = delete;

    private:
        CaptureSession& session_;
    };

    void AddInput(std::shared_ptr<CaptureInput> input);
    void RemoveInput(const std::shared_ptr<CaptureInput>& input);
    const std::shared_ptr<CaptureInput>& Input() const { return input_; }

    const std::string& SessionPreset() const { return preset_; }
    void SetSessionPreset(std::string preset);
    // "High", "Medium" and "Low" suit every device; "WxH" only a device with that format.
    static bool SupportsPreset(const CaptureDevice& device, const std::string& preset);

    void StartRunning();
    void StopRunning();
    bool IsRunning() const { return running_; }

    void AddPreview(QVideoSink* sink) { fanout_.AddPreview(sink); }
    void RemovePreview(QVideoSink* sink) { fanout_.RemovePreview(sink); }
    QVideoSink* InternalSink() { return &sink_; }

    // Each operation's name as it is called, for logs and tests.
    platform::Event<void(const std::string& call)> Called;
    // The attached input failed after it was attached; the session has already dropped it.
    platform::Event<void(std::shared_ptr<CaptureDevice> device)> InputFailed;

    // The application's session, for the previews; empty before it exists.
    static inline Registration<CaptureSession*> Shared{"capture session"};

private:
    void Apply();

    std::shared_ptr<CaptureBackend> backend_;
    CaptureFanout fanout_;
    QVideoSink sink_;
    std::shared_ptr<CaptureInput> input_;
    std::string preset_ = kPresetHigh;
    int configurationDepth_ = 0;
    bool changed_ = false;
    bool running_ = false;
};

}  // namespace platform
