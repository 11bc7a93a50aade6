#pragma once
// What the cue search reads from its field and writes in its hit rows, apart from the widgets.
#include <string>
#include <string_view>

namespace platform {
class DateTime;
}

// The field's leading digits with at most one period ("12a" is 12, "12." is 12, ".5" is 0.5).
// Text that does not start with a digit or a period and a digit reads as 0, and so does a
// number too large for a double: signs, blanks, exponents, "inf" and "nan" are no numbers here.
double ReadCueNumber(std::string_view text);

// "Q12.5  7:05pm  (2m 5s)": the cue with up to three decimals, the clock time of the firing,
// the whole minutes and seconds into the recording (minutes only beyond 60 s).
std::string HitText(double cueNumber, const platform::DateTime& eventTime, double secondsFromStart);
