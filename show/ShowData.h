#pragma once
// The program's mirror of the console's show: the cue table and the table of palettes, presets
// and macros, with their lookups, and the reader of the hourly log files. The application object
// owns one and registers it in RegisteredShow at start-up; everything below the application reaches
// it through Show(). Tests register their own.
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/DateTime.h"
#include "platform/Registration.h"
#include "show/EOSTarget.h"
#include "show/EOSTargetCue.h"

class LogEventList;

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

    // The cue and command-line events logged from start to start + seconds, read back from the
    // hourly log files in the Preferences folder. Lines and files that cannot be read are
    // skipped and counted on the list; a span that is not finite, negative or longer than
    // kMaxLogSpanSeconds gives an empty list.
    std::shared_ptr<LogEventList> GetLogEvents(const platform::DateTime& start,
                                               double seconds) const;

    // The events a movie shows, with the movie's clock. The movie is matched to the recording
    // the OBS link logged for it (see MatchRecording), whose start is the list's StartTime and
    // whose pauses the list's Clock skips; one pass reads the records and the events. A movie
    // no recording matches is dated as GetLogEvents dates a span: from its birth, else from its
    // last write less its duration; none of both gives an empty list without a StartTime.
    std::shared_ptr<LogEventList> GetMovieEvents(const std::filesystem::path& file,
                                                 const std::optional<platform::DateTime>& birth,
                                                 const std::optional<platform::DateTime>& lastWrite,
                                                 double duration) const;

    static constexpr double kMaxLogSpanSeconds = 7 * 24 * 3600.0;
};

// The application's show data. The caller keeps it alive while it is registered.
inline platform::Registration<ShowData*> RegisteredShow{"show data"};
// The registered show data; throws platform::MissingRegistration when none is registered.
inline ShowData& Show() { return *RegisteredShow.Require(); }
