// The settings, their defaults and keys, saving and the round trip through the file.
#include <cmath>
#include <functional>
#include <limits>

#include "tests/common/Mounts.h"
#include "tests/prefs/PrefsFixture.h"

using platform::Json;

namespace {

// One row of the defaults table. The same expected value is checked twice, against the property in
// memory and against the member in the saved file, so a setting whose stored form differs from its
// property does not fit here. The key is a column of its own because it can differ from the
// property: InvertScrollDirection is stored as InvertScrollWheel.
struct SettingCase {
    const char* property;
    const char* key;  // nullptr: never stored
    Json expected;
    std::function<Json(const Preferences&)> value;
};

// Built on the first call and kept for the rest of the run, so the returned reference stays valid.
const std::vector<SettingCase>& SettingCases() {
    static const std::vector<SettingCase> cases = {
        {"CreateChaptersForCues", "CreateChaptersForCues", false,
         [](const Preferences& p) { return Json(p.CreateChaptersForCues); }},
        {"CreateChaptersForScenes", "CreateChaptersForScenes", true,
         [](const Preferences& p) { return Json(p.CreateChaptersForScenes); }},
        {"EOSIP", "EOSIP", "10.101.31.101", [](const Preferences& p) { return Json(p.EOSIP); }},
        {"EOSUser", "EOSUser", 1, [](const Preferences& p) { return Json(p.EOSUser); }},
        {"EOSUseSLIP", "EOSUseSLIP", true, [](const Preferences& p) { return Json(p.EOSUseSLIP); }},
        {"InvertScrollDirection", "InvertScrollWheel", false,
         [](const Preferences& p) { return Json(p.InvertScrollDirection); }},
        {"OBSIP", "OBSIP", "127.0.0.1", [](const Preferences& p) { return Json(p.OBSIP); }},
        {"OBSPort", "OBSPort", 4455, [](const Preferences& p) { return Json(p.OBSPort); }},
        {"PulseWhenRecording", "PulseWhenRecording", true,
         [](const Preferences& p) { return Json(p.PulseWhenRecording); }},
        {"StopRecordingOnBack", "StopRecordingOnBack", false,
         [](const Preferences& p) { return Json(p.StopRecordingOnBack); }},
        {"StopRecordingOnBackPrompt", "StopRecordingOnBackPrompt", true,
         [](const Preferences& p) { return Json(p.StopRecordingOnBackPrompt); }},
        {"StopRecordingOnGoToCue", "StopRecordingOnGoToCue", false,
         [](const Preferences& p) { return Json(p.StopRecordingOnGoToCue); }},
        {"StopRecordingOnGoToCuePrompt", "StopRecordingOnGoToCuePrompt", true,
         [](const Preferences& p) { return Json(p.StopRecordingOnGoToCuePrompt); }},
        {"ScrubSpeed", nullptr, 0.5, [](const Preferences& p) { return Json(p.ScrubSpeed); }},
        {"IsLoaded", nullptr, true, [](const Preferences& p) { return Json(p.IsLoaded); }},
    };
    return cases;
}

// Every stored setting away from its default; views differ from slot to slot. Fractions are
// exactly representable so they survive the fifteen-decimal form unchanged.
void SetEverySetting(Preferences& p) {
    p.CreateChaptersForCues = true;
    p.CreateChaptersForScenes = false;
    p.EOSIP = "192.168.7.20";
    p.EOSUser = 42;
    p.EOSUseSLIP = false;
    // Quotes, parentheses, spaces and shell characters all have to come back unchanged, although
    // the file holds paths in an escaped form. The second path adds a real backslash and non-ASCII
    // letters.
    p.FileLocation1 = std::filesystem::path("/media/show/Night 1 (\"final\") $cue&[a];#~.mov");
    p.FileLocation2 = std::filesystem::path("/media/show/back\\slash/ünïcode.mp4");
    p.InvertScrollDirection = true;
    p.OBSIP = "obs.local";
    p.OBSPort = 4460;
    p.OBSRecordStartLags = {{"29.0.2", 0.955}, {"30.1.0", 0.125}};
    p.PulseWhenRecording = false;
    p.StopRecordingOnBack = true;
    p.StopRecordingOnBackPrompt = false;
    p.StopRecordingOnGoToCue = true;
    p.StopRecordingOnGoToCuePrompt = false;
    // Each slot gets its own numbers, so a load that mixed up slots or fields would show. Slot 0
    // gets X -100 and width 1000, slot 9 gets X -91 and width 1009.
    for (int n = 0; n < Preferences::kViewCount; ++n) {
        p.PositionX[n] = -100 + n;
        p.PositionY[n] = 20 + n;
        p.PositionWidth[n] = 1000 + n;
        p.PositionHeight[n] = 700 - n;
        p.PositionCueListWidth[n] = 250 + 5 * n;
        // Runs from -0.25 in slot 0 through 0 in slot 2 to 0.875 in slot 9, so negative and zero
        // fractions are covered too.
        p.PositionMoviePlayersX[n] = 0.125 * n - 0.25;
        // Halves from slot to slot, from 1.0 in slot 0 to 1/512 = 0.001953125 in slot 9.
        p.PositionMoviePlayersY[n] = 1.0 / (1 << n);
        // Alternates 1, 2, 1, 2 and so stays within the range a save writes unchanged; a 3 would
        // come back as 2.
        p.PositionSelectedMP[n] = 1 + n % 2;
    }
}

}  // namespace

TEST_F(PrefsTest, EverySettingStartsAtItsDefaultAndIsSavedUnderItsKey) {
    Preferences prefs;
    // No Save call is needed here: constructing Preferences over an empty folder already hands the
    // defaults to the writer, and this waits until they are on disk.
    Saved();
    ASSERT_TRUE(std::filesystem::exists(PrefsFile()));
    Json file = ReadPrefsJson();
    for (const auto& c : SettingCases()) {
        SCOPED_TRACE(c.property);
        EXPECT_EQ(c.value(prefs), c.expected);
        if (c.key) {
            EXPECT_EQ(file.at(c.key), c.expected);
        }
    }
    // Unset locations are empty in memory and, as the key list below shows, have no member in the
    // file.
    EXPECT_FALSE(prefs.FileLocation1);
    EXPECT_FALSE(prefs.FileLocation2);
    std::vector<std::string> keys;
    for (const auto& [key, value] : file.items()) keys.push_back(key);
    // Compares order as well as content, so a new stored setting has to be added here at its place
    // in the file. ScrubSpeed and IsLoaded, the rows without a key, must not turn up.
    EXPECT_EQ(keys,
              (std::vector<std::string>{"EOSIP", "EOSUser", "EOSUseSLIP", "OBSIP", "OBSPort",
                                        "CreateChaptersForCues", "CreateChaptersForScenes",
                                        "InvertScrollWheel", "Position", "StopRecordingOnBack",
                                        "StopRecordingOnBackPrompt", "StopRecordingOnGoToCue",
                                        "StopRecordingOnGoToCuePrompt", "PulseWhenRecording"}));
}

// The expected numbers follow from the fixture's screen area of 0, 25, 900, 700 with a margin of
// 60 on every side: X 0 + 60 = 60, Y 25 + 60 = 85, width 900 - 120 = 780, height 700 - 120 = 580.
TEST_F(PrefsTest, ViewSlotsStartInsetFromTheUsableScreenArea) {
    Preferences prefs;
    Saved();
    for (int n = 0; n < Preferences::kViewCount; ++n) {
        SCOPED_TRACE(n);
        EXPECT_EQ(prefs.PositionX[n], 60);
        EXPECT_EQ(prefs.PositionY[n], 85);
        EXPECT_EQ(prefs.PositionWidth[n], 780);
        EXPECT_EQ(prefs.PositionHeight[n], 580);
        EXPECT_EQ(prefs.PositionCueListWidth[n], 300);
        EXPECT_EQ(prefs.PositionMoviePlayersX[n], 0.5);
        EXPECT_EQ(prefs.PositionMoviePlayersY[n], 0.4);
        EXPECT_EQ(prefs.PositionSelectedMP[n], 1);
    }
    const Json view = Json::parse(R"({"X": 60, "Y": 85, "Width": 780, "Height": 580,
        "MoviePlayersX": 0.5, "MoviePlayersY": 0.4, "CueListWidth": 300, "SelectedPlayer": 1.0})");
    Json file = ReadPrefsJson();
    ASSERT_TRUE(file.at("Position").is_array());
    ASSERT_EQ(file.at("Position").size(), 10u);
    for (const auto& entry : file.at("Position")) {
        EXPECT_EQ(entry, view);
        std::vector<std::string> keys;
        for (const auto& [key, value] : entry.items()) keys.push_back(key);
        EXPECT_EQ(keys,
                  (std::vector<std::string>{"X", "Y", "Width", "Height", "MoviePlayersX",
                                            "MoviePlayersY", "CueListWidth", "SelectedPlayer"}));
    }
    // Looks at the raw text because the decimal form is lost once the file is parsed. The line
    // break follows directly, without a comma, as SelectedPlayer is the last member of its view.
    EXPECT_NE(ReadText(PrefsFile()).find("\"SelectedPlayer\": 1.0\n"), std::string::npos);
}

TEST_F(PrefsTest, CheckMarksFollowTheSettingsInForceAfterLoading) {
    { Preferences prefs; }
    // Its defaults land before the file below is written, as before the program starts again.
    Saved();
    EXPECT_EQ(checkMarks_, (std::vector<std::pair<std::string, bool>>{
                               {"VideoCreateChapterForScenes", true},
                               {"VideoCreateChaptersForCueTriggers", false},
                               {"VideoInvertScrollWheel", false}}));
    // Drops the marks of the first start, so that the next comparison sees just those set by the
    // second.
    checkMarks_.clear();
    // Each of the three values is the opposite of its default, so marks set from the defaults
    // instead of the loaded file would fail below.
    WriteText(PrefsFile(),
              R"({"CreateChaptersForScenes": false, "CreateChaptersForCues": true,
                  "InvertScrollWheel": true})");
    Preferences prefs;
    Saved();
    EXPECT_EQ(checkMarks_, (std::vector<std::pair<std::string, bool>>{
                               {"VideoCreateChapterForScenes", false},
                               {"VideoCreateChaptersForCueTriggers", true},
                               {"VideoInvertScrollWheel", true}}));
}

TEST_F(PrefsTest, EverySettingAndAllTenViewsSurviveSaveAndLoad) {
    {
        Preferences prefs;
        Saved();
        SetEverySetting(prefs);
        prefs.Save();
        Saved();
    }
    // Constructed from the file and then changed in memory only. Save is not called on it after
    // the change, so what the third object loads still comes from the first one's save.
    Preferences expected;  // a reference copy of the values written above
    Saved();
    SetEverySetting(expected);
    Preferences loaded;
    Saved();
    EXPECT_TRUE(loaded.IsLoaded);
    EXPECT_EQ(loaded.CreateChaptersForCues, expected.CreateChaptersForCues);
    EXPECT_EQ(loaded.CreateChaptersForScenes, expected.CreateChaptersForScenes);
    EXPECT_EQ(loaded.EOSIP, expected.EOSIP);
    EXPECT_EQ(loaded.EOSUser, expected.EOSUser);
    EXPECT_EQ(loaded.EOSUseSLIP, expected.EOSUseSLIP);
    EXPECT_EQ(loaded.FileLocation1, expected.FileLocation1);
    EXPECT_EQ(loaded.FileLocation2, expected.FileLocation2);
    EXPECT_EQ(loaded.InvertScrollDirection, expected.InvertScrollDirection);
    EXPECT_EQ(loaded.OBSIP, expected.OBSIP);
    EXPECT_EQ(loaded.OBSPort, expected.OBSPort);
    EXPECT_EQ(loaded.OBSRecordStartLags, expected.OBSRecordStartLags);
    EXPECT_EQ(loaded.PulseWhenRecording, expected.PulseWhenRecording);
    EXPECT_EQ(loaded.StopRecordingOnBack, expected.StopRecordingOnBack);
    EXPECT_EQ(loaded.StopRecordingOnBackPrompt, expected.StopRecordingOnBackPrompt);
    EXPECT_EQ(loaded.StopRecordingOnGoToCue, expected.StopRecordingOnGoToCue);
    EXPECT_EQ(loaded.StopRecordingOnGoToCuePrompt, expected.StopRecordingOnGoToCuePrompt);
    EXPECT_EQ(loaded.PositionX, expected.PositionX);
    EXPECT_EQ(loaded.PositionY, expected.PositionY);
    EXPECT_EQ(loaded.PositionWidth, expected.PositionWidth);
    EXPECT_EQ(loaded.PositionHeight, expected.PositionHeight);
    EXPECT_EQ(loaded.PositionCueListWidth, expected.PositionCueListWidth);
    EXPECT_EQ(loaded.PositionMoviePlayersX, expected.PositionMoviePlayersX);
    EXPECT_EQ(loaded.PositionMoviePlayersY, expected.PositionMoviePlayersY);
    EXPECT_EQ(loaded.PositionSelectedMP, expected.PositionSelectedMP);
    // Not stored: follows the inverted wheel.
    EXPECT_EQ(loaded.ScrubSpeed, -0.5);
}

TEST_F(PrefsTest, MovieLocationsComeFirstAndOnlyWhenSet) {
    Preferences prefs;
    Saved();
    // Without a movie location the object opens with EOSIP; the same place is taken by
    // FileLocation2 once it is set.
    EXPECT_EQ(ReadPrefsJson().begin().key(), "EOSIP");
    prefs.FileLocation2 = std::filesystem::path("/movies/My Show.mov");
    prefs.Save();
    Saved();
    Json file = ReadPrefsJson();
    EXPECT_EQ(file.begin().key(), "FileLocation2");
    EXPECT_EQ(file.at("FileLocation2"), "/movies/My\\ Show.mov");
    EXPECT_FALSE(file.contains("FileLocation1"));
}

TEST_F(PrefsTest, SavedFileIsIndentedWithNothingAfterTheObject) {
    Preferences prefs;
    Saved();
    prefs.Save();
    Saved();
    const std::string first = ReadText(PrefsFile());
    // The first twenty characters cover the opening brace, the line break, the indent of two
    // spaces and the start of the first member.
    EXPECT_EQ(first.substr(0, 20), "{\n  \"EOSIP\": \"10.101");
    EXPECT_EQ(first.back(), '}');
    prefs.Save();
    Saved();
    // Saving unchanged settings again must give the same bytes, so the output may not depend on
    // how often it was written.
    EXPECT_EQ(ReadText(PrefsFile()), first);
    // The temporary file of the atomic save is gone.
    EXPECT_EQ(FolderEntries(), std::vector<std::string>{Preferences::kFileName});
}

// Values outside the range are pulled to its nearer end on writing: -5 and 0 become 1.0, 3 and 99
// become 2.0.
TEST_F(PrefsTest, SelectedPlayerIsWrittenWithinOneToTwo) {
    struct Case {
        std::int64_t value;
        const char* written;
    } cases[] = {{-5, "1.0"}, {0, "1.0"}, {1, "1.0"}, {2, "2.0"}, {3, "2.0"}, {99, "2.0"}};
    Preferences prefs;
    Saved();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.value);
        prefs.PositionSelectedMP[4] = c.value;
        prefs.Save();
        Saved();
        const std::string text = ReadText(PrefsFile());
        const std::string member = std::string("\"SelectedPlayer\": ") + c.written;
        // Slot 4 is the fifth entry; every other slot still holds 1.0.
        std::size_t at = 0;
        // Steps from one occurrence to the next; starting one past the last hit keeps it from
        // finding the same one again. Five rounds end at the entry of slot 4.
        for (int n = 0; n <= 4; ++n) at = text.find("\"SelectedPlayer\"", at + 1);
        EXPECT_EQ(text.compare(at, member.size(), member), 0);
    }
}

// JSON has no form for NaN or infinity, so a save drops just that member and still counts as
// successful. Loading then gives the missing member its default, 0.5 for X and 0.4 for Y, while
// the 0.75 beside it in slot 3 is kept.
TEST_F(PrefsTest, NonFiniteFractionsAreLeftOutAndReadBackAsAbsent) {
    {
        Preferences prefs;
        Saved();
        prefs.PositionMoviePlayersX[3] = std::nan("");
        prefs.PositionMoviePlayersY[3] = 0.75;
        prefs.PositionMoviePlayersY[4] = std::numeric_limits<double>::infinity();
        prefs.PositionMoviePlayersX[5] = -std::numeric_limits<double>::infinity();
        prefs.Save();
        Saved();
        EXPECT_TRUE(prefs.IsLoaded);
    }
    const std::string text = ReadText(PrefsFile());
    Json file = Json::parse(text);  // still valid JSON
    const Json& views = file.at("Position");
    EXPECT_FALSE(views[3].contains("MoviePlayersX"));
    EXPECT_EQ(views[3].at("MoviePlayersY"), 0.75);
    EXPECT_FALSE(views[4].contains("MoviePlayersY"));
    EXPECT_FALSE(views[5].contains("MoviePlayersX"));
    Preferences loaded;
    Saved();
    EXPECT_EQ(loaded.PositionMoviePlayersX[3], 0.5);
    EXPECT_EQ(loaded.PositionMoviePlayersY[3], 0.75);
    EXPECT_EQ(loaded.PositionMoviePlayersY[4], 0.4);
    EXPECT_EQ(loaded.PositionMoviePlayersX[5], 0.5);
}

TEST_F(PrefsTest, ASaveTheDiskCannotTakeKeepsTheOldFileAndTheSettingsUntilTheNextSave) {
    // Mounted before Preferences is constructed, so that the file is written to the small disk and
    // not to the folder beneath it.
    ZEVRIN_MOUNT_TMPFS(disk, Folder(), "64k");
    Preferences prefs;
    Saved();
    prefs.EOSIP = "10.0.0.7";
    prefs.Save();
    Saved();
    ASSERT_TRUE(prefs.SaveFailure().empty()) << prefs.SaveFailure();
    // Kept to compare byte for byte after the failed save.
    const std::string saved = ReadText(PrefsFile());

    testsupport::FillDiskLeaving(Folder() / "filler", 0);
    prefs.EOSIP = "10.0.0.8";
    // Cleared by hand to make the outcome visible: the failed save leaves it false, and the
    // successful one at the end sets it back to true.
    prefs.IsLoaded = false;
    prefs.Save();
    Saved();
    EXPECT_EQ(ReadText(PrefsFile()), saved);
    EXPECT_NE(prefs.SaveFailure().find("No space left on device"), std::string::npos)
        << prefs.SaveFailure();
    EXPECT_FALSE(prefs.IsLoaded);
    EXPECT_EQ(prefs.EOSIP, "10.0.0.8");
    // Besides the filler only the settings file is there, so the failed save left no partial file
    // behind.
    EXPECT_EQ(FolderEntries(), (std::vector<std::string>{Preferences::kFileName, "filler"}));
    // A start now reads the old settings, not the defaults.
    EXPECT_EQ(Preferences().EOSIP, "10.0.0.7");

    std::filesystem::remove(Folder() / "filler");
    prefs.Save();
    Saved();
    EXPECT_TRUE(prefs.SaveFailure().empty()) << prefs.SaveFailure();
    EXPECT_TRUE(prefs.IsLoaded);
    EXPECT_EQ(Preferences().EOSIP, "10.0.0.8");
}
