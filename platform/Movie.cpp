#include "platform/Movie.h"

#include <QFile>
#include <array>
#include <cstdint>
#include <fstream>
#include <string_view>

namespace platform {
namespace {

// The boxes a QuickTime or ISO base-media file can open with.
constexpr std::array<std::string_view, 7> kFirstBoxTypes = {"ftyp", "moov", "mdat", "wide",
                                                            "free", "skip", "pnot"};

}  // namespace

std::optional<Movie> OpenMovie(const std::filesystem::path& file) {
    std::error_code error;
    if (file.empty() || !std::filesystem::is_regular_file(file, error)) return std::nullopt;
    std::ifstream in(file, std::ios::binary);
    std::array<char, 8> head{};
    if (!in.read(head.data(), head.size())) return std::nullopt;
    // A box starts with its 32-bit big-endian size: 0 runs to the end of the file, 1 means a
    // 64-bit size follows, anything else covers at least the size and the type.
    const std::uint32_t size = (std::uint32_t{static_cast<unsigned char>(head[0])} << 24) |
                               (std::uint32_t{static_cast<unsigned char>(head[1])} << 16) |
                               (std::uint32_t{static_cast<unsigned char>(head[2])} << 8) |
                               std::uint32_t{static_cast<unsigned char>(head[3])};
    if (size > 1 && size < 8) return std::nullopt;
    const std::string_view type(head.data() + 4, 4);
    for (std::string_view known : kFirstBoxTypes) {
        if (type == known) return Movie(QFile::decodeName(file.c_str()));
    }
    return std::nullopt;
}

}  // namespace platform
