#include "devices/LTCInputMenu.h"

#include "devices/LibLTC.h"

LTCInputMenu::LTCInputMenu(const std::string& text, std::optional<AudioDevice> device, int channel)
    : platform::MenuItem(platform::PlainTextCaption(text)),
      Device(std::move(device)),
      ChannelNumber(channel) {
    MenuItemSelected.Set([this] { return OnSelected(); });
}

bool LTCInputMenu::OnSelected() {
    if (auto reader = reader_.lock()) reader->OpenInput(Device, ChannelNumber);
    // Not consumed: the item has no name, so nothing else answers it either.
    return false;
}
