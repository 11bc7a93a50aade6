#pragma once
// A macro the console fired.
#include <cstdint>
#include <string>

#include "show/EOS.h"
#include "show/LogEvent.h"

class MacroEvent : public LogEvent {
public:
    // The number is truncated toward zero: 12.9 gives 12, -3.7 gives -3.
    MacroEvent(double number, std::string value);

    std::int64_t Number = 0;
    EOS::ConsoleState State = EOS::ConsoleState::Unknown;      // set by the event log list
    EOS::ConsoleTarget TargetType = EOS::ConsoleTarget::None;  // set by the event log list
    std::string Value;

protected:
    std::shared_ptr<LogRowView> GenerateUIObject(UILogList* list) override;
    std::optional<platform::Json> GetDictionary() const override;
};
