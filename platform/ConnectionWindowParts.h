#pragma once
// The parts the connection windows (console, router, OBS) are made of: the dark frame, light
// labels and white fields. Positions are given in window coordinates and placed inside the
// window's border.
#include <QLineEdit>
#include <QString>

#include "platform/Colour.h"
#include "platform/Label.h"
#include "platform/Popover.h"
#include "platform/Rectangle.h"

namespace platform {

inline constexpr Colour kBackgroundColour{0x131313};
inline constexpr Colour kBorderColour{0x986C0A};
inline constexpr Colour kLabelColour{0xCCCCCC};
inline constexpr Colour kFieldColour{0xFFFFFF};
inline constexpr Colour kFieldTextColour{0x000000};
// The platform's user-interface font size.
inline constexpr int kSystemFontSize = 13;

// Gives the window its frame (dark, titled "Untitled", 64 to 32000 points) and its border one
// point inside, and returns the border.
Rectangle* BuildConnectionFrame(Popover& window, int width, int height, int cornerSize);

// Places a child of the border at window coordinates (the border sits 1 point inside).
void PlaceInBorder(QWidget* child, int left, int top, int width, int height, unsigned locks);

// Gives a multiline status label the height its text needs (at least its design height) and grows
// or shrinks the window by as much, never below its design height: controls locked to the bottom
// move down, so nothing covers the end of the text.
void FitStatusLine(Popover& window, Label* status, int statusDesignHeight, int windowDesignHeight);

Label* MakeLabel(Rectangle* border, const QString& text);
QLineEdit* MakeTextField(Rectangle* border, const QString& text, const QString& hint,
                         Qt::Alignment alignment);

}  // namespace platform
