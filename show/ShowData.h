#pragma once
// The program's mirror of the console's show: the cue table and the table of palettes, presets
// and macros, with their lookups. The hourly log files are read beside it (show/HourFileReader,
// show/MovieSpan). The application object
// owns one and registers it in RegisteredShow at start-up; everything below the application reaches
// it through Show(). Tests register their own.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/Registration.h"
#include "show/EOSTarget.h"
#include "show/EOSTargetCue.h"

class ShowData {
public:
    // Both tables keep the order of arrival; entries are never null. Only the console link
    // writes them, through the lookups below.
    std::vector<std::shared_ptr<EOSTargetCue>> Cues;
    std::vector<std::shared_ptr<EOSTarget>> Palettes;

    // Numbers compare exactly; the first match in arrival order wins.
    std::shared_ptr<EOSTargetCue> GetCueByNumber(double number, std::int64_t part) const;
    // The cue with that identifier (ignoring letter case); a new cue appended when none. Never
    // null.
    std::shared_ptr<EOSTargetCue> GetCueByUUID(const std::string& uuid);
    // Cue: the cue's part 0 from Cues. Any other kind: the first match in Palettes.
    std::shared_ptr<EOSTarget> GetTargetByTypeAndNumber(EOS::ConsoleTarget type,
                                                        double number) const;
    // A cue that holds the identifier, else a palette entry, else a new target appended to
    // Palettes. Never null.
    std::shared_ptr<EOSTarget> GetTargetByUUID(const std::string& uuid);
    // Removes every cue (all parts) with that number, closing their rows; true when any went.
    bool DeleteCueByNumber(double number);
};

// The application's show data. The caller keeps it alive while it is registered.
inline platform::Registration<ShowData*> RegisteredShow{"show data"};
// The registered show data; throws platform::MissingRegistration when none is registered.
inline ShowData& Show() { return *RegisteredShow.Require(); }
