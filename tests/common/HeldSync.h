#pragma once
// Takes the place of the system's sync (platform::ReplaceSync) for a test: each call can be held
// until the test lets it go (all at once, or one at a time), slowed by a fixed time, failed (-1,
// EIO, as a disk that cannot write back answers), or skipped (for tests that write tens of
// thousands of lines and look at what the lines hold, not at the disk). Calls are counted. The
// real sync runs after the hold or delay, so what was written does reach the disk.
//
// HeldWrite does the same for the writes of the platform layer (platform::ReplaceWriteGate):
// held before they begin, let go all at once or one at a time, or failed with an errno.
//
// Either can be kept to the files whose path holds a given part (OnlyFilesNamed): the others'
// calls go on as the system's, uncounted.
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>

#include "platform/Files.h"

namespace testsupport {

// What HeldSync and HeldWrite share: a mode, counts of calls, and the holding of them. One of
// each lives for the whole test program, so that a call on its way out of a hold as the test's
// object goes still finds it.
class HeldCalls {
public:
    enum class Mode { Real, Held, Slowed, Failed, Skipped };

    // From now on, calls wait until LetGo or LetOneGo.
    void Hold() { Set(Mode::Held); }
    // Every held call goes on, and later ones are not held.
    void LetGo() {
        {
            std::lock_guard lock(mutex_);
            if (mode_ == Mode::Held) mode_ = Mode::Real;
            passes_ = 0;
        }
        changed_.notify_all();
    }
    // One held call (the next to come, when none waits yet) goes on; the others stay held.
    void LetOneGo() {
        {
            std::lock_guard lock(mutex_);
            ++passes_;
        }
        changed_.notify_all();
    }
    // From now on calls are held, fail, or go on as the system's (Real).
    void Set(Mode mode, std::chrono::milliseconds delay = {}) {
        {
            std::lock_guard lock(mutex_);
            mode_ = mode;
            delay_ = delay;
        }
        changed_.notify_all();
    }
    // Whether `count` calls are held now, waiting up to the deadline for them to come.
    bool WaitUntilHeld(std::chrono::milliseconds deadline, int count = 1) {
        std::unique_lock lock(mutex_);
        return changed_.wait_for(lock, deadline, [&] { return waiting_ >= count; });
    }
    int Waiting() {
        std::lock_guard lock(mutex_);
        return waiting_;
    }
    // Passes given and not yet taken by a call.
    int Passes() {
        std::lock_guard lock(mutex_);
        return passes_;
    }
    // Calls since the last Reset, those that failed, and data syncs among them.
    int Calls() {
        std::lock_guard lock(mutex_);
        return calls_;
    }
    int Failed() {
        std::lock_guard lock(mutex_);
        return failed_;
    }
    int DataSyncs() {
        std::lock_guard lock(mutex_);
        return dataSyncs_;
    }
    void Reset(Mode mode, std::chrono::milliseconds delay) {
        std::lock_guard lock(mutex_);
        mode_ = mode;
        delay_ = delay;
        calls_ = failed_ = dataSyncs_ = passes_ = 0;
        onlyFilesNamed_.clear();
    }
    // From now on only calls for files whose path holds `part` are held, slowed, failed or
    // counted; empty: every call.
    void OnlyFilesNamed(std::string part) {
        std::lock_guard lock(mutex_);
        onlyFilesNamed_ = std::move(part);
    }
    // Whether the call on the descriptor is one of those.
    bool Applies(int fd) {
        std::string part;
        {
            std::lock_guard lock(mutex_);
            part = onlyFilesNamed_;
        }
        if (part.empty()) return true;
        char path[4096];
        const std::string link = "/proc/self/fd/" + std::to_string(fd);
        const ssize_t length = ::readlink(link.c_str(), path, sizeof path);
        return length > 0 &&
               std::string(path, static_cast<std::size_t>(length)).find(part) != std::string::npos;
    }

    // What the call is to do once any hold is over: go on (after the delay), fail, or skip.
    Mode Pass(bool dataSync = false) {
        std::unique_lock lock(mutex_);
        ++calls_;
        if (dataSync) ++dataSyncs_;
        if (mode_ == Mode::Held) {
            ++waiting_;
            changed_.notify_all();
            changed_.wait(lock, [&] { return mode_ != Mode::Held || passes_ > 0; });
            if (mode_ == Mode::Held) --passes_;
            --waiting_;
            changed_.notify_all();
        }
        const Mode mode = mode_ == Mode::Held ? Mode::Real : mode_;
        if (mode == Mode::Failed) ++failed_;
        const std::chrono::milliseconds delay = delay_;
        lock.unlock();
        if (mode == Mode::Slowed) std::this_thread::sleep_for(delay);
        return mode;
    }

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    Mode mode_ = Mode::Real;
    std::chrono::milliseconds delay_{};
    int calls_ = 0;
    int waiting_ = 0;
    int passes_ = 0;
    int failed_ = 0;
    int dataSyncs_ = 0;
    std::string onlyFilesNamed_;
};

// What a test holds of HeldCalls: one of a kind at a time, its hook in place while it lives.
template <class Kind>
class HeldHook {
public:
    using Mode = HeldCalls::Mode;

    HeldHook(const HeldHook&) = delete;
    HeldHook& operator=(const HeldHook&) = delete;

    void Hold() { Calls().Hold(); }
    void LetGo() { Calls().LetGo(); }
    void LetOneGo() { Calls().LetOneGo(); }
    // From now on calls are held, fail, are slowed, or go on (Real).
    void Set(Mode mode, std::chrono::milliseconds delay = {}) { Calls().Set(mode, delay); }
    void OnlyFilesNamed(std::string part) { Calls().OnlyFilesNamed(std::move(part)); }
    int HeldNow() { return Calls().Waiting(); }
    // The calls of this kind, for a test that steps them itself.
    static HeldCalls& Calls() {
        static HeldCalls calls;
        return calls;
    }

protected:
    HeldHook(Mode mode, std::chrono::milliseconds delay) {
        Calls().Reset(mode, delay);
        Kind::Install(true);
    }
    ~HeldHook() {
        Calls().Set(Mode::Real);
        Kind::Install(false);
    }
};

class HeldSync : public HeldHook<HeldSync> {
public:
    explicit HeldSync(Mode mode = Mode::Real, std::chrono::milliseconds delay = {})
        : HeldHook(mode, delay) {}

    bool WaitUntilASyncIsHeld(std::chrono::milliseconds deadline, int count = 1) {
        return Calls().WaitUntilHeld(deadline, count);
    }
    bool ASyncIsHeld() { return Calls().Waiting() > 0; }
    // Data syncs (fdatasync) since this was made, and syncs that failed.
    int DataSyncs() { return Calls().DataSyncs(); }
    int FailedSyncs() { return Calls().Failed(); }

    static void Install(bool on) { platform::ReplaceSync(on ? &Sync : nullptr); }

private:
    static int Sync(int fd, bool dataOnly) {
        if (!Calls().Applies(fd)) return dataOnly ? ::fdatasync(fd) : ::fsync(fd);
        switch (Calls().Pass(dataOnly)) {
            case Mode::Skipped:
                return 0;
            case Mode::Failed:
                errno = EIO;
                return -1;
            default:
                return dataOnly ? ::fdatasync(fd) : ::fsync(fd);
        }
    }
};

class HeldWrite : public HeldHook<HeldWrite> {
public:
    // A failed write answers ENOSPC, as a full disk does.
    explicit HeldWrite(Mode mode = Mode::Held) : HeldHook(mode, {}) {}

    bool WaitUntilAWriteIsHeld(std::chrono::milliseconds deadline, int count = 1) {
        return Calls().WaitUntilHeld(deadline, count);
    }
    int Writes() { return Calls().Calls(); }

    static void Install(bool on) { platform::ReplaceWriteGate(on ? &Gate : nullptr); }

private:
    static int Gate(int fd) {
        if (!Calls().Applies(fd)) return 0;
        return Calls().Pass() == Mode::Failed ? ENOSPC : 0;
    }
};

}  // namespace testsupport
