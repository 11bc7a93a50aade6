#include "platform/ArrivalWatch.h"

#include <linux/tcp.h>
#include <netinet/in.h>
#include <pthread.h>
#include <sys/epoll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstddef>
#include <cstring>
#include <deque>
#include <mutex>
#include <string>
#include <thread>
#include <unordered_map>

#include "platform/Clock.h"
#include "platform/Errors.h"
#include "platform/LoopPost.h"
#include "platform/ThreadSteps.h"

namespace platform {
namespace {

struct Mark {
    std::uint64_t bytesReceived = 0;
    // When the count was last seen to reach bytesReceived: no byte it covers came later.
    std::int64_t steadyNs = 0;
    // When the mark was first noted; later arrivals within the spacing join it.
    std::int64_t openedNs = 0;
};

struct Watched {
    // -1 once the connection has ended.
    int descriptor = -1;
    std::deque<Mark> marks;
};

// The system's count of bytes received on the connection, which no read changes.
std::optional<std::uint64_t> BytesReceived(int descriptor) {
    tcp_info info{};
    socklen_t size = sizeof info;
    if (getsockopt(descriptor, IPPROTO_TCP, TCP_INFO, &info, &size) != 0) return std::nullopt;
    if (size < offsetof(tcp_info, tcpi_bytes_received) + sizeof info.tcpi_bytes_received)
        return std::nullopt;
    return info.tcpi_bytes_received;
}

// Hands the failure to the event loop's thread, which reports it as any caught error.
void ReportWatchFailure(const std::string& message) {
    ReportOnLoop(std::make_exception_ptr(RuntimeException(message)));
}

void Note(Watched& watched, std::uint64_t bytesReceived, std::int64_t nowNs) {
    auto& marks = watched.marks;
    if (!marks.empty()) {
        Mark& last = marks.back();
        if (bytesReceived <= last.bytesReceived) return;
        // The joined mark takes the later moment: its first bytes are dated a little late
        // rather than its last ones early.
        if (nowNs - last.openedNs < ArrivalWatch::kMarkSpacingNs) {
            last.bytesReceived = bytesReceived;
            last.steadyNs = nowNs;
            return;
        }
    }
    if (marks.size() >= ArrivalWatch::kMaxMarks) return;
    marks.push_back({bytesReceived, nowNs, nowNs});
}

// Notes what the connection has received so far. The count is read before the clock, so no byte
// it covers is dated before it came.
void NoteNow(Watched& watched) {
    const auto received = BytesReceived(watched.descriptor);
    if (!received) return;
    AtThreadStep(ThreadStep::ArrivalCounted);
    Note(watched, *received, Clock::SteadyNanoseconds());
}

class Watcher {
    struct StopAtExit {
        Watcher& watcher;
        ~StopAtExit() { watcher.Stop(); }
    };
    static constexpr std::uint64_t kWakeId = 0;

public:
    // Never destroyed, so a socket that outlives the others at exit still finds it; its thread
    // is stopped and joined at exit all the same.
    static Watcher& Instance() {
        static Watcher* const watcher = new Watcher;
        static const StopAtExit stop{*watcher};
        return *watcher;
    }

    Watcher() {
        epoll_ = epoll_create1(EPOLL_CLOEXEC);
        wake_ = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
        if (epoll_ < 0 || wake_ < 0) return;
        if (!AddWake(epoll_)) return;
        thread_ = std::thread([this] { Run(); });
    }

    // Later watches are refused; those still open stop as their sockets go.
    void Stop() {
        if (!thread_.joinable()) return;
        stopping_ = true;
        Wake();
        thread_.join();
    }

    void FailNextWait() {
        failNextWait_ = true;
        Wake();
    }

    std::optional<std::uint64_t> Add(int descriptor) {
        if (!thread_.joinable()) return std::nullopt;
        const int own = descriptor < 0 ? -1 : dup(descriptor);
        if (own < 0) return std::nullopt;
        const std::lock_guard lock(mutex_);
        const std::uint64_t id = nextId_++;
        Watched& watched = watched_[id];
        watched.descriptor = own;
        // Bytes that came before the watch are dated now, not by the first arrival after it.
        NoteNow(watched);
        epoll_event event{};
        // Edge-triggered: one wake for each arrival, however much waits unread.
        event.events = EPOLLIN | EPOLLET;
        event.data.u64 = id;
        if (epoll_ctl(epoll_, EPOLL_CTL_ADD, own, &event) != 0) {
            close(own);
            watched_.erase(id);
            return std::nullopt;
        }
        return id;
    }

    void Remove(std::uint64_t id) {
        const std::lock_guard lock(mutex_);
        const auto found = watched_.find(id);
        if (found == watched_.end()) return;
        StopWatching(found->second);
        watched_.erase(found);
    }

    void ConnectionEnded(std::uint64_t id) {
        const std::lock_guard lock(mutex_);
        const auto found = watched_.find(id);
        if (found == watched_.end() || found->second.descriptor < 0) return;
        // What came since the thread last woke is dated now rather than when it is read.
        NoteNow(found->second);
        StopWatching(found->second);
    }

    std::optional<std::int64_t> ArrivalOf(std::uint64_t id, std::uint64_t byteCount) {
        const std::lock_guard lock(mutex_);
        const auto found = watched_.find(id);
        if (found == watched_.end()) return std::nullopt;
        auto& marks = found->second.marks;
        while (!marks.empty() && marks.front().bytesReceived < byteCount) marks.pop_front();
        if (marks.empty()) return std::nullopt;
        return marks.front().steadyNs;
    }

    void Forget(std::uint64_t id, std::uint64_t byteCount) {
        const std::lock_guard lock(mutex_);
        const auto found = watched_.find(id);
        if (found == watched_.end()) return;
        auto& marks = found->second.marks;
        while (!marks.empty() && marks.front().bytesReceived <= byteCount) marks.pop_front();
    }

private:
    bool AddWake(int epoll) {
        epoll_event event{};
        event.events = EPOLLIN;
        event.data.u64 = kWakeId;
        return epoll_ctl(epoll, EPOLL_CTL_ADD, wake_, &event) == 0;
    }

    void Wake() {
        const std::uint64_t one = 1;
        [[maybe_unused]] const auto written = write(wake_, &one, sizeof one);
    }

    // Called with the mutex held.
    void StopWatching(Watched& watched) {
        if (watched.descriptor < 0) return;
        epoll_ctl(epoll_, EPOLL_CTL_DEL, watched.descriptor, nullptr);
        close(watched.descriptor);
        watched.descriptor = -1;
    }

    // A wait that failed: a new epoll set with every connection still watched, whose arrivals
    // meanwhile are dated now. False when none can be made.
    bool Restart() {
        const int fresh = epoll_create1(EPOLL_CLOEXEC);
        if (fresh < 0 || !AddWake(fresh)) {
            if (fresh >= 0) close(fresh);
            return false;
        }
        const std::lock_guard lock(mutex_);
        for (auto& [id, watched] : watched_) {
            if (watched.descriptor < 0) continue;
            epoll_event event{};
            event.events = EPOLLIN | EPOLLET;
            event.data.u64 = id;
            if (epoll_ctl(fresh, EPOLL_CTL_ADD, watched.descriptor, &event) != 0) {
                close(watched.descriptor);
                watched.descriptor = -1;
                continue;
            }
            NoteNow(watched);
        }
        close(epoll_);
        epoll_ = fresh;
        return true;
    }

    void Run() {
        pthread_setname_np(pthread_self(), "arrival watch");
        bool failureReported = false;
        for (;;) {
            bool stop = false;
            if (GuardOffLoop([&] { stop = Round(failureReported); })) {
                if (stop) return;
                continue;
            }
            // A round that threw ends there, reported; the watch goes on with the next, but
            // not at once: one that keeps throwing must not spin.
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
            if (stopping_) return;
        }
    }

    // One wait and the noting of what it woke for; true when the thread is to stop.
    bool Round(bool& failureReported) {
        constexpr int kEventsPerWait = 64;
        epoll_event events[kEventsPerWait];
        int count = epoll_wait(epoll_, events, kEventsPerWait, -1);
        int error = errno;
        if (failNextWait_.exchange(false)) {
            count = -1;
            error = EBADF;
        }
        if (count < 0) {
            if (error == EINTR) return false;
            if (!failureReported) {
                failureReported = true;
                ReportWatchFailure(
                    std::string("The arrival watch's wait failed (") + std::strerror(error) +
                    "); it watches again, and what came meanwhile is dated when it was "
                    "seen");
            }
            // Not at once: a wait that keeps failing must not spin.
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
            if (stopping_) return true;
            if (!Restart()) {
                ReportWatchFailure(
                    "The arrival watch stopped: messages are dated when they are read");
                return true;
            }
            return false;
        }
        const std::lock_guard lock(mutex_);
        for (int n = 0; n < count; ++n) {
            const std::uint64_t id = events[n].data.u64;
            if (id == kWakeId) {
                std::uint64_t value = 0;
                [[maybe_unused]] const auto read = ::read(wake_, &value, sizeof value);
                if (stopping_) return true;
                continue;
            }
            // Removed since the wait returned: its descriptor is closed.
            const auto found = watched_.find(id);
            if (found == watched_.end() || found->second.descriptor < 0) continue;
            NoteNow(found->second);
        }
        return false;
    }

    int epoll_ = -1;
    int wake_ = -1;
    std::mutex mutex_;
    std::unordered_map<std::uint64_t, Watched> watched_;
    std::uint64_t nextId_ = 1;
    std::atomic<bool> stopping_ = false;
    std::atomic<bool> failNextWait_ = false;
    std::thread thread_;
};

}  // namespace

std::unique_ptr<ArrivalWatch> ArrivalWatch::Start(int descriptor) {
    const auto id = Watcher::Instance().Add(descriptor);
    if (!id) return nullptr;
    return std::unique_ptr<ArrivalWatch>(new ArrivalWatch(*id));
}

ArrivalWatch::~ArrivalWatch() { Watcher::Instance().Remove(id_); }

std::optional<std::int64_t> ArrivalWatch::ArrivalOf(std::uint64_t byteCount) {
    return Watcher::Instance().ArrivalOf(id_, byteCount);
}

void ArrivalWatch::Forget(std::uint64_t byteCount) { Watcher::Instance().Forget(id_, byteCount); }

void ArrivalWatch::ConnectionEnded() { Watcher::Instance().ConnectionEnded(id_); }

void ArrivalWatch::FailNextWaitForTesting() { Watcher::Instance().FailNextWait(); }

}  // namespace platform
