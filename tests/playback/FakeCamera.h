/*
 * Registers itself on construction and clears the registration on destruction, so two of these
 * must not overlap. Building a menu ties each item to a camera, and choosing looks that item up
 * and makes its camera the current device, so a menu has to be built before its items are chosen.
 */
#pragma once
// An application with two cameras, registered for its lifetime. Its camera menu lists both and
// the camera-off item; choosing follows the application's rules.
#include <map>
#include <memory>
#include <string>

#include "media/CaptureSession.h"
#include "platform/Menu.h"
#include "playback/CameraApp.h"

namespace playbacktest {

class FakeCamera : public CameraApp {
public:
    platform::CaptureDevice cameras[2] = {{"left", "Stage left", {}}, {"right", "Stage right", {}}};
    platform::CaptureDevice* device = nullptr;
    int menusBuilt = 0, choices = 0;

    FakeCamera() { CameraApp::Registered.Set(this); }
    ~FakeCamera() override { CameraApp::Registered.Clear(); }

    platform::CaptureDevice* CaptureDevice() override { return device; }

    void RefreshCaptureDeviceList(std::shared_ptr<platform::MenuItem> menu) override {
        ++menusBuilt;
        if (!menu) return;
        for (auto& camera : cameras) Add(*menu, camera.Name, &camera);
        Add(*menu, "-", nullptr);
        Add(*menu, "Camera &Disabled", nullptr);
    }

    bool ChooseCameraInputByMenu(std::shared_ptr<platform::MenuItem> item) override {
        ++choices;
        if (!item) return false;
        // An item not built here gets a null entry and so counts as camera off.
        platform::CaptureDevice* chosen = tags_[item.get()];
        // Choosing what is already current reports no change.
        if (chosen == device) return false;
        device = chosen;
        return true;
    }

    // The item of the last menu built with this caption.
    std::shared_ptr<platform::MenuItem> ItemOf(const std::shared_ptr<platform::MenuItem>& menu,
                                               const std::string& caption) const {
        for (const auto& child : menu->Children())
            if (child->Text() == caption) return child;
        return nullptr;
    }

private:
    void Add(platform::MenuItem& menu, const std::string& caption,
             platform::CaptureDevice* camera) {
        auto item = std::make_shared<platform::MenuItem>(caption);
        item->SetEnabled(true);
        // The separator shares its null camera with the camera-off item, so only the caption keeps
        // it unchecked.
        item->SetHasCheckMark(camera == device && caption != "-");
        tags_[item.get()] = camera;
        menu.AddMenu(item);
    }

    // Keyed by address; the map doesn't keep the items alive.
    std::map<const platform::MenuItem*, platform::CaptureDevice*> tags_;
};

}  // namespace playbacktest
