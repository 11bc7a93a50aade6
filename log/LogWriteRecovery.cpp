#include "log/LogWriteRecovery.h"

#include <string>

#include "platform/Dialogs.h"

void LogWriteRecovery::Told(const platform::FileWriter::Report& report) {
    kept_ = report.kept;
    dropped_ += report.dropped.size();
    const bool failing = !report.failure.empty() || kept_ > 0;
    const bool changed = failing != failing_;
    failing_ = failing;
    // A warning tells of the lines lost before its run of failures began.
    if (changed && failing) Warn(report.failure);
    lostLines_ += static_cast<std::int64_t>(report.dropped.size());
    if (changed) FailingChanged(failing);
}

void LogWriteRecovery::Warn(const std::string& reason) {
    std::string text = "The event log could not be written (" + reason +
                       "). Events are kept and written when writing works again.";
    if (lostLines_ > 0) {
        text += " " + std::to_string(lostLines_) + (lostLines_ == 1 ? " line was" : " lines were") +
                " lost earlier because too many were waiting.";
        lostLines_ = 0;
    }
    platform::Dialogs::Notice("event-log-write", text);
}
