#pragma once
// The bytes of QuickTime and MP4 boxes, for tests that make broken movies by hand or take a made
// one apart.
#include <cstdint>
#include <filesystem>
#include <fstream>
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

}  // namespace testsupport
