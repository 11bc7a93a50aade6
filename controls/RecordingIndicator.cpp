/*
 * Turns a clocked position between 0 and 100 into the capsule's red. Each tick moves the position
 * and asks for a repaint, and painting works the colour out afresh from that position.
 */
#include "controls/RecordingIndicator.h"

#include <QPainter>
#include <algorithm>
#include <cmath>

#include "controls/RecordingApp.h"

RecordingIndicator::RecordingIndicator(QWidget* parent) : platform::Canvas(parent) {
    pulseTimer_.SetPeriod(100);
    pulseTimer_.SetRunMode(platform::Timer::Mode::Off);
    pulseTimer_.Action.Set([this] { TImerEvent(); });
    if (auto* app = RecordingApp::Registered.Get()) app->RecordingIndicators().push_back(this);
}

RecordingIndicator::~RecordingIndicator() {
    auto* app = RecordingApp::Registered.Get();
    if (!app) return;
    auto& list = app->RecordingIndicators();
    list.erase(std::remove(list.begin(), list.end(), this), list.end());
}

void RecordingIndicator::SetRecording(bool value) {
    if (value) {
        pulseTimer_.SetRunMode(platform::Timer::Mode::Multiple);
        return;
    }
    pulseTimer_.SetRunMode(platform::Timer::Mode::Off);
    // The direction survives a stop: if the pulse was falling, the next recording's first tick
    // clamps -10 to 0 and stays black.
    position_ = 0;
    Invalidate();
}

void RecordingIndicator::TImerEvent() {
    const std::int64_t sum = position_ + offset_;
    position_ = static_cast<std::int64_t>(std::min(100.0, std::max(0.0, double(sum))));
    // Clamping lands exactly on the ends, where the step turns: 90, 100, then 90 again.
    if (position_ == 0) {
        offset_ = 10;
    } else if (position_ == 100) {
        offset_ = -10;
    }
    Refresh();
}

// Truncated: position 50 gives 127.
int RecordingIndicator::Red() const { return static_cast<int>((position_ * 255) / 100.0); }

void RecordingIndicator::Event_Paint(QPainter& g) {
    const double h = height();
    g.setPen(Qt::NoPen);
    g.setBrush(QColor(Red(), 0, 0));
    g.drawRoundedRect(QRectF(0, 0, width(), h), h / 2, h / 2);
}
