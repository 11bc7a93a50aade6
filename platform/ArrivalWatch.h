#pragma once
// When the bytes of a TCP connection arrived, noted on a thread of ours, so a message the busy
// window thread reads late is still stamped with the moment it came in. The thread only watches:
// it wakes as data arrives on a watched connection and notes the system's count of bytes received
// so far with the steady clock. Reading, and with it every bound on what waits, stays with the
// event loop. One thread, named "arrival watch", serves every watch; it starts with the first and
// is joined at exit. A moment is read after the byte count it dates, so no byte is dated before
// it came. A wait that fails is reported once through the unhandled-exception handler (on the
// loop's thread), and the thread starts watching again; a round of the thread that throws ends
// there, is reported the same way, and the watch goes on.
#include <cstdint>
#include <memory>
#include <optional>

namespace platform {

class ArrivalWatch {
public:
    // The most arrivals kept for one connection; later ones are not noted until the reader
    // catches up (their bytes then take the moment they were read).
    static constexpr std::size_t kMaxMarks = 64 * 1024;
    // Arrivals closer together than this share one mark, dated by the latest of them.
    static constexpr std::int64_t kMarkSpacingNs = 100'000;

    // Watches a connected TCP socket from now on; nothing when it cannot. The descriptor is
    // duplicated, so the watch never touches a descriptor number the socket's owner has closed.
    static std::unique_ptr<ArrivalWatch> Start(int descriptor);
    // Stops watching: the thread does not touch the connection after this returns.
    ~ArrivalWatch();
    ArrivalWatch(const ArrivalWatch&) = delete;
    ArrivalWatch& operator=(const ArrivalWatch&) = delete;

    // The steady-clock moment (Clock::SteadyNanoseconds) by which the connection had received
    // its first byteCount bytes; nothing when no arrival noted covers them yet. Forgets the
    // arrivals before it: later questions ask about later bytes.
    std::optional<std::int64_t> ArrivalOf(std::uint64_t byteCount);
    // Forgets the arrivals of bytes up to byteCount.
    void Forget(std::uint64_t byteCount);
    // The connection has ended: the watch lets go of its duplicate descriptor, so the system
    // closes the connection, and keeps the arrivals noted for bytes not read yet.
    void ConnectionEnded();

    // Makes the thread's next wait fail as a broken wait would, for tests of its recovery.
    static void FailNextWaitForTesting();

private:
    explicit ArrivalWatch(std::uint64_t id) : id_(id) {}
    std::uint64_t id_;
};

}  // namespace platform
