#include "show/CommandLineEvent.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cstddef>
#include <utility>

#include "platform/Text.h"

namespace {

using platform::EqualsIgnoringCase;
using platform::IsBlank;
using platform::StartsWithIgnoringCase;
using platform::TrimBlanks;

bool IsLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool IsDigit(char c) { return c >= '0' && c <= '9'; }
// The number a run of digits and points begins with: "1.2.3" gives 1.2, ".5" gives 0.5, an
// empty run or a lone point 0.
double LeadingNumber(std::string_view run) {
    std::size_t length = 0;
    while (length < run.size() && IsDigit(run[length])) ++length;
    if (length < run.size() && run[length] == '.') {
        ++length;
        while (length < run.size() && IsDigit(run[length])) ++length;
    }
    double value = 0;
    auto [end, error] =
        std::from_chars(run.data(), run.data() + length, value, std::chars_format::fixed);
    (void)end;
    return error == std::errc() ? value : 0.0;
}

struct ContextMatch {
    bool matched = false;
    std::string_view word;    // the first run of letters and white space
    std::string_view number;  // the run of digits and points right after it
};

// The search for "([a-zA-Z\s]+)([\d\.]*)" (the pattern's two later groups can always match
// empty, so they never change the first two): the first run of letters and white space, taken
// whole, then the digits and points that follow it.
ContextMatch MatchContext(std::string_view context) {
    ContextMatch match;
    std::size_t start = 0;
    while (start < context.size() && !IsLetter(context[start]) && !IsBlank(context[start])) ++start;
    if (start == context.size()) return match;
    std::size_t end = start;
    while (end < context.size() && (IsLetter(context[end]) || IsBlank(context[end]))) ++end;
    std::size_t numberEnd = end;
    while (numberEnd < context.size() && (IsDigit(context[numberEnd]) || context[numberEnd] == '.'))
        ++numberEnd;
    match.matched = true;
    match.word = context.substr(start, end - start);
    match.number = context.substr(end, numberEnd - end);
    return match;
}

}  // namespace

EOS::ConsoleTarget CommandLineEvent::TargetForWord(std::string_view word) {
    using EOS::ConsoleTarget;
    static constexpr std::array<std::pair<std::string_view, ConsoleTarget>, 14> kWords = {{
        {"Cue", ConsoleTarget::Cue},
        {"Intensity Palette", ConsoleTarget::IntensityPalette},
        {"Focus Palette", ConsoleTarget::FocusPalette},
        {"Color Palette", ConsoleTarget::ColorPalette},
        {"Beam Palette", ConsoleTarget::BeamPalette},
        {"Preset", ConsoleTarget::Preset},
        {"Effect", ConsoleTarget::Effect},
        {"Sub", ConsoleTarget::Sub},
        {"Fader", ConsoleTarget::Fader},
        {"Event", ConsoleTarget::Event},
        {"Macro", ConsoleTarget::Macro},
        {"Snapshot", ConsoleTarget::Snapshot},
        {"Curve", ConsoleTarget::Curve},
        {"Magic Sheet", ConsoleTarget::MagicSheet},
    }};
    const std::string_view trimmed = TrimBlanks(word);
    for (const auto& [text, target] : kWords)
        if (EqualsIgnoringCase(trimmed, text)) return target;
    return ConsoleTarget::Unknown;
}

CommandLineEvent::CommandLineEvent(std::string text, std::int64_t user)
    : CommandLineEvent(std::move(text), user, platform::DateTime()) {}

CommandLineEvent::CommandLineEvent(std::string text, std::int64_t user,
                                   const platform::DateTime& eventTime)
    : LogEvent(eventTime), Command(std::move(text)), UserID(user) {
    Height = 22;
    const std::string_view command = Command;

    if (StartsWithIgnoringCase(command, "LIVE:")) {
        State = EOS::ConsoleState::Live;
    } else if (StartsWithIgnoringCase(command, "BLIND:") ||
               StartsWithIgnoringCase(command, "PATCH")) {
        State = EOS::ConsoleState::Blind;
    }

    const std::size_t firstColon = command.find(':');
    if (firstColon == std::string_view::npos) {
        TargetType = EOS::ConsoleTarget::None;
        return;
    }
    const std::size_t secondColon = command.find(':', firstColon + 1);
    if (secondColon == std::string_view::npos) {
        TargetType = EOS::ConsoleTarget::None;
        return;
    }
    Context = std::string(TrimBlanks(command.substr(firstColon + 1, secondColon - firstColon - 1)));

    const ContextMatch match = MatchContext(Context);
    if (match.matched) {
        TargetTypeString = std::string(TrimBlanks(match.word));
        TargetID = LeadingNumber(match.number);
    } else {
        TargetTypeString = Context;
        TargetID = 0;
    }
    TargetType = TargetForWord(TargetTypeString);
}

std::shared_ptr<LogRowView> CommandLineEvent::GenerateUIObject(UILogList* list) {
    LogRowViewFactory* factory = LogRowViewFactory::Registered.Get().get();
    return factory ? factory->MakeConsoleRow(*this, list) : nullptr;
}

std::optional<platform::Json> CommandLineEvent::GetDictionary() const {
    platform::Json record = platform::Json::object();
    record["EventType"] = "CommandLine";
    record["UserID"] = UserID;
    record["Command"] = Command;
    record["Context"] = Context;
    switch (State) {
        case EOS::ConsoleState::Live:
            record["State"] = "Live";
            break;
        case EOS::ConsoleState::Blind:
            record["State"] = "Blind";
            break;
        default:
            record["State"] = "Unknown";
            break;
    }
    return record;
}
