// The application object's life: its state before start-up, start-up in order, a start-up step
// that fails, closing, and what it leaves registered once it is gone.
#include <QApplication>
#include <QStyle>
#include <stdexcept>

#include "AppFixture.h"
#include "controls/RecordingIndicator.h"
#include "devices/LibLTC.h"
#include "log/TimeStampFormat.h"
#include "platform/Appearance.h"
#include "platform/Application.h"
#include "platform/Errors.h"
#include "platform/FileWriter.h"
#include "platform/Files.h"
#include "show/ShowData.h"
#include "tests/common/HeldSync.h"
#include "tests/common/Mounts.h"
#include "tests/common/Watchdog.h"

// Follows an application object from construction through opening and closing to destruction,
// checking at each stage what can be reached through the global accessors, the menu bar and the
// preferences file. Event_Opening builds the shared objects in a fixed order, ending with the main
// window, and an exception from one step keeps the later ones from running. Saves go through
// FileWriter, so several tests drain it before they read the file. The menu bar outlives each
// application, which is why the last tests look at the handlers left on it.
TEST_F(AppTest, StartsEmptyWithEveryObjectNull) {
    // The function App() hides the class of the same name, so the type has to be written as class
    // App.
    class App& made = MakeApp();
    EXPECT_EQ(&App(), &made);
    EXPECT_TRUE(made.Cues().empty());
    EXPECT_TRUE(made.Palettes().empty());
    EXPECT_TRUE(made.RecordingIndicators().empty());
    EXPECT_FALSE(made.Recording());
    // The literal pins the format itself; the constant alone would let a changed default go
    // unnoticed.
    EXPECT_EQ(made.TimeStampFormat(), "eee M/d HH:mm:ss.S");
    EXPECT_EQ(made.TimeStampFormat(), kDefaultTimeStampFormat);
    EXPECT_EQ(made.DarkMode(), nullptr);
    EXPECT_EQ(made.LTC(), nullptr);
    EXPECT_EQ(made.OBS(), nullptr);
    EXPECT_EQ(made.Prefs(), nullptr);
    EXPECT_EQ(made.Sentry(), nullptr);
    EXPECT_EQ(made.Sparkle(), nullptr);
    EXPECT_EQ(made.StopRecordingPopover(), nullptr);
    EXPECT_EQ(made.MainWindow(), nullptr);
    EXPECT_EQ(Prefs(), nullptr);
    // The lower layers already reach it.
    EXPECT_EQ(RecordingApp::Registered.Get(), &made);
    EXPECT_EQ(CueViewsApp::Registered.Get(), &made);
    EXPECT_EQ(&Show().Cues, &made.Cues());
}

TEST_F(AppTest, OpeningMakesTheSharedObjectsBeforeTheMainWindow) {
    class App& made = MakeApp();
    bool checked = false;
    onMakeWindow = [&] {
        // Set first, because a failed ASSERT leaves only this lambda. The flag then shows that the
        // hook ran at all; otherwise its checks could be skipped in silence.
        checked = true;
        ASSERT_NE(made.Prefs(), nullptr);
        EXPECT_EQ(Prefs(), made.Prefs());
        EXPECT_NE(made.DarkMode(), nullptr);
        ASSERT_NE(made.LTC(), nullptr);
        EXPECT_TRUE(TimeCodeUDP()->HasCheckMark());
        EXPECT_EQ(MenuBuildNumber()->Text(), "Build Number 139");
    };
    made.Event_Opening();
    ASSERT_TRUE(checked);
    EXPECT_EQ(windowsMade, 1);
    ASSERT_NE(made.MainWindow(), nullptr);
    EXPECT_TRUE(made.MainWindow()->isVisible());

    EXPECT_EQ(made.Sparkle(), nullptr);
    // The one OBS link, made unconnected: only its popover connects it.
    ASSERT_NE(made.OBSLink(), nullptr);
    EXPECT_FALSE(made.OBSLink()->IsConnected());
    EXPECT_EQ(made.OBSLink()->State(), ModWebSocket::WebSocket::States::Disconnected);
    // The link must be the same one when reached through the RecordingApp base, the type under
    // which the application is registered.
    EXPECT_EQ(static_cast<RecordingApp&>(made).OBS(), made.OBS());
    EXPECT_TRUE(TimeCodeUDP()->Enabled());
    EXPECT_TRUE(TimeCodeUDP()->HasCheckMark());
    // The reader was made on the audio library it was given: UDP, separator, two inputs.
    EXPECT_EQ(TimeCodeMenu()->Count(), 4);
    // Of the fixture's three devices, Output Only has 0 as its last number and gets no item, so 2
    // + 2 makes 4. Interface has 2 there and gets a submenu of two.
    EXPECT_EQ(TimeCodeMenu()->MenuAt(2)->Text(), "Desk Mic");
    EXPECT_EQ(TimeCodeMenu()->MenuAt(3)->Count(), 2);
    EXPECT_TRUE(reports.empty());
    EXPECT_TRUE(boxes.empty());
    EXPECT_EQ(quits, 0);
}

TEST_F(AppTest, IndicatorsMadeWithTheMainWindowJoinTheList) {
    AppFactories factories = Factories();
    factories.MakeMainWindow = [] {
        auto* window = new QWidget;
        // The window is the parent and deletes the indicator with itself, so no pointer is kept.
        new RecordingIndicator(window);
        return window;
    };
    MakeApp(std::move(factories)).Event_Opening();
    ASSERT_EQ(app->RecordingIndicators().size(), 1u);
    EXPECT_EQ(app->RecordingIndicators()[0]->parentWidget(), app->MainWindow());
}

TEST_F(AppTest, MainWindowTakesTheDarkLook) {
    class App& made = MakeApp();
    made.Event_Opening();
    ASSERT_NE(made.DarkMode(), nullptr);
    made.DarkMode()->ApplyTo(*made.MainWindow());
    const QPalette& palette = made.MainWindow()->palette();
    // Lightness runs from 0 to 255; the two limits ask for light text on a dark ground without
    // fixing exact colours.
    EXPECT_LT(palette.color(QPalette::Window).lightness(), 80);
    EXPECT_GT(palette.color(QPalette::WindowText).lightness(), 180);
    EXPECT_EQ(QApplication::style()->name().toLower(), "fusion");
}

TEST_F(AppTest, AFailingStartUpStepEndsOpeningAndQuits) {
    struct Case {
        const char* name;
        bool audioThrows;
        bool obsThrows;
        // Preferences are made after step 3 and before step 8, so only the second case has them,
        // and only then does closing have something to write.
        bool prefsMade;
    };
    const Case cases[] = {
        {"LTC reader (step 3)", true, false, false},
        {"OBS link (step 8)", false, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The cases share one fixture and one menu bar, so whatever an earlier case may have
        // changed is put back first.
        reports.clear();
        boxes.clear();
        quits = 0;
        windowsMade = 0;
        std::filesystem::remove(PrefsFile());
        TimeCodeUDP()->SetHasCheckMark(false);
        MenuBuildNumber()->SetText("Build Number Unknown");

        AppFactories factories = Factories();
        if (c.audioThrows) {
            factories.MakeAudioSystem = []() -> std::unique_ptr<AudioSystem> {
                // The tags must come through unchanged in both the report and the box text.
                throw platform::RuntimeException("no audio <b>library</b>");
            };
        }
        if (c.obsThrows) {
            factories.MakeOBSLink = []() -> std::shared_ptr<OBSSocket> {
                throw platform::RuntimeException("no audio <b>library</b>");
            };
        }
        class App& made = MakeApp(std::move(factories));
        made.Event_Opening();

        ASSERT_EQ(reports.size(), 1u);
        EXPECT_EQ(reports[0], "no audio <b>library</b>");
        ASSERT_EQ(boxes.size(), 1u);
        EXPECT_EQ(boxes[0], "Zevrin could not start: no audio <b>library</b>");
        EXPECT_EQ(quits, 1);
        // Later steps did not run.
        EXPECT_EQ(windowsMade, 0);
        EXPECT_EQ(made.MainWindow(), nullptr);
        // The build number is set after step 8, so neither case gets that far.
        EXPECT_EQ(MenuBuildNumber()->Text(), "Build Number Unknown");
        EXPECT_EQ(made.LTC() != nullptr, !c.audioThrows);
        EXPECT_EQ(TimeCodeUDP()->HasCheckMark(), !c.audioThrows);
        EXPECT_EQ(made.Prefs() != nullptr, c.prefsMade);

        // With the file gone, the check after closing depends on what closing does: no file in the
        // first case, a new one in the second.
        std::filesystem::remove(PrefsFile());
        made.Event_Closing();
        EXPECT_EQ(std::filesystem::exists(PrefsFile()), c.prefsMade);
        EXPECT_EQ(reports.size(), 1u);
    }
}

TEST_F(AppTest, AFailureWithTheMenuBarWindowOpenShowsNoBoxAndStaysUp) {
    AppFactories factories = Factories();
    factories.MakeMainWindow = [this]() -> QWidget* {
        auto* window = new QWidget;
        bar->AttachWindow(window);
        window->show();
        // Thrown after the window is attached and shown but before it is returned, so the
        // application never receives the pointer.
        throw platform::RuntimeException("window half made");
    };
    QWidget* leftOpen = nullptr;
    class App& made = MakeApp(std::move(factories));
    made.Event_Opening();
    // The bar is the only way left to find that window, and the test has to delete it itself.
    for (QWidget* window : QApplication::topLevelWidgets()) {
        if (bar->IsAttached(window)) leftOpen = window;
    }
    EXPECT_EQ(reports.size(), 1u);
    // Unlike the failures above, this one reaches only the handler: with a window attached to the
    // bar, there is neither a box nor a quit.
    EXPECT_TRUE(boxes.empty());
    EXPECT_EQ(quits, 0);
    delete leftOpen;
}

TEST_F(AppTest, ClosingWritesThePreferencesEvenWhenNothingChanged) {
    class App& made = MakeApp();
    made.Event_Opening();
    // A file left by opening would satisfy the check below by itself.
    std::filesystem::remove(PrefsFile());
    made.Event_Closing();
    EXPECT_TRUE(std::filesystem::exists(PrefsFile()));
}

TEST_F(AppTest, ClosingOnAFullDiskKeepsTheOldSettingsAndSaysSoOnStandardError) {
    const std::filesystem::path folder = PrefsFile().parent_path();
    // The preferences folder gets a small file system of its own, so the test can fill it without
    // touching the real disk.
    ZEVRIN_MOUNT_TMPFS(disk, folder, "128k");
    class App& made = MakeApp();
    made.Event_Opening();
    RequirePrefs().OBSPort = 4460;
    RequirePrefs().Save();
    ASSERT_TRUE(platform::FileWriter::Drain(std::chrono::seconds(60))) << "the save";
    const std::string saved = platform::ReadWholeFile(PrefsFile(), 1 << 20).value_or("");
    // Changed in memory only: the file holds 4460, and closing is the first to try to write 4461.
    RequirePrefs().OBSPort = 4461;

    testsupport::FillDiskLeaving(folder / "filler", 0);
    testing::internal::CaptureStderr();
    made.Event_Closing();
    const std::string told =
        testsupport::watchdog::WithoutReports(testing::internal::GetCapturedStderr());
    // The old file must survive byte for byte, so a failed save may not have cut it short.
    EXPECT_EQ(platform::ReadWholeFile(PrefsFile(), 1 << 20).value_or(""), saved);
    EXPECT_NE(told.find("The settings could not be saved: "), std::string::npos) << told;
    EXPECT_NE(told.find("No space left on device"), std::string::npos) << told;
    EXPECT_TRUE(boxes.empty());
    std::filesystem::remove(folder / "filler");
    EXPECT_EQ(ReadBack()->OBSPort, 4460);
    // Done here rather than left to TearDown, so the application ends while the small disk is
    // still mounted.
    app.reset();
}

// The quit's save is the closing's: told once, by whichever step of the quit tells first; a later
// save only for settings that changed since, and none once the bound has passed.
TEST_F(AppTest, TheQuitsSaveIsToldOnceAndClosingSavesOnlyWhatChangedInTime) {
    class App& made = MakeApp();
    made.Event_Opening();
    ASSERT_TRUE(platform::FileWriter::Drain(std::chrono::seconds(60))) << "the opening's save";
    // Saved in time: closing saves the same settings no more.
    made.SaveSettingsAtQuit();
    ASSERT_TRUE(platform::FileWriter::Drain(std::chrono::seconds(60))) << "the quit's save";
    EXPECT_EQ(made.TellSettingsAtQuit(), "");
    // If closing saved again, the file would come back.
    std::filesystem::remove(PrefsFile());
    made.Event_Closing();
    EXPECT_FALSE(std::filesystem::exists(PrefsFile()));

    // A disk that holds the next save: not saved, and told once.
    testsupport::HeldSync sync(testsupport::HeldSync::Mode::Held);
    RequirePrefs().OBSPort = 4462;
    made.SaveSettingsAtQuit();
    // The writer must already be stuck in its sync before the bound ends; otherwise the save might
    // not have started.
    ASSERT_TRUE(sync.WaitUntilASyncIsHeld(std::chrono::seconds(60)))
        << "the changed settings' save";
    // Ends the bound at once, so closing finds the save unfinished without a real wait.
    platform::Application::EndQuitBound();
    testing::internal::CaptureStderr();
    made.Event_Closing();
    EXPECT_EQ(testsupport::watchdog::WithoutReports(testing::internal::GetCapturedStderr()),
              "The settings were not saved: the disk had not finished writing them when Zevrin "
              "quit, and the settings file keeps what it held before.\n");
    // Closing has already told of this save, so a second asking gets an empty text.
    EXPECT_EQ(made.TellSettingsAtQuit(), "");
    // Past the bound a change is not handed to the disk.
    RequirePrefs().OBSPort = 4463;
    made.SaveSettingsAtQuit();
    // The held sync has to be released before the drain, which would otherwise wait for it until
    // its time ran out.
    sync.LetGo();
    ASSERT_TRUE(platform::FileWriter::Drain(std::chrono::seconds(60)));
    // The save reported as unfinished still completes once released, so 4462 reaches the file,
    // while 4463 stayed in memory.
    EXPECT_EQ(ReadBack()->OBSPort, 4462) << "the held save, and none after it";
}

TEST_F(AppTest, ClosingBeforeOpeningTouchesNothing) {
    class App& made = MakeApp();
    made.Event_Closing();
    EXPECT_FALSE(std::filesystem::exists(PrefsFile()));
    EXPECT_TRUE(reports.empty());
}

TEST_F(AppTest, LeavesNothingRegisteredWhenDestroyed) {
    MakeApp().Event_Opening();
    ASSERT_NE(Prefs(), nullptr);
    app.reset();

    // The accessors throw when nothing is registered, whereas Registered.Get() and Prefs() give
    // null.
    EXPECT_THROW(App(), platform::NilObjectException);
    EXPECT_THROW(Show(), platform::NilObjectException);
    EXPECT_EQ(RecordingApp::Registered.Get(), nullptr);
    EXPECT_EQ(CueViewsApp::Registered.Get(), nullptr);
    EXPECT_EQ(Prefs(), nullptr);
    EXPECT_FALSE(Preferences::SetMenuItemChecked.Get());
    // The bar is shared and lives on, so a handler left here would call into a destroyed
    // application.
    EXPECT_FALSE(bar->MenuBarSelected.HasHandler());
    EXPECT_FALSE(bar->ApplicationHandlers().Has("StopRecordingOnBackAlways"));
    EXPECT_FALSE(bar->ApplicationHandlers().Has("VideoInvertScrollWheel"));

    // A new one takes over cleanly.
    class App& next = MakeApp();
    EXPECT_EQ(&App(), &next);
    EXPECT_TRUE(bar->ApplicationHandlers().Has("VideoInvertScrollWheel"));
}

TEST_F(AppTest, AnOlderObjectGoingLeavesTheNewerOneRegistered) {
    // Made directly, because MakeApp destroys the fixture's application before making another, and
    // this test needs two alive at once.
    auto older = std::make_unique<class App>(Factories());
    class App& newer = MakeApp();
    older.reset();
    // The newer object took over the registrations, so the older one's destructor may clear only
    // what is still its own.
    EXPECT_EQ(&App(), &newer);
    EXPECT_EQ(RecordingApp::Registered.Get(), &newer);
    EXPECT_EQ(CueViewsApp::Registered.Get(), &newer);
    EXPECT_EQ(&Show().Cues, &newer.Cues());
    EXPECT_TRUE(bar->MenuBarSelected.HasHandler());
    EXPECT_TRUE(bar->ApplicationHandlers().Has("CameraOBSRecord"));
    EXPECT_TRUE(Preferences::SetMenuItemChecked.Get());
}
