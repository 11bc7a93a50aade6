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
