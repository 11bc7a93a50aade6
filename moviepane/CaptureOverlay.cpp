#include "moviepane/CaptureOverlay.h"

#include <QPainter>
#include <algorithm>
#include <cmath>

#include "media/CaptureSession.h"
#include "platform/Guard.h"

namespace {

double ShownOpacity(double opacity) {
    return std::isfinite(opacity) ? std::clamp(opacity, 0.0, 1.0) : 0.0;
}

}  // namespace

CaptureOverlay::CaptureOverlay(QWidget* parent) : QWidget(parent) {
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setFocusPolicy(Qt::NoFocus);
    connect(&sink_, &QVideoSink::videoFrameChanged, this,
            [this](const QVideoFrame& frame) { platform::Guard([&] { OnFrame(frame); }); });
    layer_.OpacityChanged.Set([this] { update(); });
}

CaptureOverlay::~CaptureOverlay() {
    // A session that went first has left Shared(); its fan-out holds the sink weakly anyway.
    if (session_ && session_ == platform::CaptureSession::Shared.Get())
        session_->RemovePreview(&sink_);
}

void CaptureOverlay::Open(platform::CaptureSession* session) {
    if (session_) session_->RemovePreview(&sink_);
    session_ = session;
    if (session_) session_->AddPreview(&sink_);
    layer_.SetOpacity(0);
}

void CaptureOverlay::OnFrame(const QVideoFrame& frame) {
    picture_ = QImage();
    // The camera runs whether or not its picture shows; a hidden overlay repainted every frame
    // would repaint the movie under it too. An empty frame still clears what shows.
    if (!frame.isValid() || ShownOpacity(layer_.Opacity()) > 0) update();
}

void CaptureOverlay::paintEvent(QPaintEvent*) {
    const double opacity = ShownOpacity(layer_.Opacity());
    const QVideoFrame frame = sink_.videoFrame();
    if (!frame.isValid() || opacity <= 0) return;
    if (picture_.isNull()) picture_ = frame.toImage();
    QPainter g(this);
    g.setRenderHint(QPainter::SmoothPixmapTransform, true);
    g.setOpacity(opacity);
    g.drawImage(rect(), picture_);
}
