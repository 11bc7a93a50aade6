#include "platform/Movie.h"

#include <QFile>
#include <array>
#include <cstdint>
#include <fstream>
#include <string>
#include <string_view>

#include "platform/ByteBlock.h"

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
    ByteBlock head(8);
    if (!in.read(reinterpret_cast<char*>(head.Data()), static_cast<std::streamsize>(head.Size())))
        return std::nullopt;
    // A box starts with its 32-bit big-endian size: 0 runs to the end of the file, 1 means a
    // 64-bit size follows, anything else covers at least the size and the type.
    const std::uint32_t size = head.UInt32(0);
    if (size > 1 && size < 8) return std::nullopt;
    const std::string type = head.StringValue(4, 4);
    for (std::string_view known : kFirstBoxTypes) {
        if (type == known) return Movie(QFile::decodeName(file.c_str()));
    }
    return std::nullopt;
}

}  // namespace platform
