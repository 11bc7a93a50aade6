#include "log/LogWriteRecovery.h"

#include <string>

#include "platform/Dialogs.h"

namespace {

std::string LostText(std::size_t lines) {
    return std::to_string(lines) + (lines == 1 ? " event was" : " events were") + " lost";
}

}  // namespace

void LogWriteRecovery::Told(const platform::FileWriter::Report& report) {
    const bool wasFailing = Failing();
    if (!wasFailing) droppedInRun_ = 0;
    if (report.fromSyncer) {
        syncFailure_ = report.syncFailure;
    } else if (report.roundEnd) {
        kept_ = report.kept;
        keptBytes_ = report.keptBytes;
        dropped_ += report.dropped.size();
        droppedInRun_ += report.dropped.size();
        writeFailing_ = !report.failure.empty() || kept_ > 0;
        if (!report.failure.empty()) writeFailure_ = report.failure;
        if (!writeFailing_) writeFailure_.clear();
    }
    const bool failing = Failing();
    // A loss is told at once: the run's warning says it, or the notice says it from now on.
    lostLines_ += static_cast<std::int64_t>(report.dropped.size());
    if (failing && !wasFailing)
        Warn(Failure());
    else if (!report.dropped.empty())
        TellLoss(report.dropped.size());
    if (!failing && wasFailing) TellWrittenAgain();
    if (failing != wasFailing) FailingChanged(failing);
}

namespace {

std::string FailureText(const std::string& reason, std::size_t lost) {
    std::string text = "The event log could not be written (" + reason + "). ";
    if (lost == 0) return text + "Events are kept and written when writing works again.";
    return text + LostText(lost) +
           ": too many were waiting for the disk. Newer events are kept and written when writing "
           "works again.";
}

}  // namespace

void LogWriteRecovery::Warn(const std::string& reason) {
    const std::string text = FailureText(reason, droppedInRun_);
    lostLines_ = 0;
    // A notice still open from an earlier run says this run's reason.
    if (!platform::Dialogs::ReplaceNotice(kFailureNotice, text))
        platform::Dialogs::Notice(kFailureNotice, text);
}

void LogWriteRecovery::TellLoss(std::size_t droppedNow) {
    const std::string text = FailureText(Failure(), droppedInRun_);
    const bool first = droppedNow == droppedInRun_;
    lostLines_ = 0;
    // The run's first loss shows the notice again if it was closed; later ones only change it.
    if (!platform::Dialogs::ReplaceNotice(kFailureNotice, text) && first)
        platform::Dialogs::Notice(kFailureNotice, text);
}

void LogWriteRecovery::TellWrittenAgain() {
    std::string text = "The event log is written again.";
    if (droppedInRun_ > 0) text += " " + LostText(droppedInRun_) + " while it could not be.";
    // The notice of the failure, while open, no longer says what is past: it says this instead.
    // A loss was told as it came.
    platform::Dialogs::ReplaceNotice(kFailureNotice, text);
}
