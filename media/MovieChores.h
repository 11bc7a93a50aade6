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

// Ends the thread once everything given so far is done, as the application goes. It waits no
// longer than its own bound nor, once the program quits, than what is left of the quit's one
// bound; false when work was still running then, which is left to the process's end. Work given
// later starts a thread again.
bool Quit();

}  // namespace platform::moviechores
