#pragma once
// A test that reads an hour file or a saved file after the program wrote it waits for the writer
// first: the lines go to the writer thread at the end of the turn and reach the file a moment
// later, seconds later on a busy disk.
#include <chrono>
#include <string>

#include "log/ShowLog.h"
#include "platform/FileWriter.h"
#include "tests/common/TestSupport.h"

namespace testsupport {

// Waits until the log has nothing left to write: every line handed over (this turn's too) is
// written, or kept by a failing disk, and every whole-file save is done; written, not
// necessarily synced. With its reports told. On expiry it says so, naming `what` and what is
// still waiting; false then.
inline bool LogWritten(ShowLog& log, const std::string& what = "the show's log written",
                       int timeoutMs = kSlowFactMs) {
    return WaitFor(
        [&] {
            log.WriteWaiting();
            platform::FileWriter::Drain(std::chrono::milliseconds(50),
                                        platform::FileWriter::Until::Written);
            return log.DiskState().notWritten == log.KeptLogLines();
        },
        timeoutMs, what,
        [&] {
            const ShowLog::NotOnDisk state = log.DiskState();
            return std::to_string(state.notWritten) + " lines not written (" +
                   std::to_string(log.KeptLogLines()) + " of them kept), " +
                   std::to_string(state.notConfirmed) + " not confirmed";
        });
}

}  // namespace testsupport
