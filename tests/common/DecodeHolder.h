#pragma once
// Holds every movie decode thread that comes to one step (platform::ReplaceDecodeHold), or only
// the first few, until the test lets it go, and counts who came where: the window must go on
// while a decoder is held.
#include <array>
#include <condition_variable>
#include <limits>
#include <mutex>

#include "media/MovieEngine.h"

namespace testsupport {

class DecodeHolder {
public:
    // Holds the first `holds` threads that come to `step`; those after go on (0: none is held).
    explicit DecodeHolder(platform::DecodeStep step, int holds = std::numeric_limits<int>::max()) {
        std::lock_guard guard(lock_);
        held_ = step;
        holdsLeft_ = holds;
        letGo_ = false;
        waiting_ = 0;
        arrived_ = {};
        platform::ReplaceDecodeHold(&Hold);
    }
    ~DecodeHolder() {
        LetGo();
        platform::ReplaceDecodeHold(nullptr);
    }
    DecodeHolder(const DecodeHolder&) = delete;
    DecodeHolder& operator=(const DecodeHolder&) = delete;

    int Waiting() const {
        std::lock_guard guard(lock_);
        return waiting_;
    }
    int Arrived(platform::DecodeStep step) const {
        std::lock_guard guard(lock_);
        return arrived_[static_cast<std::size_t>(step)];
    }
    void LetGo() {
        {
            std::lock_guard guard(lock_);
            letGo_ = true;
        }
        wake_.notify_all();
    }

private:
    static void Hold(platform::DecodeStep step) {
        std::unique_lock guard(lock_);
        ++arrived_[static_cast<std::size_t>(step)];
        if (step != held_ || holdsLeft_ == 0) return;
        --holdsLeft_;
        ++waiting_;
        wake_.wait(guard, [] { return letGo_; });
        --waiting_;
    }

    static inline std::mutex lock_;
    static inline std::condition_variable wake_;
    static inline platform::DecodeStep held_ = platform::DecodeStep::Open;
    static inline int holdsLeft_ = 0;
    static inline bool letGo_ = true;
    static inline int waiting_ = 0;
    static inline std::array<int, 3> arrived_{};
};

}  // namespace testsupport
