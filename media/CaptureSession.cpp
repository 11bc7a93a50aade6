/*
 * Gathers input and preset changes into one Attach call on the backend and spreads the frames that
 * come back over the previews. A frame goes from the sink into the fan-out on the thread that
 * delivers it, and from there to the previews on the event loop. The mutex guards only the newest
 * frame and the pending flag; the preview list has no lock, so it belongs to the loop's thread.
 */
#include "media/CaptureSession.h"

#include <algorithm>
#include <charconv>

namespace platform {

CaptureFanout::CaptureFanout() = default;

void CaptureFanout::Push(const QVideoFrame& frame) {
    std::lock_guard lock(mutex_);
    newest_ = frame;
    // The delivery already posted will pick up this frame: three pushes before the loop runs post
    // once and show only the third.
    if (pending_) return;
    pending_ = true;
    // Dropped when the fan-out is gone before the loop gets to it.
    token_.Post([this] { Deliver(); });
}

void CaptureFanout::Deliver() {
    QVideoFrame frame;
    {
        // The lock ends before the previews are called, so a Push on the capture thread does not
        // wait for them. With pending_ cleared, the next Push posts again.
        std::lock_guard lock(mutex_);
        frame = std::move(newest_);
        newest_ = QVideoFrame();
        pending_ = false;
    }
    if (!frame.isValid()) return;
    for (const auto& preview : previews_) {
        if (preview) preview->setVideoFrame(frame);
    }
}

void CaptureFanout::AddPreview(QVideoSink* sink) {
    if (!sink) return;
    // Previews destroyed without being removed leave null entries, which are swept out here.
    previews_.erase(std::remove(previews_.begin(), previews_.end(), nullptr), previews_.end());
    if (std::find(previews_.begin(), previews_.end(), sink) == previews_.end())
        previews_.emplace_back(sink);
}

void CaptureFanout::RemovePreview(QVideoSink* sink) {
    previews_.erase(
        std::remove_if(previews_.begin(), previews_.end(),
                       [sink](const QPointer<QVideoSink>& p) { return !p || p == sink; }),
        previews_.end());
}

void CaptureFanout::Clear() {
    {
        std::lock_guard lock(mutex_);
        // pending_ stays set: a delivery already posted still runs, and finds an invalid frame
        // unless a newer one was pushed.
        newest_ = QVideoFrame();
    }
    for (const auto& preview : previews_) {
        if (preview) preview->setVideoFrame(QVideoFrame());
    }
}

CaptureSession::CaptureSession(std::shared_ptr<CaptureBackend> backend)
    : backend_(std::move(backend)) {
    // The sink may be fed on the capture thread; Push is safe there.
    QObject::connect(
        &sink_, &QVideoSink::videoFrameChanged, &fanout_,
        [this](const QVideoFrame& frame) { fanout_.Push(frame); }, Qt::DirectConnection);
    backend_->InputFailed.Set([this](CaptureInput* failed) {
        // A late report about an input since replaced must not drop the current one.
        if (!input_ || input_.get() != failed) return;
        // Taken before the reset, which may destroy the input that holds it.
        auto device = input_->Device();
        input_.reset();
        Apply();
        InputFailed(device);
    });
}

CaptureSession::~CaptureSession() {
    // The handler captures this, and the shared backend may outlive the session.
    backend_->InputFailed.Clear();
    Shared.ClearIf(this);
}

void CaptureSession::BeginConfiguration() {
    ++configurationDepth_;
    Called("BeginConfiguration");
}

void CaptureSession::CommitConfiguration() {
    if (configurationDepth_ > 0) --configurationDepth_;
    Called("CommitConfiguration");
    // With nested configurations only the outermost commit applies: depth 2 falls to 1 and nothing
    // is attached yet.
    if (configurationDepth_ == 0 && changed_) Apply();
}

void CaptureSession::AddInput(std::shared_ptr<CaptureInput> input) {
    Called("AddInput");
    input_ = std::move(input);
    changed_ = true;
    if (configurationDepth_ == 0) Apply();
}

void CaptureSession::RemoveInput(const std::shared_ptr<CaptureInput>& input) {
    Called("RemoveInput");
    if (!input || input != input_) return;
    input_.reset();
    changed_ = true;
    if (configurationDepth_ == 0) Apply();
}

void CaptureSession::SetSessionPreset(std::string preset) {
    Called("SetSessionPreset " + preset);
    preset_ = std::move(preset);
    changed_ = true;
    if (configurationDepth_ == 0) Apply();
}

bool CaptureSession::SupportsPreset(const CaptureDevice& device, const std::string& preset) {
    if (preset == "High" || preset == "Medium" || preset == "Low") return true;
    auto x = preset.find('x');
    if (x == std::string::npos) return false;
    int width = 0, height = 0;
    auto w = std::from_chars(preset.data(), preset.data() + x, width);
    auto h = std::from_chars(preset.data() + x + 1, preset.data() + preset.size(), height);
    // Both numbers must fill their whole part: "640x480" passes, while "640x480p" stops short of
    // the end and "x480" has no width.
    if (w.ec != std::errc() || h.ec != std::errc() || w.ptr != preset.data() + x ||
        h.ptr != preset.data() + preset.size())
        return false;
    return std::any_of(device.Formats.begin(), device.Formats.end(), [&](const CaptureFormat& f) {
        return f.Width == width && f.Height == height;
    });
}

void CaptureSession::StartRunning() {
    Called("StartRunning");
    running_ = true;
    backend_->SetRunning(true);
}

void CaptureSession::StopRunning() {
    Called("StopRunning");
    running_ = false;
    backend_->SetRunning(false);
}

void CaptureSession::Apply() {
    changed_ = false;
    backend_->Attach(input_.get(), &sink_, preset_);
    // No input: no preview may keep showing the last picture.
    if (!input_) fanout_.Clear();
}

}  // namespace platform
