#pragma once
// Appends log events to the hourly log files in the Preferences folder: one file per local
// clock hour, one line per event, "<seconds since 1970, four decimals>: <compact JSON record>".
// The event log list calls WriteLog for every event it stores.
#include <string>

#include "platform/Errors.h"
#include "platform/Json.h"

class LogEvent;

// The log file could not be opened, created or written.
class LogFileError : public platform::RuntimeException {
public:
    using platform::RuntimeException::RuntimeException;
};

class LogFileWriter {
public:
    // Writes nothing for a null event, one without an EventTime, or one without a record. A new
    // file starts with its "FileCreated" line. Each line goes to the file in one write and is
    // flushed to the disk before the call returns. Throws LogFileError when the file cannot be
    // written.
    static void WriteLog(const LogEvent* event);

    // "1781512800.2500", with a point whatever the locale.
    static std::string FormatStamp(double secondsFrom1970);
    // One line with its line feed.
    static std::string FormatLine(double secondsFrom1970, const platform::Json& record);
};
