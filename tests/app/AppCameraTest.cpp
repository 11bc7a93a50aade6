// The camera: device items in the Video menu and in a passed menu, switching the capture
// session's input in one configuration, capture off, and a camera that cannot be opened.
#include <QWidget>
#include <stdexcept>

#include "AppFixture.h"
#include "app/AppMainWindow.h"
#include "media/CaptureSession.h"
#include "tests/common/FakeCapture.h"

namespace {

using platform::MenuItem;

// A main window that counts how often its panes are asked to lay their bars out.
class PanesWindow : public QWidget, public MoviePanesOwner {
public:
    void RefreshMovieControls() override { ++refreshes; }
    int refreshes = 0;
};

// Fails by exception instead of through the fake's own FailingIds. The flag starts off, so until a
// test sets it the backend acts as the plain fake does.
class ThrowingBackend : public FakeCaptureBackend {
public:
    bool throwOnOpen = false;
    std::shared_ptr<platform::CaptureInput> OpenInput(
        const std::shared_ptr<platform::CaptureDevice>& device) override {
        if (throwOnOpen) throw std::runtime_error("device busy");
        return FakeCaptureBackend::OpenInput(device);
    }
};

// The application gets the fixture's own backend object, so a test can change the device lists
// before or after the opening and the next refresh sees them. Session calls are gathered only once
// Watch has been called.
class AppCameraTest : public AppTest {
protected:
    // Makes the application without opening it; each test calls Event_Opening itself and can set
    // the backend up or hook the window's making before that.
    class App& Open() {
        auto factories = Factories();
        factories.MakeCaptureBackend = [this] { return backend; };
        factories.MakeMainWindow = [this]() -> AppMainWindow {
            ++windowsMade;
            // Runs before the window exists, so a test can look at the state the application has
            // reached by then.
            if (onMakeWindow) onMakeWindow();
            window = new PanesWindow;
            return window;
        };
        auto& application = MakeApp(std::move(factories));
        return application;
    }
    // The Video menu's items after "Camera &Disabled", as "caption[*]" with * for a mark.
    std::vector<std::string> DeviceItems() {
        std::vector<std::string> items;
        auto menu = CameraMenu();
        bool after = false;
        for (int i = 0; i < menu->Count(); ++i) {
            auto item = menu->MenuAt(i);
            // The flag is tested before it is set, so the camera-off item itself stays out of the
            // list.
            if (after) items.push_back(item->Text() + (item->HasCheckMark() ? "*" : ""));
            if (item == CameraCameraDisabled()) after = true;
        }
        return items;
    }
    // Lists the whole menu, separators ("-") and the camera-off item included, unlike DeviceItems.
    static std::vector<std::string> Texts(const MenuItem& menu) {
        std::vector<std::string> items;
        for (int i = 0; i < menu.Count(); ++i) {
            items.push_back(menu.MenuAt(i)->Text() + (menu.MenuAt(i)->HasCheckMark() ? "*" : ""));
        }
        return items;
    }
    // Empties the record as it reads it, so each call gives only what happened since the last one;
    // a bare call throws away the calls of a set-up step.
    std::vector<std::string> SessionCalls() {
        auto calls = calls_;
        calls_.clear();
        return calls;
    }
    // The tests call this after Event_Opening, so the calls that start the session aren't in the
    // record.
    void Watch(class App& application) {
        application.CaptureSession()->Called.Set(
            [this](const std::string& call) { calls_.push_back(call); });
    }

    std::shared_ptr<ThrowingBackend> backend = std::make_shared<ThrowingBackend>();
    // Made at the opening; the application owns it.
    PanesWindow* window = nullptr;
    std::shared_ptr<platform::CaptureDevice> camA = FakeCaptureBackend::Device("a", "Cam A");
    // The one with a single small size, for the preset fallback, and with an ampersand in its
    // name, for the menu captions.
    std::shared_ptr<platform::CaptureDevice> camB =
        FakeCaptureBackend::Device("b", "Desk & Stage", {{640, 480}});
    std::shared_ptr<platform::CaptureDevice> muxed = FakeCaptureBackend::Device("m", "Mux");

private:
    std::vector<std::string> calls_;
};

TEST_F(AppCameraTest, MenusListDevicesInOrderWithTheCameraOffItem) {
    auto& application = Open();
    application.Event_Opening();
    EXPECT_TRUE(DeviceItems().empty());
    EXPECT_TRUE(CameraCameraDisabled()->HasCheckMark());
    auto passed = std::make_shared<MenuItem>();
    application.RefreshCaptureDeviceList(passed);
    // Even without devices a passed menu gets the separator and a marked camera-off item.
    EXPECT_EQ(Texts(*passed), (std::vector<std::string>{"-", "Camera &Disabled*"}));

    backend->Video = {camA, camB};
    backend->Muxed = {muxed};
    application.RefreshCaptureDeviceList(nullptr);
    passed = std::make_shared<MenuItem>();
    application.RefreshCaptureDeviceList(passed);  // twice: each device once
    // Video devices come before muxed ones. The ampersand of a device name is doubled because a
    // single one in a menu caption marks the shortcut letter, as in "Camera &Disabled".
    EXPECT_EQ(DeviceItems(), (std::vector<std::string>{"Cam A", "Desk && Stage", "Mux"}));
    EXPECT_EQ(Texts(*passed), (std::vector<std::string>{"Cam A", "Desk && Stage", "Mux", "-",
                                                        "Camera &Disabled*"}));
    EXPECT_EQ(application.CaptureDeviceList().size(), 3u);
    EXPECT_EQ(application.CaptureDeviceMenuItems().size(), 3u);

    // A device in both groups gets two items, both marked while in use.
    backend->Muxed = {camA};
    application.RefreshCaptureDeviceList(nullptr);
    EXPECT_TRUE(application.ChooseCameraInputByMenu(application.CaptureDeviceMenuItems()[0]));
    // The mark follows the device, not the item chosen: picking the first item marks the third as
    // well.
    EXPECT_EQ(DeviceItems(), (std::vector<std::string>{"Cam A*", "Desk && Stage", "Cam A*"}));
    EXPECT_FALSE(CameraCameraDisabled()->HasCheckMark());

    // Unplugged while in use: no item marked, so capture shows as off.
    backend->Video = {camB};
    backend->Muxed = {};
    application.RefreshCaptureDeviceList(nullptr);
    EXPECT_EQ(DeviceItems(), (std::vector<std::string>{"Desk && Stage"}));
    EXPECT_TRUE(CameraCameraDisabled()->HasCheckMark());

    app.reset();  // the device items leave the shared bar with the application
    EXPECT_TRUE(DeviceItems().empty());
}

TEST_F(AppCameraTest, ChoosingSwitchesInOneConfigurationWhileRunning) {
    backend->Video = {camA, camB};
    auto& application = Open();
    application.Event_Opening();
    // The session already runs with no camera chosen, so what follows tests switching on a live
    // session.
    EXPECT_TRUE(application.CaptureSession()->IsRunning());
    Watch(application);

    EXPECT_FALSE(application.ChooseCameraInputByMenu(nullptr));
    auto itemA = application.CaptureDeviceMenuItems()[0];
    // Goes through the menu bar rather than calling the application, so the item's own wiring is
    // tested too.
    EXPECT_TRUE(bar->Choose(*itemA));
    EXPECT_EQ(application.CaptureDevice(), camA.get());
    // The list holds this one choice only, which also shows that the null item above began no
    // configuration.
    EXPECT_EQ(SessionCalls(),
              (std::vector<std::string>{"BeginConfiguration", "AddInput", "CommitConfiguration"}));
    // False here means that nothing changed, not that the camera failed.
    EXPECT_FALSE(application.ChooseCameraInputByMenu(application.CaptureDeviceMenuItems()[0]));
    EXPECT_TRUE(SessionCalls().empty());  // the device in use: nothing begun

    // A to B: B lacks the session's preset, so it falls back to High; one commit, no stop.
    application.CaptureSession()->SetSessionPreset("1280x720");
    // Drops the preset change just made, so that the next list holds the switch alone.
    SessionCalls();
    backend->Log.clear();
    EXPECT_TRUE(application.ChooseCameraInputByMenu(application.CaptureDeviceMenuItems()[1]));
    // The order matters: the old input leaves before the preset changes, and the preset is High
    // before B is added, so B is never attached at a preset it lacks.
    EXPECT_EQ(SessionCalls(), (std::vector<std::string>{"BeginConfiguration", "RemoveInput",
                                                        "SetSessionPreset High", "AddInput",
                                                        "CommitConfiguration"}));
    // A single entry shows that the backend was neither stopped nor started again during the
    // switch.
    EXPECT_EQ(backend->Log, (std::vector<std::string>{"Attach b High"}));
    EXPECT_TRUE(application.CaptureSession()->IsRunning());

    // A device that supports the preset leaves it alone.
    application.CaptureSession()->SetSessionPreset("Medium");
    SessionCalls();
    EXPECT_TRUE(application.ChooseCameraInputByMenu(application.CaptureDeviceMenuItems()[0]));
    EXPECT_EQ(application.CaptureSession()->SessionPreset(), "Medium");

    // The camera-off copy of a passed menu, then the menu command while already off.
    auto passed = std::make_shared<MenuItem>();
    application.RefreshCaptureDeviceList(passed);
    SessionCalls();
    // The camera-off item comes last, after the devices and the separator: with two devices it is
    // index 3 of 4.
    EXPECT_TRUE(application.ChooseCameraInputByMenu(passed->MenuAt(passed->Count() - 1)));
    EXPECT_EQ(application.CaptureDevice(), nullptr);
    EXPECT_EQ(application.CaptureDeviceInput(), nullptr);
    EXPECT_TRUE(CameraCameraDisabled()->HasCheckMark());
    SessionCalls();
    // Choosing off while off still succeeds and commits an empty configuration, whereas choosing
    // the device in use returns false and begins none.
    EXPECT_TRUE(bar->Choose(*CameraCameraDisabled()));
    EXPECT_EQ(SessionCalls(),
              (std::vector<std::string>{"BeginConfiguration", "CommitConfiguration"}));
}

// Covers both moments a camera can fail, when it is opened and later while in use. Either way the
// application must end with no device, no input, the camera-off mark set, one more notice and the
// panes laid out again.
TEST_F(AppCameraTest, ACameraThatCannotBeOpenedIsReportedNotUsed) {
    std::vector<std::string> notices;
    platform::Dialogs::Fake dialogs;
    dialogs.messageBox = [this](const std::string& text) { boxes.push_back(text); };
    dialogs.notice = [&](const std::string&, const std::string& text) { notices.push_back(text); };
    platform::Dialogs::SetFake(dialogs);
    backend->Video = {camA, camB};
    // Only B fails to open, so A can be chosen before and after it.
    backend->FailingIds = {"b"};
    auto& application = Open();
    application.Event_Opening();
    ASSERT_NE(window, nullptr);

    EXPECT_TRUE(application.ChooseCameraInputByMenu(application.CaptureDeviceMenuItems()[0]));
    // The opening and one successful choice together ask for a single layout.
    EXPECT_EQ(window->refreshes, 1);

    // At once: the old input goes, nothing is in use, one notice.
    EXPECT_FALSE(application.ChooseCameraInputByMenu(application.CaptureDeviceMenuItems()[1]));
    EXPECT_EQ(application.CaptureDevice(), nullptr);
    EXPECT_EQ(application.CaptureDeviceInput(), nullptr);
    EXPECT_EQ(application.CaptureSession()->Input(), nullptr);
    EXPECT_TRUE(CameraCameraDisabled()->HasCheckMark());
    ASSERT_EQ(notices.size(), 1u);
    // The notice shows the name as the device gives it, without the doubled ampersand of the menu.
    EXPECT_NE(notices[0].find("Desk & Stage"), std::string::npos);
    // Only a lower bound: the failed choice must refresh the panes, but how often is left open.
    EXPECT_GE(window->refreshes, 2);

    // Later: the camera in use reports an error.
    EXPECT_TRUE(application.ChooseCameraInputByMenu(application.CaptureDeviceMenuItems()[0]));
    int before = window->refreshes;
    // Attached is A's input here, so the error comes from the camera in use and not from the one
    // that failed to open.
    backend->InputFailed(backend->Attached);
    EXPECT_EQ(application.CaptureDevice(), nullptr);
    EXPECT_EQ(application.CaptureDeviceInput(), nullptr);
    EXPECT_TRUE(CameraCameraDisabled()->HasCheckMark());
    EXPECT_EQ(notices.size(), 2u);
    EXPECT_GT(window->refreshes, before);
}

// The exception must reach the caller, yet the configuration begun before the device was opened
// has to be committed, or the session would be left in the middle of a change. With no input
// before and none opened, nothing stands between the two calls.
TEST_F(AppCameraTest, AThrowInTheMiddleOfAChoiceStillCommits) {
    backend->Video = {camA};
    auto& application = Open();
    application.Event_Opening();
    Watch(application);
    backend->throwOnOpen = true;
    EXPECT_THROW(application.ChooseCameraInputByMenu(application.CaptureDeviceMenuItems()[0]),
                 std::runtime_error);
    EXPECT_EQ(SessionCalls(),
              (std::vector<std::string>{"BeginConfiguration", "CommitConfiguration"}));
}

TEST_F(AppCameraTest, OpeningStartsTheSessionBeforeTheWindowAndClosingStopsIt) {
    auto& application = Open();
    bool runningAtWindow = false;
    // Set after Open but still in time, because the factory reads the hook only when the window is
    // made, during the opening.
    onMakeWindow = [&] {
        runningAtWindow = application.CaptureSession() && application.CaptureSession()->IsRunning();
    };
    application.Event_Opening();
    EXPECT_TRUE(runningAtWindow);
    // Removed so that the file found at the end can only have been written by the closing.
    std::filesystem::remove(PrefsFile());
    // Leaves out the start of the session, so the log shows the closing alone.
    backend->Log.clear();
    application.Event_Closing();
    EXPECT_EQ(backend->Log, (std::vector<std::string>{"Stop"}));
    EXPECT_TRUE(std::filesystem::exists(PrefsFile()));
}

TEST_F(AppCameraTest, RealBackendWithoutACameraOffersCaptureOffOnly) {
    // Uses the default factories, so the fixture's fake backend plays no part and the result
    // depends on the machine.
    auto& application = MakeApp();  // Qt Multimedia
    application.Event_Opening();
    if (!application.CaptureDeviceList().empty()) GTEST_SKIP() << "this machine has a camera";
    EXPECT_TRUE(DeviceItems().empty());
    EXPECT_TRUE(CameraCameraDisabled()->HasCheckMark());
    auto passed = std::make_shared<MenuItem>();
    application.RefreshCaptureDeviceList(passed);
    // The same menu as with the fake backend when it has no devices.
    EXPECT_EQ(Texts(*passed), (std::vector<std::string>{"-", "Camera &Disabled*"}));
    application.Event_Closing();
}

}  // namespace
