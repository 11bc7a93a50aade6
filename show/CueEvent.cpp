#include "show/CueEvent.h"

#include <charconv>
#include <cmath>

#include "platform/Clock.h"
#include "show/ShowData.h"

namespace {

// The single as its shortest decimal, widened: 0.1f is written 0.1, not 0.10000000149.
double SingleAsDouble(float value) {
    if (!std::isfinite(value)) return static_cast<double>(value);
    char buffer[32];
    auto [end, error] = std::to_chars(buffer, buffer + sizeof buffer, value);
    double widened = static_cast<double>(value);
    if (error == std::errc()) std::from_chars(buffer, end, widened);  // no locale, unlike strtod
    return widened;
}

}  // namespace

std::shared_ptr<EOSTargetCue> CueEvent::FindCue(const ShowData& show, std::int64_t list,
                                                double number) {
    // Only a cue of the event's own list describes it; a cue of another list with the same
    // number would give the event a wrong label and length.
    for (const auto& cue : show.Cues)
        if (cue->ID == number && cue->Part == 0 && cue->CueList == list) return cue;
    return nullptr;
}

CueEvent::CueEvent(std::int64_t list, double number, float progress)
    : CueEvent(Show(), list, number, progress) {}

CueEvent::CueEvent(const ShowData& show, std::int64_t list, double number, float progress)
    : CueEvent(FindCue(show, list, number), list, number, progress) {}

CueEvent::CueEvent(std::shared_ptr<EOSTargetCue> cue, std::int64_t list, double number,
                   float progress)
    : CueEvent(std::move(cue), list, number, progress, platform::Clock::EventMoment()) {}

CueEvent::CueEvent(std::shared_ptr<EOSTargetCue> cue, std::int64_t list, double number,
                   float progress, const platform::DateTime& eventTime)
    : LogEvent(eventTime),
      CueObject(std::move(cue)),
      List(list),
      Number(number),
      Progress(progress) {
    if (CueObject) {
        Label = CueObject->Label;
        Duration = CueObject->Duration();
    }
}

std::optional<platform::Json> CueEvent::GetDictionary() const {
    platform::Json record = platform::Json::object();
    record["EventType"] = "Cue";
    record["List"] = List;
    record["Number"] = Number;
    record["Progress"] = SingleAsDouble(Progress);
    if (CueObject) record["CueData"] = CueObject->Dict();
    return record;
}
