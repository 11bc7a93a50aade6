#pragma once
// A header in the event log: the target the active user now works on. Never written to the
// log file.
#include <string>

#include "show/EOS.h"
#include "show/LogEvent.h"

class CommandLineEvent;

class ContextChangeEvent : public LogEvent {
public:
    // Copies state, target and time from the command line, when one is given.
    explicit ContextChangeEvent(const CommandLineEvent* event);

    std::string Context;  // the command line's target word
    EOS::ConsoleState State = EOS::ConsoleState::Unknown;
    double TargetID = 0;
    EOS::ConsoleTarget TargetType = EOS::ConsoleTarget::Unknown;

protected:
    std::shared_ptr<LogRowView> GenerateUIObject(UILogList* list) override;
};
