#include "show/LogEventList.h"

std::vector<std::shared_ptr<CueEvent>> LogEventList::SearchForCueEvents(std::int64_t list,
                                                                        double number) const {
    if (!cueNumbers_.IsBuilt() || cueNumbers_.BuiltForCount() != LogEvents.size())
        cueNumbers_.Build(LogEvents);
    std::vector<std::shared_ptr<CueEvent>> found;
    for (std::size_t index : cueNumbers_.Find(list, number)) {
        // Checked again: an element replaced in place since the build is not what was indexed.
        auto cue = std::dynamic_pointer_cast<CueEvent>(LogEvents[index]);
        if (cue && cue->List == list && cue->Number == number) found.push_back(std::move(cue));
    }
    return found;
}

const CueTimeIndex& LogEventList::CueTimes() const {
    if (!cueTimes_.IsBuilt() || cueTimes_.BuiltForCount() != LogEvents.size())
        cueTimes_.Build(LogEvents);
    return cueTimes_;
}
