/*
 * Stamps an event with its time and makes or drops its row view on demand.
 */
#include "show/LogEvent.h"

#include "platform/Clock.h"

LogEvent::LogEvent() : EventTime(platform::Clock::EventMoment()) {}

LogEvent::LogEvent(const platform::DateTime& eventTime) : EventTime(eventTime) {}

void LogEvent::CreateUIObject(UILogList* list) {
    if (LogItem) return;
    LogItem = GenerateUIObject(list);
}

std::optional<platform::Json> LogEvent::Dict() const {
    std::optional<platform::Json> record = GetDictionary();
    if (!record || !EventTime) return std::nullopt;
    (*record)["TimeStamp"] = EventTime->SecondsFrom1970();
    return record;
}

void LogEvent::PurgeUIObject() {
    if (!LogItem) return;
    // The member is emptied before Close runs, so HasUIObject already answers false during it,
    // while the local pointer keeps the row alive.
    std::shared_ptr<LogRowView> row = std::move(LogItem);
    LogItem = nullptr;
    row->Close();
}
