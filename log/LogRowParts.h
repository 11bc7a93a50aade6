#pragma once
// What the command-line, macro and target-header rows share: the state colours, the target bar,
// the measured time stamp and the time-stamp column, so that their bars stand in one line.
#include <QString>
#include <string>

#include "platform/Colour.h"
#include "platform/Label.h"
#include "platform/Rectangle.h"
#include "show/EOS.h"

class uiLogItem;

namespace logrows {

inline constexpr platform::Colour kLiveColour{0xD09811};
inline constexpr platform::Colour kLiveBackground{0x131313};
inline constexpr platform::Colour kBlindColour{0x0082F2};
inline constexpr platform::Colour kBlindBackground{0x0E1923};

// Builds a child control at its design frame with its locks.
platform::Rectangle* MakeRectangle(uiLogItem* row, int left, int top, int width, int height,
                                   unsigned locks, platform::Colour fill, platform::Colour border);
platform::Label* MakeLabel(uiLogItem* row, int left, int top, int width, int height, unsigned locks,
                           platform::Colour text, int fontSize, bool bold = false,
                           bool italic = false);

// The width of a text in "Arial" of that size, in whole pixels (fraction dropped).
int MeasuredWidth(const QString& text, int fontSize);

// Live and Blind paint both state bars, the time stamp (when the row has one) and the row; other
// states change nothing.
void IndicatorState(uiLogItem& row, platform::Rectangle* state1, platform::Rectangle* state2,
                    platform::Label* timeStamp, EOS::ConsoleState state);
// The target kind's colour on the bar; no colour (None) hides it.
void TargetType(platform::Rectangle* bar, EOS::ConsoleTarget target);
// Sets and measures the time stamp (12-pixel "Arial"); returns the row's minimum width.
int TimeStampValue(uiLogItem& row, platform::Label* timeStamp, const std::string& text);
// Shows or hides the first bar and the time stamp and returns x, where the second state bar
// stands: right of the time-stamp column when shown, at 2 when hidden.
int TimeStampColumn(const uiLogItem& row, platform::Rectangle* state1, platform::Label* timeStamp,
                    bool visible);

}  // namespace logrows
