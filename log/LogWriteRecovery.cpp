#include "log/LogWriteRecovery.h"

#include <string>

#include "platform/Dialogs.h"

namespace {

std::string LostText(std::int64_t lines) {
    return std::to_string(lines) + (lines == 1 ? " line was" : " lines were") +
           " lost earlier because too many were waiting.";
}

}  // namespace

void LogWriteRecovery::Told(const platform::FileWriter::Report& report) {
    const bool wasFailing = Failing();
    if (report.fromSyncer) {
        syncFailure_ = report.syncFailure;
    } else if (report.roundEnd) {
        kept_ = report.kept;
        keptBytes_ = report.keptBytes;
        dropped_ += report.dropped.size();
        writeFailing_ = !report.failure.empty() || kept_ > 0;
        if (!report.failure.empty()) writeFailure_ = report.failure;
        if (!writeFailing_) writeFailure_.clear();
    }
    const bool failing = Failing();
    // A warning tells of the lines lost before its run of failures began.
    if (failing && !wasFailing) Warn(Failure());
    lostLines_ += static_cast<std::int64_t>(report.dropped.size());
    if (!failing && wasFailing) TellWrittenAgain();
    if (failing != wasFailing) FailingChanged(failing);
}

void LogWriteRecovery::Warn(const std::string& reason) {
    std::string text = "The event log could not be written (" + reason +
                       "). Events are kept and written when writing works again.";
    // Lost lines not told yet (a run that ended with the program's quit) go with it.
    if (lostLines_ > 0) {
        text += " " + LostText(lostLines_);
        lostLines_ = 0;
    }
    // A notice still open from an earlier run says this run's reason.
    if (!platform::Dialogs::ReplaceNotice(kFailureNotice, text))
        platform::Dialogs::Notice(kFailureNotice, text);
}

void LogWriteRecovery::TellWrittenAgain() {
    std::string text = "The event log is written again.";
    if (lostLines_ > 0) text += " " + LostText(lostLines_);
    // The notice of the failure, while open, no longer says what is past: it says this instead.
    // Closed, only a loss is told again.
    if (platform::Dialogs::ReplaceNotice(kFailureNotice, text)) {
        lostLines_ = 0;
        return;
    }
    if (lostLines_ <= 0) return;
    lostLines_ = 0;
    platform::Dialogs::Notice("event-log-lost", text);
}
