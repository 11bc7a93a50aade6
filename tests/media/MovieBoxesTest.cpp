// Reading a movie's colour description from its boxes, on made-up bytes: every length comes from
// the file, so cut-off, oversized and missing boxes must read as absent, never as garbage.
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>

#include "media/MovieBoxes.h"
#include "tests/common/CaseInChild.h"
#include "tests/common/MovieBytes.h"
#include "tests/common/TestSupport.h"

namespace {

using testsupport::BigEndian;
using testsupport::Box;

// Builds small movie files byte by byte and checks what ReadMovieColour makes of them, both from a
// block in memory and from a path. The helpers nest from the inside out: a colour box goes into a
// sample entry, that into a sample table, a track and at last a file, so a test can spoil one
// level and keep the rest well formed. A table of cases covers good and malformed layouts, and a
// second test covers box sizes that do not fit in 32 bits.
std::string Nclx(int primaries, int transfer, int matrix, bool full) {
    return Box("colr", "nclx" + BigEndian(primaries, 2) + BigEndian(transfer, 2) +
                           BigEndian(matrix, 2) + std::string(1, full ? '\x80' : '\0'));
}

// Unlike nclx, this form ends after the matrix with no range byte, so its range must read as
// nullopt rather than as false.
std::string Nclc(int primaries, int transfer, int matrix) {
    return Box("colr",
               "nclc" + BigEndian(primaries, 2) + BigEndian(transfer, 2) + BigEndian(matrix, 2));
}

// A sample entry: its own 78 bytes of fields, then its child boxes.
std::string Entry(const std::string& children, const char* type = "avc1") {
    return Box(type, std::string(78, '\0') + children);
}

// The count is a parameter of its own so that a case can claim more entries than the bytes hold.
std::string Stsd(const std::string& entries, std::uint32_t count = 1) {
    return Box("stsd", std::string(4, '\0') + BigEndian(count, 4) + entries);
}

// The handler decides whether the track counts as video: "vide" does, "soun" does not, even with a
// colour box inside.
std::string Track(const char* handler, const std::string& stsd) {
    const std::string hdlr =
        Box("hdlr", std::string(4, '\0') + "mhlr" + handler + std::string(12, '\0'));
    // QuickTime's data handler inside minf must not pass for the media's.
    const std::string dataHandler =
        Box("hdlr", std::string(4, '\0') + "dhlr" + "vide" + std::string(12, '\0'));
    return Box("trak", Box("mdia", hdlr + Box("minf", dataHandler + Box("stbl", stsd))));
}

// The media box stands before the movie box, so a reader has to step over it to find any track.
std::string File(const std::string& tracks) {
    return Box("ftyp", "isom") + Box("mdat", std::string(32, 'x')) + Box("moov", tracks);
}

// Wraps the bytes in one movie box per level; a depth of 0 gives them back unchanged.
std::string Nested(int depth, const std::string& inner) {
    std::string out = inner;
    for (int i = 0; i < depth; ++i) out = Box("moov", out);
    return out;
}

platform::ByteBlock Block(const std::string& bytes) {
    return platform::ByteBlock::FromString(bytes);
}

using platform::MovieColour;

// The fields run primaries, transfer, matrix, full range, the same order as Nclx's arguments.
const MovieColour kHdFull{1, 1, 1, true};
const MovieColour kSdVideo{6, 6, 6, false};

// A colour of nullopt means that the reader must find nothing.
struct Case {
    const char* name;
    std::string bytes;
    std::optional<MovieColour> colour;
};

}  // namespace

TEST(MovieColourBox, ReadsTheVideoTracksDescriptionAndNothingFromMalformedBoxes) {
    ZEVRIN_IN_CHILD_PROCESS();
    const std::string video = Track("vide", Stsd(Entry(Nclx(1, 1, 1, true))));
    // Used by the case whose size is too large: its first four bytes, the size, are dropped and
    // replaced by one 100 higher.
    const std::string moov = Box("moov", video);
    // A 32-bit size of 1 puts the real size in the 8 bytes after the type, counting all 16 bytes
    // of head, hence 16 + video.size(). A size of 0 runs to the end of the file, and 5 is less
    // than the 8-byte head itself. The size ~0ull, added to the movie box's offset of 12, would
    // wrap to 11 in 64 bits. Cutting 3 bytes off the end takes the range byte and the matrix,
    // since the colour box comes last.
    const Case kCases[] = {
        {"nclx, full range", File(video), kHdFull},
        {"nclx, video range", File(Track("vide", Stsd(Entry(Nclx(6, 6, 6, false))))), kSdVideo},
        {"QuickTime nclc has no range", File(Track("vide", Stsd(Entry(Nclc(1, 1, 6))))),
         MovieColour{1, 1, 6, std::nullopt}},
        {"an ICC profile first",
         File(Track("vide", Stsd(Entry(Box("colr", "prof1234") + Nclx(1, 1, 1, true))))), kHdFull},
        {"after an audio track", File(Track("soun", Stsd(Entry(Nclx(6, 6, 6, false)))) + video),
         kHdFull},
        {"second sample entry",
         File(Track("vide", Stsd(Entry("") + Entry(Nclx(1, 1, 1, true)), 2))), kHdFull},
        {"movie box with a 64-bit size",
         Box("ftyp", "isom") + BigEndian(1, 4) + "moov" + BigEndian(16 + video.size(), 8) + video,
         kHdFull},
        {"movie box running to the end", Box("ftyp", "isom") + BigEndian(0, 4) + "moov" + video,
         kHdFull},
        {"count far beyond the entries",
         File(Track("vide", Stsd(Entry(Nclx(1, 1, 1, true)), 0xFFFFFFFF))), kHdFull},
        {"no colour box", File(Track("vide", Stsd(Entry(Box("pasp", std::string(8, '\1')))))),
         std::nullopt},
        {"audio track only", File(Track("soun", Stsd(Entry(Nclx(1, 1, 1, true))))), std::nullopt},
        {"no movie box", Box("ftyp", "isom") + Box("mdat", "xxxx"), std::nullopt},
        {"empty", "", std::nullopt},
        {"cut off in the colour box", File(video).substr(0, File(video).size() - 3), std::nullopt},
        {"cut off in a box head", File(video).substr(0, 30), std::nullopt},
        {"movie box longer than the file",
         Box("ftyp", "isom") + BigEndian(moov.size() + 100, 4) + moov.substr(4), std::nullopt},
        {"64-bit size beyond any file",
         Box("ftyp", "isom") + BigEndian(1, 4) + "moov" + BigEndian(~0ull, 8) + video,
         std::nullopt},
        {"size shorter than its head", Box("ftyp", "isom") + BigEndian(5, 4) + "moov" + video,
         std::nullopt},
        {"colour box too short",
         File(Track("vide", Stsd(Entry(Box("colr", std::string("nclx\0\1\0\1", 8)))))),
         std::nullopt},
        {"sample entry shorter than its fields",
         File(Track("vide", Stsd(Box("avc1", std::string(20, '\0'))))), std::nullopt},
        {"nested past any movie", File(Nested(40, video)), std::nullopt},
    };
    testsupport::TempFolder folder;
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(platform::ReadMovieColour(Block(c.bytes)), c.colour);
        // From a file, stepping over the boxes ahead of the movie box by their heads.
        const auto file = folder.Path() / "clip.mp4";
        // The temporary stream closes at the end of this statement, so the bytes are on file
        // before they are read. Each case reuses the path, and truncating keeps a longer case's
        // tail out of a shorter one.
        std::ofstream(file, std::ios::binary | std::ios::trunc) << c.bytes;
        EXPECT_EQ(platform::ReadMovieColour(file), c.colour);
    }
    EXPECT_FALSE(platform::ReadMovieColour(folder.Path() / "missing.mp4"));
    // A folder can be named but not read as a movie, and must also give nothing.
    EXPECT_FALSE(platform::ReadMovieColour(folder.Path()));
}

// A 64-bit box size above 2^32: five gibibytes of media data (a sparse file, so the disk gives
// nothing), stepped over by its head alone to the movie box behind it; the same size in a file
// that ends sooner reads as nothing.
TEST(MovieColourBox, StepsOverAMediaBoxAbove4GiBByItsHeadAlone) {
    const std::string video = Track("vide", Stsd(Entry(Nclx(1, 1, 1, true))));
    const std::string head = Box("ftyp", "isom");
    // 5,368,709,120 bytes, the 16-byte head included. Cut to 32 bits it would be 1 GiB, and the
    // reader would land in the middle of the media data.
    const std::uint64_t mediaBytes = 5ull << 30;
    const std::string mediaHead = BigEndian(1, 4) + "mdat" + BigEndian(mediaBytes, 8);
    testsupport::TempFolder folder;
    const auto big = folder.Path() / "big.mp4";
    {
        std::ofstream out(big, std::ios::binary);
        out << head << mediaHead;
        // Seeks to where the media box ends, 12 bytes of ftyp plus its size; writing there leaves
        // a hole that reads as zeros.
        out.seekp(static_cast<std::streamoff>(head.size() + mediaBytes));
        out << Box("moov", video);
    }
    // Makes sure the seek and the write behind it took effect before the reader is judged.
    ASSERT_GT(std::filesystem::file_size(big), mediaBytes);
    EXPECT_EQ(platform::ReadMovieColour(big), kHdFull);

    const auto cut = folder.Path() / "cut.mp4";
    // The movie box follows the media head directly, inside the span the head claims. A reader
    // that searched for "moov" instead of trusting sizes would wrongly find a colour here.
    std::ofstream(cut, std::ios::binary) << head << mediaHead << Box("moov", video);
    EXPECT_EQ(platform::ReadMovieColour(cut), std::nullopt);
}
