#include "playback/ClockText.h"

#include <cmath>
#include <cstdint>
#include <cstdio>

std::string ClockText(double seconds) {
    // A million hours: far beyond any recording, and the conversion below stays defined.
    constexpr double kMaxSeconds = 1e6 * 3600;
    if (!(seconds > 0)) seconds = 0;  // NaN too
    if (seconds > kMaxSeconds) seconds = kMaxSeconds;
    const auto total = static_cast<std::int64_t>(std::llround(seconds));
    const std::int64_t hours = total / 3600;
    const int minutes = static_cast<int>(total % 3600 / 60);
    const int secs = static_cast<int>(total % 60);
    char text[32];
    std::snprintf(text, sizeof text, "%02lld:%02d:%02d", static_cast<long long>(hours), minutes,
                  secs);
    return text;
}
