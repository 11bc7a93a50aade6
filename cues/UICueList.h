#pragma once
// The console's cue list: one row per cue of part 0 in ascending number, a named band above the
// cue where a scene starts and a blank band below the cue where one ends. Rows exist only near
// the view and for the active cue, which runs while its progress is below 1 and is complete
// from then on. After each redraw the list eases toward the active cue, 30 % of the distance
// every 50 ms, pausing while the mouse is over it unless the application is recording.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "controls/UIContainerList.h"
#include "controls/UISneakyScroller.h"
#include "platform/Timer.h"

class EOSTargetCue;
class UICueListCue;

class UICueList : public UIContainerList {
public:
    explicit UICueList(QWidget* parent = nullptr);

    UISneakyScroller* yScroll() const { return yScroll_; }
    platform::Timer& ScrollTimer() { return scrollTimer_; }

    // -1, 0 or 1: by number, then by part.

    // Handlers of the list's own events.
    int Event_GetListHeight();
    void Event_DrawRows(int top, int bottom);
    bool Event_ScrollPositionChanging();
    bool Event_MouseDown(int x, int y);
    void Event_MouseEnter();
    void Event_MouseExit();
    QWidget* yScroll_Opening(UISneakyScroller* sender);
    void yScroll_PositionChanged(UISneakyScroller* sender);
    void ScrollTimer_Action();
    // No cue is active any more (another console or show): no row runs or keeps its run time
    // until the console names a cue again.
    void ClearActiveCue();

    double ActiveCue = 0;
    std::int64_t ActiveCueHeadroom = 30;  // percent of the height left above the active cue
    std::int64_t ActiveCueY = 0;          // the scroll offset that shows the active cue
    bool MouseOver = false;
    float Progress = 0;
    // Set by the window's design; nothing reads them.
    std::int64_t BufferHeight = 50;
    std::int64_t CueListItems = 0;
    double Duration = 0;
    std::string TimeCode;

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    struct WalkEntry {
        double number;
        std::int64_t part;
        const std::shared_ptr<EOSTargetCue>* cue;
    };

    UICueListCue* MakeRow(const std::shared_ptr<EOSTargetCue>& cue);
    // Places a visited row and gives it its look; the active one also sets the scroll target.
    void ShowRow(UICueListCue& row, int y, int width, bool active);
    void MatchBands(UICueListCue& row, const EOSTargetCue& cue);
    void PlaceRow(UICueListCue& row, int y, int width);

    UISneakyScroller* yScroll_;
    platform::Timer scrollTimer_;
    std::vector<WalkEntry> walk_;
};

// Lets the shared list make a UICueListCue for a console cue and estimate its height before
// that. The application registers it in UIContainerList::RowFactory at start-up, and
// UICueListCue::MakeStandalone in CueListRow::Factories for the rows a cue makes itself.
std::shared_ptr<UIContainerListRowFactory> MakeCueRowFactory();
