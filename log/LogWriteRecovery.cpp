#include "log/LogWriteRecovery.h"

#include <string>
#include <vector>

#include "log/LogFileWriter.h"
#include "platform/Dialogs.h"

LogWriteRecovery::LogWriteRecovery(Writer writer) : writer_(std::move(writer)) {}

void LogWriteRecovery::Write(const std::shared_ptr<LogEvent>& event) {
    Write(std::span<const std::shared_ptr<LogEvent>>(&event, 1));
}

void LogWriteRecovery::Write(std::span<const std::shared_ptr<LogEvent>> events) {
    if (events.empty() && kept_.empty()) return;
    std::deque<std::shared_ptr<LogEvent>> batch = kept_;
    batch.insert(batch.end(), events.begin(), events.end());
    const std::string reason = Attempt(std::move(batch));
    if (kept_.empty()) {
        failing_ = false;
        return;
    }
    if (!failing_) {
        failing_ = true;
        Warn(reason);
    }
}

std::size_t LogWriteRecovery::WriteKept() {
    if (!kept_.empty()) Attempt(kept_);
    return kept_.size();
}

std::string LogWriteRecovery::Attempt(std::deque<std::shared_ptr<LogEvent>> events) {
    std::vector<const LogEvent*> batch;
    batch.reserve(events.size());
    for (const auto& event : events) batch.push_back(event.get());

    std::vector<std::size_t> unwritten;
    std::string reason;
    try {
        writer_(batch);
        kept_.clear();
        return reason;
    } catch (const LogBatchError& error) {
        unwritten = error.Unwritten;
        reason = error.what();
    } catch (const LogFileError& error) {
        for (std::size_t i = 0; i < batch.size(); ++i) unwritten.push_back(i);
        reason = error.what();
    }

    std::deque<std::shared_ptr<LogEvent>> stillKept;
    for (std::size_t position : unwritten) {
        if (position < events.size()) stillKept.push_back(events[position]);
    }
    while (stillKept.size() > kMaxKept) {
        stillKept.pop_front();
        ++lostLines_;
    }
    kept_ = std::move(stillKept);
    return reason;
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
