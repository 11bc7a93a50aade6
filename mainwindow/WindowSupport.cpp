/*
 * Formats a float as percent text by way of its decimal digits.
 */
#include "mainwindow/WindowSupport.h"

#include <charconv>

#include "platform/NumberFormat.h"

std::string CueProgressText(float progress) {
    char text[64];
    // Given no precision, to_chars writes the shortest digits that read back as the same float.
    const auto written = std::to_chars(text, text + sizeof text, progress);
    // NaN and infinities stay what they are.
    double asSent = progress;
    std::from_chars(text, written.ptr, asSent);
    return platform::FormatNumber(asSent, "0%");
}
