#include "platform/ArrivalWatch.h"

#include <linux/tcp.h>
#include <netinet/in.h>
#include <sys/epoll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <deque>
#include <mutex>
#include <thread>
#include <unordered_map>

#include "platform/Clock.h"

namespace platform {
namespace {

struct Mark {
    std::uint64_t bytesReceived = 0;
    std::int64_t steadyNs = 0;
};

struct Watched {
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

void Note(Watched& watched, std::uint64_t bytesReceived, std::int64_t nowNs) {
    auto& marks = watched.marks;
    if (!marks.empty()) {
        Mark& last = marks.back();
        if (bytesReceived <= last.bytesReceived) return;
        if (nowNs - last.steadyNs < ArrivalWatch::kMarkSpacingNs) {
            last.bytesReceived = bytesReceived;
            return;
        }
    }
    if (marks.size() >= ArrivalWatch::kMaxMarks) return;
    marks.push_back({bytesReceived, nowNs});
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
        epoll_event event{};
        event.events = EPOLLIN;
        event.data.u64 = kWakeId;
        if (epoll_ctl(epoll_, EPOLL_CTL_ADD, wake_, &event) != 0) return;
        thread_ = std::thread([this] { Run(); });
    }

    // Later watches are refused; those still open stop as their sockets go.
    void Stop() {
        if (!thread_.joinable()) return;
        const std::uint64_t one = 1;
        [[maybe_unused]] const auto written = write(wake_, &one, sizeof one);
        thread_.join();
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
        if (const auto received = BytesReceived(own))
            Note(watched, *received, Clock::SteadyNanoseconds());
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
        epoll_ctl(epoll_, EPOLL_CTL_DEL, found->second.descriptor, nullptr);
        close(found->second.descriptor);
        watched_.erase(found);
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
    void Run() {
        constexpr int kEventsPerWait = 64;
        epoll_event events[kEventsPerWait];
        for (;;) {
            const int count = epoll_wait(epoll_, events, kEventsPerWait, -1);
            const std::int64_t nowNs = Clock::SteadyNanoseconds();
            if (count < 0) {
                if (errno == EINTR) continue;
                return;
            }
            const std::lock_guard lock(mutex_);
            for (int n = 0; n < count; ++n) {
                const std::uint64_t id = events[n].data.u64;
                if (id == kWakeId) return;
                // Removed since the wait returned: its descriptor is closed.
                const auto found = watched_.find(id);
                if (found == watched_.end()) continue;
                if (const auto received = BytesReceived(found->second.descriptor))
                    Note(found->second, *received, nowNs);
            }
        }
    }

    int epoll_ = -1;
    int wake_ = -1;
    std::mutex mutex_;
    std::unordered_map<std::uint64_t, Watched> watched_;
    std::uint64_t nextId_ = 1;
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

}  // namespace platform
