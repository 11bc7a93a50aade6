#pragma once
// The live camera drawn over a movie view. It takes the newest frame of the application's
// capture session and paints it filling itself at the layer's opacity, held to 0..1; clicks
// pass through to what lies below. An empty frame (capture off, a camera lost) clears the
// picture, so a frozen frame never passes for live. While the layer is invisible the frames are
// only kept, neither converted nor repainted.
#include <QImage>
#include <QVideoFrame>
#include <QVideoSink>
#include <QWidget>

#include "media/OverlayLayer.h"

namespace platform {
class CaptureSession;
}

class CaptureOverlay : public QWidget {
public:
    explicit CaptureOverlay(QWidget* parent = nullptr);
    ~CaptureOverlay() override;

    // Starts taking frames from the session (none: no picture) at opacity 0.
    void Open(platform::CaptureSession* session);

    // Its opacity is the overlay's state; the control bar steps it.
    platform::OverlayLayer& Layer() { return layer_; }
    bool HasPicture() const { return sink_.videoFrame().isValid(); }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void OnFrame(const QVideoFrame& frame);

    platform::OverlayLayer layer_;
    QVideoSink sink_;
    platform::CaptureSession* session_ = nullptr;
    // The sink's newest frame as an image, made when a paint first shows it; null until then.
    QImage picture_;
};
