/*
 * Fills a cue's row, writes its log record and works out its duration. The cue reaches its row
 * through the weak UIObject, while standaloneRow_ keeps alive a row the cue made for itself.
 * DataCopy and PurgeUIObject therefore clear both.
 */
#include "show/EOSTargetCue.h"

#include <algorithm>

#include "platform/NumberFormat.h"

namespace {

// Each half is clamped on its own, so a delay of -1 with a time of 3000 gives 3000, not 2999.
double Span(std::int64_t delay, std::int64_t time) {
    return std::max<double>(static_cast<double>(delay), 0.0) +
           std::max<double>(static_cast<double>(time), 0.0);
}

}  // namespace

std::shared_ptr<CueListRow> CueListRow::Make() {
    const Factory factory = Factories.Get();
    return factory ? factory() : nullptr;
}

EOSTargetCue::EOSTargetCue() { Type = EOS::ConsoleTarget::Cue; }

void EOSTargetCue::CreateUIObject() {
    if (HasUIObject()) return;
    std::shared_ptr<CueListRow> row = CueListRow::Make();
    if (!row) return;
    // UIObject is weak, so without this hold the new row could vanish when the method returns.
    standaloneRow_ = row;
    UIObject = row;
    const double duration = Duration();
    row->SetCueNumber(platform::FormatNumber(ID, "0.###"));
    row->SetCueLabel(Label);
    row->SetProgress("--%");
    row->SetTime(platform::FormatNumber(duration, "0.## s"));
    row->SetDuration(duration);
}

platform::Json EOSTargetCue::Dict() const {
    platform::Json record = platform::Json::object();
    // Times go into the record in milliseconds, as stored; only Duration() converts to seconds.
    record["CueList"] = CueList;
    record["Number"] = ID;
    record["Part"] = Part;
    record["Label"] = Label;
    record["Note"] = Note;
    record["Scene"] = Scene;
    record["SceneEnd"] = SceneEnd;
    record["DelayUp"] = DelayUp;
    record["TimeUp"] = TimeUp;
    record["DelayDown"] = DelayDown;
    record["TimeDown"] = TimeDown;
    record["DelayFocus"] = DelayFocus;
    record["TimeFocus"] = TimeFocus;
    record["DelayColor"] = DelayColor;
    record["TimeColor"] = TimeColor;
    record["DelayBeam"] = DelayBeam;
    record["TimeBeam"] = TimeBeam;
    return record;
}

std::shared_ptr<EOSTargetCue> EOSTargetCue::DataCopy() const {
    // The copy constructor also copies both row links, so they are dropped before the copy is
    // handed out.
    auto copy = std::make_shared<EOSTargetCue>(*this);
    copy->UIObject.reset();
    copy->standaloneRow_.reset();
    return copy;
}

double EOSTargetCue::Duration() const {
    // The groups run side by side, so the longest counts: up 500 + 2000 and down 0 + 3000 give 3.0
    // seconds.
    const double longest =
        std::max({Span(DelayUp, TimeUp), Span(DelayDown, TimeDown), Span(DelayFocus, TimeFocus),
                  Span(DelayColor, TimeColor), Span(DelayBeam, TimeBeam)});
    return longest / 1000.0;
}

void EOSTargetCue::PurgeUIObject() {
    // Forget the row first: closing it may call back into the cue.
    std::shared_ptr<CueListRow> row = UIObject.lock();
    UIObject.reset();
    // The local takes over the cue's hold, so the row outlives the Close() call below.
    std::shared_ptr<CueListRow> standalone = std::move(standaloneRow_);
    if (!row) return;
    row->SetVisible(false);
    row->Close();
}
