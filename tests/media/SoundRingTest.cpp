// The ring that hands a movie's sound to the device's thread: what fits is taken, chunks read back
// whole across the end of its storage, and letting go of the oldest makes room.
#include <gtest/gtest.h>

#include <vector>

#include "media/SoundRing.h"

namespace {

using platform::SoundRing;

// `frames` stereo frames whose left sample is `first`, `first` + 1, ... and right the negative.
std::vector<float> Frames(int first, int frames) {
    std::vector<float> samples;
    for (int i = 0; i < frames; ++i) {
        samples.push_back(static_cast<float>(first + i));
        samples.push_back(-static_cast<float>(first + i));
    }
    return samples;
}

// The left samples of every frame of `chunk`, read back.
std::vector<float> LeftOf(const SoundRing& ring, const SoundRing::Chunk& chunk) {
    std::vector<float> left;
    for (std::size_t i = 0; i < chunk.frames; ++i) {
        EXPECT_EQ(ring.Frame(chunk, i)[1], -ring.Frame(chunk, i)[0]);
        left.push_back(ring.Frame(chunk, i)[0]);
    }
    return left;
}

std::vector<float> Counting(int first, int frames) {
    std::vector<float> left;
    for (int i = 0; i < frames; ++i) left.push_back(static_cast<float>(first + i));
    return left;
}

}  // namespace

TEST(SoundRing, TakesWhatFitsAndReadsItBackWholeAcrossItsEnd) {
    SoundRing ring(10, 3, 2);
    EXPECT_EQ(ring.Write(1, 0.5, Frames(0, 6)), 6u);
    ring.LetGoOfOldest();
    // From the storage's seventh frame on: it runs over the end.
    EXPECT_EQ(ring.Write(1, 1.5, Frames(100, 6)), 6u);
    // Room for 4 frames more: a chunk of what fits, and then none.
    EXPECT_EQ(ring.Write(1, 2.5, Frames(200, 6)), 4u);
    EXPECT_EQ(ring.Write(1, 3.5, Frames(300, 1)), 0u);
    ASSERT_EQ(ring.Chunks(), 2u);
    EXPECT_EQ(ring.ChunkAt(0).startSeconds, 1.5);
    EXPECT_EQ(LeftOf(ring, ring.ChunkAt(0)), Counting(100, 6));
    EXPECT_EQ(LeftOf(ring, ring.ChunkAt(1)), Counting(200, 4));

    // Letting go of the oldest frees its frames for the next chunk, of another generation.
    ring.LetGoOfOldest();
    EXPECT_EQ(ring.Write(2, 4.5, Frames(400, 5)), 5u);
    ASSERT_EQ(ring.Chunks(), 2u);
    EXPECT_EQ(ring.ChunkAt(1).generation, 2u);
    EXPECT_EQ(ring.ChunkAt(1).startSeconds, 4.5);
    EXPECT_EQ(LeftOf(ring, ring.ChunkAt(1)), Counting(400, 5));
    EXPECT_EQ(LeftOf(ring, ring.ChunkAt(0)), Counting(200, 4));

    // Out of chunks before out of frames.
    ring.LetGoOfOldest();
    EXPECT_EQ(ring.Write(2, 5.5, Frames(500, 1)), 1u);
    EXPECT_EQ(ring.Write(2, 5.6, Frames(600, 1)), 1u);
    EXPECT_EQ(ring.Write(2, 5.7, Frames(700, 1)), 0u);
    ASSERT_EQ(ring.Chunks(), 3u);
    EXPECT_EQ(LeftOf(ring, ring.ChunkAt(2)), Counting(600, 1));
    while (ring.Chunks() > 0) ring.LetGoOfOldest();
    EXPECT_EQ(ring.Write(3, 6.0, Frames(800, 12)), 10u);
}
