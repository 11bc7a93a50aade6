#pragma once
// One console target: a palette, preset or macro (or, as EOSTargetCue, a cue). Records are made
// by the table lookups in ShowData and overwritten in place by the console link.
#include <string>

#include "show/EOS.h"

class EOSTarget {
public:
    virtual ~EOSTarget() = default;

    double ID = 0;  // the number on the console, e.g. cue 12.5 or palette 3
    std::string Label;
    EOS::ConsoleTarget Type = EOS::ConsoleTarget::Unknown;
    std::string UUID;  // the console's identifier; compared ignoring letter case
};
