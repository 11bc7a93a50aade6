/*
 * Moves samples between the two threads by means of two running totals that are never wrapped. The
 * slot is a total modulo the capacity, and a full ring differs from an empty one because the
 * totals are then a whole capacity apart. Each side copies first and then publishes its own total
 * with a release store, which the other side's acquire load pairs with.
 */
#include "devices/SampleRingBuffer.h"

#include <algorithm>
#include <cstring>

// At least one slot is kept, because the totals are taken modulo the size.
SampleRingBuffer::SampleRingBuffer(std::size_t capacity)
    : slots_(std::max<std::size_t>(capacity, 1)) {}

// The copy is split where the ring ends. With capacity 8, written 14 and read 10, four slots are
// free from slot 6 on: of 5 samples, 2 go to slots 6 and 7, 2 to slots 0 and 1, and 1 is counted
// as dropped.
std::size_t SampleRingBuffer::Write(const float* samples, std::size_t count) noexcept {
    const std::uint64_t written = written_.load(std::memory_order_relaxed);
    const std::uint64_t read = read_.load(std::memory_order_acquire);
    const std::size_t free = slots_.size() - static_cast<std::size_t>(written - read);
    const std::size_t n = std::min(count, free);
    const std::size_t at = static_cast<std::size_t>(written % slots_.size());
    const std::size_t first = std::min(n, slots_.size() - at);
    std::memcpy(slots_.data() + at, samples, first * sizeof(float));
    std::memcpy(slots_.data(), samples + first, (n - first) * sizeof(float));
    written_.store(written + n, std::memory_order_release);
    if (n < count) dropped_.fetch_add(count - n, std::memory_order_relaxed);
    return n;
}

std::size_t SampleRingBuffer::Read(float* samples, std::size_t maxCount) noexcept {
    const std::uint64_t read = read_.load(std::memory_order_relaxed);
    const std::uint64_t written = written_.load(std::memory_order_acquire);
    const std::size_t n = std::min(maxCount, static_cast<std::size_t>(written - read));
    const std::size_t at = static_cast<std::size_t>(read % slots_.size());
    const std::size_t first = std::min(n, slots_.size() - at);
    std::memcpy(samples, slots_.data() + at, first * sizeof(float));
    std::memcpy(samples + first, slots_.data(), (n - first) * sizeof(float));
    // Stored after the copies, because it gives the slots back to the producer, which may
    // overwrite them at once.
    read_.store(read + n, std::memory_order_release);
    return n;
}

void SampleRingBuffer::Flush() noexcept {
    // Moves only the consumer's own total; samples written after the load stay readable.
    read_.store(written_.load(std::memory_order_acquire), std::memory_order_release);
}

std::size_t SampleRingBuffer::Available() const noexcept {
    return static_cast<std::size_t>(written_.load(std::memory_order_acquire) -
                                    read_.load(std::memory_order_acquire));
}
