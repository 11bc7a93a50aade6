#pragma once
// One cue, or one part of a cue, of a cue list: its times, delays and marks as the console
// reports them, its log record and its row in the cue list.
#include <cstdint>
#include <memory>
#include <string>

#include "platform/Json.h"
#include "show/CueListRow.h"
#include "show/EOSTarget.h"

class EOSTargetCue : public EOSTarget {
public:
    EOSTargetCue();  // Type = Cue

    bool AllFade = false;
    std::string Assert;
    std::string Block;
    std::int64_t CueList = 0;
    // Delays and fade times in milliseconds.
    std::int64_t DelayBeam = 0;
    std::int64_t DelayColor = 0;
    std::int64_t DelayDown = 0;
    std::int64_t DelayFocus = 0;
    std::int64_t DelayUp = 0;
    std::int64_t Follow = 0;
    std::int64_t Hang = 0;
    std::string Mark;
    std::string Note;
    std::int64_t Part = 0;  // 0 for the cue itself, 1 and up for its parts
    std::string Scene;      // the scene that begins here, empty when none
    bool SceneEnd = false;
    std::int64_t TimeBeam = 0;
    std::string TimeCode;
    std::int64_t TimeColor = 0;
    std::int64_t TimeDown = 0;
    std::int64_t TimeFocus = 0;
    std::int64_t TimeUp = 0;
    // The cue's row while it has one. The row owns what this points to and lets go of it when
    // it leaves the list, so the link reads empty from then on.
    std::weak_ptr<CueListRow> UIObject;

    // The cue's values without its row, for a reader on another thread.
    std::shared_ptr<EOSTargetCue> DataCopy() const;
    // Gives the cue a stand-alone row when it has none; the cue keeps that row itself.
    void CreateUIObject();
    // The cue's log record: seventeen entries, always in the same order.
    platform::Json Dict() const;
    // The longest of the five timing groups (delay + fade, negatives as 0), in seconds.
    double Duration() const;
    bool HasUIObject() const { return !UIObject.expired(); }
    // Hides and closes the row, then forgets it.
    void PurgeUIObject();

private:
    std::shared_ptr<CueListRow> standaloneRow_;
};
