/*
 * Builds the header row for a change of target and composes its text once, in the constructor. The
 * state colours the two bars and the target type colours the band, both through helpers in
 * logrows. UpdateTimeStampVisibility works out the indent itself and stretches band and text from
 * there to the row's right edge.
 */
#include "log/uiLogItemTargetHeader.h"

#include <algorithm>

#include "log/LogRowParts.h"
#include "platform/Anchors.h"
#include "platform/NumberFormat.h"
#include "show/ContextChangeEvent.h"
#include "show/EOS.h"
#include "show/ShowData.h"

namespace {

using platform::Anchors;
using platform::Colour;

constexpr unsigned kLeftTop = Anchors::LockLeft | Anchors::LockTop;
constexpr Colour kBlue{0x0082F2};

}  // namespace

uiLogItemTargetHeader::uiLogItemTargetHeader(const ContextChangeEvent* event) {
    SetBackgroundColor(Colour(0x0E1923));
    resize(502, 14);
    headerBG_ = logrows::MakeRectangle(this, 107, 0, 395, 14, kLeftTop | Anchors::LockRight,
                                       Colour(0x053742), Colour(0x000000));
    indicatorState1_ = logrows::MakeRectangle(this, 2, 0, 5, 14, kLeftTop, kBlue, Colour(0x000000));
    headerText_ = logrows::MakeLabel(this, 117, -1, 386, 16, kLeftTop | Anchors::LockRight,
                                     Colour(0xAAAAAA), 11, false, true);
    indicatorState2_ =
        logrows::MakeRectangle(this, 100, 0, 5, 14, kLeftTop, kBlue, Colour(0x000000));
    // Stays only when there is no event; otherwise the composed text replaces it at the end.
    headerText_->SetText(std::string("Cue 1: Label"));

    if (!event) return;
    // The null takes the place of the time stamp label, which this row does not have.
    logrows::IndicatorState(*this, indicatorState1_, indicatorState2_, nullptr, event->State);
    logrows::TargetType(headerBG_, event->TargetType);

    std::string text =
        std::string(event->Context) + " " + platform::FormatNumber(event->TargetID, "0.###");
    // The label is added only when the show data holds the target; otherwise the text ends after
    // the number.
    if (auto target = Show().GetTargetByTypeAndNumber(event->TargetType, event->TargetID))
        text += ": " + EOS::ShownLabel(target->Label);
    headerText_->SetText(text);
}

void uiLogItemTargetHeader::UpdateTimeStampVisibility(bool visible) {
    indicatorState1_->setVisible(visible);
    // With 83 as the larger width, x is 83 + 12 + 5 = 100, where the bar was built. Hidden, the
    // second bar moves to 2, the place of the first, which is not shown then.
    const int x = visible ? std::max(TimeStampWidth, MinimumTimeStampWidth) + 12 + 5 : 2;
    Anchors::SetLeft(indicatorState2_, x);
    Anchors::SetBounds(headerBG_, x + 7, headerBG_->y(), width() - (x + 7), headerBG_->height());
    Anchors::SetBounds(headerText_, x + 16, headerText_->y(), width() - (x + 16),
                       headerText_->height());
}
