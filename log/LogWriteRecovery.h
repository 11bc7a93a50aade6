#pragma once
// The window's side of the hour files' writer: what it was told of the lines it could not write.
// The writer keeps such lines and writes them, oldest first, with the next ones, as many as the
// disk takes; this follows its reports, warns the user once per run of failures (not once per
// line), and says while the log cannot be written, so that the window can show it until writing
// works again.
#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/Event.h"
#include "platform/FileWriter.h"

class LogWriteRecovery {
public:
    // Beyond this many kept lines the writer drops the oldest, and they are lost.
    static constexpr std::size_t kMaxKept = 10000;

    // Follows one report of the writer.
    void Told(const platform::FileWriter::Report& report);

    // Lines the writer keeps for a retry, as last told.
    std::size_t KeptCount() const { return kept_; }
    // Lines of the run dropped past kMaxKept.
    std::size_t DroppedCount() const { return dropped_; }
    bool Failing() const { return failing_; }

    // Raised as a run of failures starts (true) and as writing works again (false).
    platform::Event<void(bool failing)> FailingChanged;

private:
    void Warn(const std::string& reason);

    std::size_t kept_ = 0;
    std::size_t dropped_ = 0;
    bool failing_ = false;
    std::int64_t lostLines_ = 0;  // not yet told
};
