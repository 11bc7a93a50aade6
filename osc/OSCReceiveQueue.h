#pragma once
// Whole packets read from a stream and not handed on yet, with the bounds that decide whether
// more may be read. The reader stops reading while the queue is full, so the peer's TCP window
// closes and a console that sends faster than we handle is slowed instead of our memory growing.
// Reading and the queue go together: whoever reads (the event loop today) owns one.
#include <cstddef>
#include <cstdint>
#include <deque>
#include <span>
#include <string>

namespace ObrelOSC {

class OSCReceiveQueue {
public:
    struct Packet {
        std::string bytes;
        bool questionable = false;
        // When its last byte arrived (Clock::SteadyNanoseconds).
        std::int64_t arrivalSteadyNs = 0;
    };

    // Some seconds of a console at full speed; a read may take the queue past either bound by
    // what one read brings (kReadBytes).
    static constexpr std::size_t kMaxPackets = 16 * 1024;
    static constexpr std::size_t kMaxBytes = 4 * 1024 * 1024;
    // The most one read takes from the socket.
    static constexpr std::size_t kReadBytes = 256 * 1024;

    // False while the waiting packets are at either bound: leave the rest to the socket.
    bool HasRoom() const { return packets_.size() < kMaxPackets && bytes_ < kMaxBytes; }
    bool Empty() const { return packets_.empty(); }
    std::size_t Packets() const { return packets_.size(); }
    std::size_t Bytes() const { return bytes_; }

    void Push(std::span<const std::uint8_t> packet, bool questionable,
              std::int64_t arrivalSteadyNs) {
        packets_.push_back(
            {std::string(reinterpret_cast<const char*>(packet.data()), packet.size()), questionable,
             arrivalSteadyNs});
        bytes_ += packet.size();
    }
    Packet Pop() {
        Packet packet = std::move(packets_.front());
        packets_.pop_front();
        bytes_ -= packet.bytes.size();
        return packet;
    }
    void Clear() {
        // Swapped out, so a flood's worth of deque blocks goes back at once.
        std::deque<Packet>().swap(packets_);
        bytes_ = 0;
    }

private:
    std::deque<Packet> packets_;
    std::size_t bytes_ = 0;
};

}  // namespace ObrelOSC
