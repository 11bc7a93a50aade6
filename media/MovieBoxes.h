#pragma once
// Reading the box structure of QuickTime and ISO base-media (MP4) files: the head of one box and
// the colour description that a movie's video sample entry carries. The file is outside input:
// every length is checked against the bytes there, nesting and counts are capped, and anything
// malformed reads as absent.
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

#include "platform/ByteBlock.h"

namespace platform {

// The 8 bytes that open every box: its 32-bit big-endian size and its four-character type.
struct BoxHead {
    std::uint32_t size = 0;  // 0 runs to the end of the enclosing space, 1: a 64-bit size follows
    std::string type;
};

constexpr std::size_t kBoxHeadBytes = 8;

// The head at `offset`; none when fewer than 8 bytes are there or the size cannot be a box's
// (2 to 7: shorter than the head itself).
std::optional<BoxHead> ReadBoxHead(const ByteBlock& block, std::size_t offset);

// The colour description of a movie's video ('colr' box, types 'nclx' and QuickTime's 'nclc'),
// with the codes of ITU-T H.273. QuickTime's 'nclc' has no range flag.
struct MovieColour {
    int primaries = 2;  // 2: unspecified
    int transfer = 2;
    int matrix = 2;
    std::optional<bool> fullRange;

    friend bool operator==(const MovieColour&, const MovieColour&) = default;
};

// The colour description of the first video sample entry that has one, in the bytes of a whole
// file (or of its leading part); none when there is none or the boxes around it are malformed.
std::optional<MovieColour> ReadMovieColour(const ByteBlock& file);

// The same, read from a file: only the box heads on the way and the movie box are read, never
// the media data. None for a file that cannot be read.
std::optional<MovieColour> ReadMovieColour(const std::filesystem::path& file);

}  // namespace platform
