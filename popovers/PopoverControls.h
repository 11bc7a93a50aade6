#pragma once
// The parts both connection windows are made of: the dark frame, light labels and white
// fields. Positions are given in window coordinates and placed inside the window's border.
#include <QLineEdit>
#include <QString>

#include "platform/Colour.h"
#include "platform/Label.h"
#include "platform/Rectangle.h"

namespace popovers {

inline constexpr platform::Colour kBackgroundColour{0x131313};
inline constexpr platform::Colour kBorderColour{0x986C0A};
inline constexpr platform::Colour kLabelColour{0xCCCCCC};
inline constexpr platform::Colour kFieldColour{0xFFFFFF};
inline constexpr platform::Colour kFieldTextColour{0x000000};
// The platform's user-interface font size.
inline constexpr int kSystemFontSize = 13;

// Places a child of the border at window coordinates (the border sits 1 point inside).
void PlaceInBorder(QWidget* child, int left, int top, int width, int height, unsigned locks);

platform::Label* MakeLabel(platform::Rectangle* border, const QString& text);
QLineEdit* MakeTextField(platform::Rectangle* border, const QString& text, const QString& hint,
                         Qt::Alignment alignment);

}  // namespace popovers
