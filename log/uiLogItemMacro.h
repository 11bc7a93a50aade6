#pragma once
// The row of a fired macro: state bar, time stamp, second state bar, target bar and a rounded
// badge with the macro's text. Its state and target are the active user's when the macro was
// logged.
#include <string>

#include "log/uiLogItem.h"
#include "platform/DateTime.h"
#include "platform/Label.h"
#include "platform/Rectangle.h"
#include "show/EOS.h"

class MacroEvent;

class uiLogItemMacro : public uiLogItem {
public:
    // Without an event the row keeps its controls as built.
    uiLogItemMacro(const MacroEvent* event, const platform::DateTime::Names& names);

    platform::Rectangle* MacroBG() const { return macroBG_; }
    platform::Rectangle* indicatorTargetType() const { return indicatorTargetType_; }
    platform::Label* MacroLabel() const { return macroLabel_; }
    platform::Rectangle* indicatorState2() const { return indicatorState2_; }
    platform::Rectangle* indicatorState1() const { return indicatorState1_; }
    platform::Label* TimeStampLabel() const { return timeStampLabel_; }

    int MinimumWidth = 0;  // nothing reads it

    void SetIndicatorState(EOS::ConsoleState state);
    void SetMacroValue(const std::string& text);
    void SetTargetType(EOS::ConsoleTarget target);
    void SetTimeStampValue(const std::string& text);

protected:
    void UpdateTimeStampVisibility(bool visible) override;

private:
    platform::Rectangle* macroBG_;
    platform::Rectangle* indicatorTargetType_;
    platform::Label* macroLabel_;
    platform::Rectangle* indicatorState2_;
    platform::Rectangle* indicatorState1_;
    platform::Label* timeStampLabel_;
};
