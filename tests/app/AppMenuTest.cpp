// The menu state and the settings commands, driven as a user's click drives them: the bar's
// refresh when the menus open, and a choice routed by the bar.
#include "AppFixture.h"

namespace {

struct MarkCase {
    const char* name;
    bool flag;
    bool prompt;
    bool always, never, ask;
};
constexpr MarkCase kMarkCases[] = {
    {"always", true, false, true, false, false},
    {"never", false, false, false, true, false},
    {"ask (the defaults)", false, true, false, false, true},
    {"both set: ask wins", true, true, false, false, true},
};

}  // namespace

TEST_F(AppTest, StopRecordingMarksFollowTheirPairAtEachRefresh) {
    class App& made = MakeApp();
    made.Event_Opening();
    for (const MarkCase& c : kMarkCases) {
        SCOPED_TRACE(c.name);
        made.Prefs()->StopRecordingOnBack = c.flag;
        made.Prefs()->StopRecordingOnBackPrompt = c.prompt;
        // The other submenu holds the opposite flag, so the two cannot mirror each other.
        made.Prefs()->StopRecordingOnGoToCue = !c.flag;
        made.Prefs()->StopRecordingOnGoToCuePrompt = c.prompt;
        bar->Refresh();
        EXPECT_EQ(StopRecordingOnBackAlways()->HasCheckMark(), c.always);
        EXPECT_EQ(StopRecordingOnBackNever()->HasCheckMark(), c.never);
        EXPECT_EQ(StopRecordingOnBackAsk()->HasCheckMark(), c.ask);
        EXPECT_EQ(StopRecordingOnGoToCueAlways()->HasCheckMark(), !c.flag && !c.prompt);
        EXPECT_EQ(StopRecordingOnGoToCueNever()->HasCheckMark(), c.flag && !c.prompt);
        EXPECT_EQ(StopRecordingOnGoToCueAsk()->HasCheckMark(), c.prompt);
    }
}

TEST_F(AppTest, EachStopRecordingChoiceWritesAndSavesItsPair) {
    struct Case {
        const char* item;
        bool back;  // else GoToCue
        bool flag, prompt;
    };
    const Case cases[] = {
        {"StopRecordingOnBackAlways", true, true, false},
        {"StopRecordingOnBackNever", true, false, false},
        {"StopRecordingOnBackAsk", true, false, true},
        {"StopRecordingOnGoToCueAlways", false, true, false},
        {"StopRecordingOnGoToCueNever", false, false, false},
        {"StopRecordingOnGoToCueAsk", false, false, true},
    };
    class App& made = MakeApp();
    made.Event_Opening();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.item);
        // Start from the pair that no choice writes, so every field must change or be kept.
        for (bool* field :
             {&made.Prefs()->StopRecordingOnBack, &made.Prefs()->StopRecordingOnBackPrompt,
              &made.Prefs()->StopRecordingOnGoToCue, &made.Prefs()->StopRecordingOnGoToCuePrompt}) {
            *field = true;
        }
        EXPECT_TRUE(Choose(platform::ApplicationMenuItem(c.item)));
        auto saved = ReadBack();
        EXPECT_EQ(c.back ? saved->StopRecordingOnBack : saved->StopRecordingOnGoToCue, c.flag);
        EXPECT_EQ(c.back ? saved->StopRecordingOnBackPrompt : saved->StopRecordingOnGoToCuePrompt,
                  c.prompt);
        // The other trigger's pair is left as it was.
        EXPECT_TRUE(c.back ? saved->StopRecordingOnGoToCue : saved->StopRecordingOnBack);
        bar->Refresh();
        const std::string kind = c.back ? "StopRecordingOnBack" : "StopRecordingOnGoToCue";
        EXPECT_EQ(platform::ApplicationMenuItem(kind + "Always")->HasCheckMark(),
                  c.flag && !c.prompt);
        EXPECT_EQ(platform::ApplicationMenuItem(kind + "Never")->HasCheckMark(),
                  !c.flag && !c.prompt);
        EXPECT_EQ(platform::ApplicationMenuItem(kind + "Ask")->HasCheckMark(), c.prompt);
    }
}

TEST_F(AppTest, ScrollWheelChoiceSetsTheSignFromTheNewSetting) {
    class App& made = MakeApp();
    made.Event_Opening();
    Preferences& prefs = *made.Prefs();
    ASSERT_EQ(prefs.ScrubSpeed, 0.5);
    ASSERT_FALSE(prefs.InvertScrollDirection);
    VideoInvertScrollWheel()->SetHasCheckMark(false);

    EXPECT_TRUE(Choose(VideoInvertScrollWheel()));
    EXPECT_TRUE(prefs.InvertScrollDirection);
    EXPECT_EQ(prefs.ScrubSpeed, -0.5);
    // The mark shows the setting only at the next refresh.
    EXPECT_FALSE(VideoInvertScrollWheel()->HasCheckMark());
    bar->Refresh();
    EXPECT_TRUE(VideoInvertScrollWheel()->HasCheckMark());
    EXPECT_TRUE(ReadBack()->InvertScrollDirection);

    EXPECT_TRUE(Choose(VideoInvertScrollWheel()));
    EXPECT_FALSE(prefs.InvertScrollDirection);
    EXPECT_EQ(prefs.ScrubSpeed, 0.5);
    EXPECT_FALSE(ReadBack()->InvertScrollDirection);

    // Out of step: the sign follows the new setting, it is not simply flipped.
    prefs.ScrubSpeed = -0.5;
    EXPECT_TRUE(Choose(VideoInvertScrollWheel()));
    EXPECT_TRUE(prefs.InvertScrollDirection);
    EXPECT_EQ(prefs.ScrubSpeed, -0.5);
}

TEST_F(AppTest, ChapterChoiceInvertsTheMarkAndTheSettingFollowsIt) {
    struct Case {
        const char* item;
        bool Preferences::*setting;
        bool mark;
        bool setting_value;
    };
    const Case cases[] = {
        {"VideoCreateChapterForScenes", &Preferences::CreateChaptersForScenes, true, true},
        {"VideoCreateChapterForScenes", &Preferences::CreateChaptersForScenes, false, false},
        {"VideoCreateChapterForScenes", &Preferences::CreateChaptersForScenes, true, false},
        {"VideoCreateChaptersForCueTriggers", &Preferences::CreateChaptersForCues, false, true},
        {"VideoCreateChaptersForCueTriggers", &Preferences::CreateChaptersForCues, true, false},
    };
    class App& made = MakeApp();
    made.Event_Opening();
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.item) + (c.mark ? " marked" : " unmarked") +
                     (c.setting_value ? ", set" : ", clear"));
        auto item = platform::ApplicationMenuItem(c.item);
        item->SetHasCheckMark(c.mark);
        (*made.Prefs()).*c.setting = c.setting_value;
        EXPECT_TRUE(Choose(item));
        EXPECT_EQ(item->HasCheckMark(), !c.mark);
        EXPECT_EQ((*made.Prefs()).*c.setting, !c.mark);
        EXPECT_EQ((*ReadBack()).*c.setting, !c.mark);
        // The refresh leaves the chapter marks alone.
        item->SetHasCheckMark(c.mark);
        bar->Refresh();
        EXPECT_EQ(item->HasCheckMark(), c.mark);
    }
}

TEST_F(AppTest, RefreshDisablesTheUpdateItemAndTheUnansweredSettingsItems) {
    class App& made = MakeApp();
    made.Event_Opening();
    for (int refresh = 0; refresh < 2; ++refresh) {
        MenuCheckForUpdates()->SetEnabled(true);
        bar->Refresh();
        EXPECT_FALSE(MenuCheckForUpdates()->Enabled());
    }
    EXPECT_FALSE(made.MenuCheckForUpdates_Action());
    EXPECT_TRUE(CameraOBSSettings()->Enabled());
    EXPECT_TRUE(platform::ApplicationMenuItem("CameraMatrixSettings")->Enabled());
    EXPECT_TRUE(StopRecordingOnBackAsk()->Enabled());
}

TEST_F(AppTest, RefreshRebuildsTheTimeCodeMenuFromTheAudioLibrary) {
    class App& made = MakeApp();
    made.Event_Opening();
    ASSERT_EQ(TimeCodeMenu()->Count(), 4);
    audio->devices = {{5, "USB Audio", 1}};
    bar->Refresh();
    ASSERT_EQ(TimeCodeMenu()->Count(), 3);
    EXPECT_EQ(TimeCodeMenu()->MenuAt(2)->Text(), "USB Audio");
    audio->devices.clear();
    bar->Refresh();
    EXPECT_EQ(TimeCodeMenu()->Count(), 2);
    EXPECT_EQ(TimeCodeMenu()->MenuAt(0), TimeCodeUDP());
}

TEST_F(AppTest, WithoutPreferencesNothingChangesAndHandlersAnswerFalse) {
    class App& made = MakeApp();
    ASSERT_EQ(made.Prefs(), nullptr);
    const char* items[] = {
        "StopRecordingOnBackAlways",   "StopRecordingOnBackAsk",
        "StopRecordingOnBackNever",    "StopRecordingOnGoToCueAlways",
        "StopRecordingOnGoToCueAsk",   "StopRecordingOnGoToCueNever",
        "VideoCreateChapterForScenes", "VideoCreateChaptersForCueTriggers",
        "VideoInvertScrollWheel",
    };
    // An odd pattern of marks that no setting would give.
    for (const char* name : items) platform::ApplicationMenuItem(name)->SetHasCheckMark(true);
    MenuCheckForUpdates()->SetEnabled(true);

    bar->Refresh();
    for (const char* name : items) {
        SCOPED_TRACE(name);
        EXPECT_TRUE(platform::ApplicationMenuItem(name)->HasCheckMark());
        EXPECT_FALSE(Choose(platform::ApplicationMenuItem(name)));
        EXPECT_TRUE(platform::ApplicationMenuItem(name)->HasCheckMark());
    }
    EXPECT_FALSE(MenuCheckForUpdates()->Enabled());
    EXPECT_FALSE(std::filesystem::exists(PrefsFile()));
}
