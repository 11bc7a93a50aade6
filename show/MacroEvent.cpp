#include "show/MacroEvent.h"

#include <cmath>
#include <limits>

namespace {

std::int64_t TruncateToInteger(double value) {
    if (std::isnan(value)) return 0;
    // Clamp first: converting an out-of-range double is undefined.
    constexpr double kLimit = 9.2e18;
    if (value >= kLimit) return std::numeric_limits<std::int64_t>::max();
    if (value <= -kLimit) return std::numeric_limits<std::int64_t>::min();
    return static_cast<std::int64_t>(std::trunc(value));
}

}  // namespace

MacroEvent::MacroEvent(double number, std::string value)
    : Number(TruncateToInteger(number)), Value(std::move(value)) {
    Height = 22;
}

std::shared_ptr<LogRowView> MacroEvent::GenerateUIObject(UILogList*) {
    LogRowViewFactory* factory = LogRowViewFactory::Get();
    return factory ? factory->MakeMacroRow(*this) : nullptr;
}

std::optional<platform::Json> MacroEvent::GetDictionary() const {
    platform::Json record = platform::Json::object();
    record["EventType"] = "Macro";
    record["Number"] = Number;
    record["Value"] = Value;
    return record;
}
