// Loading the preferences file: what each kind of file does to the settings, and that the user's
// data is always kept or set aside.
#include "tests/prefs/PrefsFixture.h"

namespace fs = std::filesystem;

namespace {

// The tests look for this exact name, so the time stamp in it has to come out the same on each
// run.
const char* const kBadName = "com.obrelworks.zevrin.json.2026-03-14-150926.bad";

}  // namespace

// Fields are first moved off their defaults, so that after the load each one shows which rule
// applied to it: reset to the literal default, or left at what the object held.
TEST_F(PrefsTest, EmptyOrBlankFileGivesTheLiteralDefaultsAndIsNotRewritten) {
    for (const char* text : {"", "  \n\t\r\n"}) {
        SCOPED_TRACE(testing::PrintToString(text));
        Preferences prefs;  // no file yet: writes one
        // The first write has to land before the test puts its own text in the file, or it could
        // replace that text later.
        Saved();
        prefs.EOSIP = "1.1.1.1";
        prefs.EOSUser = 9;
        prefs.EOSUseSLIP = false;
        prefs.OBSIP = "2.2.2.2";
        prefs.OBSPort = 1;
        prefs.CreateChaptersForCues = true;
        prefs.CreateChaptersForScenes = false;
        prefs.InvertScrollDirection = true;
        prefs.ScrubSpeed = -0.5;
        prefs.StopRecordingOnBack = true;
        prefs.StopRecordingOnGoToCuePrompt = false;
        prefs.PulseWhenRecording = false;
        prefs.PositionX[2] = 5;
        prefs.FileLocation1 = fs::path("/movies/a.mov");
        WriteText(PrefsFile(), text);
        // Cleared by hand, so that the check after the load proves that Load() set it.
        prefs.IsLoaded = false;
        prefs.Load();
        EXPECT_TRUE(prefs.IsLoaded);
        EXPECT_EQ(prefs.EOSIP, "10.101.31.101");
        EXPECT_EQ(prefs.EOSUser, 1);
        EXPECT_TRUE(prefs.EOSUseSLIP);
        EXPECT_EQ(prefs.OBSIP, "127.0.0.1");
        EXPECT_EQ(prefs.OBSPort, 4455);
        EXPECT_FALSE(prefs.CreateChaptersForCues);
        EXPECT_TRUE(prefs.CreateChaptersForScenes);
        EXPECT_FALSE(prefs.InvertScrollDirection);
        // The speed's sign goes with InvertScrollDirection: the -0.5 set above is back to 0.5 now
        // that the direction is no longer inverted.
        EXPECT_EQ(prefs.ScrubSpeed, 0.5);
        // These fall back to what the object holds.
        EXPECT_TRUE(prefs.StopRecordingOnBack);
        EXPECT_FALSE(prefs.StopRecordingOnGoToCuePrompt);
        EXPECT_FALSE(prefs.PulseWhenRecording);
        EXPECT_EQ(prefs.PositionX[2], 5);
        EXPECT_EQ(prefs.FileLocation1, fs::path("/movies/a.mov"));
        // Blank text counts as a valid file without entries, so it must stay byte for byte,
        // whitespace included, and not be replaced by a file of defaults.
        EXPECT_EQ(ReadText(PrefsFile()), text);
    }
}

TEST_F(PrefsTest, UnparsableFileIsSetAsideWithATimeStampBeforeDefaultsAreWritten) {
    // A file cut short in the middle of a write, and others that are no preferences object.
    std::string saved;
    {
        // The truncated case needs the text of a real save. Half of it lacks the closing brace, so
        // it cannot parse as an object.
        Preferences prefs;
        Saved();
        prefs.EOSIP = "192.168.0.50";
        prefs.Save();
        Saved();
        saved = ReadText(PrefsFile());
    }
    struct Case {
        const char* name;
        std::string text;
    } cases[] = {
        {"truncated", saved.substr(0, saved.size() / 2)},
        {"open brace", "{"},
        {"array", R"([{"EOSIP": "1.2.3.4"}])"},
        {"number", "42"},
        {"text", R"("text")"},
        {"null", "null"},
    };
    for (const auto& [name, text] : cases) {
        SCOPED_TRACE(name);
        // The stamp is the same for each case, so a bad file left by the case before would push
        // this one to another name and also spoil the folder listing checked below.
        for (const auto& entry : fs::directory_iterator(Folder())) fs::remove(entry.path());
        WriteText(PrefsFile(), text);
        // Present but never read: the JSON file opened.
        WriteText(Folder() / "com.obrelworks.zevrin.eos.ip.txt", "9.9.9.9");
        Preferences prefs;
        Saved();
        EXPECT_TRUE(prefs.IsLoaded);
        EXPECT_EQ(prefs.EOSIP, "10.101.31.101");
        // The set-aside file must hold the user's text unchanged, while the file under the usual
        // name now holds the defaults.
        EXPECT_EQ(ReadText(Folder() / kBadName), text);
        EXPECT_EQ(ReadPrefsJson().at("EOSIP"), "10.101.31.101");
        EXPECT_EQ(ReadText(Folder() / "com.obrelworks.zevrin.eos.ip.txt"), "9.9.9.9");
        // The listing is complete and in name order, so a stray temporary file or a second bad
        // file would fail here too.
        EXPECT_EQ(FolderEntries(), (std::vector<std::string>{"com.obrelworks.zevrin.eos.ip.txt",
                                                             Preferences::kFileName, kBadName}));
    }
}

// Both bad files get the same time stamp. The second must then take a name with "-2" before ".bad"
// and leave the first with its own text.
TEST_F(PrefsTest, SetAsideNeverReplacesAnEarlierBadFile) {
    WriteText(PrefsFile(), "{ first");
    { Preferences prefs; }
    // The defaults written in its place land before the next bad file does, as they do before
    // the program starts again.
    Saved();
    WriteText(PrefsFile(), "{ second");
    { Preferences prefs; }
    Saved();
    EXPECT_EQ(ReadText(Folder() / kBadName), "{ first");
    EXPECT_EQ(ReadText(Folder() / "com.obrelworks.zevrin.json.2026-03-14-150926-2.bad"),
              "{ second");
}

TEST_F(PrefsTest, OversizedFileIsSetAsideUnread) {
    std::string huge =
        "{\"EOSIP\": \"1.2.3.4\", \"Padding\": \"" + std::string(5 << 20, 'x') + "\"}";
    WriteText(PrefsFile(), huge);
    Preferences prefs;
    Saved();
    EXPECT_EQ(prefs.EOSIP, "10.101.31.101");
    EXPECT_EQ(fs::file_size(Folder() / kBadName), huge.size());
    EXPECT_TRUE(prefs.IsLoaded);
}

// The text parses as an object, so a bad entry costs only itself. Types are not converted into one
// another: the text "false" and the number 1 are no booleans, and true is no port number. Usable
// entries after bad ones must still arrive.
TEST_F(PrefsTest, EntryOfTheWrongTypeIsAbsentAndLaterKeysAreStillRead) {
    WriteText(PrefsFile(), R"({
        "EOSIP": 10101,
        "EOSUser": "seven",
        "EOSUseSLIP": "false",
        "OBSIP": null,
        "OBSPort": true,
        "CreateChaptersForCues": 1,
        "CreateChaptersForScenes": [false],
        "Position": [null, 5, "text", [1, 2], true,
                     {"X": "wide", "Y": 7, "Width": {}, "MoviePlayersX": "half",
                      "SelectedPlayer": "2", "CueListWidth": false},
                     {"X": 11, "MoviePlayersY": 1}],
        "StopRecordingOnBack": true,
        "StopRecordingOnBackPrompt": "no",
        "StopRecordingOnGoToCue": true,
        "StopRecordingOnGoToCuePrompt": false,
        "InvertScrollWheel": true,
        "PulseWhenRecording": false,
        "FileLocation1": 7,
        "FileLocation2": "/movies/b.mov"
    })");
    Preferences prefs;
    Saved();
    EXPECT_TRUE(prefs.IsLoaded);
    EXPECT_EQ(prefs.EOSIP, "10.101.31.101");
    EXPECT_EQ(prefs.EOSUser, 1);
    EXPECT_TRUE(prefs.EOSUseSLIP);
    EXPECT_EQ(prefs.OBSIP, "127.0.0.1");
    EXPECT_EQ(prefs.OBSPort, 4455);
    EXPECT_FALSE(prefs.CreateChaptersForCues);
    EXPECT_TRUE(prefs.CreateChaptersForScenes);
    // Elements 0 to 4 are no objects, so these slots keep the defaults. They still count as places
    // in the array: the object after them fills slot 5, not slot 0.
    for (int n = 0; n < 5; ++n) {
        SCOPED_TRACE(n);
        EXPECT_EQ(prefs.PositionX[n], 60);
        EXPECT_EQ(prefs.PositionY[n], 85);
    }
    EXPECT_EQ(prefs.PositionX[5], 60);
    // Y is the only usable member of this object. The others are of the wrong type and fall back
    // one by one, without taking Y down with them.
    EXPECT_EQ(prefs.PositionY[5], 7);
    EXPECT_EQ(prefs.PositionWidth[5], 780);
    EXPECT_EQ(prefs.PositionCueListWidth[5], 300);
    EXPECT_EQ(prefs.PositionMoviePlayersX[5], 0.5);
    EXPECT_EQ(prefs.PositionSelectedMP[5], 1);
    EXPECT_EQ(prefs.PositionX[6], 11);
    // A whole number is accepted where a fraction is expected, so 1 reads as 1.0.
    EXPECT_EQ(prefs.PositionMoviePlayersY[6], 1.0);
    EXPECT_TRUE(prefs.StopRecordingOnBack);
    // The text "no" is not taken as false; the setting keeps its default, true.
    EXPECT_TRUE(prefs.StopRecordingOnBackPrompt);
    EXPECT_TRUE(prefs.StopRecordingOnGoToCue);
    EXPECT_FALSE(prefs.StopRecordingOnGoToCuePrompt);
    // The file's key is InvertScrollWheel, not the field's name. ScrubSpeed has no entry in this
    // file, yet it turns to -0.5 because of this setting.
    EXPECT_TRUE(prefs.InvertScrollDirection);
    EXPECT_EQ(prefs.ScrubSpeed, -0.5);
    EXPECT_FALSE(prefs.PulseWhenRecording);
    EXPECT_FALSE(prefs.FileLocation1);
    EXPECT_EQ(prefs.FileLocation2, fs::path("/movies/b.mov"));
    // Read whole, so nothing was set aside or rewritten.
    EXPECT_EQ(FolderEntries(), std::vector<std::string>{Preferences::kFileName});
}

TEST_F(PrefsTest, NumbersAreTruncatedSaturatedOrAbsentWhenNotFinite) {
    WriteText(PrefsFile(), R"({
        "EOSUser": 12.9,
        "OBSPort": 18446744073709551615,
        "Position": [
            {"X": -3.7, "Y": 1e300, "Width": -1e300, "Height": 1e400, "CueListWidth": 200,
             "MoviePlayersX": 1e400, "MoviePlayersY": 1},
            {"X": -1e400, "MoviePlayersX": NaN, "MoviePlayersY": 0.25,
             "SelectedPlayer": Infinity}
        ]
    })");
    Preferences prefs;
    Saved();
    EXPECT_EQ(prefs.EOSUser, 12);
    // The entry is 2^64 - 1, which fits an unsigned 64-bit integer but not a signed one. It must
    // stop at the maximum and not wrap around to -1.
    EXPECT_EQ(prefs.OBSPort, std::numeric_limits<std::int64_t>::max());
    EXPECT_EQ(prefs.PositionX[0], -3);
    EXPECT_EQ(prefs.PositionY[0], std::numeric_limits<std::int64_t>::max());
    EXPECT_EQ(prefs.PositionWidth[0], std::numeric_limits<std::int64_t>::min());
    // 1e400 is too large for a double, so it counts as absent and the default height stays. Y
    // above held 1e300, which a double can hold, and so went to the limit instead.
    EXPECT_EQ(prefs.PositionHeight[0], 580);
    EXPECT_EQ(prefs.PositionCueListWidth[0], 200);
    EXPECT_EQ(prefs.PositionMoviePlayersX[0], 0.5);
    EXPECT_EQ(prefs.PositionMoviePlayersY[0], 1.0);
    EXPECT_EQ(prefs.PositionX[1], 60);
    EXPECT_EQ(prefs.PositionMoviePlayersX[1], 0.5);
    EXPECT_EQ(prefs.PositionMoviePlayersY[1], 0.25);
    EXPECT_EQ(prefs.PositionSelectedMP[1], 1);
    // A save after such a file writes only finite numbers.
    prefs.Save();
    Saved();
    // JSON has no form for NaN or infinity, so a value of that kind in the saved file would make
    // this parse throw.
    EXPECT_NO_THROW(ReadPrefsJson());
}

// The result is always 1 or 2. The value is first brought into that range, then loses its
// decimals: -4 becomes 1, 2.5 becomes 2, and 1.9 stays in range and is cut to 1.
TEST_F(PrefsTest, SelectedPlayerIsClampedThenTruncated) {
    struct Case {
        const char* json;
        std::int64_t expected;
    } cases[] = {{"0", 1}, {"-4", 1},  {"1", 1}, {"1.5", 1}, {"1.9", 1},
                 {"2", 2}, {"2.5", 2}, {"3", 2}, {"7", 2}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.json);
        WriteText(PrefsFile(),
                  std::string(R"({"Position": [{"SelectedPlayer": )") + c.json + "}]}");
        Preferences prefs;
        Saved();
        EXPECT_EQ(prefs.PositionSelectedMP[0], c.expected);
    }
}

TEST_F(PrefsTest, PositionUpdatesOnlyTheSlotsItHolds) {
    // Builds an array whose X values tell which element reached which slot: entries(2) gives
    // [{"X": 1000},{"X": 1001}].
    auto entries = [](int count) {
        std::string out = "[";
        for (int i = 0; i < count; ++i) {
            if (i) out += ",";
            out += "{\"X\": " + std::to_string(1000 + i) + "}";
        }
        return out + "]";
    };
    struct Case {
        const char* name;
        std::string position;
        int updated;
    } cases[] = {
        {"three entries", entries(3), 3},
        {"twelve entries", entries(12), 10},
        {"empty array", "[]", 0},
        {"an object", R"({"X": 5})", 0},
        {"null", "null", 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        WriteText(PrefsFile(), "{\"Position\": " + c.position + ", \"PulseWhenRecording\": false}");
        Preferences prefs;
        Saved();
        // Slots below c.updated take 1000 + n and the rest keep 60. With twelve entries the ten
        // slots get 1000 to 1009 and the last two elements are dropped, with no write past the
        // arrays.
        for (int n = 0; n < Preferences::kViewCount; ++n)
            EXPECT_EQ(prefs.PositionX[n], n < c.updated ? 1000 + n : 60) << n;
        // An object that holds only X leaves the other fields of its slot at their defaults.
        EXPECT_EQ(prefs.PositionCueListWidth[0], 300);
        // Shows that a Position of the wrong kind, such as an object or null, does not stop the
        // other settings from being read.
        EXPECT_FALSE(prefs.PulseWhenRecording);
    }
}

TEST_F(PrefsTest, UnknownKeysAreIgnored) {
    WriteText(PrefsFile(), R"({
        "Version": 7, "Theme": {"Dark": true}, "EOSIP": "10.0.0.9",
        "Position": [{"X": 15, "Zoom": 3, "Extra": [1, 2]}], "OBSPort": 4000, "": null
    })");
    Preferences prefs;
    Saved();
    EXPECT_TRUE(prefs.IsLoaded);
    EXPECT_EQ(prefs.EOSIP, "10.0.0.9");
    EXPECT_EQ(prefs.PositionX[0], 15);
    EXPECT_EQ(prefs.OBSPort, 4000);
    // Unknown keys are no reason to set the file aside, so no bad file may appear beside it.
    EXPECT_EQ(FolderEntries(), std::vector<std::string>{Preferences::kFileName});
}

TEST_F(PrefsTest, MovieLocationsAreReferencesEvenToDeletedFiles) {
    struct Case {
        const char* json;
        std::optional<fs::path> first;
        std::optional<fs::path> second;
    } cases[] = {
        {R"({"FileLocation2": "/gone/Show\\ 2.mov"})", std::nullopt, fs::path("/gone/Show 2.mov")},
        {R"({"FileLocation1": "relative/a.mov", "FileLocation2": "/b.mov"})", std::nullopt,
         fs::path("/b.mov")},
        {R"({"FileLocation1": "", "FileLocation2": "/c\\"})", std::nullopt, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.json);
        WriteText(PrefsFile(), c.json);
        Preferences prefs;
        Saved();
        EXPECT_EQ(prefs.FileLocation1, c.first);
        EXPECT_EQ(prefs.FileLocation2, c.second);
    }
}

TEST_F(PrefsTest, SomethingUnreadableInPlaceOfTheFileIsSetAsideAndMigrationRuns) {
    // A folder under the file's name cannot be read as a file. It holds user data, so it has to be
    // moved as a whole and not deleted.
    fs::create_directories(PrefsFile() / "inside");
    WriteText(PrefsFile() / "inside" / "keep.txt", "user data");
    WriteText(Folder() / "com.obrelworks.zevrin.obs.ip.txt", "10.1.1.1\n");
    Preferences prefs;
    Saved();
    EXPECT_TRUE(prefs.IsLoaded);
    // Unlike a file that opens but does not parse, this counts as having no preferences file, so
    // the plain-text settings are taken over.
    EXPECT_EQ(prefs.OBSIP, "10.1.1.1");
    EXPECT_EQ(ReadText(Folder() / kBadName / "inside" / "keep.txt"), "user data");
    EXPECT_EQ(ReadPrefsJson().at("OBSIP"), "10.1.1.1");
    EXPECT_FALSE(fs::exists(Folder() / "com.obrelworks.zevrin.obs.ip.txt"));
}

TEST_F(PrefsTest, FolderThatCannotBeWrittenLeavesSettingsInMemoryAndNotLoaded) {
    // Tests run as root: a file where the Preferences folder should be blocks every write.
    const fs::path blocker = temp_.Path() / "blocked";
    WriteText(blocker, "someone else's file");
    UseConfigFolder(blocker);
    Preferences prefs;
    Saved();
    EXPECT_FALSE(prefs.IsLoaded);
    EXPECT_EQ(prefs.EOSIP, "10.101.31.101");
    EXPECT_EQ(prefs.PositionWidth[9], 780);
    // A change made after the failed start must survive a second failed save: the object keeps 5
    // even though nothing reaches the disk.
    prefs.EOSUser = 5;
    prefs.Save();
    Saved();
    EXPECT_FALSE(prefs.IsLoaded);
    EXPECT_EQ(prefs.EOSUser, 5);
    EXPECT_EQ(ReadText(blocker), "someone else's file");
}

TEST_F(PrefsTest, SaveOverSomethingElseFailsQuietlyAndTouchesNothing) {
    Preferences prefs;
    Saved();
    fs::remove(PrefsFile());
    fs::create_directories(PrefsFile());
    WriteText(PrefsFile() / "keep.txt", "user data");
    // Cleared by hand, so that the check below shows that a failed save does not set it.
    prefs.IsLoaded = false;
    prefs.Save();
    Saved();
    EXPECT_FALSE(prefs.IsLoaded);
    EXPECT_EQ(ReadText(PrefsFile() / "keep.txt"), "user data");
    // The folder must still be in place under its own name, with no temporary file left beside it.
    EXPECT_EQ(FolderEntries(), std::vector<std::string>{Preferences::kFileName});
}
