// The file layer behind the recordings list: links, listing failures, lengths and names.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <fstream>

#include "platform/Files.h"
#include "tests/common/TestSupport.h"

namespace fs = std::filesystem;

TEST(Files, EntriesResolveLinksAndDropDanglingOnes) {
    testsupport::TempFolder folder;
    const fs::path dir = folder.Path();
    std::ofstream(dir / "target.mov") << "x";
    fs::create_symlink("target.mov", dir / "alias");
    fs::create_symlink(dir / "alias", dir / "chain");
    fs::create_symlink("missing.mov", dir / "dangling.mov");
    fs::create_directory(dir / "sub.mov");
    auto entries = platform::FolderEntries(dir);
    ASSERT_TRUE(entries);
    std::sort(entries->begin(), entries->end());
    EXPECT_EQ(*entries, (std::vector<fs::path>{dir / "sub.mov", dir / "target.mov",
                                               dir / "target.mov", dir / "target.mov"}));

    // A plain file or a missing folder cannot be listed.
    EXPECT_FALSE(platform::FolderEntries(dir / "target.mov"));
    EXPECT_FALSE(platform::FolderEntries(dir / "gone"));
    EXPECT_TRUE(platform::IsFolder(dir / "sub.mov"));
    EXPECT_FALSE(platform::IsFolder(dir / "target.mov"));
}

TEST(Files, LengthsAndNames) {
    testsupport::TempFolder folder;
    std::ofstream(folder.Path() / "five.mp4") << "12345";
    EXPECT_EQ(platform::FileLength(folder.Path() / "five.mp4"), 5u);
    EXPECT_EQ(platform::FileLength(folder.Path()), 0u);
    EXPECT_EQ(platform::FileLength(folder.Path() / "gone.mp4"), 0u);

    struct Case {
        const char* path;
        const char* name;
        const char* row;
        const char* extension;
    };
    const Case cases[] = {
        {"/r/clip.mov", "clip.mov", "clip", "mov"},
        {"/r/a.b.MP4", "a.b.MP4", "a.b", "MP4"},
        {"/r/.mov", ".mov", "", "mov"},
        {"/r/._clip.mov", "._clip.mov", "._clip", "mov"},
        {"/r/plain", "plain", "plain", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        EXPECT_EQ(platform::FileName(c.path), c.name);
        EXPECT_EQ(platform::NameWithoutExtension(c.path), c.row);
        EXPECT_EQ(platform::NameExtension(c.path), c.extension);
    }
    EXPECT_EQ(platform::ParentFolder("/r/clip.mov"), fs::path("/r"));
    EXPECT_EQ(platform::ParentFolder("/r/sub/"), fs::path("/r"));
    EXPECT_FALSE(platform::ParentFolder("/"));
    EXPECT_FALSE(platform::ParentFolder("clip.mov"));
}

TEST(Files, RenameInPlaceStaysInItsFolderAndNeverReplaces) {
    testsupport::TempFolder folder;
    const fs::path clip = folder.Path() / "clip.mov";
    std::ofstream(clip) << "clip";
    fs::create_directory(folder.Path() / "sub");
    fs::create_symlink(clip, folder.Path() / "link.mov");
    const struct {
        std::string name;
        bool renamed;
    } kCases[] = {
        {"", false},
        {".", false},
        {"..", false},
        {"sub", false},
        {"link.mov", false},
        {"sub/clip.mov", false},
        {std::string("a\0b.mov", 7), false},
        {"clip.mov", true},
        {"new.mov", true},
    };
    fs::path now = clip;
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        const auto renamed = platform::RenameInPlace(now, c.name);
        ASSERT_EQ(renamed.has_value(), c.renamed);
        if (renamed) now = *renamed;
        EXPECT_EQ(now.parent_path(), folder.Path());
        EXPECT_TRUE(fs::is_regular_file(now));
        EXPECT_TRUE(fs::is_directory(folder.Path() / "sub"));
        EXPECT_TRUE(fs::is_symlink(folder.Path() / "link.mov"));
    }
    EXPECT_EQ(now, folder.Path() / "new.mov");
    // A file that is gone fails even under its own name.
    EXPECT_FALSE(platform::RenameInPlace(folder.Path() / "gone.mov", "gone.mov"));
    EXPECT_FALSE(platform::RenameInPlace(folder.Path() / "gone.mov", "other.mov"));
}

TEST(Files, WholeFileReadsKeepToTheirCapAndNeverWaitOnAPipe) {
    testsupport::TempFolder folder;
    const fs::path dir = folder.Path();
    std::ofstream(dir / "four", std::ios::binary) << std::string("ab\0d", 4);
    std::ofstream(dir / "five", std::ios::binary) << "abcde";
    fs::create_directory(dir / "folder");
    ASSERT_EQ(::mkfifo((dir / "pipe").c_str(), 0644), 0);
    const struct {
        const char* name;
        platform::FileRead result;
        std::string bytes;
    } kCases[] = {
        {"four", platform::FileRead::Read, std::string("ab\0d", 4)},
        {"five", platform::FileRead::TooLarge, ""},
        {"gone", platform::FileRead::Missing, ""},
        {"four/under", platform::FileRead::Missing, ""},
        {"folder", platform::FileRead::Failed, ""},
        {"pipe", platform::FileRead::Failed, ""},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        std::string bytes;
        EXPECT_EQ(platform::ReadWholeFile(dir / c.name, 4, bytes), c.result);
        EXPECT_EQ(platform::ReadWholeFile(dir / c.name, 4),
                  c.result == platform::FileRead::Read ? std::optional(c.bytes) : std::nullopt);
    }
}

TEST(Files, WholeFileWritesReplaceTheFileOrLeaveItAlone) {
    testsupport::TempFolder folder;
    const fs::path file = folder.Path() / "settings";
    std::ofstream(file) << "old text that is longer";
    std::string why;
    ASSERT_TRUE(platform::WriteWholeFile(file, "new", &why)) << why;
    EXPECT_EQ(platform::ReadWholeFile(file, 100), "new");
    EXPECT_EQ(std::distance(fs::directory_iterator(folder.Path()), fs::directory_iterator()), 1);

    // A folder where the file should be stays as it was, and the reason is told.
    fs::create_directory(folder.Path() / "taken");
    EXPECT_FALSE(platform::WriteWholeFile(folder.Path() / "taken", "text", &why));
    EXPECT_FALSE(why.empty());
    EXPECT_TRUE(fs::is_directory(folder.Path() / "taken"));
    EXPECT_FALSE(platform::WriteWholeFile(folder.Path() / "no" / "such", "text"));
}
