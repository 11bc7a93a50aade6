#pragma once
// A change of OBS's record state as the OBS link saw it: the moment on our clock, the step and
// the movie file when OBS named it; or the recording's frame grid, which OBS's counts gave. Written
// to the hour files so that a movie can be matched to its recording and its cues placed on its
// frames; it has no row in the event log.
#include <cstdint>
#include <string>

#include "show/LogEvent.h"
#include "show/MovieTime.h"

class RecordStateEvent : public LogEvent {
public:
    RecordStateEvent(RecordStep step, std::string path, std::int64_t link);
    // The mark as the link raised it, its grid with it; stamped with its moment.
    explicit RecordStateEvent(const RecordMark& mark);

    RecordStep Step;
    std::string Path;
    // The connection it was seen on: a recording never spans two.
    std::int64_t Link;
    // A Grid step's.
    std::optional<FrameGrid> Grid;

protected:
    std::optional<platform::Json> GetDictionary() const override;
};
