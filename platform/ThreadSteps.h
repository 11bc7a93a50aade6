#pragma once
// Steps of our threads where a test can step in: hold a thread there, throw from it as a fault
// would, or act between two of its reads. The program sets no hook; a step then costs one atomic
// load.
namespace platform {

enum class ThreadStep {
    // The arrival watch has read a connection's count of bytes received, and not yet the clock
    // that dates them.
    ArrivalCounted,
    // A movie's log read is about to hand on a piece of what it read (its span, a chunk of
    // events, its end).
    MovieLogPiece,
};

using ThreadStepHook = void (*)(ThreadStep step);
// Called at each step on the thread that takes it; nullptr: none (as in the program).
void ReplaceThreadStepHook(ThreadStepHook hook);
void AtThreadStep(ThreadStep step);

}  // namespace platform
