#pragma once
// The window's side of the hour files' writer: what it was told of the lines it could not write
// and of the syncs that failed. The writer keeps such lines and tries them again on its own,
// oldest first with the next ones, as many as the disk takes, and writes the lines of a failed
// sync again in place before it syncs them once more; this follows its reports, warns the user
// once per run of failures (not once per line), tells lines lost as soon as they are dropped (in
// the failure's notice, which then no longer says they are kept), says as writing works again
// that the log is written again, and says while the log cannot be written, so that the window can
// show it until writing works again.
#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/Event.h"
#include "platform/FileWriter.h"

class LogWriteRecovery {
public:
    // Beyond this many kept lines the writer drops the oldest, and they are lost. Kept lines
    // count toward the log's bound on what waits for the writer, past which the console is no
    // longer read; this sits above that bound (100,000), what the console's link has queued and
    // one more read of it (16,384 packets and 256 KiB, some 8,000 of the shortest), with room for
    // hours of OBS's and the program's own events, which still come while the console is held.
    static constexpr std::size_t kMaxKept = 150000;

    // Follows one report of the writer or the syncer.
    void Told(const platform::FileWriter::Report& report);

    // Lines the writer keeps for a retry, and their bytes, as last told.
    std::size_t KeptCount() const { return kept_; }
    std::size_t KeptBytes() const { return keptBytes_; }
    // Lines of the run dropped past the writer's limit, and those of them whose loss the user was
    // told.
    std::size_t DroppedCount() const { return dropped_; }
    std::size_t DroppedToldCount() const { return dropped_ - static_cast<std::size_t>(lostLines_); }
    // Lines dropped since the present run of failures began.
    std::size_t DroppedInRun() const { return droppedInRun_; }
    // A write fails, lines are kept, or a sync failed and its lines wait for the next one.
    bool Failing() const { return writeFailing_ || !syncFailure_.empty(); }
    // Why, as last told.
    std::string Failure() const { return writeFailure_.empty() ? syncFailure_ : writeFailure_; }

    // Raised as a run of failures starts (true) and as writing works again (false).
    platform::Event<void(bool failing)> FailingChanged;

private:
    void Warn(const std::string& reason);
    void TellLoss(std::size_t droppedNow);
    void TellWrittenAgain();

    static constexpr const char* kFailureNotice = "event-log-write";

    std::size_t kept_ = 0;
    std::size_t keptBytes_ = 0;
    std::size_t dropped_ = 0;
    std::size_t droppedInRun_ = 0;
    bool writeFailing_ = false;
    std::string writeFailure_;
    std::string syncFailure_;
    std::int64_t lostLines_ = 0;  // not yet told
};
