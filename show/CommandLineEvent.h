#pragma once
// One executed command line of one console user, parsed into the console's state and the
// command's target.
#include <cstdint>
#include <memory_resource>
#include <string>
#include <string_view>

#include "show/EOS.h"
#include "show/LogEvent.h"

class CommandLineEvent : public LogEvent {
public:
    // Never fails, whatever the text.
    CommandLineEvent(std::string_view text, std::int64_t user);
    // With the time it was logged, for readers of the log files. The texts are kept in `memory`,
    // which must outlive the event: a reader makes tens of thousands of events at once and
    // gives them one block of memory rather than an allocation each.
    CommandLineEvent(std::string_view text, std::int64_t user, const platform::DateTime& eventTime,
                     std::pmr::memory_resource* memory = std::pmr::get_default_resource());

    std::pmr::string Command;  // the text as given, not trimmed
    std::pmr::string Context;  // the second ":" field, trimmed; empty with at most one colon
    EOS::ConsoleState State = EOS::ConsoleState::Unknown;
    EOS::ConsoleState StateOverride = EOS::ConsoleState::Unknown;
    double TargetID = 0;
    EOS::ConsoleTarget TargetOverride = EOS::ConsoleTarget::None;
    EOS::ConsoleTarget TargetType = EOS::ConsoleTarget::Unknown;
    std::pmr::string TargetTypeString;  // the target word, e.g. "Intensity Palette"
    std::int64_t UserID = 0;

    // The target kind of a command-line word, ignoring letter case; Unknown when none.
    static EOS::ConsoleTarget TargetForWord(std::string_view word);

protected:
    std::shared_ptr<LogRowView> GenerateUIObject(UILogList* list) override;
    std::optional<platform::Json> GetDictionary() const override;
};
