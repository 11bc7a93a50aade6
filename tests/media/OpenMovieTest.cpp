// Opening a file as a movie answers at once from the file's first box.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>

#include "media/Movie.h"
#include "platform/FileTimes.h"
#include "tests/common/MovieClips.h"
#include "tests/common/Scoped.h"
#include "tests/common/TestSupport.h"

namespace {

// One file to try: the exact bytes it holds, and whether opening it must give a movie.
struct HeadCase {
    const char* name;
    std::string bytes;
    bool movie;
};

// Writes the size as four bytes, highest first, then the type, then 16 zero bytes. With a
// four-letter type the result is 24 bytes long whatever size it claims: Box(1000, "moov") starts
// 00 00 03 E8, yet no 1000 bytes follow, so the answer has to come from the head alone.
std::string Box(std::uint32_t size, const char* type) {
    std::string head;
    for (int shift : {24, 16, 8, 0}) head += static_cast<char>((size >> shift) & 0xFF);
    return head + type + std::string(16, '\0');
}

}  // namespace

TEST(OpenMovie, AcceptsOnlyFilesThatBeginWithAMediaBox) {
    // In the text case "ftyp" stands at offset 0, where the size belongs, and not at offset 4, so
    // it must not count as a type. The seven-byte case passes its length because the literal holds
    // zero bytes, which would otherwise end the string at once.
    const HeadCase kCases[] = {
        {"ftyp", Box(24, "ftyp"), true},
        {"moov", Box(1000, "moov"), true},
        {"mdat to the end", Box(0, "mdat"), true},
        {"mdat with a 64-bit size", Box(1, "mdat"), true},
        {"wide", Box(8, "wide"), true},
        {"free", Box(8, "free"), true},
        {"skip", Box(8, "skip"), true},
        {"pnot", Box(20, "pnot"), true},
        {"unknown box", Box(24, "junk"), false},
        {"type in the wrong case", Box(24, "FTYP"), false},
        {"size shorter than a box head", Box(4, "ftyp"), false},
        {"text", "ftyp is what a movie starts with\n", false},
        {"seven bytes",
         std::string("\0\0\0\x08"
                     "fty",
                     7),
         false},
        {"empty", "", false},
    };
    testsupport::TempFolder folder;
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        const auto file = folder.Path() / "clip.mov";
        // The stream is a temporary, closed at the end of this statement, so the bytes are on file
        // before OpenMovie reads them. Truncating clears what the case before left under the same
        // name.
        std::ofstream(file, std::ios::binary | std::ios::trunc) << c.bytes;
        EXPECT_EQ(platform::OpenMovie(file).has_value(), c.movie);
    }
}

TEST(OpenMovie, GivesNothingForWhatIsNoFileAndTheMovieForRealClips) {
    testsupport::TempFolder folder;
    std::filesystem::create_directory(folder.Path() / "folder.mov");
    // The target is never created; a symlink can be made without one.
    std::filesystem::create_symlink(folder.Path() / "gone.mov", folder.Path() / "dangling.mov");
    EXPECT_FALSE(platform::OpenMovie({}));
    EXPECT_FALSE(platform::OpenMovie(folder.Path() / "missing.mov"));
    EXPECT_FALSE(platform::OpenMovie(folder.Path() / "folder.mov"));
    EXPECT_FALSE(platform::OpenMovie(folder.Path() / "dangling.mov"));
    // A name that ends like a movie's does not help when the content is text.
    EXPECT_FALSE(platform::OpenMovie(testsupport::ClipFile(testsupport::Clip::TextNamedMp4)));

    for (auto clip : {testsupport::Clip::TenSecondMp4, testsupport::Clip::MjpegMov,
                      testsupport::Clip::TruncatedMp4}) {
        const auto& file = testsupport::ClipFile(clip);
        const auto movie = platform::OpenMovie(file);
        // Asserted, since the next line dereferences the result.
        ASSERT_TRUE(movie) << file;
        EXPECT_EQ(movie->Path().toStdString(), file.string());
    }
    // A link to a movie is the movie.
    const auto link = folder.Path() / "link.mp4";
    std::filesystem::create_symlink(testsupport::ClipFile(testsupport::Clip::TenSecondMp4), link);
    EXPECT_TRUE(platform::OpenMovie(link));
}

TEST(FileTimes, CreationTimeIsReplaceableAndTheLastWriteIsTheFileSystems) {
    testsupport::TempFolder folder;
    const auto file = folder.Path() / "clip.mov";
    std::ofstream(file) << "x";
    // Thirty hours back, so that the time of the write just made, or the current time, cannot pass
    // for the modification time.
    const auto written = std::filesystem::file_time_type::clock::now() - std::chrono::hours(30);
    std::filesystem::last_write_time(file, written);
    const auto modified = platform::FileModificationTime(file);
    ASSERT_TRUE(modified);
    // The file clock may count from another epoch than the system clock, so the time is converted
    // before its nanoseconds are compared.
    const auto expected = std::chrono::duration_cast<std::chrono::nanoseconds>(
        std::chrono::file_clock::to_sys(written).time_since_epoch());
    EXPECT_EQ(modified->UtcNanoseconds(), expected.count());
    EXPECT_FALSE(platform::FileModificationTime(folder.Path() / "missing.mov"));
    // Asked while no source is injected, so the answer is not the lambda's below, which gives a
    // time for whatever path it gets.
    EXPECT_FALSE(platform::FileCreationTime(folder.Path() / "missing.mov"));

    const platform::DateTime injected(2026, 3, 1, 20, 0, 0);
    // The lambda refers to file and injected, so it must be taken out before these locals end.
    platform::SetFileCreationTimeSource([&](const std::filesystem::path& asked) {
        EXPECT_EQ(asked, file);
        return std::optional<platform::DateTime>(injected);
    });
    // Declared after the locals the lambda refers to, so it is destroyed before them, also when
    // the test is left early.
    const testsupport::Undo restoreCreationTimes([] { platform::SetFileCreationTimeSource({}); });
    EXPECT_EQ(platform::FileCreationTime(file), injected);
    platform::SetFileCreationTimeSource({});
    // Where the file system keeps a birth time, it is not after the last real write.
    if (const auto born = platform::FileCreationTime(file)) {
        EXPECT_LE(*born, platform::DateTime());
    }
}
