#pragma once
// One entry of the event log: its moment, its row view (made on demand) and its record for the
// hourly log file.
#include <cstdint>
#include <memory>
#include <optional>

#include "platform/DateTime.h"
#include "platform/Json.h"
#include "show/LogRowViews.h"

class LogEvent : public std::enable_shared_from_this<LogEvent> {
public:
    // EventTime = the moment of the event being handled (Clock::EventMoment), local time: a
    // message from outside is dated by its arrival.
    LogEvent();
    // An event whose time is known, such as one read back from a log file: no clock read.
    explicit LogEvent(const platform::DateTime& eventTime);
    virtual ~LogEvent() = default;
    LogEvent(const LogEvent&) = delete;
    LogEvent& operator=(const LogEvent&) = delete;

    double Duration = 0;  // seconds; only a cue event sets it
    std::optional<platform::DateTime> EventTime;
    std::int64_t Height = 0;  // row height in the event log
    std::shared_ptr<LogRowView> LogItem;
    std::int64_t Top = 0;  // row position in the event log's content

    // Makes the row view when there is none; kinds without a row view stay without.
    void CreateUIObject(UILogList* list);
    // The log record with "TimeStamp" (EventTime, seconds since 1970) last; nothing for a kind
    // that is never written, or without an EventTime.
    std::optional<platform::Json> Dict() const;
    bool HasUIObject() const { return LogItem != nullptr; }
    void PurgeUIObject();

protected:
    virtual std::shared_ptr<LogRowView> GenerateUIObject(UILogList*) { return nullptr; }
    // The record without "TimeStamp"; nothing for a kind that is never written.
    virtual std::optional<platform::Json> GetDictionary() const { return std::nullopt; }
};
