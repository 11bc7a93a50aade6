// A movie file's boxes as we read them ourselves, on any bytes: the head a file is opened by, the
// colour box the engine reads where the stream lacks its colours, and the movie header's creation
// time a movie is dated by, from bytes and from a file. None may crash, hang, or read outside its
// box (the byte block throws, which ends the run). Run with fuzz/movie.dict; the seeds are small
// ffmpeg-made movies, as the engine target's.
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "fuzz/MemoryFile.h"
#include "media/Movie.h"
#include "media/MovieBoxes.h"
#include "platform/ByteBlock.h"
#include "show/MovieSpan.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static fuzzsupport::MemoryFile file("movie-boxes");
    const auto bytes =
        platform::ByteBlock::FromString(std::string(reinterpret_cast<const char*>(data), size));
    const auto head = platform::ReadBoxHead(bytes, 0);
    platform::ReadMovieColour(bytes);

    file.Write(data, size);
    const std::filesystem::path path(file.Path());
    platform::ReadMovieColour(path);
    // A movie is opened only from a box head it could read.
    if (platform::OpenMovie(path) && !head) std::abort();
    if (const auto created = MovieCreationSeconds(path)) {
        if (!(*created > 0)) std::abort();
    }
    return 0;
}
