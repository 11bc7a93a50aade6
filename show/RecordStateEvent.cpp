#include "show/RecordStateEvent.h"

RecordStateEvent::RecordStateEvent(RecordStep step, std::string path, std::int64_t link)
    : Step(step), Path(std::move(path)), Link(link) {}

std::optional<platform::Json> RecordStateEvent::GetDictionary() const {
    platform::Json record = platform::Json::object();
    record["EventType"] = "RecordState";
    record["State"] = RecordStepName(Step);
    record["Link"] = Link;
    if (!Path.empty()) record["Path"] = Path;
    return record;
}
