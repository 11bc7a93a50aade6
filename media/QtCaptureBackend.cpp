// The capture backend on Qt Multimedia: cameras from QMediaDevices, one QCamera per input, and
// a QMediaCaptureSession that feeds the session's sink.
#include <QCamera>
#include <QCameraDevice>
#include <QMediaCaptureSession>
#include <QMediaDevices>
#include <algorithm>
#include <map>

#include "media/CaptureSession.h"
#include "platform/Guard.h"

namespace platform {

namespace {

// Owns the QCamera for one opened device. The backend keeps only a weak pointer to that camera, so
// dropping the last reference to the input destroys the camera.
class QtCaptureInput : public CaptureInput {
public:
    QtCaptureInput(std::shared_ptr<CaptureDevice> device, const QCameraDevice& camera)
        : CaptureInput(std::move(device)), camera_(std::make_unique<QCamera>(camera)) {}
    QCamera* Camera() const { return camera_.get(); }

private:
    std::unique_ptr<QCamera> camera_;
};

// Sorts the camera's formats by pixel count and picks one by preset. A camera that lists none gets
// a null format, which also keeps front() and back() off an empty list.
QCameraFormat FormatForPreset(const QCameraDevice& device, const std::string& preset) {
    auto formats = device.videoFormats();
    if (formats.isEmpty()) return {};
    auto area = [](const QCameraFormat& f) {
        return f.resolution().width() * f.resolution().height();
    };
    std::sort(formats.begin(), formats.end(),
              [&](const QCameraFormat& a, const QCameraFormat& b) { return area(a) < area(b); });
    if (preset == "Low") return formats.front();
    // The upper middle for an even count: of 4 formats index 2 is taken, and of 5 also index 2.
    if (preset == "Medium") return formats[formats.size() / 2];
    // A preset such as "1280x720" must match width and height exactly; an unknown one falls
    // through to the largest.
    for (const auto& format : formats) {
        if (preset == std::to_string(format.resolution().width()) + "x" +
                          std::to_string(format.resolution().height()))
            return format;
    }
    return formats.back();  // "High": the largest
}

class QtCaptureBackend : public CaptureBackend {
public:
    std::optional<std::vector<std::shared_ptr<CaptureDevice>>> Devices(
        CaptureMediaType type) override {
        std::vector<std::shared_ptr<CaptureDevice>> devices;
        if (type != CaptureMediaType::Video) return devices;  // Qt has no muxed group
        for (const QCameraDevice& camera : QMediaDevices::videoInputs()) {
            std::string id = camera.id().toStdString();
            // The record for an id is made once and refreshed in place, so devices handed out
            // earlier show the new name and formats too.
            auto& record = known_[id];
            if (!record) record = std::make_shared<CaptureDevice>();
            record->Id = id;
            record->Name = camera.description().toStdString();
            record->Formats.clear();
            for (const auto& format : camera.videoFormats())
                record->Formats.push_back(
                    {format.resolution().width(), format.resolution().height()});
            devices.push_back(record);
        }
        return devices;
    }

    std::shared_ptr<CaptureInput> OpenInput(const std::shared_ptr<CaptureDevice>& device) override {
        if (!device) return nullptr;
        // The device is looked up afresh by id, so one unplugged since it was listed gives null.
        for (const QCameraDevice& camera : QMediaDevices::videoInputs()) {
            if (camera.id().toStdString() != device->Id) continue;
            auto input = std::make_shared<QtCaptureInput>(device, camera);
            if (!input->Camera()->isAvailable()) return nullptr;
            // A raw pointer, because the input owns the camera and the camera's connection holds
            // the handler: a shared pointer there would keep the input alive for good.
            CaptureInput* raw = input.get();
            // With the camera as context the connection ends with it. Being queued, the handler
            // runs from the event loop and not inside the camera's own signal.
            QObject::connect(input->Camera(), &QCamera::errorOccurred, input->Camera(),
                             Guarded([this, raw](QCamera::Error error, const QString&) {
                                 if (error != QCamera::NoError) InputFailed(raw);
                             }),
                             Qt::QueuedConnection);
            return input;
        }
        return nullptr;
    }

    void Attach(CaptureInput* input, QVideoSink* sink, const std::string& preset) override {
        session_.setVideoSink(sink);
        auto* qtInput = dynamic_cast<QtCaptureInput*>(input);
        QCamera* camera = qtInput ? qtInput->Camera() : nullptr;
        // A camera being replaced is stopped first; the same one attached again is not stopped,
        // only given its format anew.
        if (camera_ && camera_ != camera) camera_->stop();
        camera_ = camera;
        session_.setCamera(camera);
        if (!camera) return;
        camera->setCameraFormat(FormatForPreset(camera->cameraDevice(), preset));
        if (running_) camera->start();
    }

    void SetRunning(bool running) override {
        // Kept even without a camera, so that a later Attach starts the one it is given.
        running_ = running;
        if (!camera_) return;
        if (running)
            camera_->start();
        else
            camera_->stop();
    }

private:
    QMediaCaptureSession session_;
    // Turns null by itself when the input is destroyed along with its camera.
    QPointer<QCamera> camera_;
    std::map<std::string, std::shared_ptr<CaptureDevice>> known_;
    bool running_ = false;
};

}  // namespace

std::shared_ptr<CaptureBackend> MakeQtCaptureBackend() {
    return std::make_shared<QtCaptureBackend>();
}

}  // namespace platform
