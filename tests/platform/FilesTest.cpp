// The file layer: links, listing failures, lengths and names for the recordings list; whole-file
// reads and writes; appends that reach the disk or leave the file as it was.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <fstream>
#include <optional>
#include <string>

#include "platform/Files.h"
#include "tests/common/Mounts.h"
#include "tests/common/RealSyncs.h"
#include "tests/common/TestSupport.h"

namespace fs = std::filesystem;

namespace {
const testsupport::RealSyncs kRealSyncs("Files");
}  // namespace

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

TEST(Files, AWholeFileWriteTheDiskCannotTakeLeavesTheOldFile) {
    testsupport::TempFolder folder;
    ZEVRIN_MOUNT_TMPFS(disk, folder.Path(), "64k");
    const fs::path file = folder.Path() / "settings";
    ASSERT_TRUE(platform::WriteWholeFile(file, "old settings"));
    fs::permissions(file, fs::perms::owner_read | fs::perms::owner_write);
    testsupport::FillDiskLeaving(folder.Path() / "filler", 0);
    std::string why;
    EXPECT_FALSE(platform::WriteWholeFile(file, std::string(100, 'n'), &why));
    EXPECT_NE(why.find("No space left on device"), std::string::npos) << why;
    EXPECT_EQ(platform::ReadWholeFile(file, 1024), "old settings");
    EXPECT_EQ(std::distance(fs::directory_iterator(folder.Path()), fs::directory_iterator()), 2);

    // With room again the next write replaces it, keeping who may read it; through a link, the
    // link stays and its target changes.
    fs::remove(folder.Path() / "filler");
    fs::create_symlink("settings", folder.Path() / "link");
    ASSERT_TRUE(platform::WriteWholeFile(folder.Path() / "link", "new settings", &why)) << why;
    EXPECT_TRUE(fs::is_symlink(folder.Path() / "link"));
    EXPECT_EQ(platform::ReadWholeFile(file, 1024), "new settings");
    EXPECT_EQ(fs::status(file).permissions() & fs::perms::all,
              fs::perms::owner_read | fs::perms::owner_write);
}

TEST(Files, AppendsAddWholeLinesAfterWhatTheFileHolds) {
    testsupport::TempFolder folder;
    const struct {
        const char* name;
        std::optional<std::string> before;  // none: no file yet
        std::string after;
    } kCases[] = {
        {"new file", std::nullopt, "first\nline\n"},
        {"empty file", "", "line\n"},
        {"whole lines", "old\n", "old\nline\n"},
        {"torn last line", "old\nto", "old\nto\nline\n"},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        const fs::path file = folder.Path() / c.name;
        if (c.before) std::ofstream(file, std::ios::binary) << *c.before;
        int asked = 0;
        std::string why;
        EXPECT_TRUE(platform::AppendLines(
            file, "line\n",
            [&] {
                ++asked;
                return std::string("first\n");
            },
            &why))
            << why;
        EXPECT_EQ(asked, c.before ? 0 : 1);
        EXPECT_EQ(platform::ReadWholeFile(file, 1024), c.after);
    }
}

TEST(Files, AppendsRefuseWhatIsNoFileAndNeverWaitOnAPipe) {
    testsupport::TempFolder folder;
    const fs::path dir = folder.Path();
    fs::create_directory(dir / "folder");
    ASSERT_EQ(::mkfifo((dir / "pipe").c_str(), 0644), 0);
    const struct {
        const char* name;
        const char* reason;
    } kCases[] = {
        {"folder", "cannot open "},
        {"pipe", "not a file: "},
        {"gone/file", "cannot open "},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        std::string why;
        EXPECT_FALSE(platform::AppendLines(dir / c.name, "line\n", nullptr, &why));
        EXPECT_TRUE(why.starts_with(c.reason)) << why;
        EXPECT_NE(why.find(c.name), std::string::npos) << why;
    }
    EXPECT_TRUE(fs::is_directory(dir / "folder"));
    EXPECT_FALSE(fs::exists(dir / "gone"));
}

TEST(Files, AnAppendTheDiskCannotTakeLeavesTheFileAsItWas) {
    testsupport::TempFolder folder;
    ZEVRIN_MOUNT_TMPFS(disk, folder.Path(), "64k");
    const fs::path kept = folder.Path() / "kept";
    std::ofstream(kept, std::ios::binary) << "old\n";
    testsupport::FillDiskLeaving(folder.Path() / "filler", 4096);
    // More than the disk has left, so part of it is written before the disk is full.
    const std::string lines(3 * 4096, 'x');
    std::string why;
    EXPECT_FALSE(platform::AppendLines(kept, lines + "\n", nullptr, &why));
    EXPECT_TRUE(why.starts_with("cannot write ")) << why;
    EXPECT_EQ(platform::ReadWholeFile(kept, 1 << 20), "old\n");
    // A file the append made goes again, so the next attempt starts it with its first lines.
    const fs::path made = folder.Path() / "made";
    EXPECT_FALSE(platform::AppendLines(
        made, lines + "\n", [] { return "first\n"; }, &why));
    EXPECT_FALSE(fs::exists(made));

    fs::remove(folder.Path() / "filler");
    EXPECT_TRUE(platform::AppendLines(
        made, "line\n", [] { return "first\n"; }, &why))
        << why;
    EXPECT_EQ(platform::ReadWholeFile(made, 1024), "first\nline\n");
}
