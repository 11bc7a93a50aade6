#include "moviepane/CaptureOverlay.h"

#include <QPainter>
#include <QVideoFrame>
#include <algorithm>
#include <cmath>

#include "platform/CaptureSession.h"
#include "platform/Guard.h"

CaptureOverlay::CaptureOverlay(QWidget* parent) : QWidget(parent) {
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setFocusPolicy(Qt::NoFocus);
    connect(&sink_, &QVideoSink::videoFrameChanged, this,
            [this](const QVideoFrame& frame) { platform::Guard([&] { OnFrame(frame); }); });
    layer_.OpacityChanged.Set([this] { update(); });
}

CaptureOverlay::~CaptureOverlay() {
    // A session that went first has left Shared(); its fan-out holds the sink weakly anyway.
    if (session_ && session_ == platform::CaptureSession::Shared()) session_->RemovePreview(&sink_);
}

void CaptureOverlay::Open(platform::CaptureSession* session) {
    if (session_) session_->RemovePreview(&sink_);
    session_ = session;
    if (session_) session_->AddPreview(&sink_);
    layer_.SetOpacity(0);
}

void CaptureOverlay::OnFrame(const QVideoFrame& frame) {
    picture_ = frame.isValid() ? frame.toImage() : QImage();
    update();
}

void CaptureOverlay::paintEvent(QPaintEvent*) {
    double opacity = layer_.Opacity();
    opacity = std::isfinite(opacity) ? std::clamp(opacity, 0.0, 1.0) : 0.0;
    if (picture_.isNull() || opacity <= 0) return;
    QPainter g(this);
    g.setRenderHint(QPainter::SmoothPixmapTransform, true);
    g.setOpacity(opacity);
    g.drawImage(rect(), picture_);
}
