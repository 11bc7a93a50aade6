#pragma once
// Asks whether to stop the current OBS recording and, when nobody answers, chooses Continue by
// itself after a ten-second countdown. At most one is open; the application keeps it in its
// StopRecordingPopover so that the OBS link can close it when recording stops elsewhere. It
// shows without taking the keyboard: only a click on it, or Return and Escape once the user
// has clicked into it, answer it.
#include <QPushButton>
#include <cstdint>

#include "platform/Label.h"
#include "platform/Popover.h"
#include "platform/Rectangle.h"
#include "platform/Timer.h"

class winStopRecordingPopover : public platform::Popover {
public:
    winStopRecordingPopover();
    ~winStopRecordingPopover() override;

    // The open prompt, or a new one.
    static winStopRecordingPopover* Instance();

    // Seconds left before Continue is pressed by itself.
    std::int64_t CountDown = 10;

    platform::Rectangle* WindowBorder;
    QPushButton* btnStopRecord;
    QPushButton* btnCancel;
    platform::Label* Label1;
    platform::Label* Prompt;
    platform::Timer& Timer1() { return timer1_; }

    void btnStopRecord_Pressed();
    void btnCancel_Pressed();
    void Timer1_Action();

protected:
    void Event_Closing() override;

private:
    platform::Timer timer1_;
};
