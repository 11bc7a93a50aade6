#pragma once
// Drawing helpers: the program's colours as Qt colours, fonts sized in pixels (the design's
// points are pixels), and text measurement.
#include <QColor>
#include <QFont>
#include <QString>

class QWidget;

#include "platform/Colour.h"

namespace platform {

// Transparency 0..255 becomes Qt's alpha 255..0.
QColor ToQColor(Colour colour);

// A font of the given design family and size in pixels. Arial, Helvetica and the system font
// are drawn with Liberation Sans, which has the same metrics as Arial; Andale Mono with
// Liberation Mono.
QFont PixelFont(const QString& family, int pixelSize, bool bold = false);
// The system font at a given pixel size.
QFont SystemFont(int pixelSize);

// Gives the widget this background colour; with fill off, the colour is only its palette's and
// the parent shows through.
void FillBackground(QWidget* widget, Colour colour, bool fill = true);

// The width of text in a font, in pixels (fractional).
double TextWidth(const QFont& font, const QString& text);

// Outside text as it is drawn: in a first-strong isolate (U+2068 ... U+2069), so that direction
// marks it holds (a right-to-left override, say) end with it and cannot reorder what is drawn
// around it. Only for drawing: files and peers get the text as it came.
QString Isolated(const QString& outside);
// A console's command line as drawn: the text isolated, the " #" that ends an executed line
// kept after it, where the console put it.
QString IsolatedCommandLine(const QString& command);

}  // namespace platform
