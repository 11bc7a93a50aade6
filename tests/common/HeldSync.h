#pragma once
// Takes the place of the system's sync (platform::ReplaceSync) for a test: each call can be held
// until the test lets it go, slowed by a fixed time, or skipped (for tests that write tens of
// thousands of lines and look at what the lines hold, not at the disk). Calls are counted. The
// real sync runs after the hold or delay, so what was written does reach the disk.
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "platform/Files.h"

namespace testsupport {

class HeldSync {
public:
    enum class Mode { Real, Held, Slowed, Skipped };

    explicit HeldSync(Mode mode = Mode::Real, std::chrono::milliseconds delay = {}) {
        State& state = Shared();
        {
            std::lock_guard lock(state.mutex);
            state.mode = mode;
            state.delay = delay;
            state.dataSyncs = 0;
            state.waiting = 0;
        }
        platform::ReplaceSync(&Sync);
    }
    ~HeldSync() {
        LetGo();
        platform::ReplaceSync(nullptr);
    }
    HeldSync(const HeldSync&) = delete;
    HeldSync& operator=(const HeldSync&) = delete;

    // From now on, syncs wait until LetGo.
    void Hold() {
        std::lock_guard lock(Shared().mutex);
        Shared().mode = Mode::Held;
    }
    void LetGo() {
        {
            std::lock_guard lock(Shared().mutex);
            if (Shared().mode == Mode::Held) Shared().mode = Mode::Real;
        }
        Shared().changed.notify_all();
    }
    // Whether a sync is held now, waiting up to the deadline for one to come.
    bool WaitUntilASyncIsHeld(std::chrono::milliseconds deadline) {
        std::unique_lock lock(Shared().mutex);
        return Shared().changed.wait_for(lock, deadline, [] { return Shared().waiting > 0; });
    }
    bool ASyncIsHeld() {
        std::lock_guard lock(Shared().mutex);
        return Shared().waiting > 0;
    }
    // Data syncs (fdatasync) since this was made.
    int DataSyncs() {
        std::lock_guard lock(Shared().mutex);
        return Shared().dataSyncs;
    }

private:
    struct State {
        std::mutex mutex;
        std::condition_variable changed;
        Mode mode = Mode::Real;
        std::chrono::milliseconds delay{};
        int dataSyncs = 0;
        int waiting = 0;
    };
    static State& Shared() {
        static State state;
        return state;
    }

    static int Sync(int fd, bool dataOnly) {
        State& state = Shared();
        Mode mode;
        std::chrono::milliseconds delay;
        {
            std::unique_lock lock(state.mutex);
            if (dataOnly) ++state.dataSyncs;
            if (state.mode == Mode::Held) {
                ++state.waiting;
                state.changed.notify_all();
                state.changed.wait(lock, [&] { return state.mode != Mode::Held; });
                --state.waiting;
            }
            mode = state.mode;
            delay = state.delay;
        }
        if (mode == Mode::Skipped) return 0;
        if (mode == Mode::Slowed) std::this_thread::sleep_for(delay);
        return dataOnly ? ::fdatasync(fd) : ::fsync(fd);
    }
};

}  // namespace testsupport
