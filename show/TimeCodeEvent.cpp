/*
 * Carries one time code reading with its frame rate into a JSON record; the constructor leaves
 * Start and Stop false, so the one that applies has to be set before the record is made.
 */
#include "show/TimeCodeEvent.h"

TimeCodeEvent::TimeCodeEvent(std::int64_t hours, std::int64_t minutes, std::int64_t seconds,
                             std::int64_t frames, double frameRate)
    : FrameRate(frameRate), Frames(frames), Hours(hours), Minutes(minutes), Seconds(seconds) {}

std::optional<platform::Json> TimeCodeEvent::GetDictionary() const {
    platform::Json record = platform::Json::object();
    record["EventType"] = "TimeCode";
    record["Hours"] = Hours;
    record["Minutes"] = Minutes;
    record["Seconds"] = Seconds;
    record["Frames"] = Frames;
    record["FrameRate"] = FrameRate;
    record["Start"] = Start;
    record["Stop"] = Stop;
    return record;
}
