// The live camera over the movie: frames from the capture session, blended at the layer's
// opacity, stepped by the bar's camera button, cleared when the input goes.
#include <gtest/gtest.h>

#include <QTest>

#include "PaneSupport.h"
#include "controls/UIIconButton.h"
#include "media/MovieView.h"
#include "moviepane/CaptureOverlay.h"
#include "moviepane/UIMoviePlayer.h"
#include "platform/Anchors.h"
#include "playback/CameraApp.h"
#include "playback/UIMediaPlayerController.h"
#include "tests/common/FakeCapture.h"
#include "tests/common/TestSupport.h"
#include "tests/common/UserInput.h"

namespace {

class OneCamera : public CameraApp {
public:
    // Registers its own address, so the destructor has to clear it or a dangling pointer would
    // stay behind for the next test.
    OneCamera() { CameraApp::Registered.Set(this); }
    ~OneCamera() override { CameraApp::Registered.Clear(); }
    // The pointer is to a member and is valid as long as this object; null stands for no camera in
    // use.
    platform::CaptureDevice* CaptureDevice() override { return inUse ? &camera : nullptr; }
    void RefreshCaptureDeviceList(std::shared_ptr<platform::MenuItem>) override {}
    bool ChooseCameraInputByMenu(std::shared_ptr<platform::MenuItem>) override { return false; }

    // The same id and name as the device the fixture opens, so the application and the session
    // agree on the camera.
    platform::CaptureDevice camera{"cam", "Stage", {}};
    bool inUse = true;
};

// A pane over a running capture session with one camera. The member order matters: the camera
// application registers first, and the backend must be built before the session that receives it.
struct PaneWithCamera : ::testing::Test {
    PaneWithCamera() : backend(std::make_shared<FakeCaptureBackend>()), session(backend) {
        // The session is shared and has its input before the pane is built, so the pane starts
        // with a camera already there.
        platform::CaptureSession::Shared.Set(&session);
        session.AddInput(backend->OpenInput(FakeCaptureBackend::Device("cam", "Stage")));
        pane = std::make_unique<UIMoviePlayer>();
        pane->show();
    }
    ~PaneWithCamera() override {
        // The pane goes while the session is still shared and alive; the members follow after this
        // body.
        pane.reset();
        platform::CaptureSession::Shared.Clear();
    }
    void SendRed() { Send(QColor(255, 0, 0)); }
    void Send(QColor colour) {
        FakeFrameSource source(session.InternalSink());
        source.PushFrom({SolidFrame(64, 48, colour)}, 1);
        source.Join();
        // This wait proves arrival only for the first frame. A later Send finds the earlier
        // picture and returns at once, so a test that needs the new colour must wait for it
        // itself.
        ASSERT_TRUE(testsupport::WaitFor([&] { return pane->CaptureOverlay->HasPicture(); }));
    }
    // Maps the movie view into the pane's coordinates and reads its middle pixel from a grab of
    // the whole pane. The mask drops alpha, so colours compare as plain 0xRRGGBB.
    QRgb Centre() {
        const QRect movie(pane->Playback->mapTo(pane.get(), QPoint(0, 0)), pane->Playback->size());
        return pane->grab().toImage().pixel(movie.center()) & 0xFFFFFFu;
    }
    void PressCamera() { userinput::Click(pane->Controller->LiveCameraButton, QPoint(10, 12)); }

    OneCamera camera;
    std::shared_ptr<FakeCaptureBackend> backend;
    platform::CaptureSession session;
    std::unique_ptr<UIMoviePlayer> pane;
};

}  // namespace

TEST_F(PaneWithCamera, PictureShowsAtTheLayersOpacityAndGoesWithTheInput) {
    ASSERT_TRUE(QTest::qWaitForWindowExposed(pane.get()));
    SendRed();
    // Opened at 0: a running camera shows nothing yet.
    EXPECT_EQ(Centre(), 0x000000u);
    pane->SetOpacity(0.5);
    const QRgb half = Centre();
    // Red at half opacity over black is 255 * 0.5 = 127.5; the tolerance allows for rounding.
    EXPECT_NEAR(qRed(half), 128, 3);
    EXPECT_EQ(qGreen(half), 0);
    // 0 keeps the picture in place; a later value shows it at once.
    pane->SetOpacity(0);
    EXPECT_EQ(Centre(), 0x000000u);
    EXPECT_TRUE(pane->CaptureOverlay->HasPicture());
    EXPECT_FALSE(pane->CaptureOverlay->isHidden());
    // Drawn clamped, stored as given.
    pane->SetOpacity(3);
    EXPECT_EQ(pane->CaptureOverlay->Layer().Opacity(), 3);
    EXPECT_EQ(Centre(), 0xFF0000u);

    // Still filling the movie view after a resize.
    platform::Anchors::SetSize(pane.get(), 900, 400);
    // Geometry is relative to the parent, so the origin with the movie view's size means it is
    // fully covered.
    EXPECT_EQ(pane->CaptureOverlay->geometry(), QRect(QPoint(0, 0), pane->Playback->size()));
    // From 900 by 400, the rest of the pane takes 4 pixels of width and 28 of height.
    EXPECT_EQ(pane->Playback->size(), QSize(896, 372));

    // Capture off: the last frame is not left standing as if live.
    session.RemoveInput(session.Input());
    // Checked without a wait: the picture must be gone by the time RemoveInput returns.
    EXPECT_FALSE(pane->CaptureOverlay->HasPicture());
    EXPECT_EQ(Centre(), 0x000000u);
}

TEST_F(PaneWithCamera, AHiddenPictureRepaintsNothingUntilItShows) {
    ASSERT_TRUE(QTest::qWaitForWindowExposed(pane.get()));
    // Delivers the paints left over from showing the pane, so that the counter starts clean.
    QCoreApplication::processEvents();
    panetest::PaintCounter overlayPaints;
    pane->CaptureOverlay->installEventFilter(&overlayPaints);
    SendRed();
    // A repaint asked for by the frame would be queued; this delivers it before the count is read.
    QCoreApplication::processEvents();
    EXPECT_EQ(overlayPaints.paints, 0);

    // The kept frame shows as soon as the layer does; from then on each frame repaints.
    pane->SetOpacity(1);
    EXPECT_EQ(Centre(), 0xFF0000u);
    QCoreApplication::processEvents();
    // Grabbing in Centre paints the overlay too, so the count restarts before the next frame is
    // sent.
    overlayPaints.paints = 0;
    Send(QColor(0, 255, 0));
    // Waits on the counter first, because calling Centre here would itself cause a paint.
    ASSERT_TRUE(testsupport::WaitFor([&] { return overlayPaints.paints > 0; }));
    EXPECT_TRUE(testsupport::WaitFor([&] { return Centre() == 0x00FF00u; }));
}

TEST_F(PaneWithCamera, CameraButtonStepsTheOpacity) {
    std::vector<double> steps;
    for (int i = 0; i < 5; ++i) {
        PressCamera();
        steps.push_back(pane->CaptureOverlay->Layer().Opacity());
    }
    // From 0 the first press goes to 1, then down by quarters to 0. Quarters are exact in binary,
    // so the doubles can be compared directly.
    EXPECT_EQ(steps, (std::vector<double>{1, 0.75, 0.5, 0.25, 0}));
    pane->SetOpacity(0.4);
    PressCamera();
    // 0.4 is not one of the steps: the press goes to 1, not to 0.4 - 0.25 = 0.15.
    EXPECT_EQ(pane->CaptureOverlay->Layer().Opacity(), 1);
    // NaN fails every ordered comparison, so a range check alone need not stop it; the opacity
    // must still read 1.
    pane->SetOpacity(std::nan(""));
    EXPECT_EQ(pane->CaptureOverlay->Layer().Opacity(), 1);
}

TEST(CaptureOverlay, LetsPressesThroughAndWorksWithoutASession) {
    // This test has no fixture, so it makes sure itself that no session is shared before the pane
    // is built.
    platform::CaptureSession::Shared.Clear();
    UIMoviePlayer pane;
    EXPECT_TRUE(pane.CaptureOverlay->testAttribute(Qt::WA_TransparentForMouseEvents));
    EXPECT_FALSE(pane.CaptureOverlay->HasPicture());
    pane.SetOpacity(1);
    // The pane was never shown, but grab() renders it all the same; full opacity with no picture
    // leaves the movie black.
    EXPECT_EQ(pane.grab().toImage().pixel(400, 100) & 0xFFFFFFu, 0x000000u);
}
