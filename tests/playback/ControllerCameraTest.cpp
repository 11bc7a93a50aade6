// The live-camera button: the camera menu, and the overlay's fade.
#include <gtest/gtest.h>

#include <QTest>
#include <optional>
#include <string>
#include <vector>

#include "FakeCamera.h"
#include "media/OverlayLayer.h"
#include "platform/Keyboard.h"
#include "platform/Menu.h"
#include "platform/PopUpMenu.h"
#include "playback/UIMediaPlayerController.h"
#include "tests/common/UserInput.h"

using playbacktest::FakeCamera;

namespace {

// What the popup answers: a caption to choose, "" for dismissing, or no popup expected.
struct Answer {
    std::optional<std::string> caption;
};

// Members are destroyed in reverse order, so the owner deletes the bar, its child, while the fake
// camera is still alive. The bar therefore needs no delete of its own.
struct CameraRig {
    FakeCamera camera;
    QWidget owner;
    UIMediaPlayerController* bar = new UIMediaPlayerController(&owner);
    platform::OverlayLayer layer;
    bool hasLayer = true;
    // Read by the modifiers source at the moment the bar asks, so a test can change it between
    // clicks.
    bool ctrl = false;
    // Caption to pick from the menu. Empty means the popup is dismissed and answers with null.
    std::string answer;
    int popups = 0, raised = 0;

    CameraRig() {
        owner.resize(604, 50);
        bar->HasLiveCameraButton = true;
        // Counts the raise even when it hands back null, so a test can tell "asked and got no
        // layer" from "never asked".
        bar->LiveCameraButtonPressed.Set([this]() -> platform::OverlayLayer* {
            ++raised;
            return hasLayer ? &layer : nullptr;
        });
        platform::Keyboard::SetModifiersSource(
            [this] { return ctrl ? Qt::ControlModifier : Qt::NoModifier; });
        // Answers inside the call itself, so the outcome of a choice is in place when the click
        // returns and no test has to wait.
        platform::SetPopUpMenuFake(
            [this](std::shared_ptr<platform::MenuItem> menu, QPoint, platform::PopUpDone done) {
                ++popups;
                done(answer.empty() ? nullptr : camera.ItemOf(menu, answer));
            });
    }
    // Both hooks outlive the rig and their lambdas capture it, so they are emptied here. Left in
    // place, the next popup or modifier query would reach a destroyed rig.
    ~CameraRig() {
        platform::SetPopUpMenuFake({});
        platform::Keyboard::SetModifiersSource({});
    }
};

}  // namespace

// With capture off a click opens the menu, Ctrl or not. With a camera in use a plain click steps
// the opacity down by a quarter, and only Ctrl opens the menu.
TEST(LiveCameraButton, OffersCamerasAndStepsTheOverlay) {
    struct Case {
        const char* name;
        int cameraBefore;  // -1: capture off
        bool ctrl;
        const char* answer;  // "": dismissed
        bool layer;
        double before;
        // Expected:
        bool popup;
        // Index into the fake's cameras, -1 for none in use.
        int cameraAfter;
        double after;
        // The button's value after the click. It can be false with a camera still in use, as in
        // the two cases without a layer.
        bool lit;
        // Whether the bar asked for the overlay. Dismissing the menu, or choosing what is already
        // in use, must not ask.
        bool raised;
    };
    const char* kLeft = "Stage left";
    const char* kRight = "Stage right";
    const char* kOff = "Camera &Disabled";
    // Opacities that are not a quarter step restart the cycle: 0.3 goes to 1, not to 0.05.
    // Camera-off chosen while capture is already off leaves 0.5 alone, but turning a running
    // camera off puts the overlay back to 1.
    const Case cases[] = {
        {"off: a camera chosen shows fully", -1, false, kLeft, true, 0, true, 0, 1, true, true},
        {"off: dismissed", -1, false, "", true, 0, true, -1, 0, false, false},
        {"off: camera-off chosen", -1, false, kOff, true, 0.5, true, -1, 0.5, false, false},
        {"off: ctrl makes no difference", -1, true, kRight, true, 0.25, true, 1, 1, true, true},
        {"on: 1 steps to 0.75", 0, false, "", true, 1, false, 0, 0.75, true, true},
        {"on: 0.75 steps to 0.5", 0, false, "", true, 0.75, false, 0, 0.5, true, true},
        {"on: 0.5 steps to 0.25", 0, false, "", true, 0.5, false, 0, 0.25, true, true},
        {"on: 0.25 steps to 0", 0, false, "", true, 0.25, false, 0, 0, true, true},
        {"on: 0 comes back to 1", 0, false, "", true, 0, false, 0, 1, true, true},
        {"on: 0.3 comes back to 1", 0, false, "", true, 0.3, false, 0, 1, true, true},
        {"on, ctrl: the same camera changes nothing", 0, true, kLeft, true, 0.5, true, 0, 0.5, true,
         false},
        {"on, ctrl: another camera shows fully", 0, true, kRight, true, 0.5, true, 1, 1, true,
         true},
        {"on, ctrl: camera-off shows fully, unlit", 0, true, kOff, true, 0.5, true, -1, 1, false,
         true},
        {"on, ctrl: dismissed", 0, true, "", true, 0.5, true, 0, 0.5, true, false},
        {"on: no layer switches the button off", 0, false, "", false, 0.5, false, 0, 0.5, false,
         true},
        {"off: chosen with no layer keeps the camera", -1, false, kLeft, false, 0, true, 0, 0,
         false, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        CameraRig rig;
        // Points into the rig's own list, so the later comparison is by address and tells two
        // cameras apart even if they looked alike.
        rig.camera.device = c.cameraBefore < 0 ? nullptr : &rig.camera.cameras[c.cameraBefore];
        rig.ctrl = c.ctrl;
        rig.answer = c.answer;
        rig.hasLayer = c.layer;
        // Set even when the callback will return null, so the check below also proves that a layer
        // not handed over stays untouched.
        rig.layer.SetOpacity(c.before);
        userinput::Click(rig.bar->LiveCameraButton);
        EXPECT_EQ(rig.popups, c.popup ? 1 : 0);
        EXPECT_EQ(rig.camera.device,
                  c.cameraAfter < 0 ? nullptr : &rig.camera.cameras[c.cameraAfter]);
        // Exact comparison is fine here, since quarters have no rounding error in binary.
        EXPECT_EQ(rig.layer.Opacity(), c.after);
        EXPECT_EQ(rig.bar->LiveCameraButton->Value(), c.lit);
        EXPECT_EQ(rig.raised, c.raised ? 1 : 0);
    }
}

TEST(LiveCameraButton, PlainClicksCycleTheOverlay) {
    CameraRig rig;
    rig.camera.device = &rig.camera.cameras[1];
    rig.layer.SetOpacity(1);
    rig.owner.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&rig.owner));
    rig.bar->RefreshControls();
    std::vector<double> seen;
    // Five clicks make one full round, from 1 down to 0 and back to 1.
    for (int i = 0; i < 5; ++i) {
        userinput::Click(rig.bar->LiveCameraButton);
        seen.push_back(rig.layer.Opacity());
    }
    EXPECT_EQ(seen, (std::vector<double>{0.75, 0.5, 0.25, 0, 1}));
    EXPECT_EQ(rig.popups, 0);
    // Ctrl held (the live state, not the click's) opens the menu instead.
    rig.ctrl = true;
    // The second camera is in use, so picking the first is a real switch.
    rig.answer = "Stage left";
    userinput::Click(rig.bar->LiveCameraButton, std::nullopt, Qt::LeftButton, Qt::ControlModifier);
    EXPECT_EQ(rig.popups, 1);
    EXPECT_EQ(rig.camera.device, &rig.camera.cameras[0]);
    EXPECT_EQ(rig.layer.Opacity(), 1);
}

TEST(LiveCameraButton, TheContextMenuSwitchesTheCameraAndLeavesTheOverlayAlone) {
    CameraRig rig;
    rig.layer.SetOpacity(0.5);
    rig.owner.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&rig.owner));
    rig.bar->RefreshControls();
    // The first answer turns a camera on and the second turns it off, so the run ends with no
    // device but two recorded choices.
    for (const char* answer : {"Stage right", "Camera &Disabled"}) {
        SCOPED_TRACE(answer);
        rig.answer = answer;
        userinput::RightClick(rig.bar->LiveCameraButton, QPoint(5, 5));
    }
    EXPECT_EQ(rig.popups, 2);
    EXPECT_EQ(rig.camera.choices, 2);
    EXPECT_EQ(rig.camera.device, nullptr);
    EXPECT_EQ(rig.layer.Opacity(), 0.5);
    // The context menu never asks for the overlay, which is why the opacity stays at 0.5 although
    // the same choices from a Ctrl click would set it to 1.
    EXPECT_EQ(rig.raised, 0);
}

// No FakeCamera is created, so the bar has no camera application to take a menu from. It must
// neither open a popup nor ask for the overlay.
TEST(LiveCameraButton, WithoutACameraApplicationAPressChangesNothing) {
    UIMediaPlayerController bar;
    int popups = 0, raised = 0;
    platform::SetPopUpMenuFake([&](auto, QPoint, platform::PopUpDone done) {
        ++popups;
        done(nullptr);
    });
    bar.LiveCameraButtonPressed.Set([&]() -> platform::OverlayLayer* {
        ++raised;
        return nullptr;
    });
    userinput::Click(bar.LiveCameraButton);
    EXPECT_EQ(popups, 0);
    EXPECT_EQ(raised, 0);
    EXPECT_FALSE(bar.LiveCameraButton->Value());
    // The fake captures this test's locals by reference and has to go before they do.
    platform::SetPopUpMenuFake({});
}

TEST(LiveCameraButton, ABarGoneBeforeTheAnswerEndsTheHandler) {
    FakeCamera camera;
    platform::PopUpDone pending;
    // Keeps the answer callback instead of calling it, which holds the menu open past the click.
    platform::SetPopUpMenuFake(
        [&](auto, QPoint, platform::PopUpDone done) { pending = std::move(done); });
    auto bar = std::make_unique<UIMediaPlayerController>();
    userinput::Click(bar->LiveCameraButton);
    // Stops here if no menu was opened, because calling an empty callback below would throw.
    ASSERT_TRUE(pending);
    // Destroys the bar while its menu is still unanswered. The late answer must notice that and
    // choose no camera.
    bar.reset();
    auto item = std::make_shared<platform::MenuItem>("Stage left");
    pending(item);
    EXPECT_EQ(camera.choices, 0);
    platform::SetPopUpMenuFake({});
}
