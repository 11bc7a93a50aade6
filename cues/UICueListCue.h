#pragma once
// A cue's row in the cue list: the number on a badge, the label, and two readouts at the right,
// progress above and time below. The list puts it into one of three looks on every pass:
// running (red badge), complete (amber badge) or inactive (no badge, white texts). While the row
// is active its timer refreshes the readouts; the time shown is measured from the activation on
// the program's tick clock, so late timer ticks do not make it fall behind.
//
// The row owns the facet through which its cue reaches it (EOSTargetCue::UIObject) and lets go
// of it when it is purged, so the cue's link reads empty once the row has left the list.
#include <cstdint>
#include <memory>

#include "controls/UIContainerListRow.h"
#include "platform/Label.h"
#include "platform/Rectangle.h"
#include "platform/Timer.h"
#include "show/EOS.h"

class CueListRow;
class EOSTargetCue;
class UICueListScene;

class UICueListCue : public UIContainerListRow {
public:
    static constexpr int kHeight = 32;

    // A row for the object shown in the list; only a cue fills the labels.
    UICueListCue(ListObject reference, UIContainerList* list);
    // A stand-alone row, bound to no list; its labels are filled by whoever made it.
    UICueListCue();
    ~UICueListCue() override;

    // A stand-alone row as the cue's facet; the facet owns the row.
    static std::shared_ptr<CueListRow> MakeStandalone();

    // What the cue's link points to while the row is in its list; null once purged.
    std::weak_ptr<CueListRow> Facet() const { return facet_; }

    platform::Rectangle* CueBG() const { return cueBG_; }
    platform::Label* LabelCueNumber() const { return labelCueNumber_; }
    platform::Label* LabelCueLabel() const { return labelCueLabel_; }
    platform::Label* LabelProgress() const { return labelProgress_; }
    platform::Label* LabelTime() const { return labelTime_; }
    platform::Timer& RunTimer() { return runTimer_; }

    void Running();
    void Complete();
    void Inactive();
    void RunTimer_Action();
    // Forgets every run: inactive, its timer stopped, its readouts as a row never run.
    void ClearRun();
    // Takes the number and the duration of the cue afresh; the readouts keep their rules.
    void FollowCue(const EOSTargetCue& cue);
    // Accepted and not used.
    void SetState(EOS::ConsoleState) {}

    void Purge() override;

    bool Active = false;
    std::int64_t CompleteTime = 0;  // ms; below 0 while the current run has only been running
    double Duration = 0;            // seconds
    std::int64_t Elapsed = 0;       // ms since the row last became active
    bool IsComplete = false;
    double Progress = 0;
    EOS::ConsoleState PrvState = EOS::ConsoleState::Unknown;
    UICueListScene* Scene = nullptr;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void Build();
    void Look(std::uint32_t badge, bool badgeShown, std::uint32_t number, std::uint32_t texts);
    void StartRun(std::int64_t completeTime);
    void MeasureElapsed();
    void ShowReadouts(bool completeLook);

    platform::Rectangle* cueBG_ = nullptr;
    platform::Label* labelCueNumber_ = nullptr;
    platform::Label* labelCueLabel_ = nullptr;
    platform::Label* labelProgress_ = nullptr;
    platform::Label* labelTime_ = nullptr;
    platform::Timer runTimer_;
    double startTicks_ = 0;
    std::shared_ptr<CueListRow> facet_;
};
