#pragma once
// The row of a console-link message: a full-width band, red for an error, green for a success,
// grey otherwise, with the message centred on it. It has no time stamp.
#include <string>

#include "log/uiLogItem.h"
#include "platform/Label.h"
#include "platform/Rectangle.h"

class uiLogItemConnectionEvent : public uiLogItem {
public:
    uiLogItemConnectionEvent(const std::string& text, bool error, bool success);

    platform::Rectangle* HeaderBG() const { return headerBG_; }
    platform::Label* Status() const { return status_; }

    bool Error() const { return isError_; }
    // True clears Success; every assignment recolours the band.
    void SetError(bool value);
    bool Success() const { return isSuccess_; }
    // True clears Error; every assignment recolours the band.
    void SetSuccess(bool value);
    std::string Value() const;
    void SetValue(const std::string& text);

    void SetBackground();

private:
    platform::Rectangle* headerBG_;
    platform::Label* status_;
    bool isError_ = false;
    bool isSuccess_ = false;
};
