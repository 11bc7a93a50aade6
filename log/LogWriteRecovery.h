#pragma once
// Hands the event log's events to the log-file writer and keeps the ones it could not write,
// so that a full disk or a blocked hour file loses nothing while it lasts: the kept events are
// written, oldest first, in the same batch as the next event. The user is warned once per run
// of failures, not once per event.
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <span>
#include <string>

class LogEvent;

class LogWriteRecovery {
public:
    // Writes a batch in order; throws LogFileError (or LogBatchError naming the events it could
    // not write) on failure.
    using Writer = std::function<void(std::span<const LogEvent* const> events)>;

    explicit LogWriteRecovery(Writer writer);

    // Writes the kept events, then this one. A failure to write keeps what was not written
    // and warns when it starts a run of failures; any other error passes to the caller, and
    // the kept events stay kept.
    void Write(const std::shared_ptr<LogEvent>& event);
    // The same for several events in their order, in one batch.
    void Write(std::span<const std::shared_ptr<LogEvent>> events);

    // One last attempt at the kept events, without a warning; how many still could not be
    // written.
    std::size_t WriteKept();

    std::size_t KeptCount() const { return kept_.size(); }
    bool Failing() const { return failing_; }

    // Beyond this the oldest kept event is dropped and counted as lost.
    static constexpr std::size_t kMaxKept = 10000;

private:
    // Writes the events in order and keeps those that were not written; the reason of the
    // failure, empty when everything was written.
    std::string Attempt(std::deque<std::shared_ptr<LogEvent>> events);
    void Warn(const std::string& reason);

    Writer writer_;
    std::deque<std::shared_ptr<LogEvent>> kept_;
    bool failing_ = false;
    std::int64_t lostLines_ = 0;  // not yet told
};
