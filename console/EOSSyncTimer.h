#pragma once
// The console link's sync timer: every 20 ms it sends the oldest queued request, and it stops
// itself on the first tick that finds the queue empty. Tests call RunAction() to tick.
#include "platform/Timer.h"

class EOSOSC;

class EOSSyncTimer : public platform::Timer {
public:
    static constexpr int kPeriodMs = 20;

    explicit EOSSyncTimer(EOSOSC* link);

    // The link whose queue this timer drains; it owns the timer.
    EOSOSC* EOS = nullptr;

    void Event_Action();
};
