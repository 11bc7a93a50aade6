#pragma once
// The one way the program writes an amount of seconds as a clock: hours, minutes and seconds,
// each at least two ASCII digits, joined by ":" ("01:02:05"). The whole amount is rounded to
// the nearest second before it is split, so 59.7 s reads 00:01:00, never 00:00:60.
#include <string>

// Negative and non-finite amounts read 00:00:00; amounts beyond a million hours are capped.
std::string ClockText(double seconds);
