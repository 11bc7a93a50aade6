// Taking over the older plain-text settings files once, on the first start.
#include "tests/prefs/PrefsFixture.h"

namespace fs = std::filesystem;

namespace {

const char* const kObsIp = "com.obrelworks.zevrin.obs.ip.txt";
const char* const kObsPort = "com.obrelworks.zevrin.obs.port.txt";
const char* const kEosIp = "com.obrelworks.zevrin.eos.ip.txt";
const char* const kEosUser = "com.obrelworks.zevrin.eos.userid.txt";
const char* const kEosFormat = "com.obrelworks.zevrin.eos.tcpformat.txt";

}  // namespace

// The unrelated file shows that the takeover touches only the names it knows, not whatever text
// files lie in the folder.
TEST_F(PrefsTest, FreshInstallationWritesDefaultsAndDeletesNothing) {
    WriteText(Folder() / "unrelated.txt", "x");
    Preferences prefs;
    Saved();
    EXPECT_TRUE(prefs.IsLoaded);
    EXPECT_EQ(prefs.OBSIP, "127.0.0.1");
    EXPECT_EQ(prefs.EOSUser, 1);
    EXPECT_EQ(FolderEntries(), (std::vector<std::string>{Preferences::kFileName, "unrelated.txt"}));
}

// Covers the full path of a takeover: values are trimmed and converted, the JSON file is written,
// and the old files are deleted. Once the JSON file exists it decides alone, so a second start
// must not look at old files again.
TEST_F(PrefsTest, PlainTextSettingsAreTakenOverOnceThenGone) {
    WriteText(Folder() / kObsIp, "192.168.1.20\n");
    WriteText(Folder() / kObsPort, "  4460  ");
    WriteText(Folder() / kEosIp, "\t10.0.0.7\r\n");
    WriteText(Folder() / kEosUser, "3.9");
    WriteText(Folder() / kEosFormat, "0\n");
    {
        Preferences prefs;
        Saved();
        EXPECT_TRUE(prefs.IsLoaded);
        EXPECT_EQ(prefs.OBSIP, "192.168.1.20");
        EXPECT_EQ(prefs.OBSPort, 4460);
        EXPECT_EQ(prefs.EOSIP, "10.0.0.7");
        EXPECT_EQ(prefs.EOSUser, 3);
        EXPECT_FALSE(prefs.EOSUseSLIP);
    }
    EXPECT_EQ(FolderEntries(), std::vector<std::string>{Preferences::kFileName});
    // The values must be stored in their own JSON types: 3.9 has become the number 3, and the text
    // 0 the boolean false.
    platform::Json file = ReadPrefsJson();
    EXPECT_EQ(file.at("OBSIP"), "192.168.1.20");
    EXPECT_EQ(file.at("OBSPort"), 4460);
    EXPECT_EQ(file.at("EOSIP"), "10.0.0.7");
    EXPECT_EQ(file.at("EOSUser"), 3);
    EXPECT_EQ(file.at("EOSUseSLIP"), false);

    // Old files that turn up again are ignored from now on, and left alone.
    WriteText(Folder() / kEosIp, "10.9.9.9");
    Preferences again;
    Saved();
    EXPECT_EQ(again.EOSIP, "10.0.0.7");
    EXPECT_EQ(ReadText(Folder() / kEosIp), "10.9.9.9");
}

// Numbers are read from the start of the trimmed text as far as they go: "12abc" gives 12, "0x10"
// stops at the x and gives 0, and "abc" or an empty text gives 0. Decimals are cut toward zero.
// "inf" is not finite, so the default 1 stays. No range is checked, so -2 and 99999999 pass. For
// the format, only a trimmed text of exactly "1" means SLIP; "true" and "11" do not.
TEST_F(PrefsTest, PlainTextValuesAreConvertedWithoutValidation) {
    struct Case {
        const char* file;
        const char* text;
        std::function<bool(const Preferences&)> check;
    } cases[] = {
        {kEosUser, "-2", [](const Preferences& p) { return p.EOSUser == -2; }},
        {kEosUser, "3.9", [](const Preferences& p) { return p.EOSUser == 3; }},
        {kEosUser, "-3.9", [](const Preferences& p) { return p.EOSUser == -3; }},
        {kEosUser, "12abc", [](const Preferences& p) { return p.EOSUser == 12; }},
        {kEosUser, "abc", [](const Preferences& p) { return p.EOSUser == 0; }},
        {kEosUser, "inf", [](const Preferences& p) { return p.EOSUser == 1; }},
        {kObsPort, " 4455 \n", [](const Preferences& p) { return p.OBSPort == 4455; }},
        {kObsPort, "99999999", [](const Preferences& p) { return p.OBSPort == 99999999; }},
        {kObsPort, "0x10", [](const Preferences& p) { return p.OBSPort == 0; }},
        {kObsPort, "", [](const Preferences& p) { return p.OBSPort == 0; }},
        {kEosFormat, "1\n", [](const Preferences& p) { return p.EOSUseSLIP; }},
        {kEosFormat, " 1 ", [](const Preferences& p) { return p.EOSUseSLIP; }},
        {kEosFormat, "0", [](const Preferences& p) { return !p.EOSUseSLIP; }},
        {kEosFormat, "", [](const Preferences& p) { return !p.EOSUseSLIP; }},
        {kEosFormat, "true", [](const Preferences& p) { return !p.EOSUseSLIP; }},
        {kEosFormat, "11", [](const Preferences& p) { return !p.EOSUseSLIP; }},
        {kEosIp, "", [](const Preferences& p) { return p.EOSIP.empty(); }},
        {kObsIp, "  not an address ",
         [](const Preferences& p) { return p.OBSIP == "not an address"; }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.file) + " " + testing::PrintToString(c.text));
        // The case before left a JSON file, and with that present the plain-text file would be
        // ignored.
        for (const auto& entry : fs::directory_iterator(Folder())) fs::remove(entry.path());
        WriteText(Folder() / c.file, c.text);
        Preferences prefs;
        Saved();
        EXPECT_TRUE(c.check(prefs));
        // A file that was read is deleted even when its text gave no usable number, as with "inf".
        EXPECT_FALSE(fs::exists(Folder() / c.file));
    }
}

// Each old file is handled by itself. The port cannot be read, so it keeps its default and its
// entry stays on disk, while the two readable files are taken over and removed.
TEST_F(PrefsTest, UnreadablePlainTextFileStaysAndTheOthersAreTaken) {
    fs::create_directories(Folder() / kObsPort);  // cannot be read as a file
    WriteText(Folder() / kObsIp, "10.2.2.2");
    WriteText(Folder() / kEosUser, "4");
    Preferences prefs;
    Saved();
    EXPECT_EQ(prefs.OBSIP, "10.2.2.2");
    EXPECT_EQ(prefs.OBSPort, 4455);
    EXPECT_EQ(prefs.EOSUser, 4);
    EXPECT_TRUE(fs::is_directory(Folder() / kObsPort));
    EXPECT_FALSE(fs::exists(Folder() / kObsIp));
    EXPECT_FALSE(fs::exists(Folder() / kEosUser));
}

TEST_F(PrefsTest, PlainTextFilesStayWhenTheNewFileCannotBeWritten) {
    // The preferences file is a link into a folder that does not exist: reading finds nothing,
    // and the save has nowhere to go.
    fs::create_symlink(temp_.Path() / "missing" / "prefs.json", PrefsFile());
    WriteText(Folder() / kEosIp, "10.3.3.3\n");
    WriteText(Folder() / kEosFormat, "0");
    Preferences prefs;
    Saved();
    // The old values are in use for this run, but without a written file the settings do not count
    // as loaded.
    EXPECT_FALSE(prefs.IsLoaded);
    EXPECT_EQ(prefs.EOSIP, "10.3.3.3");
    EXPECT_FALSE(prefs.EOSUseSLIP);
    // The old files may go only after the new one has been written. Deleted any earlier, they
    // would take the user's only stored copy with them.
    EXPECT_EQ(ReadText(Folder() / kEosIp), "10.3.3.3\n");
    EXPECT_EQ(ReadText(Folder() / kEosFormat), "0");
    // The save must not create the missing folder in order to follow the link.
    EXPECT_FALSE(fs::exists(temp_.Path() / "missing"));
}
