#pragma once
// Hands a call from one of our threads to the window thread's event loop. Calls run there in the
// order they were posted. The calls wait in a locked list of ours and only a bare wake-up goes
// through Qt, whose queued calls take futex locks that ThreadSanitizer cannot see: what a call
// carries is then ordered for it by our lock. Calls posted once the application has ended are
// dropped; as it quits, what waits can be run at once (RunPostedCalls), since its loop may not
// turn again.
#include <exception>
#include <functional>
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
    try {
        std::forward<F>(work)();
        return true;
    } catch (...) {
        ReportOnLoop(std::current_exception());
        return false;
    }
}

}  // namespace platform
