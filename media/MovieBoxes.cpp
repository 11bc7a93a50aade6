#include "media/MovieBoxes.h"

#include <algorithm>
#include <fstream>
#include <functional>
#include <string_view>

namespace platform {
namespace {

// Caps on what a file may make the walk do: how deep boxes nest on the way to the colour
// description, how many boxes are looked at in all, and how big a movie box is read whole. A
// two-hour recording's movie box is a few megabytes.
constexpr int kMaxDepth = 8;
constexpr int kMaxBoxes = 100000;
constexpr int kMaxSampleEntries = 64;
constexpr std::uint64_t kMaxMovieBoxBytes = 64ull << 20;
// A visual sample entry's own fields (reserved bytes, data reference index, sizes,
// resolutions, compressor name, depth) come before its child boxes.
constexpr std::size_t kVisualSampleEntryFieldBytes = 78;

// One box inside a block: where its body starts and where it ends.
struct Box {
    std::string type;
    std::size_t body = 0;
    std::size_t end = 0;
};

// The box at `offset`, which must end by `end`; none for a head that is cut off, a size
// shorter than the head, or one that runs past `end`.
std::optional<Box> BoxAt(const ByteBlock& block, std::size_t offset, std::size_t end) {
    if (end > block.Size() || offset >= end || end - offset < kBoxHeadBytes) return std::nullopt;
    const auto head = ReadBoxHead(block, offset);
    if (!head) return std::nullopt;
    std::uint64_t size = head->size;
    std::size_t headBytes = kBoxHeadBytes;
    if (head->size == 0) {
        size = end - offset;
    } else if (head->size == 1) {
        headBytes += 8;
        if (end - offset < headBytes) return std::nullopt;
        size = block.UInt64(offset + kBoxHeadBytes);
    }
    if (size < headBytes || size > end - offset) return std::nullopt;
    return Box{head->type, offset + headBytes, offset + static_cast<std::size_t>(size)};
}

std::optional<MovieColour> ReadColourBox(const ByteBlock& block, const Box& box) {
    if (box.end - box.body < 10) return std::nullopt;
    const std::string kind = block.StringValue(box.body, 4);
    if (kind != "nclx" && kind != "nclc") return std::nullopt;
    MovieColour colour;
    colour.primaries = block.UInt16(box.body + 4);
    colour.transfer = block.UInt16(box.body + 6);
    colour.matrix = block.UInt16(box.body + 8);
    if (kind == "nclx") {
        if (box.end - box.body < 11) return std::nullopt;
        colour.fullRange = (block.Byte(box.body + 10) & 0x80) != 0;
    }
    return colour;
}

class ColourWalk {
public:
    explicit ColourWalk(const ByteBlock& block) : block_(block) {}

    std::optional<MovieColour> Children(std::size_t offset, std::size_t end, int depth,
                                        std::string_view parent) {
        if (depth > kMaxDepth) return std::nullopt;
        while (offset < end) {
            if (++boxes_ > kMaxBoxes) return std::nullopt;
            const auto box = BoxAt(block_, offset, end);
            if (!box) return std::nullopt;
            if (auto colour = Inside(*box, depth, parent)) return colour;
            offset = box->end;
        }
        return std::nullopt;
    }

private:
    std::optional<MovieColour> Inside(const Box& box, int depth, std::string_view parent) {
        const std::string& type = box.type;
        if (type == "trak") handler_.clear();
        // The media handler tells a video track; minf's own handler (QuickTime) does not.
        if (type == "hdlr" && parent == "mdia" && box.end - box.body >= 12) {
            handler_ = block_.StringValue(box.body + 8, 4);
        }
        if (type == "moov" || type == "trak" || type == "mdia" || type == "minf" ||
            type == "stbl") {
            return Children(box.body, box.end, depth + 1, type);
        }
        if (type == "stsd" && handler_ == "vide") return SampleEntries(box, depth);
        return std::nullopt;
    }

    std::optional<MovieColour> SampleEntries(const Box& stsd, int depth) {
        // A full box: version and flags, then the number of entries.
        if (stsd.end - stsd.body < 8) return std::nullopt;
        const std::uint32_t count = block_.UInt32(stsd.body + 4);
        std::size_t offset = stsd.body + 8;
        for (std::uint32_t i = 0; i < std::min<std::uint32_t>(count, kMaxSampleEntries); ++i) {
            const auto entry = BoxAt(block_, offset, stsd.end);
            if (!entry) return std::nullopt;
            offset = entry->end;
            if (entry->end - entry->body < kVisualSampleEntryFieldBytes) continue;
            if (auto colour =
                    ColourBox(entry->body + kVisualSampleEntryFieldBytes, entry->end, depth + 1))
                return colour;
        }
        return std::nullopt;
    }

    std::optional<MovieColour> ColourBox(std::size_t offset, std::size_t end, int depth) {
        if (depth > kMaxDepth) return std::nullopt;
        while (offset < end) {
            if (++boxes_ > kMaxBoxes) return std::nullopt;
            const auto box = BoxAt(block_, offset, end);
            if (!box) return std::nullopt;
            if (box->type == "colr") {
                // An ICC profile says nothing of the matrix; a later description may.
                if (auto colour = ReadColourBox(block_, *box)) return colour;
            }
            offset = box->end;
        }
        return std::nullopt;
    }

    const ByteBlock& block_;
    int boxes_ = 0;
    std::string handler_;
};

}  // namespace

std::optional<BoxHead> ReadBoxHead(const ByteBlock& block, std::size_t offset) {
    if (offset > block.Size() || block.Size() - offset < kBoxHeadBytes) return std::nullopt;
    BoxHead head{block.UInt32(offset), block.StringValue(offset + 4, 4)};
    if (head.size > 1 && head.size < kBoxHeadBytes) return std::nullopt;
    return head;
}

std::optional<MovieColour> ReadMovieColour(const ByteBlock& file) {
    ColourWalk walk(file);
    return walk.Children(0, file.Size(), 0, {});
}

namespace {

// How the top-level boxes are read: the file's size, and a read of some of its bytes.
struct TopLevelSource {
    std::uint64_t size = 0;
    std::function<bool(std::uint64_t offset, ByteBlock& into)> read;
};

// Calls `visit` with each top-level box's type, offset and size, stepping over the others by
// their heads alone, until it returns false. False when the box structure is malformed before
// `visit` said it had enough.
bool WalkTopLevel(const TopLevelSource& source,
                  const std::function<bool(const std::string& type, std::uint64_t offset,
                                           std::uint64_t size)>& visit) {
    std::uint64_t offset = 0;
    for (int boxes = 0; boxes < kMaxBoxes && source.size - offset >= kBoxHeadBytes; ++boxes) {
        ByteBlock head(static_cast<std::size_t>(std::min<std::uint64_t>(16, source.size - offset)));
        if (!source.read(offset, head)) return false;
        const auto box = ReadBoxHead(head, 0);
        if (!box) return false;
        std::uint64_t size = box->size;
        if (size == 0) {
            size = source.size - offset;
        } else if (size == 1) {
            if (head.Size() < 16) return false;
            size = head.UInt64(8);
            if (size < 16) return false;
        }
        if (size > source.size - offset) return false;
        if (!visit(box->type, offset, size)) return true;
        offset += size;
    }
    return true;
}

TopLevelSource FileSource(std::ifstream& in, std::uint64_t size) {
    return {size, [&in](std::uint64_t offset, ByteBlock& into) {
                in.clear();
                in.seekg(static_cast<std::streamoff>(offset));
                return static_cast<bool>(in.read(reinterpret_cast<char*>(into.Data()),
                                                 static_cast<std::streamsize>(into.Size())));
            }};
}

// A box read whole; none when it is too big to be a header's or cannot be read.
std::optional<ByteBlock> ReadWholeBox(const TopLevelSource& source, std::uint64_t offset,
                                      std::uint64_t size) {
    if (size > kMaxMovieBoxBytes) return std::nullopt;
    ByteBlock box(static_cast<std::size_t>(size));
    if (!source.read(offset, box)) return std::nullopt;
    return box;
}

std::optional<MovieColour> ColourFrom(const TopLevelSource& source) {
    std::optional<MovieColour> colour;
    WalkTopLevel(source, [&](const std::string& type, std::uint64_t offset, std::uint64_t size) {
        if (type != "moov") return true;
        if (const auto movie = ReadWholeBox(source, offset, size)) {
            ColourWalk walk(*movie);
            colour = walk.Children(0, movie->Size(), 0, {});
        }
        return false;
    });
    return colour;
}

}  // namespace

std::optional<MovieColour> ReadMovieColour(const std::filesystem::path& file) {
    std::error_code error;
    const auto fileSize = std::filesystem::file_size(file, error);
    if (error) return std::nullopt;
    std::ifstream in(file, std::ios::binary);
    if (!in) return std::nullopt;
    return ColourFrom(FileSource(in, fileSize));
}

}  // namespace platform
