#pragma once
// A cue the console fired. It takes the cue's label and duration from the cue table when it is
// made; it has no row view.
#include <cstdint>
#include <memory>
#include <string>

#include "show/EOSTargetCue.h"
#include "show/LogEvent.h"

class ShowData;

class CueEvent : public LogEvent {
public:
    // Looks the cue up in Show().
    CueEvent(std::int64_t list, double number, float progress);
    // Looks the cue up in the given show data.
    CueEvent(const ShowData& show, std::int64_t list, double number, float progress);
    // With the cue already looked up (null for none), for readers that look up many events.
    CueEvent(std::shared_ptr<EOSTargetCue> cue, std::int64_t list, double number, float progress);
    // The same with the time it was logged, for readers of the log files.
    CueEvent(std::shared_ptr<EOSTargetCue> cue, std::int64_t list, double number, float progress,
             const platform::DateTime& eventTime);

    // The first cue of the table that describes the event: part 0 of that list and number.
    static std::shared_ptr<EOSTargetCue> FindCue(const ShowData& show, std::int64_t list,
                                                 double number);

    std::shared_ptr<EOSTargetCue> CueObject;  // the cue found at construction, or null
    std::string Label;                        // its label at construction
    std::int64_t List = 0;
    double Number = 0;
    float Progress = 0;

protected:
    std::optional<platform::Json> GetDictionary() const override;
};
