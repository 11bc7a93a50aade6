#pragma once
// The header the log shows above the active user's line when that user's target changes: the
// state bars, a band in the colour of the target's kind, and the target's kind, number and
// label. It has no time stamp; the time-stamp column is an indent, so its bars line up with
// the command-line and macro rows.
#include "log/uiLogItem.h"
#include "platform/Label.h"
#include "platform/Rectangle.h"

class ContextChangeEvent;

class uiLogItemTargetHeader : public uiLogItem {
public:
    // Without an event the header keeps its design look.
    explicit uiLogItemTargetHeader(const ContextChangeEvent* event);

    platform::Rectangle* HeaderBG() const { return headerBG_; }
    platform::Rectangle* indicatorState1() const { return indicatorState1_; }
    platform::Label* HeaderText() const { return headerText_; }
    platform::Rectangle* indicatorState2() const { return indicatorState2_; }

protected:
    void UpdateTimeStampVisibility(bool visible) override;

private:
    platform::Rectangle* headerBG_;
    platform::Rectangle* indicatorState1_;
    platform::Label* headerText_;
    platform::Rectangle* indicatorState2_;
};
