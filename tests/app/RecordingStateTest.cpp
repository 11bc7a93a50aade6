// The recording state as the indicators, the full-screen window and the window icon follow it,
// and the Video menu's four OBS commands.
#include <QGuiApplication>
#include <QPointer>
#include <stdexcept>

#include "AppFakes.h"
#include "AppFixture.h"
#include "controls/RecordingIndicator.h"
#include "fullscreen/EventSearch.h"
#include "fullscreen/FullScreenVideo.h"
#include "moviepane/FullScreenWindow.h"
#include "platform/Errors.h"

namespace {

// A full-screen window that records each value and checks what the earlier steps did.
class FakeFullScreen : public FullScreenRecording {
public:
    // The callback runs before the value is stored or the exception thrown, so a test can look at
    // the application in the middle of its own SetRecording. A value is kept in the list even when
    // the call then throws.
    void SetRecording(bool recording) override {
        if (onSet) onSet(recording);
        values.push_back(recording);
        if (fail) throw platform::RuntimeException("window gone");
    }
    std::function<void(bool)> onSet;
    std::vector<bool> values;
    bool fail = false;
};

// Builds the application and two indicators, which the application lists from their construction
// on. The cases call app->SetRecording and read the effects from the indicators, a fake window and
// the icon. Together they pin the order: indicators first, then the full-screen window, and only
// then the icon and the stored value.
class RecordingStateTest : public AppTest {
protected:
    void SetUp() override {
        AppTest::SetUp();
        MakeApp();
        // Taken before any SetRecording call, so this key stands for the icon shown while nothing
        // records.
        ownIcon = QGuiApplication::windowIcon().cacheKey();
        first = std::make_unique<RecordingIndicator>();
        second = std::make_unique<RecordingIndicator>();
    }
    void TearDown() override {
        // The indicators go before the base fixture's teardown, in the reverse of SetUp, because
        // destroying one changes the application's list.
        first.reset();
        second.reset();
        AppTest::TearDown();
    }

    // Compares cache keys rather than pixels: copies of one QIcon share a key, so an equal key
    // means the same icon is back. The null test keeps a cleared icon, whose key also differs,
    // from passing as the recording picture.
    bool ShowsRecordingIcon() const {
        return QGuiApplication::windowIcon().cacheKey() != ownIcon &&
               !QGuiApplication::windowIcon().isNull();
    }

    qint64 ownIcon = 0;
    std::unique_ptr<RecordingIndicator> first;
    std::unique_ptr<RecordingIndicator> second;
};

}  // namespace

TEST_F(RecordingStateTest, StepsRunInOrderAndTheValueIsStoredLast) {
    ASSERT_EQ(app->RecordingIndicators().size(), 2u);
    FakeFullScreen window;
    app->SetFullScreenMediaPlayer(&window);
    EXPECT_EQ(app->FullScreenMediaPlayer(), &window);
    // Without this flag the case would pass even if the window were never called, since the
    // expectations inside the callback would not run.
    bool checked = false;
    window.onSet = [&](bool value) {
        checked = true;
        EXPECT_TRUE(value);
        EXPECT_TRUE(first->PulseTimer().IsRunning());
        EXPECT_TRUE(second->PulseTimer().IsRunning());
        EXPECT_FALSE(ShowsRecordingIcon());
        EXPECT_FALSE(app->Recording());
    };
    app->SetRecording(true);
    EXPECT_TRUE(checked);
    EXPECT_TRUE(ShowsRecordingIcon());
    EXPECT_TRUE(app->Recording());
}

TEST_F(RecordingStateTest, TrueTwiceKeepsThePulseGoing) {
    FakeFullScreen window;
    app->SetFullScreenMediaPlayer(&window);
    app->SetRecording(true);
    // Steps the pulse by hand instead of waiting for the timer. The level must be above 0 here, or
    // a pulse restarted by the second True could not be told from one that went on.
    first->PulseTimer().RunAction();
    first->PulseTimer().RunAction();
    const int red = first->Red();
    ASSERT_GT(red, 0);
    const qint64 recordingIcon = QGuiApplication::windowIcon().cacheKey();

    app->SetRecording(true);
    EXPECT_TRUE(first->PulseTimer().IsRunning());
    EXPECT_EQ(first->Red(), red);
    // Every assignment reaches the window; it ignores an unchanged value itself.
    EXPECT_EQ(window.values, (std::vector<bool>{true, true}));
    // The picture is loaded once and kept.
    EXPECT_EQ(QGuiApplication::windowIcon().cacheKey(), recordingIcon);
}

TEST_F(RecordingStateTest, FalseStopsEveryIndicatorAgainAndRestoresTheIcon) {
    // Lit, though the state is already False.
    first->TImerEvent();
    second->TImerEvent();
    ASSERT_GT(first->Red(), 0);
    // The state is False before and after this call, yet both lit indicators must go dark, so
    // SetRecording may not return early on an unchanged value.
    app->SetRecording(false);
    EXPECT_EQ(first->Red(), 0);
    EXPECT_EQ(second->Red(), 0);
    EXPECT_FALSE(ShowsRecordingIcon());

    // The link drops while recording: one False stops everything.
    app->SetRecording(true);
    first->PulseTimer().RunAction();
    ASSERT_TRUE(ShowsRecordingIcon());
    app->SetRecording(false);
    // Only the first indicator was stepped, but both were started, so both must be stopped.
    for (auto* indicator : {first.get(), second.get()}) {
        EXPECT_FALSE(indicator->PulseTimer().IsRunning());
        EXPECT_EQ(indicator->Red(), 0);
    }
    EXPECT_FALSE(ShowsRecordingIcon());
    EXPECT_FALSE(app->Recording());
}

TEST_F(RecordingStateTest, WindowIconIsTheRecordingPictureExactlyWhileTheLastValueWasTrue) {
    // Covers all four changes: False to True, True to False, and each value repeated. It ends on
    // True so that the False after the loop is a real change back.
    const bool sequence[] = {true, false, false, true, true, false, true};
    for (bool value : sequence) {
        app->SetRecording(value);
        EXPECT_EQ(ShowsRecordingIcon(), value);
        EXPECT_EQ(app->Recording(), value);
    }
    app->SetRecording(false);
    // Compares the key itself, because ShowsRecordingIcon is also false for a null icon.
    EXPECT_EQ(QGuiApplication::windowIcon().cacheKey(), ownIcon);
}

TEST_F(RecordingStateTest, WithoutAFullScreenWindowTheOtherStepsRun) {
    ASSERT_EQ(app->FullScreenMediaPlayer(), nullptr);
    app->SetRecording(true);
    EXPECT_TRUE(first->PulseTimer().IsRunning());
    EXPECT_TRUE(ShowsRecordingIcon());
    EXPECT_TRUE(app->Recording());
}

TEST_F(RecordingStateTest, AThrowingFullScreenWindowLeavesTheOldValue) {
    FakeFullScreen window;
    // The exception leaves SetRecording at the window's step and reaches the caller, so the icon
    // and the stored value, which come later, stay as they were.
    window.fail = true;
    app->SetFullScreenMediaPlayer(&window);
    EXPECT_THROW(app->SetRecording(true), platform::RuntimeException);
    EXPECT_FALSE(app->Recording());
    EXPECT_FALSE(ShowsRecordingIcon());
}

TEST_F(RecordingStateTest, IndicatorsLeaveTheListWhenDestroyed) {
    // Destroyed while the application lives. If the list still held it, the SetRecording below
    // would call into a dead object.
    second.reset();
    ASSERT_EQ(app->RecordingIndicators().size(), 1u);
    app->SetRecording(true);
    EXPECT_TRUE(first->PulseTimer().IsRunning());
}

TEST_F(AppTest, OBSCommandsCallTheirLinkOnlyWhileConnected) {
    auto obs = std::make_shared<FakeOBSLink>();
    AppFactories factories = Factories();
    // Hands out the case's own fake, so whatever the application calls on its link can be read
    // from obs->calls.
    factories.MakeOBSLink = [&] { return obs; };
    MakeApp(std::move(factories)).Event_Opening();
    ASSERT_EQ(app->OBS(), obs.get());
    struct Case {
        const char* item;
        const char* call;
    };
    const Case cases[] = {
        {"CameraOBSRecord", "StartRecord"},
        {"CameraOBSPause", "PauseRecord"},
        {"CameraOBSResume", "ResumeRecord"},
        {"CameraOBSStop", "StopRecord"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.item);
        obs->connected = true;
        obs->calls.clear();
        EXPECT_TRUE(Choose(platform::ApplicationMenuItem(c.item)));
        EXPECT_EQ(obs->calls, std::vector<std::string>{c.call});
        // The same item is chosen again without a connection. Choose still returns true, so the
        // command counts as handled although no call reaches the link.
        obs->connected = false;
        obs->calls.clear();
        EXPECT_TRUE(Choose(platform::ApplicationMenuItem(c.item)));
        EXPECT_TRUE(obs->calls.empty());
        // Choosing a command does not itself change the recording state, not even StartRecord on a
        // connected link.
        EXPECT_FALSE(app->Recording());
    }
}

TEST_F(AppTest, OBSCommandsWithoutALinkAreHandledQuietly) {
    AppFactories factories = Factories();
    factories.MakeOBSLink = [] { return std::shared_ptr<OBSRecordControl>(); };
    MakeApp(std::move(factories)).Event_Opening();
    ASSERT_EQ(app->OBS(), nullptr);
    for (const char* item :
         {"CameraOBSRecord", "CameraOBSPause", "CameraOBSResume", "CameraOBSStop"}) {
        EXPECT_TRUE(Choose(platform::ApplicationMenuItem(item))) << item;
    }
    EXPECT_TRUE(reports.empty());
}

TEST_F(AppTest, PanesOpenTheFullScreenWindowOnlyWhileTheApplicationLives) {
    EXPECT_EQ(FullScreenWindow::Make(), nullptr);
    class App& application = MakeApp();
    // The QPointer turns null if the window is deleted elsewhere, which keeps the later delete
    // harmless.
    QPointer<FullScreenVideo> window = dynamic_cast<FullScreenVideo*>(FullScreenWindow::Make());
    ASSERT_NE(window, nullptr);
    // Open, the window is the application's full-screen player and follows its recording state.
    EXPECT_EQ(application.FullScreenVideoWindow(), window);
    EXPECT_TRUE(bar->IsAttached(window));
    application.SetRecording(true);
    EXPECT_TRUE(window->Recording());
    // Closing detaches the window from the application in both roles; the case then deletes the
    // object itself.
    window->Close();
    EXPECT_EQ(application.FullScreenVideoWindow(), nullptr);
    EXPECT_EQ(application.FullScreenMediaPlayer(), nullptr);
    delete window.data();
    app.reset();
    EXPECT_EQ(FullScreenWindow::Make(), nullptr);
}

TEST_F(AppTest, PanesOpenTheCueSearchOnlyWhileTheApplicationLives) {
    EXPECT_EQ(EventSearchWindow::Make(nullptr), nullptr);
    MakeApp();
    // Declared after MakeApp and destroyed at the end of the case, after app.reset(). As the Qt
    // parent it deletes the popup's widget, so the case has no delete of its own.
    QWidget owner;
    EventSearchWindow* popup = EventSearchWindow::Make(&owner);
    ASSERT_NE(dynamic_cast<EventSearch*>(popup), nullptr);
    // A child window of the opener's window, so it stays above it.
    EXPECT_EQ(popup->Window()->parentWidget(), &owner);
    // A QWidget with a parent is normally embedded in it; this one must still be a top-level
    // window.
    EXPECT_TRUE(popup->Window()->isWindow());
    app.reset();
    EXPECT_EQ(EventSearchWindow::Make(nullptr), nullptr);
}
