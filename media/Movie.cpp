/*
 * Tells a movie by its opening box alone: ReadBoxHead parses the first 8 bytes, and the type must
 * be a listed one.
 */
#include "media/Movie.h"

#include <QFile>
#include <array>
#include <fstream>
#include <string_view>

#include "media/MovieBoxes.h"
#include "platform/ByteBlock.h"

namespace platform {
namespace {

// The boxes a QuickTime or ISO base-media file can open with.
constexpr std::array<std::string_view, 7> kFirstBoxTypes = {"ftyp", "moov", "mdat", "wide",
                                                            "free", "skip", "pnot"};

}  // namespace

std::optional<Movie> OpenMovie(const std::filesystem::path& file) {
    std::error_code error;
    // With `error` passed, a failed status lookup gives false instead of throwing.
    if (file.empty() || !std::filesystem::is_regular_file(file, error)) return std::nullopt;
    std::ifstream in(file, std::ios::binary);
    ByteBlock head(kBoxHeadBytes);
    // A short read sets failbit, so a file under 8 bytes ends here.
    if (!in.read(reinterpret_cast<char*>(head.Data()), static_cast<std::streamsize>(head.Size())))
        return std::nullopt;
    const auto box = ReadBoxHead(head, 0);
    if (!box) return std::nullopt;
    for (std::string_view known : kFirstBoxTypes) {
        // MovieDecoder reverses this with QFile::encodeName to open the file.
        if (box->type == known) return Movie(QFile::decodeName(file.c_str()));
    }
    return std::nullopt;
}

}  // namespace platform
