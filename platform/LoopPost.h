#pragma once
// Hands a call from one of our threads to the window thread's event loop. Calls run there in the
// order they were posted. The calls wait in a locked list of ours and only a bare wake-up goes
// through Qt, whose queued calls take futex locks that ThreadSanitizer cannot see: what a call
// carries is then ordered for it by our lock. Calls posted once the application has ended are
// dropped; as it quits, what waits can be run at once (RunPostedCalls), since its loop may not
// turn again.
#include <exception>
#include <functional>
#include <memory>
#include <utility>

namespace platform {

void PostToLoop(std::function<void()> call);

// Runs, here and now, the calls waiting at the moment it is called, in order. Only on the loop.
void RunPostedCalls();

// Hands what a thread of ours threw to the unhandled-exception handler, on the loop.
void ReportOnLoop(std::exception_ptr error) noexcept;

// The guard of a thread of ours: runs the work, and what it throws ends that work and goes to
// the unhandled-exception handler on the loop, never to std::terminate. False when it threw.
template <typename F>
bool GuardOffLoop(F&& work) noexcept {
    std::exception_ptr error;
    try {
        std::forward<F>(work)();
        return true;
    } catch (...) {
        error = std::current_exception();
    }
    // Handed on only once the catch has let go of it: the loop then holds the last reference,
    // and the exception ends on the loop's thread, after the handler has read it.
    ReportOnLoop(std::move(error));
    return false;
}

// Posts the calls of one owner that lives on the window thread: they run, through PostToLoop and
// in its order, only while the token lives. Made and dropped on the window thread; Post may be
// called from any thread. What a dropped call holds is let go on whichever thread drops it.
class LoopPostToken {
public:
    LoopPostToken() : alive_(std::make_shared<bool>(true)) {}
    ~LoopPostToken() { *alive_ = false; }
    LoopPostToken(const LoopPostToken&) = delete;
    LoopPostToken& operator=(const LoopPostToken&) = delete;

    void Post(std::function<void()> call) const;

private:
    // Written and read on the window thread only.
    const std::shared_ptr<bool> alive_;
};

}  // namespace platform
