#pragma once
// What the playback bar uses of the application object's camera: the capture device in use,
// the camera menu, and switching by a chosen item. The application object implements it and
// registers itself; tests register fakes. With none registered, capture counts as off.
#include <memory>

#include "platform/Registration.h"

namespace platform {
class MenuItem;
struct CaptureDevice;
}  // namespace platform

class CameraApp {
public:
    virtual ~CameraApp() = default;
    // The device whose picture the live camera shows; null while capture is off.
    virtual platform::CaptureDevice* CaptureDevice() = 0;
    // Rebuilds the Video menu's camera items and, given a menu, appends the camera menu to it:
    // one item per device, a separator, and the camera-off item.
    virtual void RefreshCaptureDeviceList(std::shared_ptr<platform::MenuItem> menu) = 0;
    // Switches capture to the item's device, or off for an item without one. False, changing
    // nothing, for no item or the device already in use.
    virtual bool ChooseCameraInputByMenu(std::shared_ptr<platform::MenuItem> item) = 0;

    static inline platform::Registration<CameraApp*> Registered{"camera application"};
};
