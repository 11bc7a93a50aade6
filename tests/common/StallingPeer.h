#pragma once
// A TCP peer on 127.0.0.1 driven straight through the system's sockets, so it can send while
// the window thread is stalled (the event loop is not running while the test itself sends and
// waits), and the times it sends at are the test's own.
#include <arpa/inet.h>
#include <linux/sockios.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <string>
#include <thread>
#include <vector>

#include "platform/DateTime.h"

namespace testsupport {

class StallingPeer {
public:
    StallingPeer() {
        listener_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        address.sin_port = 0;
        if (bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
            listen(listener_, 4) != 0)
            return;
        socklen_t size = sizeof address;
        getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &size);
        port_ = ntohs(address.sin_port);
    }
    ~StallingPeer() {
        if (peer_ >= 0) close(peer_);
        if (listener_ >= 0) close(listener_);
    }
    StallingPeer(const StallingPeer&) = delete;
    StallingPeer& operator=(const StallingPeer&) = delete;

    int Port() const { return port_; }

    // Takes the client's connection, which the system completes without our event loop.
    bool Accept(int timeoutMs = 30000) {
        pollfd waiting{listener_, POLLIN, 0};
        if (poll(&waiting, 1, timeoutMs) != 1) return false;
        peer_ = accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
        if (peer_ < 0) return false;
        const int one = 1;
        setsockopt(peer_, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
        return true;
    }

    // What the client sent, up to and including `end` (empty when it did not come in time; a
    // timeout of 0 only takes what is there).
    std::string ReadThrough(const std::string& end, int timeoutMs) {
        const auto deadline =
            std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
        while (received_.find(end) == std::string::npos) {
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                deadline - std::chrono::steady_clock::now());
            pollfd waiting{peer_, POLLIN, 0};
            if (poll(&waiting, 1, std::max(0, static_cast<int>(left.count()))) != 1) return {};
            char buffer[4096];
            const ssize_t got = recv(peer_, buffer, sizeof buffer, 0);
            if (got <= 0) return {};
            received_.append(buffer, static_cast<std::size_t>(got));
        }
        const std::size_t through = received_.find(end) + end.size();
        std::string head = received_.substr(0, through);
        received_.erase(0, through);
        return head;
    }

    // Whether the client ended the connection (reading and dropping what it sent) within the
    // time.
    bool SeesEnd(int timeoutMs) {
        const auto deadline =
            std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
        for (;;) {
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                deadline - std::chrono::steady_clock::now());
            pollfd waiting{peer_, POLLIN, 0};
            if (poll(&waiting, 1, std::max(0, static_cast<int>(left.count()))) != 1) return false;
            char buffer[4096];
            const ssize_t got = recv(peer_, buffer, sizeof buffer, 0);
            if (got <= 0) return true;
        }
    }

    // From now on a small write waits while an earlier one is not acknowledged (Nagle's
    // algorithm, as OBS's server does), instead of going at once.
    void HoldSmallWrites() {
        const int zero = 0;
        setsockopt(peer_, IPPROTO_TCP, TCP_NODELAY, &zero, sizeof zero);
    }
    // Bytes written and not sent yet: held back, or waiting for room.
    int BytesNotSent() const {
        int bytes = -1;
        ioctl(peer_, SIOCOUTQNSD, &bytes);
        return bytes;
    }

    bool Send(const std::string& bytes) {
        return send(peer_, bytes.data(), bytes.size(), MSG_NOSIGNAL) ==
               static_cast<ssize_t>(bytes.size());
    }

    // Stalls the calling (window) thread: sends each message `gap` apart, then keeps the thread
    // from the event loop until `quietMs` after the last send. Gives each send's UTC moment.
    struct Stall {
        std::vector<std::int64_t> sentUtcNs;
        std::int64_t endUtcNs = 0;
    };
    Stall SendWhileStalled(const std::vector<std::string>& messages, std::chrono::milliseconds gap,
                           std::chrono::milliseconds quiet) {
        Stall stall;
        for (std::size_t n = 0; n < messages.size(); ++n) {
            if (n > 0) std::this_thread::sleep_for(gap);
            stall.sentUtcNs.push_back(platform::DateTime().UtcNanoseconds());
            Send(messages[n]);
        }
        std::this_thread::sleep_for(quiet);
        stall.endUtcNs = platform::DateTime().UtcNanoseconds();
        return stall;
    }

private:
    int listener_ = -1;
    int peer_ = -1;
    int port_ = 0;
    std::string received_;
};

}  // namespace testsupport
