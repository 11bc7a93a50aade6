#pragma once
// One small thread of the movie views' own, for the work that must not hold the window: joining
// the decode thread of a movie closed or replaced, which finishes its packet first. Work runs
// there one item at a time, in the order given. The queue is a plain locked list rather than
// Qt's queued calls, whose futex locks ThreadSanitizer cannot see.
#include <functional>

namespace platform::moviechores {

// Runs `work` on the thread, which starts on first use.
void Run(std::function<void()> work);

// Waits up to `timeoutMs` for everything given so far to be done; true when it was.
bool WaitUntilIdle(int timeoutMs);

}  // namespace platform::moviechores
