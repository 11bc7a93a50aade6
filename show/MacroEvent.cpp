/*
 * Keeps a macro's whole number and text, and hands them out as a log row or a JSON record.
 */
#include "show/MacroEvent.h"

#include "platform/Variant.h"

MacroEvent::MacroEvent(double number, std::string value)
    : Number(platform::Variant::DoubleToInt64(number)), Value(std::move(value)) {
    Height = 22;
}

std::shared_ptr<LogRowView> MacroEvent::GenerateUIObject(UILogList*) {
    LogRowViewFactory* factory = LogRowViewFactory::Registered.Get().get();
    return factory ? factory->MakeMacroRow(*this) : nullptr;
}

// State and TargetType are left out, so the record alone cannot restore them.
std::optional<platform::Json> MacroEvent::GetDictionary() const {
    platform::Json record = platform::Json::object();
    record["EventType"] = "Macro";
    record["Number"] = Number;
    record["Value"] = Value;
    return record;
}
