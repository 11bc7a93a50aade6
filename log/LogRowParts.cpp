/*
 * Makes, colours and measures the child controls that several kinds of log row share. The time
 * stamp takes two steps that meet in the row: TimeStampValue sets the text and stores its measured
 * width in MinimumTimeStampWidth, and TimeStampColumn later sizes the label from that width and
 * the row's TimeStampWidth. A new text therefore has to be set before the column is laid out.
 */
#include "log/LogRowParts.h"

#include <algorithm>

#include "log/uiLogItem.h"
#include "platform/Anchors.h"
#include "platform/Drawing.h"

namespace logrows {

platform::Rectangle* MakeRectangle(uiLogItem* row, int left, int top, int width, int height,
                                   unsigned locks, platform::Colour fill, platform::Colour border) {
    auto* rectangle = new platform::Rectangle(row);
    rectangle->SetBorderColour(border);
    rectangle->SetFillColour(fill);
    rectangle->SetBorderWidth(0);
    rectangle->SetCornerSize(0);
    platform::Anchors::Place(rectangle, left, top, width, height, locks);
    return rectangle;
}

platform::Label* MakeLabel(uiLogItem* row, int left, int top, int width, int height, unsigned locks,
                           platform::Colour text, int fontSize, bool bold, bool italic) {
    auto* label = new platform::Label(row);
    label->SetTextColour(text);
    label->SetFont("Arial", fontSize, bold);
    label->SetItalic(italic);
    platform::Anchors::Place(label, left, top, width, height, locks);
    return label;
}

int MeasuredWidth(const QString& text, int fontSize) {
    return static_cast<int>(platform::TextWidth(platform::PixelFont("Arial", fontSize), text));
}

void IndicatorState(uiLogItem& row, platform::Rectangle* state1, platform::Rectangle* state2,
                    platform::Label* timeStamp, EOS::ConsoleState state) {
    platform::Colour colour, background;
    if (state == EOS::ConsoleState::Live) {
        colour = kLiveColour;
        background = kLiveBackground;
    } else if (state == EOS::ConsoleState::Blind) {
        colour = kBlindColour;
        background = kBlindBackground;
    } else {
        // Leaving here also keeps colour and background, which have values only in the two
        // branches above, from being read unset.
        return;
    }
    state1->SetFillColour(colour);
    state2->SetFillColour(colour);
    if (timeStamp) timeStamp->SetTextColour(colour);
    row.SetBackgroundColor(background);
}

// Hiding goes one way: a target with a colour paints the bar but does not make a hidden one
// visible.
void TargetType(platform::Rectangle* bar, EOS::ConsoleTarget target) {
    const platform::Colour colour = EOS::ColorForTarget(target);
    if (colour == platform::kNoColour)
        bar->setVisible(false);
    else
        bar->SetFillColour(colour);
}

int TimeStampValue(uiLogItem& row, platform::Label* timeStamp, const std::string& text) {
    timeStamp->SetText(text);
    // Measured on the label's own layout, which its painting then uses.
    row.MinimumTimeStampWidth = timeStamp->LineWidth();
    // With the label at x 10, TimeStampWidth 60 and a measured 72, the row needs 72 + 10 + 6 = 88.
    return std::max(row.TimeStampWidth, row.MinimumTimeStampWidth) + timeStamp->x() + 6;
}

int TimeStampColumn(const uiLogItem& row, platform::Rectangle* state1, platform::Label* timeStamp,
                    bool visible) {
    state1->setVisible(visible);
    timeStamp->setVisible(visible);
    if (!visible) return 2;
    platform::Anchors::SetWidth(timeStamp, std::max(row.TimeStampWidth, row.MinimumTimeStampWidth));
    // For that same label the second bar stands at 10 + 72 + 5 = 87.
    return timeStamp->x() + timeStamp->width() + 5;
}

}  // namespace logrows
