#include "show/CommandLineEvent.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cstddef>
#include <cstdint>
#include <utility>

#include "platform/Clock.h"
#include "platform/Text.h"

namespace {

using platform::EqualsIgnoringAsciiCase;
using platform::IsBlank;
using platform::StartsWithIgnoringAsciiCase;
using platform::TrimBlanks;

// What each byte is, looked up once rather than tested range by range: a command line is
// read for every line the console executes and for every one read back from the log.
enum CharClass : unsigned char { kLetter = 1, kBlank = 2, kDigit = 4, kPoint = 8 };
constexpr std::array<unsigned char, 256> kCharClasses = [] {
    std::array<unsigned char, 256> classes{};
    for (int c = 0; c < 256; ++c) {
        const char ch = static_cast<char>(c);
        if ((ch >= 'a' && ch <= 'z') || (ch >= 'A' && ch <= 'Z')) classes[c] |= kLetter;
        if (IsBlank(ch)) classes[c] |= kBlank;
        if (ch >= '0' && ch <= '9') classes[c] |= kDigit;
        if (ch == '.') classes[c] |= kPoint;
    }
    return classes;
}();
bool Is(char c, unsigned char classes) {
    return (kCharClasses[static_cast<unsigned char>(c)] & classes) != 0;
}
bool IsDigit(char c) { return Is(c, kDigit); }
// The number a run of digits and points begins with: "1.2.3" gives 1.2, ".5" gives 0.5, an
// empty run or a lone point 0.
double LeadingNumber(std::string_view run) {
    std::size_t length = 0;
    while (length < run.size() && IsDigit(run[length])) ++length;
    if (length < run.size() && run[length] == '.') {
        ++length;
        while (length < run.size() && IsDigit(run[length])) ++length;
    }
    // Up to fifteen digits the mantissa and the power of ten are exact, so one division rounds
    // correctly; the usual target number takes this way.
    static constexpr double kPowersOfTen[] = {1e0, 1e1, 1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                              1e8, 1e9, 1e10, 1e11, 1e12, 1e13, 1e14, 1e15};
    if (length <= 16) {
        std::uint64_t mantissa = 0;
        int digits = 0;
        int decimals = -1;  // -1 until the point
        for (std::size_t i = 0; i < length; ++i) {
            if (run[i] == '.') {
                decimals = 0;
                continue;
            }
            mantissa = mantissa * 10 + static_cast<unsigned>(run[i] - '0');
            ++digits;
            if (decimals >= 0) ++decimals;
        }
        if (digits == 0) return 0;
        if (digits <= 15 && decimals <= 0) return static_cast<double>(mantissa);
        if (digits <= 15) return static_cast<double>(mantissa) / kPowersOfTen[decimals];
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
    while (start < context.size() && !Is(context[start], kLetter | kBlank)) ++start;
    if (start == context.size()) return match;
    std::size_t end = start;
    while (end < context.size() && Is(context[end], kLetter | kBlank)) ++end;
    std::size_t numberEnd = end;
    while (numberEnd < context.size() && Is(context[numberEnd], kDigit | kPoint)) ++numberEnd;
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
    // The console's own spelling first: whole bytes compared, no case folding.
    for (const auto& [text, target] : kWords)
        if (trimmed == text) return target;
    for (const auto& [text, target] : kWords)
        if (EqualsIgnoringAsciiCase(trimmed, text)) return target;
    return ConsoleTarget::Unknown;
}

CommandLineEvent::CommandLineEvent(std::string_view text, std::int64_t user)
    : CommandLineEvent(text, user, platform::Clock::EventMoment()) {}

CommandLineEvent::CommandLineEvent(std::string_view text, std::int64_t user,
                                   const platform::DateTime& eventTime,
                                   std::pmr::memory_resource* memory)
    : LogEvent(eventTime),
      Command(text, memory),
      Context(memory),
      TargetTypeString(memory),
      UserID(user) {
    Height = 22;
    const std::string_view command = Command;

    // The console writes its states in capitals: those bytes are compared whole first.
    const auto startsWith = [command](std::string_view prefix) {
        return command.starts_with(prefix) || StartsWithIgnoringAsciiCase(command, prefix);
    };
    if (startsWith("LIVE:")) {
        State = EOS::ConsoleState::Live;
    } else if (startsWith("BLIND:") || startsWith("PATCH")) {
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
    // Both start empty: an append copies without an assignment's checks for overlap.
    Context.append(TrimBlanks(command.substr(firstColon + 1, secondColon - firstColon - 1)));

    const ContextMatch match = MatchContext(Context);
    if (match.matched) {
        TargetTypeString.append(TrimBlanks(match.word));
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
    record["Command"] = std::string(Command);
    record["Context"] = std::string(Context);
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
