#pragma once
// One audio input in the TimeCode menu: choosing it opens its device and channel in the LTC
// reader. The reader builds these items (LibLTC::PopulateMenu).
#include <memory>
#include <optional>
#include <string>

#include "devices/AudioInput.h"
#include "platform/Menu.h"

class LibLTC;

class LTCInputMenu : public platform::MenuItem {
public:
    // The caption shows the text as it is; the item has no tag.
    LTCInputMenu(const std::string& text, std::optional<AudioDevice> device, int channel);

    std::optional<AudioDevice> Device;
    // Counted from 1.
    int ChannelNumber = 0;

    // The reader that choosing the item opens; with none (or one that has gone) nothing happens.
    void SetReader(std::weak_ptr<LibLTC> reader) { reader_ = std::move(reader); }

private:
    bool OnSelected();

    std::weak_ptr<LibLTC> reader_;
};
