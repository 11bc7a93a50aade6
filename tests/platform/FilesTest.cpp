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

// A link is no entry, whatever it points to; a folder reached through a link lists its own.
TEST(Files, EntriesLeaveOutLinks) {
    // The .mov names on the links and on the folder show that the type of an entry decides, not
    // its name.
    testsupport::TempFolder folder;
    testsupport::TempFolder other;
    const fs::path dir = folder.Path();
    std::ofstream(dir / "target.mov") << "x";
    std::ofstream(other.Path() / "take.mov") << "x";
    // A relative target is resolved from the folder that holds the link, so this one does reach
    // dir/target.mov and is left out for being a link, not for being broken.
    fs::create_symlink("target.mov", dir / "alias");
    fs::create_symlink(dir / "alias", dir / "chain");
    fs::create_symlink("missing.mov", dir / "dangling.mov");
    fs::create_symlink(other.Path() / "take.mov", dir / "link.mov");
    fs::create_directory_symlink(other.Path(), dir / "linked folder.mov");
    fs::create_directory(dir / "sub.mov");
    auto entries = platform::FolderEntries(dir);
    ASSERT_TRUE(entries);
    // A folder is read in no fixed order, so the list is sorted before it is compared with one
    // written in sorted order.
    std::sort(entries->begin(), entries->end());
    EXPECT_EQ(*entries, (std::vector<fs::path>{dir / "sub.mov", dir / "target.mov"}));
    // The entry keeps the path it was asked through, with the link's name in it, instead of the
    // real folder's path.
    EXPECT_EQ(platform::FolderEntries(dir / "linked folder.mov"),
              std::vector<fs::path>{dir / "linked folder.mov" / "take.mov"});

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
    // A folder and a missing file both give 0, so a length of 0 does not tell an empty file from
    // no file.
    EXPECT_EQ(platform::FileLength(folder.Path()), 0u);
    EXPECT_EQ(platform::FileLength(folder.Path() / "gone.mp4"), 0u);

    // The row is the name up to its last dot, and the extension is what follows that dot, without
    // the dot and with its case kept.
    struct Case {
        const char* path;
        const char* name;
        const char* row;
        const char* extension;
    };
    // Only the last dot splits: "a.b.MP4" gives "a.b" and "MP4". A leading dot counts too, so
    // ".mov" is an empty row with extension "mov", where std::filesystem would call the whole name
    // the stem.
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
    // The slash at the end is ignored. The standard parent_path() would give "/r/sub" here, and
    // for "/" and a bare name it gives "/" and an empty path where ParentFolder gives none.
    EXPECT_EQ(platform::ParentFolder("/r/sub/"), fs::path("/r"));
    EXPECT_FALSE(platform::ParentFolder("/"));
    EXPECT_FALSE(platform::ParentFolder("clip.mov"));
}

TEST(Files, RenameInPlaceStaysInItsFolderAndNeverReplaces) {
    testsupport::TempFolder folder;
    const fs::path clip = folder.Path() / "clip.mov";
    std::ofstream(clip) << "clip";
    fs::create_directory(folder.Path() / "sub");
    // The link points at the clip's first name and dangles after the last rename. The is_symlink
    // check below looks at the link itself, so it still holds then.
    fs::create_symlink(clip, folder.Path() / "link.mov");
    // The refused names come first, so each of them is tried on the untouched clip.mov. The length
    // 7 keeps the zero byte inside its name; without it the string would end at "a", a name that
    // could be taken. The file's own name counts as a success.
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
        // After a refusal the old path is kept, so the checks below also prove that the file did
        // not move.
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

// The cap is 4 bytes: "four" fills it exactly and is read, zero byte included, while "five" is one
// byte over and gives TooLarge instead of its first four bytes. A path below a plain file counts
// as missing, just like a name that is not there.
TEST(Files, WholeFileReadsKeepToTheirCapAndNeverWaitOnAPipe) {
    testsupport::TempFolder folder;
    const fs::path dir = folder.Path();
    std::ofstream(dir / "four", std::ios::binary) << std::string("ab\0d", 4);
    std::ofstream(dir / "five", std::ios::binary) << "abcde";
    fs::create_directory(dir / "folder");
    // Nobody writes to this pipe, so a plain open for reading would block and the test would hang
    // instead of failing.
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
        // This overload folds every result but Read into nullopt; the contents are compared here,
        // the kind of failure above.
        EXPECT_EQ(platform::ReadWholeFile(dir / c.name, 4),
                  c.result == platform::FileRead::Read ? std::optional(c.bytes) : std::nullopt);
    }
}

TEST(Files, WholeFileWritesReplaceTheFileOrLeaveItAlone) {
    testsupport::TempFolder folder;
    const fs::path file = folder.Path() / "settings";
    // The old text is longer than the new, so writing over it without cutting the file would show
    // as "new text that is longer".
    std::ofstream(file) << "old text that is longer";
    std::string why;
    ASSERT_TRUE(platform::WriteWholeFile(file, "new", &why)) << why;
    EXPECT_EQ(platform::ReadWholeFile(file, 100), "new");
    // One entry means that no helper file stays beside the written one.
    EXPECT_EQ(std::distance(fs::directory_iterator(folder.Path()), fs::directory_iterator()), 1);

    // A folder where the file should be stays as it was, and the reason is told.
    fs::create_directory(folder.Path() / "taken");
    EXPECT_FALSE(platform::WriteWholeFile(folder.Path() / "taken", "text", &why));
    EXPECT_FALSE(why.empty());
    EXPECT_TRUE(fs::is_directory(folder.Path() / "taken"));
    // A whole-file write needs its folder to be there already, unlike LineFile, which makes it.
    // The reason pointer may be left out.
    EXPECT_FALSE(platform::WriteWholeFile(folder.Path() / "no" / "such", "text"));
}

TEST(Files, AWholeFileWriteTheDiskCannotTakeLeavesTheOldFile) {
    testsupport::TempFolder folder;
    // A file system of its own, this small, can be filled without touching the disk the other
    // tests use.
    ZEVRIN_MOUNT_TMPFS(disk, folder.Path(), "64k");
    const fs::path file = folder.Path() / "settings";
    ASSERT_TRUE(platform::WriteWholeFile(file, "old settings"));
    // Narrower than the usual mode of a new file, so the last check would notice a replacement
    // that came with default permissions.
    fs::permissions(file, fs::perms::owner_read | fs::perms::owner_write);
    testsupport::FillDiskLeaving(folder.Path() / "filler", 0);
    std::string why;
    EXPECT_FALSE(platform::WriteWholeFile(file, std::string(100, 'n'), &why));
    EXPECT_NE(why.find("No space left on device"), std::string::npos) << why;
    EXPECT_EQ(platform::ReadWholeFile(file, 1024), "old settings");
    // The two entries are settings and filler; a half-written helper file would be a third.
    EXPECT_EQ(std::distance(fs::directory_iterator(folder.Path()), fs::directory_iterator()), 2);

    // With room again the next write replaces it, keeping who may read it; through a link, the
    // link stays and its target changes.
    fs::remove(folder.Path() / "filler");
    fs::create_symlink("settings", folder.Path() / "link");
    ASSERT_TRUE(platform::WriteWholeFile(folder.Path() / "link", "new settings", &why)) << why;
    EXPECT_TRUE(fs::is_symlink(folder.Path() / "link"));
    EXPECT_EQ(platform::ReadWholeFile(file, 1024), "new settings");
    // The mask keeps the read, write and execute bits and drops the special ones, which are not
    // compared.
    EXPECT_EQ(fs::status(file).permissions() & fs::perms::all,
              fs::perms::owner_read | fs::perms::owner_write);
}

// The second argument of Append holds the first lines of a new file. They go in only when there
// was no file: one that is there but empty gets just "line\n", at offset 0.
TEST(Files, AppendsAddWholeLinesAfterWhatTheFileHolds) {
    testsupport::TempFolder folder;
    const struct {
        const char* name;
        std::optional<std::string> before;  // none: no file yet
        std::string after;
        // Where the appended lines begin, after whatever Append put before them. For "old\nto"
        // that is 7: six bytes were there and one line break ends the torn line.
        std::uint64_t linesAt;
    } kCases[] = {
        {"new file", std::nullopt, "first\nline\n", 6},
        {"empty file", "", "line\n", 0},
        {"whole lines", "old\n", "old\nline\n", 4},
        {"torn last line", "old\nto", "old\nto\nline\n", 7},
        {"new folder/file", std::nullopt, "first\nline\n", 6},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        // The test does not make "new folder", so that case passes only if opening or appending
        // makes it.
        const fs::path file = folder.Path() / c.name;
        if (c.before) std::ofstream(file, std::ios::binary) << *c.before;
        std::string why;
        const auto lines = platform::LineFile::Open(file, why);
        ASSERT_TRUE(lines) << why;
        const platform::LineFile::Appended appended = lines->Append("line\n", "first\n");
        EXPECT_EQ(appended.why, "");
        // Only the caller's own lines are counted, so it is 5 in each case, whether first lines or
        // a closing line break went in before them.
        EXPECT_EQ(appended.lineBytes, 5u);
        EXPECT_EQ(appended.offset + appended.prefix.size(), c.linesAt);
        EXPECT_EQ(lines->End(), c.after.size());
        EXPECT_TRUE(lines->Sync(why)) << why;
        EXPECT_EQ(platform::ReadWholeFile(file, 1024), c.after);
    }

    // Another program adds to a file the writer holds open, after its lines: a torn line it
    // leaves is ended before the next lines, a whole one is not.
    for (const std::string added : {"to", "whole\n"}) {
        SCOPED_TRACE(added);
        // The first two letters of the added text give "held to" and "held wh", so each round
        // starts with a file of its own.
        const fs::path file = folder.Path() / ("held " + added.substr(0, 2));
        std::string why;
        const auto lines = platform::LineFile::Open(file, why);
        ASSERT_TRUE(lines) << why;
        ASSERT_EQ(lines->Append("one\n", "first\n").lineBytes, 4u);
        std::ofstream(file, std::ios::binary | std::ios::app) << added;
        // The count stays 4 even when a line break had to be written first to end the torn "to".
        ASSERT_EQ(lines->Append("two\n", "first\n").lineBytes, 4u);
        ASSERT_EQ(lines->Append("three\n", "first\n").lineBytes, 6u);
        const std::string ended = added.back() == '\n' ? added : added + "\n";
        // Sync is not called here and the writer is still open, so Append itself must have handed
        // the bytes to the file.
        EXPECT_EQ(platform::ReadWholeFile(file, 1024), "first\none\n" + ended + "two\nthree\n");
    }
}

TEST(Files, AppendsRefuseWhatIsNoFileAndNeverWaitOnAPipe) {
    testsupport::TempFolder folder;
    const fs::path dir = folder.Path();
    fs::create_directory(dir / "folder");
    // Opening a pipe only for writing waits for a reader, and none ever comes here.
    ASSERT_EQ(::mkfifo((dir / "pipe").c_str(), 0644), 0);
    // With a plain file in the folder's place, the folder for "plain/file" cannot be made.
    std::ofstream(dir / "plain") << "x";
    const struct {
        const char* name;
        const char* reason;
    } kCases[] = {
        {"folder", "cannot open "},
        {"pipe", "not a file: "},
        {"plain/file", "cannot open "},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        std::string why;
        EXPECT_EQ(platform::LineFile::Open(dir / c.name, why), nullptr);
        EXPECT_TRUE(why.starts_with(c.reason)) << why;
        // The message must also say which path was refused, not just why.
        EXPECT_NE(why.find(c.name), std::string::npos) << why;
    }
    EXPECT_TRUE(fs::is_directory(dir / "folder"));
}

TEST(Files, AnAppendTheDiskCannotTakeWholeKeepsOnlyWholeLines) {
    testsupport::TempFolder folder;
    ZEVRIN_MOUNT_TMPFS(disk, folder.Path(), "64k");
    const fs::path kept = folder.Path() / "kept";
    std::ofstream(kept, std::ios::binary) << "old\n";
    // The file is written before the disk is filled, so it has its old line and 4096 bytes are
    // left to grow into.
    testsupport::FillDiskLeaving(folder.Path() / "filler", 4096);
    std::string why;
    const auto file = platform::LineFile::Open(kept, why);
    ASSERT_TRUE(file) << why;
    // More than the disk has left, so part of it is written before the disk is full: the whole
    // lines that fit stay, what it took of the next one is cut off again.
    std::string lines;
    // Each line is 99 letters and a line break, so the text is 10000 bytes and whole lines end at
    // multiples of 100. If 8150 bytes went in, 81 lines, or 8100 bytes, would stay. The letter
    // changes from line to line, so a lost or swapped line shows in the comparison.
    for (int i = 0; i < 100; ++i) lines += std::string(99, 'a' + i % 26) + "\n";
    const platform::LineFile::Appended appended = file->Append(lines, "first\n");
    EXPECT_TRUE(appended.why.starts_with("cannot write ")) << appended.why;
    EXPECT_GT(appended.lineBytes, 0u);
    EXPECT_LT(appended.lineBytes, lines.size());
    EXPECT_EQ(appended.lineBytes % 100, 0u);
    EXPECT_EQ(platform::ReadWholeFile(kept, 1 << 20),
              "old\n" + lines.substr(0, appended.lineBytes));
    // End moves back with the cut: the 4 bytes of "old\n" and the lines that stayed. No first
    // lines are counted, as the file was there before.
    EXPECT_EQ(file->End(), 4 + appended.lineBytes);

    // A file the append made goes again when it takes no line, so the next attempt starts it
    // with its first lines.
    const fs::path made = folder.Path() / "made";
    // A single line of 12288 bytes cannot fit in what is left, so there is no whole line to keep.
    const std::string line(3 * 4096, 'x');
    const auto first = platform::LineFile::Open(made, why);
    ASSERT_TRUE(first) << why;
    EXPECT_EQ(first->Append(line + "\n", "first\n").lineBytes, 0u);
    // Were the file left behind, even empty, the next append would take it for an old one and
    // leave out "first\n".
    EXPECT_TRUE(first->Gone());
    EXPECT_FALSE(fs::exists(made));

    fs::remove(folder.Path() / "filler");
    // The writer whose file is gone is not used again; a fresh one is opened for the path.
    const auto again = platform::LineFile::Open(made, why);
    ASSERT_TRUE(again) << why;
    EXPECT_EQ(again->Append("line\n", "first\n").why, "");
    EXPECT_EQ(platform::ReadWholeFile(made, 1024), "first\nline\n");
}

TEST(Files, ARewriteLandsWhereTheBytesWereAndNeverLengthensTheFile) {
    testsupport::TempFolder folder;
    const fs::path path = folder.Path() / "hour";
    std::string why;
    const auto file = platform::LineFile::Open(path, why);
    ASSERT_TRUE(file) << why;
    // With no first lines, "one\n" takes bytes 0 to 3 and "two\n" starts at 4, the offset
    // rewritten below.
    ASSERT_EQ(file->Append("one\ntwo\n", "").why, "");
    // Ten bytes are offered at offset 4, but the file ends at 8, so only "TWO\n" lands and
    // "three\n" is dropped. The call still succeeds, so a caller cannot tell from its result that
    // bytes were left out.
    EXPECT_TRUE(file->Rewrite(4, "TWO\nthree\n", why)) << why;
    EXPECT_EQ(platform::ReadWholeFile(path, 1024), "one\nTWO\n");
    EXPECT_EQ(file->End(), 8u);
    EXPECT_TRUE(file->StillAtPath());

    // The path names another file once this one is replaced or removed.
    fs::rename(path, folder.Path() / "moved");
    // Nothing has the old name now, though the writer still holds the moved file open.
    EXPECT_FALSE(file->StillAtPath());
    std::ofstream(path) << "other\n";
    // A new file under the same name does not count, so it is the file's identity that is
    // compared, not whether the path exists.
    EXPECT_FALSE(file->StillAtPath());
}
