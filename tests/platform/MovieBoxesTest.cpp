// Reading a movie's colour description from its boxes, on made-up bytes: every length comes from
// the file, so cut-off, oversized and missing boxes must read as absent, never as garbage.
#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <optional>
#include <string>

#include "platform/MovieBoxes.h"
#include "tests/common/TestSupport.h"

namespace {

// The lowest `bytes` bytes of the value, most significant first, as movie files store numbers: 600
// in two bytes is 02 58. Higher bytes are dropped.
std::string BigEndian(std::uint64_t value, int bytes) {
    std::string out;
    for (int i = bytes - 1; i >= 0; --i) out += static_cast<char>((value >> (8 * i)) & 0xFF);
    return out;
}

// The size in front counts its own four bytes and the four of the type as well, so Box("ftyp",
// "isom") is 12 bytes long and says 12. The type must be four characters for that to hold.
std::string Box(const std::string& type, const std::string& body) {
    return BigEndian(8 + body.size(), 4) + type + body;
}

// The range is the top bit of the last byte, hence 0x80 for full. The body is 4 + 6 + 1 = 11
// bytes.
std::string Nclx(int primaries, int transfer, int matrix, bool full) {
    return Box("colr", "nclx" + BigEndian(primaries, 2) + BigEndian(transfer, 2) +
                           BigEndian(matrix, 2) + std::string(1, full ? '\x80' : '\0'));
}

// The same three numbers without the range byte, so a reader has to leave the range open and not
// take it for video range.
std::string Nclc(int primaries, int transfer, int matrix) {
    return Box("colr",
               "nclc" + BigEndian(primaries, 2) + BigEndian(transfer, 2) + BigEndian(matrix, 2));
}

// A sample entry: its own 78 bytes of fields, then its child boxes.
std::string Entry(const std::string& children, const char* type = "avc1") {
    // An entry without children is 8 + 78 = 86 bytes, which is still complete; the case with a
    // second sample entry uses one to be stepped over.
    return Box(type, std::string(78, '\0') + children);
}

// Four zero bytes of version and flags, then the number of entries. The count is written as given
// and need not match the entries, so a case can claim far more than there are.
std::string Stsd(const std::string& entries, std::uint32_t count = 1) {
    return Box("stsd", std::string(4, '\0') + BigEndian(count, 4) + entries);
}

// The handler, four characters such as "vide" or "soun", says what kind of track it is. The data
// handler further in says "vide" for sound tracks too, so a reader that took that one would find a
// colour in the audio-only case.
std::string Track(const char* handler, const std::string& stsd) {
    const std::string hdlr =
        Box("hdlr", std::string(4, '\0') + "mhlr" + handler + std::string(12, '\0'));
    // QuickTime's data handler inside minf must not pass for the media's.
    const std::string dataHandler =
        Box("hdlr", std::string(4, '\0') + "dhlr" + "vide" + std::string(12, '\0'));
    return Box("trak", Box("mdia", hdlr + Box("minf", dataHandler + Box("stbl", stsd))));
}

// The 12 bytes of ftyp and 40 of mdat stand ahead of the movie box, so a reader has to step over
// both by their sizes.
std::string File(const std::string& tracks) {
    return Box("ftyp", "isom") + Box("mdat", std::string(32, 'x')) + Box("moov", tracks);
}

// Wraps the inner boxes in movie boxes one at a time, from the inside out. With 40 of them the
// track is deeper than the reader is willing to follow.
std::string Nested(int depth, const std::string& inner) {
    std::string out = inner;
    for (int i = 0; i < depth; ++i) out = Box("moov", out);
    return out;
}

platform::ByteBlock Block(const std::string& bytes) {
    return platform::ByteBlock::FromString(bytes);
}

using platform::MovieColour;

// In the order primaries, transfer, matrix and full range, as the nclc case with 1, 1 and 6 shows.
const MovieColour kHdFull{1, 1, 1, true};
const MovieColour kSdVideo{6, 6, 6, false};

// An empty colour means the reader must give no description at all, which differs from one whose
// range alone is not known.
struct Case {
    const char* name;
    std::string bytes;
    std::optional<MovieColour> colour;
};

}  // namespace

TEST(MovieColourBox, ReadsTheVideoTracksDescriptionAndNothingFromMalformedBoxes) {
    const std::string video = Track("vide", Stsd(Entry(Nclx(1, 1, 1, true))));
    // Kept apart from File() so that a case can put a false size of its own in front of the rest,
    // from the type on.
    const std::string moov = Box("moov", video);
    // A size of 1 means that the real one follows the type in eight bytes, which makes the head 16
    // bytes long, hence 16 + video.size(). A size of 0 means up to the end of the file. A size of
    // 5 cannot cover even its own 8-byte head. Cutting three bytes off the end takes the range and
    // the matrix, and leaves all the boxes around them longer than the data.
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
        // Truncating keeps the tail of a longer case before from staying behind a shorter one. The
        // stream is a temporary that closes at the end of the statement, so the bytes are in the
        // file before it is read.
        std::ofstream(file, std::ios::binary | std::ios::trunc) << c.bytes;
        EXPECT_EQ(platform::ReadMovieColour(file), c.colour);
    }
    EXPECT_FALSE(platform::ReadMovieColour(folder.Path() / "missing.mp4"));
    // A folder can be named but holds no boxes to read, and has to answer like the missing file.
    EXPECT_FALSE(platform::ReadMovieColour(folder.Path()));
}

namespace {

// The version takes the top byte and the flags the lower three: version 1 without flags is 01 00
// 00 00, version 0 with flags 0x100 is 00 00 01 00.
std::string Full(int version, std::uint32_t flags, const std::string& fields) {
    return BigEndian((static_cast<std::uint64_t>(version) << 24) | flags, 4) + fields;
}

// A movie header: creation and change times, the time scale and the duration.
std::string Mvhd(std::uint32_t scale, std::uint64_t duration, int version = 0) {
    // Version 1 widens the two times and the duration to eight bytes, while the time scale stays
    // at four. A reader that ignores the version would look for the scale 8 bytes too early.
    const int word = version == 1 ? 8 : 4;
    return Box("mvhd", Full(version, 0,
                            std::string(2 * word, '\0') + BigEndian(scale, 4) +
                                BigEndian(duration, word) + std::string(80, '\0')));
}

// One track of the given number and time scale.
std::string Trak(std::uint32_t id, std::uint32_t scale) {
    // The number comes after the two 4-byte times. Fragments name their track by it.
    const std::string tkhd =
        Box("tkhd", Full(0, 0, std::string(8, '\0') + BigEndian(id, 4) + std::string(72, '\0')));
    // The track's own scale, which its fragments count in and which may differ from the movie's.
    // The duration is 0, as the samples come in fragments.
    const std::string mdhd = Box("mdhd", Full(0, 0,
                                              std::string(8, '\0') + BigEndian(scale, 4) +
                                                  BigEndian(0, 4) + std::string(4, '\0')));
    return Box("trak", tkhd + Box("mdia", mdhd));
}

// A fragment of `count` samples from decode time `start`, each `each` long: given per sample,
// or as the fragment's default.
std::string Moof(std::uint32_t id, std::uint64_t start, std::uint32_t count, std::uint32_t each,
                 bool perSample) {
    // The flags say which fields follow: with 0x8 the default duration comes after the track's
    // number, with 0x20000 nothing more does. The flags and the fields have to be changed
    // together.
    const std::string tfhd = perSample
                                 ? Box("tfhd", Full(0, 0x20000, BigEndian(id, 4)))
                                 : Box("tfhd", Full(0, 0x8, BigEndian(id, 4) + BigEndian(each, 4)));
    // Version 1, so the start time takes eight bytes.
    const std::string tfdt = Box("tfdt", Full(1, 0, BigEndian(start, 8)));
    std::string samples;
    if (perSample)
        for (std::uint32_t i = 0; i < count; ++i) samples += BigEndian(each, 4);
    // Flag 0x100 announces a duration for each sample. Without it the count stands alone and the
    // default above applies to all of them.
    const std::string trun =
        Box("trun", Full(0, perSample ? 0x100 : 0, BigEndian(count, 4) + samples));
    return Box("moof", Box("mfhd", Full(0, 0, BigEndian(1, 4))) + Box("traf", tfhd + tfdt + trun));
}

}  // namespace

TEST(MovieLengthBoxes, ReadsTheLongestLengthTheBoxesGiveAndNothingFromMalformedOnes) {
    // Hides the Case of the colour test within this function; here the expected value is a length
    // in seconds.
    struct Case {
        const char* name;
        std::string bytes;
        std::optional<double> seconds;
    };
    const std::string head = Box("ftyp", "isom");
    const std::string mdat = Box("mdat", std::string(16, 'x'));
    // 9000 at the movie's scale of 1000 is 9 seconds, which has to win over the 0 in the movie
    // header.
    const std::string mehd = Box("mvex", Box("mehd", Full(0, 0, BigEndian(9000, 4))));
    // A length is units over scale: 1800 / 600 = 3.0. For fragments it is the end of the last one
    // by the track's scale: 30 + 45 = 75 at 30 is 2.5, and 90000 + 60 * 3000 = 270000 at 90000 is
    // 3.0, longer than the header's 1.0. Track 7 has no scale to divide by, so its fragment is
    // left out and the header's 1.0 stands. A duration of all one bits means not known, and a
    // scale of 0 gives no length.
    const Case kCases[] = {
        {"a movie header", head + mdat + Box("moov", Mvhd(600, 1800)), 3.0},
        {"a 64-bit movie header", head + Box("moov", Mvhd(1000, 2500, 1)) + mdat, 2.5},
        {"a length not known", head + Box("moov", Mvhd(600, 0xFFFFFFFF)), std::nullopt},
        {"a fragmented movie's declared length", head + Box("moov", Mvhd(1000, 0) + mehd), 9.0},
        {"fragments after an empty movie box, durations per sample",
         head + Box("moov", Mvhd(1000, 0) + Trak(1, 30)) + Moof(1, 0, 30, 1, true) + mdat +
             Moof(1, 30, 45, 1, true) + mdat,
         2.5},
        {"fragments with the fragment's default duration",
         head + Box("moov", Mvhd(1000, 1000) + Trak(2, 90000)) + Moof(2, 0, 30, 3000, false) +
             mdat + Moof(2, 90000, 60, 3000, false),
         3.0},
        {"a fragment of a track the movie box does not name",
         head + Box("moov", Mvhd(1000, 1000)) + Moof(7, 0, 300, 1, true), 1.0},
        {"no movie box", head + mdat, std::nullopt},
        {"a movie header cut short", head + Box("moov", Box("mvhd", Full(0, 0, "abc"))),
         std::nullopt},
        {"a movie box longer than the file", head + BigEndian(200, 4) + "moov" + Mvhd(600, 1800),
         std::nullopt},
        {"a time scale of 0", head + Box("moov", Mvhd(0, 1800)), std::nullopt},
    };
    testsupport::TempFolder folder;
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        // Comparing doubles exactly works here because the expected lengths, such as 2.5, have an
        // exact binary form.
        EXPECT_EQ(platform::ReadMovieDuration(Block(c.bytes)), c.seconds);
        const auto file = folder.Path() / "clip.mp4";
        std::ofstream(file, std::ios::binary | std::ios::trunc) << c.bytes;
        EXPECT_EQ(platform::ReadMovieDuration(file), c.seconds);
    }
    EXPECT_FALSE(platform::ReadMovieDuration(folder.Path() / "missing.mp4"));
}
