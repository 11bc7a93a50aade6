// The adding operations of the event log list: what is stored, where, with which header and
// borrowed state, and the writing of every stored event.
#include <charconv>
#include <string>
#include <string_view>

#include "log/UILogList.h"
#include "platform/Text.h"
#include "show/CommandLineEvent.h"
#include "show/ConnectionEvent.h"
#include "show/ContextChangeEvent.h"
#include "show/CueEvent.h"
#include "show/MacroEvent.h"
#include "show/TimeCodeEvent.h"

namespace {

using EOS::ConsoleTarget;

// What a line that only selects its target reads after the target's word, per kind; kinds
// without a prefix are never dropped.
const char* SelectionPrefix(ConsoleTarget type) {
    switch (type) {
        case ConsoleTarget::Cue:
            return "Cue ";
        case ConsoleTarget::IntensityPalette:
            return "Intensity Palette ";
        case ConsoleTarget::FocusPalette:
            return "Focus Palette ";
        case ConsoleTarget::ColorPalette:
            return "Color Palette ";
        case ConsoleTarget::BeamPalette:
            return "Beam Palette ";
        case ConsoleTarget::Preset:
            return "Preset ";
        case ConsoleTarget::Macro:
            return "Macro ";
        case ConsoleTarget::Sub:
            return "Sub ";
        default:
            return nullptr;
    }
}

// "5", "12.5": the shortest decimal that reads back as the number, never with an exponent.
std::string PlainNumber(double value) {
    char buffer[400];
    auto [end, error] =
        std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed);
    if (error != std::errc()) return {};
    return std::string(buffer, end);
}

// Every two blanks in a row become one, in one pass: four blanks become two.
std::string CollapseDoubleBlanks(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        out += text[i];
        if (text[i] == ' ' && i + 1 < text.size() && text[i + 1] == ' ') ++i;
    }
    return out;
}

// The text after the second colon, trimmed.
std::string_view Remainder(std::string_view command) {
    const std::size_t first = command.find(':');
    if (first == std::string_view::npos) return {};
    const std::size_t second = command.find(':', first + 1);
    if (second == std::string_view::npos) return {};
    return platform::TrimBlanks(command.substr(second + 1));
}

}  // namespace

bool UILogList::IsSelectionOnly(const CommandLineEvent& line) const {
    const char* prefix = SelectionPrefix(line.TargetType);
    if (!prefix) return false;
    const std::string_view remainder = Remainder(line.Command);
    if (platform::EqualsIgnoringCase(remainder, prefix + PlainNumber(line.TargetID) + " #"))
        return true;
    // The console writes a cue's own form ("Cue 2/5") there too.
    return line.TargetType == ConsoleTarget::Cue &&
           platform::EqualsIgnoringCase(CollapseDoubleBlanks(remainder),
                                        CollapseDoubleBlanks(line.Context) + " #");
}

const CommandLineEvent* UILogList::ActiveUsersNewestLine() const {
    const auto found = newestLineOfUser_.find(ActiveUserID);
    return found == newestLineOfUser_.end() ? nullptr : found->second.get();
}

void UILogList::StoreShown(const std::shared_ptr<LogEvent>& entry) {
    entry->Top = contentHeight_;
    EventList->LogEvents.push_back(entry);
    shown_.push_back(entry);
    contentHeight_ += entry->Height;
}

void UILogList::StoreHidden(const std::shared_ptr<LogEvent>& entry) {
    entry->Top = -100;
    entry->Height = 0;
    EventList->LogEvents.push_back(entry);
    Write(entry);
}

void UILogList::Write(const std::shared_ptr<LogEvent>& entry) {
    waitingWrites_.push_back(entry);
    WriteSoon();
}

void UILogList::WriteRecordOnly(const std::shared_ptr<LogEvent>& event) {
    if (event) Write(event);
}

void UILogList::AddCommandLineEvent(const std::shared_ptr<CommandLineEvent>& event) {
    if (!event) return;
    if (suppressContextChangeOnly && IsSelectionOnly(*event)) return;

    const CommandLineEvent* active = ActiveUsersNewestLine();
    if (event->UserID == ActiveUserID) {
        if (event->TargetType != ConsoleTarget::None) {
            // The active user's newest line decides; without one, a header only opens a log
            // that holds no command line at all.
            const bool header = active ? active->TargetType != event->TargetType ||
                                             active->TargetID != event->TargetID
                                       : !anyCommandLine_;
            if (header) StoreShown(std::make_shared<ContextChangeEvent>(event.get()));
        }
    } else if (active) {
        event->StateOverride = active->State;
        event->TargetOverride = active->TargetType;
    }

    newestLineOfUser_[event->UserID] = event;
    anyCommandLine_ = true;
    StoreShown(event);
    Write(event);
    RefreshViewSoon();
}

void UILogList::AddConnectionEvent(const std::shared_ptr<ConnectionEvent>& event) {
    if (!event) return;
    StoreShown(event);
    Write(event);
    RefreshViewSoon();
}

void UILogList::AddCueEvent(const std::shared_ptr<CueEvent>& event) {
    if (event) StoreHidden(event);
}

void UILogList::AddMacroEvent(const std::shared_ptr<MacroEvent>& event) {
    if (!event) return;
    if (const CommandLineEvent* active = ActiveUsersNewestLine()) {
        event->State = active->State;
        event->TargetType = active->TargetType;
    }
    StoreShown(event);
    Write(event);
    RefreshViewSoon();
}

void UILogList::AddTimeCodeEvent(const std::shared_ptr<TimeCodeEvent>& event) {
    if (event) StoreHidden(event);
}
