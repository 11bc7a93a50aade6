#pragma once
// Images that ship with the program, loaded by name on first use and kept for the run, so every
// control that shows one shares the same picture (a copy of a QImage shares its pixels).
#include <QImage>
#include <QString>

namespace platform {

// The image of that name; a null image when the program has none.
const QImage& BundleImage(const QString& name);

}  // namespace platform
