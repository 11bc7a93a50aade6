#include "show/LogEventList.h"

std::vector<std::shared_ptr<CueEvent>> LogEventList::SearchForCueEvents(std::int64_t list,
                                                                        double number) const {
    std::vector<std::shared_ptr<CueEvent>> found;
    for (const auto& event : LogEvents) {
        auto cue = std::dynamic_pointer_cast<CueEvent>(event);
        if (cue && cue->List == list && cue->Number == number) found.push_back(std::move(cue));
    }
    return found;
}

const CueTimeIndex& LogEventList::CueTimes() const {
    if (!cueTimes_.IsBuilt() || cueTimes_.BuiltForCount() != LogEvents.size())
        cueTimes_.Build(LogEvents);
    return cueTimes_;
}
