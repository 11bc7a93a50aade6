#pragma once
// A message of the console link: connected, or an error.
#include <string>

#include "show/LogEvent.h"

class ConnectionEvent : public LogEvent {
public:
    ConnectionEvent(std::string message, bool error, bool success);

    bool Error = false;
    std::string Message;
    bool Success = false;

protected:
    std::shared_ptr<LogRowView> GenerateUIObject(UILogList* list) override;
    std::optional<platform::Json> GetDictionary() const override;
};
