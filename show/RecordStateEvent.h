#pragma once
// A change of OBS's record state as the OBS link saw it: the moment on our clock, the step and
// the movie file when OBS named it. Written to the hour files so that a movie can be matched to
// its recording; it has no row in the event log.
#include <cstdint>
#include <string>

#include "show/LogEvent.h"
#include "show/MovieTime.h"

class RecordStateEvent : public LogEvent {
public:
    RecordStateEvent(RecordStep step, std::string path, std::int64_t link);

    RecordStep Step;
    std::string Path;
    // The connection it was seen on: a recording never spans two.
    std::int64_t Link;

protected:
    std::optional<platform::Json> GetDictionary() const override;
};
