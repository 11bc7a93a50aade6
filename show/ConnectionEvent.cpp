/*
 * Carries a link message with its two flags to a log row and to a JSON record.
 */
#include "show/ConnectionEvent.h"

ConnectionEvent::ConnectionEvent(std::string message, bool error, bool success)
    : Error(error), Message(std::move(message)), Success(success) {
    Height = 16;
}

// Gives null while no row factory is registered.
std::shared_ptr<LogRowView> ConnectionEvent::GenerateUIObject(UILogList*) {
    LogRowViewFactory* factory = LogRowViewFactory::Registered.Get().get();
    return factory ? factory->MakeConnectionRow(Message, Error, Success) : nullptr;
}

// Both flags are recorded, as neither is derived from the other.
std::optional<platform::Json> ConnectionEvent::GetDictionary() const {
    platform::Json record = platform::Json::object();
    record["EventType"] = "Connection";
    record["Error"] = Error;
    record["Success"] = Success;
    record["Message"] = Message;
    return record;
}
