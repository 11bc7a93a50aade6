#pragma once
// Hands a call from one of our threads to the window thread's event loop. Calls run there in the
// order they were posted. The calls wait in a locked list of ours and only a bare wake-up goes
// through Qt, whose queued calls take futex locks that ThreadSanitizer cannot see: what a call
// carries is then ordered for it by our lock. Calls still waiting when the application ends are
// dropped.
#include <functional>
#include <memory>

namespace platform {

void PostToLoop(std::function<void()> call);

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
