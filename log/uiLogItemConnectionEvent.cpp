/*
 * Builds a log row whose band colour follows two flags that exclude each other. The constructor
 * makes the band and the label first, because the setters it then calls write to them. Both flag
 * setters end in SetBackground, which picks the fill from the flags, so band and flags agree after
 * each change.
 */
#include "log/uiLogItemConnectionEvent.h"

#include "log/LogRowParts.h"
#include "platform/Anchors.h"

namespace {

constexpr platform::Colour kGrey{0x333333};
constexpr unsigned kStretch =
    platform::Anchors::LockLeft | platform::Anchors::LockTop | platform::Anchors::LockRight;

}  // namespace

uiLogItemConnectionEvent::uiLogItemConnectionEvent(const std::string& text, bool error,
                                                   bool success) {
    SetBackgroundColor(kGrey);
    resize(500, 16);
    // One pixel of the row's grey shows above and below the band.
    headerBG_ =
        logrows::MakeRectangle(this, 0, 1, 500, 14, kStretch, kGrey, platform::Colour(0x000000));
    status_ =
        logrows::MakeLabel(this, 0, 0, 499, 16, kStretch, platform::Colour(0xCCCCCC), 11, true);
    status_->SetAlignment(platform::Label::Alignment::Centre);
    SetValue(text);
    SetError(error);
    // Runs after SetError, so a row built with both flags true ends as a success: this call clears
    // the error flag again.
    SetSuccess(success);
}

void uiLogItemConnectionEvent::SetError(bool value) {
    isError_ = value;
    if (value) isSuccess_ = false;
    SetBackground();
}

void uiLogItemConnectionEvent::SetSuccess(bool value) {
    isSuccess_ = value;
    // Only true touches the other flag: SetSuccess(false) on an error row leaves it red.
    if (value) isError_ = false;
    SetBackground();
}

std::string uiLogItemConnectionEvent::Value() const { return status_->Text().toStdString(); }

void uiLogItemConnectionEvent::SetValue(const std::string& text) { status_->SetText(text); }

void uiLogItemConnectionEvent::SetBackground() {
    if (isError_)
        headerBG_->SetFillColour(platform::Colour(0x600000));
    else if (isSuccess_)
        headerBG_->SetFillColour(platform::Colour(0x006000));
    else
        headerBG_->SetFillColour(kGrey);
}
