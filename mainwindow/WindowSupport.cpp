#include "mainwindow/WindowSupport.h"

#include <charconv>

#include "app/App.h"
#include "platform/Errors.h"
#include "platform/NumberFormat.h"
#include "prefs/Preferences.h"

Preferences& ThePrefs() {
    Preferences* prefs = App().Prefs();
    if (!prefs) throw platform::NilObjectException("no preferences");
    return *prefs;
}

std::string CueProgressText(float progress) {
    char text[64];
    const auto written = std::to_chars(text, text + sizeof text, progress);
    // NaN and infinities stay what they are.
    double asSent = progress;
    std::from_chars(text, written.ptr, asSent);
    return platform::FormatNumber(asSent, "0%");
}
