#pragma once
// Holds our threads at one step (platform::ReplaceThreadStepHook) and lets them pass one at a
// time, or throws there once, as a fault would: for the cases that show what the window sees
// of a thread between its steps. Waits without running the event loop, so the window takes
// nothing meanwhile.
#include <chrono>
#include <condition_variable>
#include <mutex>

#include "platform/Errors.h"
#include "platform/ThreadSteps.h"

namespace testsupport {

class StepHolder {
public:
    explicit StepHolder(platform::ThreadStep step) {
        std::lock_guard guard(lock_);
        held_ = step;
        passes_ = 0;
        reached_ = 0;
        throwAt_ = 0;
        letGo_ = false;
        platform::ReplaceThreadStepHook(&Hold);
    }
    ~StepHolder() {
        LetGo();
        platform::ReplaceThreadStepHook(nullptr);
    }
    StepHolder(const StepHolder&) = delete;
    StepHolder& operator=(const StepHolder&) = delete;

    // Lets `count` more arrivals at the step pass.
    void Pass(int count = 1) {
        {
            std::lock_guard guard(lock_);
            passes_ += count;
        }
        wake_.notify_all();
    }
    // Lets every arrival pass from now on.
    void LetGo() {
        {
            std::lock_guard guard(lock_);
            letGo_ = true;
        }
        wake_.notify_all();
    }
    // The `arrival`-th arrival at the step (from 1) throws instead of passing.
    void ThrowAt(int arrival) {
        std::lock_guard guard(lock_);
        throwAt_ = arrival;
    }
    // Arrivals at the step so far, passed or waiting.
    int Reached() const {
        std::lock_guard guard(lock_);
        return reached_;
    }
    // Waits, up to the time, until `count` arrivals came to the step.
    bool WaitUntilReached(int count, std::chrono::milliseconds timeout) const {
        std::unique_lock guard(lock_);
        return wake_.wait_for(guard, timeout, [&] { return reached_ >= count; });
    }

private:
    static void Hold(platform::ThreadStep step) {
        std::unique_lock guard(lock_);
        if (step != held_) return;
        const int arrival = ++reached_;
        wake_.notify_all();
        if (arrival == throwAt_) throw platform::RuntimeException("thrown at a held step");
        wake_.wait(guard, [&] { return letGo_ || passes_ >= arrival; });
    }

    static inline std::mutex lock_;
    static inline std::condition_variable wake_;
    static inline platform::ThreadStep held_ = platform::ThreadStep::ArrivalCounted;
    static inline int passes_ = 0;
    static inline int reached_ = 0;
    static inline int throwAt_ = 0;
    static inline bool letGo_ = true;
};

}  // namespace testsupport
