/*
 * Each tick has the link send its next request, or stops the timer when there is no link.
 */
#include "console/EOSSyncTimer.h"

#include "console/EOSOSC.h"

EOSSyncTimer::EOSSyncTimer(EOSOSC* link) : EOS(link) {
    SetPeriod(kPeriodMs);
    Action.Set([this] { Event_Action(); });
}

void EOSSyncTimer::Event_Action() {
    if (!EOS) {
        SetRunMode(Mode::Off);
        return;
    }
    EOS->SendNextSyncRequest();
}
