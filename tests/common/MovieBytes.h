#pragma once
// The bytes of QuickTime and MP4 boxes, for tests that make broken movies by hand or take a made
// one apart.
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

namespace testsupport {

inline std::string BigEndian(std::uint64_t value, int bytes) {
    std::string out;
    for (int i = bytes - 1; i >= 0; --i) out += static_cast<char>((value >> (8 * i)) & 0xFF);
    return out;
}

inline std::uint64_t FromBigEndian(const std::string& bytes, std::size_t at, int count) {
    std::uint64_t value = 0;
    for (int i = 0; i < count; ++i)
        value = (value << 8) | static_cast<unsigned char>(bytes.at(at + i));
    return value;
}

inline std::string Box(const std::string& type, const std::string& body) {
    return BigEndian(8 + body.size(), 4) + type + body;
}

// A full box's version and flags, then its fields.
inline std::string Full(int version, std::uint32_t flags, const std::string& fields) {
    return BigEndian((static_cast<std::uint64_t>(version) << 24) | flags, 4) + fields;
}

inline std::string FileBytes(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

inline void WriteFile(const std::filesystem::path& file, const std::string& bytes) {
    std::ofstream(file, std::ios::binary | std::ios::trunc) << bytes;
}

// Where each top-level box of `type` begins.
inline std::vector<std::size_t> TopLevelBoxes(const std::string& file, const std::string& type) {
    std::vector<std::size_t> found;
    for (std::size_t at = 0; at + 8 <= file.size();) {
        std::uint64_t size = FromBigEndian(file, at, 4);
        if (size == 1 && at + 16 <= file.size()) size = FromBigEndian(file, at + 8, 8);
        if (size == 0) size = file.size() - at;
        if (file.compare(at + 4, 4, type) == 0) found.push_back(at);
        if (size < 8) break;
        at += size;
    }
    return found;
}

// A fragment of one video sample of `sampleBytes` that begins 2^60 ticks in, its bytes the
// fragment's own first ones (past the end of a file it ends, where the fragment is shorter).
inline std::string FarFragment(int sampleBytes) {
    return Box(
        "moof",
        Box("mfhd", Full(0, 0, BigEndian(1, 4))) +
            Box("traf", Box("tfhd", Full(0, 0x20000, BigEndian(1, 4))) +
                            Box("tfdt", Full(1, 0, BigEndian(1ull << 60, 8))) +
                            Box("trun", Full(0, 0x301,
                                             BigEndian(1, 4) + BigEndian(0, 4) +
                                                 BigEndian(3000, 4) + BigEndian(sampleBytes, 4)))));
}

// The boxes `bytes` holds with the body of the first one at `path` (box types from the outside
// in, as {"moov", "trak", "mdia", "minf", "stbl"}) made `change(body)`, and the sizes of the boxes
// around it made to fit; unchanged where there is none. What lies after it moves: chunk offsets
// stay true only where the media data lies before.
inline std::string WithBoxChanged(const std::string& bytes, const std::vector<std::string>& path,
                                  const std::function<std::string(std::string)>& change) {
    if (path.empty()) return change(bytes);
    const auto found = TopLevelBoxes(bytes, path.front());
    if (found.empty()) return bytes;
    const std::size_t at = found.front();
    std::uint64_t size = FromBigEndian(bytes, at, 4);
    std::size_t head = 8;
    if (size == 1) {
        size = FromBigEndian(bytes, at + 8, 8);
        head = 16;
    }
    if (size == 0) size = bytes.size() - at;
    const std::string body = WithBoxChanged(bytes.substr(at + head, size - head),
                                            {path.begin() + 1, path.end()}, change);
    return bytes.substr(0, at) + Box(path.front(), body) + bytes.substr(at + size);
}

// The first video track's sample tables: `samples` samples of one byte each, in one chunk at the
// media data's start. The movie box must lie after the media data.
inline std::string WithOneByteSamples(const std::string& movie, std::uint64_t samples) {
    const std::size_t media = TopLevelBoxes(movie, "mdat").at(0);
    return WithBoxChanged(
        movie, {"moov", "trak", "mdia", "minf", "stbl"}, [&](const std::string& tables) {
            const std::size_t stsd = TopLevelBoxes(tables, "stsd").at(0);
            return tables.substr(stsd, FromBigEndian(tables, stsd, 4)) +
                   Box("stts",
                       Full(0, 0, BigEndian(1, 4) + BigEndian(samples, 4) + BigEndian(512, 4))) +
                   Box("stsc", Full(0, 0,
                                    BigEndian(1, 4) + BigEndian(1, 4) + BigEndian(samples, 4) +
                                        BigEndian(1, 4))) +
                   Box("stsz", Full(0, 0, BigEndian(1, 4) + BigEndian(samples, 4))) +
                   Box("stco", Full(0, 0, BigEndian(1, 4) + BigEndian(media + 8, 4)));
        });
}

}  // namespace testsupport
