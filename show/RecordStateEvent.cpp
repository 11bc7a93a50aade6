/*
 * Builds a log event from a step or from a stored mark, and turns it into a JSON record in which
 * an unnamed path or an absent grid is left out rather than written empty.
 */
#include "show/RecordStateEvent.h"

RecordStateEvent::RecordStateEvent(RecordStep step, std::string path, std::int64_t link)
    : Step(step), Path(std::move(path)), Link(link) {}

RecordStateEvent::RecordStateEvent(const RecordMark& mark)
    : LogEvent(platform::DateTime::FromSecondsSince1970(mark.seconds)),
      Step(mark.step),
      Path(mark.path),
      Link(mark.link),
      Grid(mark.grid) {}

std::optional<platform::Json> RecordStateEvent::GetDictionary() const {
    platform::Json record = platform::Json::object();
    record["EventType"] = "RecordState";
    record["State"] = RecordStepName(Step);
    record["Link"] = Link;
    if (!Path.empty()) record["Path"] = Path;
    // Both grid keys go in together or not at all.
    if (Grid) {
        record["FrameZero"] = Grid->frameZeroSeconds;
        record["FrameSeconds"] = Grid->frameSeconds;
    }
    return record;
}
