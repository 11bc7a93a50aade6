// The live camera: the device menu, switching the capture session's input, and telling the
// movie panes afterwards.
#include <QWidget>

#include "app/App.h"
#include "media/CaptureSession.h"
#include "menus/MainMenuBar.h"
#include "platform/Dialogs.h"
#include "platform/Menu.h"

namespace {

// Null when the item's tag holds no device, as with the items that switch the camera off.
// ChooseCameraInputByMenu reads that null as a request for no camera.
const std::shared_ptr<platform::CaptureDevice>* DeviceOf(const platform::MenuItem& item) {
    return item.Tag().ObjectAs<std::shared_ptr<platform::CaptureDevice>>();
}

}  // namespace

// Rebuilds the list from nothing: the old items are closed before the lists are cleared, so the
// camera menu does not gather duplicates. Entries added to the given menu are not recorded here,
// so a later refresh leaves them alone.
void App::RefreshCaptureDeviceList(std::shared_ptr<platform::MenuItem> menu) {
    for (const auto& item : captureDeviceMenuItems_) {
        if (item) item->Close();
    }
    captureDeviceMenuItems_.clear();
    captureDeviceList_.clear();

    bool anyChecked = false;
    auto cameraMenu = CameraMenu();
    for (auto type : {platform::CaptureMediaType::Video, platform::CaptureMediaType::Muxed}) {
        // Without a session no devices are listed, yet the code below still marks the disabled
        // item.
        auto devices = captureSession_ ? captureSession_->Backend().Devices(type) : std::nullopt;
        if (!devices) continue;
        for (const auto& device : *devices) {
            captureDeviceList_.push_back(device);
            // A camera's name comes from the device: an "&" in it is a character, not a mnemonic.
            auto item =
                std::make_shared<platform::MenuItem>(platform::PlainTextCaption(device->Name));
            item->SetTag(platform::Variant::Object(device));
            item->SetAutoEnabled(false);
            item->SetEnabled(true);
            // The handler is stored in the item itself, so a strong capture would keep the item
            // alive for ever. If the item is gone, lock() gives null and the choice is declined.
            std::weak_ptr<platform::MenuItem> weakItem = item;
            item->MenuItemSelected.Set(
                [this, weakItem] { return ChooseCameraInputByMenu(weakItem.lock()); });
            // Compares objects, not names, so two cameras with the same name are told apart. The
            // mark survives a refresh only if the backend hands out the same object again.
            if (captureDevice_ && captureDevice_ == device) {
                item->SetHasCheckMark(true);
                anyChecked = true;
            }
            if (cameraMenu) cameraMenu->AddMenu(item);
            if (menu) menu->AddMenu(item->Copy());
            captureDeviceMenuItems_.push_back(item);
        }
    }

    auto disabled = CameraCameraDisabled();
    if (disabled) disabled->SetHasCheckMark(!anyChecked);
    if (menu) {
        menu->AddMenu(std::make_shared<platform::MenuItem>("-"));
        // Takes its caption from the menu bar's item so that both read alike. It gets no tag,
        // which is what makes choosing it mean off.
        auto off = std::make_shared<platform::MenuItem>(disabled ? disabled->Text()
                                                                 : std::string("Camera &Disabled"));
        off->SetHasCheckMark(!anyChecked);
        off->SetEnabled(true);
        std::weak_ptr<platform::MenuItem> weakOff = off;
        off->MenuItemSelected.Set(
            [this, weakOff] { return ChooseCameraInputByMenu(weakOff.lock()); });
        menu->AddMenu(off);
    }
}

bool App::ChooseCameraInputByMenu(std::shared_ptr<platform::MenuItem> item) {
    if (!item || !captureSession_) return false;
    const auto* tagged = DeviceOf(*item);
    // A reference of its own keeps the device alive while the refresh below closes the items and
    // clears the list.
    std::shared_ptr<platform::CaptureDevice> device = tagged ? *tagged : nullptr;
    // Choosing the current camera, or off while already off, leaves the session alone. After a
    // failed opening captureDevice_ is null, so choosing that camera again does retry it.
    if (device == captureDevice_) return false;

    std::string failedName;
    {
        // Committed when the scope ends, also when a step throws.
        platform::CaptureSession::Configuration configuration(*captureSession_);
        if (captureDeviceInput_) {
            captureSession_->RemoveInput(captureDeviceInput_);
            captureDeviceInput_.reset();
        }
        captureDevice_.reset();
        if (device) {
            auto input = captureSession_->Backend().OpenInput(device);
            if (input) {
                captureDevice_ = device;
                captureDeviceInput_ = input;
                // The preset is checked before the input is added, and falls back to the high one
                // when the new device cannot deliver the current one.
                if (!platform::CaptureSession::SupportsPreset(*device,
                                                              captureSession_->SessionPreset())) {
                    captureSession_->SetSessionPreset(platform::CaptureSession::kPresetHigh);
                }
                captureSession_->AddInput(input);
            } else {
                // Shown as off, not as a camera in use that never gives a picture.
                failedName = device->Name;
            }
        }
        RefreshCaptureDeviceList(nullptr);
        RefreshMovieControls();
    }
    // Reported after the scope above has committed the configuration, so the notice does not hold
    // up the session.
    if (!failedName.empty()) {
        CameraFailed(failedName);
        return false;
    }
    return true;
}

// Both callers have already reset captureDevice_, so the refresh moves the check mark to the
// disabled item.
void App::CameraFailed(const std::string& name) {
    RefreshCaptureDeviceList(nullptr);
    RefreshMovieControls();
    platform::Dialogs::Notice("camera", "The camera \"" + name + "\" could not be opened.");
}

// Answers true even when no camera was in use; false means there is no session.
bool App::CameraCameraDisabled_Action() {
    if (!captureSession_) return false;
    {
        platform::CaptureSession::Configuration configuration(*captureSession_);
        if (captureDeviceInput_) {
            captureSession_->RemoveInput(captureDeviceInput_);
            captureDeviceInput_.reset();
        }
        captureDevice_.reset();
    }
    RefreshCaptureDeviceList(nullptr);
    return true;
}

void App::RefreshMovieControls() {
    // The panes pointer is a plain one that nobody resets. The window's QPointer turns null when
    // the window is destroyed, so testing it first guards the call.
    if (mainWindow_ && mainWindowPanes_) mainWindowPanes_->RefreshMovieControls();
}
