#pragma once
// A lock-free ring of float samples between one producer (the audio library's callback thread)
// and one consumer (the event loop). Neither side ever waits: a full ring drops what does not
// fit, and the drop is counted.
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <vector>

class SampleRingBuffer {
public:
    explicit SampleRingBuffer(std::size_t capacity);
    SampleRingBuffer(const SampleRingBuffer&) = delete;
    SampleRingBuffer& operator=(const SampleRingBuffer&) = delete;

    // Producer: copies as many samples as fit and returns that number.
    std::size_t Write(const float* samples, std::size_t count) noexcept;
    // Consumer: copies up to maxCount samples recorded since the last read; returns the number.
    std::size_t Read(float* samples, std::size_t maxCount) noexcept;
    // Consumer: forgets everything recorded so far.
    void Flush() noexcept;

    std::size_t Available() const noexcept;
    std::size_t Capacity() const noexcept { return slots_.size(); }
    // Samples the producer could not store because the consumer fell behind.
    std::uint64_t Dropped() const noexcept { return dropped_.load(std::memory_order_relaxed); }

private:
    std::vector<float> slots_;
    // Running totals; each is written by one side only. Their difference is the fill level.
    alignas(64) std::atomic<std::uint64_t> written_{0};
    alignas(64) std::atomic<std::uint64_t> read_{0};
    alignas(64) std::atomic<std::uint64_t> dropped_{0};
};
