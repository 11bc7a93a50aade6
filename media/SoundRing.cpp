/*
 * Moves sound from one writing thread to one reading thread through two rings, one of samples and
 * one of chunk records. Write copies the samples, fills in the record and then publishes it by
 * raising a count; the reader walks the published chunks and gives their room back in order with
 * LetGoOfOldest. The counts only grow, and a remainder turns them into a place in the ring.
 */
#include "media/SoundRing.h"

#include <algorithm>
#include <cstring>

namespace platform {

// At least one of each, as the sizes serve as divisors below.
SoundRing::SoundRing(std::size_t frames, std::size_t chunks, int channels)
    : channels_(std::max(channels, 1)),
      samples_(std::max<std::size_t>(frames, 1) * static_cast<std::size_t>(channels_)),
      chunks_(std::max<std::size_t>(chunks, 1)) {}

std::size_t SoundRing::Write(unsigned generation, double startSeconds,
                             std::span<const float> samples) {
    const auto channels = static_cast<std::size_t>(channels_);
    const std::size_t capacity = samples_.size() / channels;
    const std::uint64_t written = chunksWritten_.load(std::memory_order_relaxed);
    if (written - chunksLetGo_.load(std::memory_order_acquire) >= chunks_.size()) return 0;
    const std::uint64_t free =
        capacity - (framesWritten_ - framesLetGo_.load(std::memory_order_acquire));
    const std::size_t frames = std::min<std::uint64_t>(samples.size() / channels, free);
    if (frames == 0) return 0;
    // A write past the end is split: with capacity 8, place 6 and 4 frames, two go at the end and
    // two at the start.
    const std::size_t at = framesWritten_ % capacity;
    const std::size_t first = std::min(frames, capacity - at);
    std::memcpy(samples_.data() + at * channels, samples.data(), first * channels * sizeof(float));
    std::memcpy(samples_.data(), samples.data() + first * channels,
                (frames - first) * channels * sizeof(float));
    chunks_[written % chunks_.size()] = {generation, startSeconds, framesWritten_, frames};
    framesWritten_ += frames;
    // Stored last and with release, so a reader that sees the new count also sees the samples and
    // the record.
    chunksWritten_.store(written + 1, std::memory_order_release);
    return frames;
}

std::size_t SoundRing::Chunks() const {
    return chunksWritten_.load(std::memory_order_acquire) -
           chunksLetGo_.load(std::memory_order_relaxed);
}

// The index must be below Chunks(); it is not checked here.
const SoundRing::Chunk& SoundRing::ChunkAt(std::size_t index) const {
    return chunks_[(chunksLetGo_.load(std::memory_order_relaxed) + index) % chunks_.size()];
}

const float* SoundRing::Frame(const Chunk& chunk, std::size_t frame) const {
    const auto channels = static_cast<std::size_t>(channels_);
    return samples_.data() + (chunk.firstFrame + frame) % (samples_.size() / channels) * channels;
}

void SoundRing::LetGoOfOldest() {
    const std::uint64_t letGo = chunksLetGo_.load(std::memory_order_relaxed);
    const Chunk& oldest = chunks_[letGo % chunks_.size()];
    // The record is read before the chunk count goes up, as the writer may reuse its slot from
    // then on. There must be a chunk to let go.
    framesLetGo_.store(oldest.firstFrame + oldest.frames, std::memory_order_release);
    chunksLetGo_.store(letGo + 1, std::memory_order_release);
}

}  // namespace platform
