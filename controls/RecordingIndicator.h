#pragma once
// Shows whether OBS is recording: a black capsule that, while recording, pulses from black to
// full red and back, one step every 100 ms. It enters itself in the application's list of
// recording indicators when it is made and leaves it when it goes, so it follows the
// application's recording state.
#include <cstdint>

#include "platform/Canvas.h"
#include "platform/Timer.h"

class RecordingIndicator : public platform::Canvas {
public:
    explicit RecordingIndicator(QWidget* parent = nullptr);
    ~RecordingIndicator() override;

    // True starts the pulse (the first step comes with the next tick); False stops it, goes
    // black and asks for a repaint.
    void SetRecording(bool value);

    // One pulse step; the pulse clock's tick.
    void TImerEvent();
    platform::Timer& PulseTimer() { return pulseTimer_; }

    // The red component the capsule is drawn with now.
    int Red() const;

protected:
    void Event_Paint(QPainter& g) override;

private:
    std::int64_t position_ = 0;
    std::int64_t offset_ = 10;
    platform::Timer pulseTimer_;
};
