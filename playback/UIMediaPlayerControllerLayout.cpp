// The control bar's run-time layout, its painted background and its live-camera button.
#include <QCursor>
#include <QLinearGradient>
#include <QMoveEvent>
#include <QPainter>
#include <QTimer>

#include "media/OverlayLayer.h"
#include "platform/Anchors.h"
#include "platform/BundleImage.h"
#include "platform/Guard.h"
#include "platform/Keyboard.h"
#include "platform/Menu.h"
#include "platform/PopUpMenu.h"
#include "playback/CameraApp.h"
#include "playback/UIMediaPlayerController.h"

using platform::Anchors;

namespace {

// Kept free at both ends of the bar, and again after the folder and timeline buttons when either
// shows.
constexpr int kEdgeGap = 3;
constexpr int kSliderClearance = 5;
// Both limits are compared with the space between the left and right button groups, the second one
// after the end timer has taken its share.
constexpr int kRoomForEndTimer = 150;
constexpr int kRoomForElapsedTimer = 200;

// With no camera app registered this is false, so a true result also means that the registered app
// is not null.
bool CameraInUse() {
    CameraApp* app = CameraApp::Registered.Get();
    return app && app->CaptureDevice();
}

// Each bound belongs to the step above it: 34 shows low, 35 medium, 70 high. Zero and below show
// mute.
const char* VolumeImage(int volume) {
    if (volume <= 0) return "icon_volume_mute";
    if (volume < 35) return "icon_volume_low";
    if (volume < 70) return "icon_volume_medium";
    return "icon_volume_high";
}

// Shows or hides; true when that changed anything.
bool Show(QWidget* control, bool visible) {
    // isHidden reads the child's own flag. isVisible would also be false while the bar's window is
    // not shown, and every pass would then report a change.
    if (control->isHidden() != visible) return false;
    control->setVisible(visible);
    return true;
}

// Moves a child's left edge, keeping its anchoring; true when it moved.
bool MoveLeft(QWidget* control, int left) {
    if (control->x() == left) return false;
    Anchors::SetLeft(control, left);
    return true;
}

// The next step of the overlay's fade: a quarter down each press, back to full after nothing.
double NextOpacity(double opacity) {
    // Exact comparison works because quarters have no rounding error in binary. Any other value, 0
    // or 0.6 alike, falls through to full.
    if (opacity == 1) return 0.75;
    if (opacity == 0.75) return 0.5;
    if (opacity == 0.5) return 0.25;
    if (opacity == 0.25) return 0;
    return 1;
}

}  // namespace

// Packs the left group rightwards from x and the right group leftwards from r, then gives the
// slider what remains. It runs again after paints, so a second pass over an unchanged bar must
// report no change, or the bar would keep repainting itself.
void UIMediaPlayerController::RefreshControls() {
    const int W = width();
    bool changed = false;

    // The |= operator evaluates its right side even when changed is already true. A
    // short-circuiting || would skip the remaining calls.
    changed |= Show(FolderButton, HasFolderButton);
    changed |= Show(TimelineButton, HasTimelineButton);
    changed |= Show(FullScreenButton, HasFullScreenButton);
    changed |= Show(LiveCameraButton, HasLiveCameraButton);
    changed |= Show(LinkButton, HasLinkButton);
    changed |= Show(SearchButton, HasSearchButton);
    changed |= Show(VolumeButton, HasVolumeControl);
    changed |= Show(SkipForwardButton, HasStepControls);
    changed |= Show(SkipBackButton, HasStepControls);

    int x = kEdgeGap;
    if (HasFolderButton) {
        changed |= MoveLeft(FolderButton, kEdgeGap);
        x = kEdgeGap + FolderButton->width();
    }
    if (HasTimelineButton) {
        changed |= MoveLeft(TimelineButton, x);
        x += TimelineButton->width();
    }
    // With a folder button 30 wide and no timeline button, x goes from 33 to 36. With neither
    // button, play stays at 3.
    if (HasFolderButton || HasTimelineButton) x += kEdgeGap;
    changed |= Show(PlayPauseButton, true);
    changed |= MoveLeft(PlayPauseButton, x);
    x += PlayPauseButton->width();

    int r = W - kEdgeGap;
    // Listed from the right edge inwards. A hidden button takes no room, so the next one closes
    // the gap.
    for (UIIconButton* b : {FullScreenButton, LiveCameraButton, LinkButton, SearchButton,
                            VolumeButton, SkipForwardButton, SkipBackButton}) {
        if (!b->isHidden()) {
            changed |= MoveLeft(b, r - b->width());
            r = b->x();
        }
        if (b == LiveCameraButton) LiveCameraButton->SetValue(CameraInUse());
        if (b == VolumeButton && !b->isHidden() && Player) {
            const QImage& image = platform::BundleImage(VolumeImage(Player->Volume()));
            // Comparing cache keys keeps a pass with the same volume image from invalidating the
            // button.
            if (VolumeButton->Icon.cacheKey() != image.cacheKey()) {
                VolumeButton->Icon = image;
                VolumeButton->Invalidate();
            }
        }
    }

    // With 220 free and an end timer 60 wide, the end timer shows, but the 160 left is under 200
    // and the elapsed timer hides.
    if (r - x >= kRoomForEndTimer) {
        changed |= Show(EndTimer, true);
        changed |= MoveLeft(EndTimer, r - EndTimer->width());
        changed |= MoveLeft(ScrubDistance, r - ScrubDistance->width());
        r = EndTimer->x();
        if (r - x >= kRoomForElapsedTimer) {
            changed |= Show(ElapsedTimer, true);
            changed |= MoveLeft(ElapsedTimer, x);
            x += ElapsedTimer->width();
        } else {
            changed |= Show(ElapsedTimer, false);
        }
    } else {
        changed |= Show(EndTimer, false);
        changed |= Show(ElapsedTimer, false);
    }

    const int sliderLeft = x + kSliderClearance;
    // For x = 100 and r = 300 the slider starts at 105 and is 190 wide. When the groups meet or
    // overlap, the width stops at 0 instead of going negative.
    const int sliderWidth = std::max(0, r - x - 2 * kSliderClearance);
    if (Scrubber->x() != sliderLeft || Scrubber->width() != sliderWidth) {
        Anchors::SetBounds(Scrubber, sliderLeft, Scrubber->y(), sliderWidth, Scrubber->height());
        changed = true;
    }

    if (width() != LastLayoutWidth || y() != LastLayoutTop) {
        LastLayoutWidth = width();
        LastLayoutTop = y();
        for (QWidget* control :
             {static_cast<QWidget*>(FolderButton), static_cast<QWidget*>(TimelineButton),
              static_cast<QWidget*>(PlayPauseButton), static_cast<QWidget*>(ElapsedTimer)}) {
            ForceReframe(control);
        }
    }

    // Deferred, and only for a real change: an idle bar stops painting.
    if (changed) update();
}

void UIMediaPlayerController::ForceReframe(QWidget*) {
    // Qt places a child where it is told at once; there is nothing to nudge.
}

void UIMediaPlayerController::IsFullScreen(bool value) {
    FullScreenButton->Icon =
        platform::BundleImage(value ? "icon_exit_fullscreen" : "icon_enter_fullscreen");
    FullScreenButton->Invalidate();
}

void UIMediaPlayerController::Event_Paint(QPainter& g) {
    QLinearGradient gradient(0, 0, 0, height());
    gradient.setColorAt(0, QColor(0x3D, 0x3D, 0x3D));
    // Two stops almost at the same place make a hard edge across the middle instead of a smooth
    // blend.
    gradient.setColorAt(0.499, QColor(0x27, 0x27, 0x27));
    gradient.setColorAt(0.5, QColor(0x1A, 0x1A, 0x1A));
    gradient.setColorAt(1, QColor(0x06, 0x06, 0x06));
    g.fillRect(rect(), gradient);
    // Painting only paints. The layout follows once the paint is over, so a change that
    // reached no layout pass (a volume set on the view) still shows.
    if (layoutPending_) return;
    // Several paints before the event loop turns share one queued pass. With the bar as the
    // timer's context, the call is dropped if the bar is destroyed first.
    layoutPending_ = true;
    QTimer::singleShot(0, this, [this] {
        // Cleared before the layout runs, so a pass that fails cannot leave the flag set and block
        // later ones.
        layoutPending_ = false;
        platform::Guard([this] { RefreshControls(); });
    });
}

void UIMediaPlayerController::resizeEvent(QResizeEvent* event) {
    platform::Canvas::resizeEvent(event);
    platform::Guard([this] { RefreshControls(); });
}

void UIMediaPlayerController::moveEvent(QMoveEvent* event) {
    platform::Canvas::moveEvent(event);
    if (event->pos().y() != event->oldPos().y()) platform::Guard([this] { RefreshControls(); });
}

void UIMediaPlayerController::LiveCameraButton_Pressed() {
    CameraApp* app = CameraApp::Registered.Get();
    // A plain press with a camera in use steps the overlay's fade. Holding Control, or having no
    // camera in use, leads to the camera menu.
    const bool offerMenu = !CameraInUse() || platform::Keyboard::ControlKey();
    if (!offerMenu) {
        StepOverlay(false);
        return;
    }
    if (!app) {
        // No camera to offer: the press changes nothing.
        LiveCameraButton->SetValue(false);
        return;
    }
    auto menu = std::make_shared<platform::MenuItem>();
    app->RefreshCaptureDeviceList(menu);
    // The bar may be gone by the time a choice arrives, so the callback holds a pointer that turns
    // null with it.
    QPointer<UIMediaPlayerController> self(this);
    platform::PopUpMenu(menu, QCursor::pos(), [self](std::shared_ptr<platform::MenuItem> chosen) {
        if (self) self->CameraChosen(std::move(chosen));
    });
}

void UIMediaPlayerController::CameraChosen(std::shared_ptr<platform::MenuItem> chosen) {
    CameraApp* app = CameraApp::Registered.Get();
    // The app is looked up again rather than kept from the press. If it is gone or refuses the
    // choice, the overlay keeps its opacity and only the button's light is updated.
    if (!app || !app->ChooseCameraInputByMenu(std::move(chosen))) {
        LiveCameraButton->SetValue(CameraInUse());
        return;
    }
    StepOverlay(true);
}

void UIMediaPlayerController::StepOverlay(bool cameraJustChosen) {
    LiveCameraButton->SetValue(CameraInUse());
    // The owner supplies the layer on each step, and null leaves the button unlit even while a
    // camera is in use.
    platform::OverlayLayer* layer = LiveCameraButtonPressed();
    if (!layer) {
        LiveCameraButton->SetValue(false);
        return;
    }
    // A newly chosen camera starts at full opacity rather than continuing the fade. Otherwise the
    // camera is checked again after the owner's handler has run, and with none in use the layer
    // becomes fully transparent.
    if (cameraJustChosen) {
        layer->SetOpacity(1);
    } else if (!CameraInUse()) {
        layer->SetOpacity(0);
    } else {
        layer->SetOpacity(NextOpacity(layer->Opacity()));
    }
}

bool UIMediaPlayerController::LiveCameraButton_ConstructContextualMenu(
    std::shared_ptr<platform::MenuItem> base) {
    // Without a camera app the menu is left as it came, and the result is still true.
    if (CameraApp* app = CameraApp::Registered.Get())
        app->RefreshCaptureDeviceList(std::move(base));
    return true;
}

// True only when a registered app accepts the item. Unlike CameraChosen, this neither steps the
// overlay nor touches the button's light.
bool UIMediaPlayerController::LiveCameraButton_ContextualMenuItemSelected(
    std::shared_ptr<platform::MenuItem> item) {
    CameraApp* app = CameraApp::Registered.Get();
    return app && app->ChooseCameraInputByMenu(std::move(item));
}
