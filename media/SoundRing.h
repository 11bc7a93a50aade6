#pragma once
// Sound handed from the thread that decodes it to the sound device's thread, which may neither
// lock nor wait: one thread writes, the other reads, and each only ever waits for itself. Every
// chunk carries the seek generation it was read for, so a seek is a new generation told through
// the clock rather than a flush the writer makes in the reader's place; the reader lets a chunk
// go once it is of no more use (an earlier generation's, or one whose time has gone). Nothing is
// allocated or freed once the ring is made, so the reader never meets the allocator's lock.
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace platform {

class SoundRing {
public:
    struct Chunk {
        unsigned generation = 0;
        double startSeconds = 0;
        // The chunk's first frame, counted in the ring's frames since it was made.
        std::uint64_t firstFrame = 0;
        std::size_t frames = 0;
    };

    // Room for `frames` frames of `channels` samples each, in at most `chunks` chunks.
    SoundRing(std::size_t frames, std::size_t chunks, int channels);
    SoundRing(const SoundRing&) = delete;
    SoundRing& operator=(const SoundRing&) = delete;

    // The writer's: takes as many whole frames of the interleaved `samples` as there is room for,
    // as one chunk that begins at `startSeconds`, and returns the frames taken (0 when full).
    std::size_t Write(unsigned generation, double startSeconds, std::span<const float> samples);

    // The reader's: the chunks written and not let go, oldest first. A count read once holds
    // for the chunks it counts, as the writer only ever adds after them.
    std::size_t Chunks() const;
    const Chunk& ChunkAt(std::size_t index) const;
    // Frame `frame` of `chunk`: its channels, one after another.
    const float* Frame(const Chunk& chunk, std::size_t frame) const;
    // Lets go of the oldest chunk, which the writer may then write over.
    void LetGoOfOldest();

private:
    const int channels_;
    std::vector<float> samples_;
    std::vector<Chunk> chunks_;
    // Running totals, each stored by one side only; the writer's frames are its own alone.
    std::uint64_t framesWritten_ = 0;
    alignas(64) std::atomic<std::uint64_t> chunksWritten_{0};
    alignas(64) std::atomic<std::uint64_t> chunksLetGo_{0};
    std::atomic<std::uint64_t> framesLetGo_{0};
};

}  // namespace platform
