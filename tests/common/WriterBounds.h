#pragma once
// Smaller bounds on what waits for the log's writer, for the logs a case makes while it stands,
// so that a case reaches them with thousands of lines rather than a hundred thousand.
#include "log/ShowLog.h"

namespace testsupport {

class ScopedWriterBounds {
public:
    explicit ScopedWriterBounds(const ShowLog::WriterBounds& bounds) {
        ShowLog::ReplaceWriterBounds(bounds);
    }
    ~ScopedWriterBounds() { ShowLog::ReplaceWriterBounds(ShowLog::DefaultWriterBounds()); }
    ScopedWriterBounds(const ScopedWriterBounds&) = delete;
    ScopedWriterBounds& operator=(const ScopedWriterBounds&) = delete;
};

// The program's bounds on what waits, with the writer keeping at most `kept` lines.
inline ShowLog::WriterBounds KeepingAtMost(std::size_t kept) {
    ShowLog::WriterBounds bounds = ShowLog::DefaultWriterBounds();
    bounds.kept = kept;
    return bounds;
}

}  // namespace testsupport
