/*
 * Builds the row of a fired macro at a fixed design size, then fills it from the event through the
 * row's own setters. The setters for state, target and time stamp pass the row's controls to
 * helpers in logrows. The event is read only during construction. Later layout goes through
 * UpdateTimeStampVisibility, which places the parts right of the time stamp from one left edge.
 */
#include "log/uiLogItemMacro.h"

#include "log/LogRowParts.h"
#include "platform/Anchors.h"
#include "show/MacroEvent.h"

namespace {

using platform::Anchors;
using platform::Colour;

constexpr unsigned kLeftTop = Anchors::LockLeft | Anchors::LockTop;
constexpr Colour kAmber{0xC57300};

}  // namespace

uiLogItemMacro::uiLogItemMacro(const MacroEvent* event, const platform::DateTime::Names& names) {
    SetBackgroundColor(Colour(0x151515));
    resize(488, 22);
    macroBG_ = logrows::MakeRectangle(this, 117, 2, 365, 18, kLeftTop | Anchors::LockRight,
                                      Colour(0x00296A), Colour(0x6984AB));
    macroBG_->SetBorderWidth(1);
    macroBG_->SetCornerSize(16);
    indicatorTargetType_ =
        logrows::MakeRectangle(this, 107, 0, 5, 22, kLeftTop, Colour(0x151586), Colour(0x000000));
    macroLabel_ = logrows::MakeLabel(this, 125, 1, 330, 20, kLeftTop | Anchors::LockRight,
                                     Colour(0x6278AE), 12, true, true);
    indicatorState2_ =
        logrows::MakeRectangle(this, 100, 0, 5, 22, kLeftTop, kAmber, Colour(0x000000));
    indicatorState1_ =
        logrows::MakeRectangle(this, 2, 0, 5, 22, kLeftTop, kAmber, Colour(0x000000));
    timeStampLabel_ = logrows::MakeLabel(this, 12, 0, 83, 20, kLeftTop, kAmber, 12);

    // The time is dereferenced below, so an event without one returns here too, before state,
    // target and text are set.
    if (!event || !event->EventTime) return;
    // The macro row's own pattern, whatever the command-line rows use.
    SetTimeStampValue(event->EventTime->Format("eee M/d h:mma", names));
    SetIndicatorState(event->State);
    SetTargetType(event->TargetType);
    SetMacroValue(event->Value);
}

void uiLogItemMacro::SetIndicatorState(EOS::ConsoleState state) {
    logrows::IndicatorState(*this, indicatorState1_, indicatorState2_, timeStampLabel_, state);
}

void uiLogItemMacro::SetMacroValue(const std::string& text) { macroLabel_->SetText(text); }

void uiLogItemMacro::SetTargetType(EOS::ConsoleTarget target) {
    logrows::TargetType(indicatorTargetType_, target);
}

void uiLogItemMacro::SetTimeStampValue(const std::string& text) {
    MinimumWidth = logrows::TimeStampValue(*this, timeStampLabel_, text);
}

void uiLogItemMacro::UpdateTimeStampVisibility(bool visible) {
    // x is the left edge of the second state bar, and the other parts keep fixed distances from
    // it: at x = 100 the target bar stands at 107, the badge at 118 and its text at 128.
    const int x = logrows::TimeStampColumn(*this, indicatorState1_, timeStampLabel_, visible);
    Anchors::SetLeft(indicatorState2_, x);
    Anchors::SetLeft(indicatorTargetType_, x + 7);
    // The width comes from the row's present width, which keeps 5 pixels free at the right: in a
    // 488 pixel row with x = 100 the badge is 488 - 118 - 5 = 365 wide.
    Anchors::SetBounds(macroBG_, x + 18, macroBG_->y(), width() - (x + 18) - 5, macroBG_->height());
    Anchors::SetBounds(macroLabel_, x + 28, macroLabel_->y(), width() - (x + 28) - 10,
                       macroLabel_->height());
}
