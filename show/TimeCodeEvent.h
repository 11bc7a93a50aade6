#pragma once
// Time code that started or stopped arriving. It has no row view.
#include <cstdint>

#include "show/LogEvent.h"

class TimeCodeEvent : public LogEvent {
public:
    TimeCodeEvent(std::int64_t hours, std::int64_t minutes, std::int64_t seconds,
                  std::int64_t frames, double frameRate);

    double FrameRate = 0;
    std::int64_t Frames = 0;
    std::int64_t Hours = 0;
    std::int64_t Minutes = 0;
    std::int64_t Seconds = 0;
    bool Start = false;
    bool Stop = false;

protected:
    std::optional<platform::Json> GetDictionary() const override;
};
